/*
 * Runs a jackd child process for a test and gives the test a JACK client of its own to send and
 * record MIDI with. start() takes a machine-wide file lock, forks jackd and tries to connect until
 * the server answers; the destructor ends the server before it gives the lock back. In
 * JackProbeClient the test thread queues messages and reads results, while JACK's process callback
 * writes and records them. A mutex guards the sending side, and an atomic count publishes the log
 * of received messages. deliver() repeats a test's sending when late cycles lost messages.
 */
#include "JackTestServer.h"
#include "support/TestSupport.h"
#include "engine/JackBufferOrder.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <cerrno>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brivota::test
{

namespace
{
jack_client_t* openClient (const juce::String& clientName, const juce::String& serverName)
{
    // JackNoStartServer makes a missing server a plain null result, which the polling in spawn()
    // relies on. JackServerName makes JACK read the server name from the extra last argument.
    jack_status_t status {};
    return jack_client_open (clientName.toRawUTF8(),
                             (jack_options_t) (JackNoStartServer | JackServerName),
                             &status, serverName.toRawUTF8());
}
} // namespace

//==============================================================================
juce::String JackTestServer::findJackd()
{
    for (auto dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        const juce::File f (juce::File (dir).getChildFile ("jackd"));
        if (dir.startsWithChar ('/') && f.existsAsFile() && ::access (f.getFullPathName().toRawUTF8(), X_OK) == 0)
            return f.getFullPathName();
    }
    return {};
}

juce::String JackTestServer::uniqueServerName()
{
    static std::atomic<int> counter { 0 };
    // The process id separates running processes, the counter the calls within one, and the random
    // part a later process that gets the same id.
    return "brivota-test-" + juce::String ((int) ::getpid()) + "-" + juce::String (++counter) + "-"
           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
}

juce::String JackTestServer::reusableServerName()
{
    // Test servers run one at a time on a machine (the server lock, held from start until the
    // server object goes), so their names only need to differ within one process. JACK reclaims
    // the registry entry of a dead server only for a server of the same name: with names that
    // come back, a test that was stopped hard (a sanitizer report ends the process) never leaves
    // JACK's registry full for the tests after it.
    static std::atomic<int> counter { 0 };
    return "brivota-test-" + juce::String (++counter);
}

JackTestServer::JackTestServer (juce::String serverName) : name (std::move (serverName)) {}

JackTestServer::JackTestServer (Options o, juce::String serverName) : name (std::move (serverName)), options (o) {}

JackTestServer::~JackTestServer()
{
    // The server has to be gone before the lock is, or the next test's server could start beside
    // it.
    stop();
    releaseServerLock();
    log.deleteFile();
}

bool JackTestServer::reserve (juce::String& error)
{
    // A held lock is kept, so start() works after reserve() or after stop(). Opening the file a
    // second time would make this process wait for itself, since flock locks belong to the open
    // file and not to the process.
    if (lockFd < 0 && ! acquireServerLock (180000))
    {
        error = "other tests kept their JACK server for more than 180 s";
        return false;
    }
    return true;
}

bool JackTestServer::acquireServerLock (int timeoutMs)
{
    const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("brivota-jackd.lock").getFullPathName();
    // O_CLOEXEC keeps the descriptor out of jackd, which could otherwise hold the lock on after
    // the test process has died.
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;

    // flock: released by the kernel when the holder dies, so a crashed test blocks nobody.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // flock has no timeout of its own, so the lock is polled without blocking.
    while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ::close (fd);
            return false;
        }
        juce::Thread::sleep (20);
    }
    // Set only once the lock is held: elsewhere lockFd >= 0 means exactly that.
    lockFd = fd;
    return true;
}

void JackTestServer::releaseServerLock()
{
    if (lockFd >= 0)
    {
        ::flock (lockFd, LOCK_UN);
        ::close (lockFd);
        lockFd = -1;
    }
}

bool JackTestServer::start (juce::String& error)
{
    const auto jackd = findJackd();
    if (jackd.isEmpty())
    {
        error = "jackd not found";
        return false;
    }

    if (! reserve (error))
        return false;

    // A server outside our tests may disturb the start: try again.
    for (int attempt = 1;; ++attempt)
    {
        if (spawn (jackd, error))
            return true;
        // Three attempts with pauses of 500 and 1000 ms between them; error keeps the text of the
        // last one.
        if (attempt == 3)
            break;
        juce::Thread::sleep (500 * attempt);
    }

    // A failed start gives up the lock too, even one that an earlier reserve() took.
    releaseServerLock();
    return false;
}

bool JackTestServer::spawn (const juce::String& jackd, juce::String& error)
{
    // No device reservation over D-Bus, no real-time scheduling: works in containers and CI.
    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    log = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".log");

    juce::StringArray args { jackd, "--no-realtime", "--name", name };
    if (options.synchronous)
    {
        // A client the loaded machine keeps from ending its cycle for long is waited for, not
        // thrown out.
        args.addArray ({ "--sync", "--timeout", "10000" });
    }
    args.addArray ({ "-d", "dummy", "-r", "48000", "-p", juce::String (options.period) });
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until execve has used
    // them.
    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.toRawUTF8()));
    argv.push_back (nullptr);

    // Forked by hand so that the server dies with the test process, even when that one crashes
    // or is killed: an orphaned server would run on and load the machine.
    const std::string logPath = log.getFullPathName().toStdString();
    const std::string program = jackd.toStdString();
    const pid_t parent = ::getpid();
    // What the child needs is built before the fork. In a process with several threads the child
    // may make only async-signal-safe calls until execve: an allocation could wait for ever on a
    // lock whose owner was not copied.
    pid = ::fork();

    if (pid == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no signal would come. A
        // changed parent id shows that case.
        if (::getppid() != parent)
            ::_exit (127);
        // O_TRUNC drops the output of an earlier attempt or run with the same server name.
        const int fd = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            ::dup2 (fd, 1);
            ::dup2 (fd, 2);
        }
        ::execve (program.c_str(), argv.data(), environ);
        ::_exit (127);
    }

    if (pid < 0)
    {
        // Saved first, because building the message may change errno.
        const int failure = errno;
        pid = -1;
        error = "cannot run " + jackd + ": " + juce::String (std::strerror (failure));
        return false;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        int status = 0;
        // waitpid gives 0 while jackd runs. Once it returns the pid, the child is reaped and the
        // number may go to another process, so it is forgotten at once.
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            error = "jackd ended at start:\n" + getLog();
            return false;
        }

        // A client that can connect is the proof that the server is ready; a running process alone
        // is not.
        if (auto* c = openClient ("wait", name))
        {
            jack_client_close (c);
            return true;
        }
        juce::Thread::sleep (50);
    }

    error = "jackd did not come up within 10 s:\n" + getLog();
    // Without this the next attempt would start a second server of the same name beside the one
    // that hangs.
    killServer();
    return false;
}

void JackTestServer::stop()
{
    // The lock stays: no other test's server may take this name until this object goes.
    killServer();
}

void JackTestServer::killServer()
{
    // This guard matters: kill() with -1 would signal every process this user may signal, and with
    // 0 the whole process group.
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    int status = 0;
    // jackd gets 5 s to end after SIGTERM. After SIGKILL the wait may block, and it reaps the
    // child so that no zombie stays.
    while (::waitpid (pid, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            break;
        }
        juce::Thread::sleep (10);
    }
    pid = -1;
}

//==============================================================================
JackProbeClient::JackProbeClient (const juce::String& serverName, const juce::String& clientName)
{
    client = openClient (clientName, serverName);
    if (client == nullptr)
        return;

    out = jack_port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in = jack_port_register (client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    audio = jack_port_register (client, "audio_out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    // JACK takes callbacks only while the client is inactive, so they are set before
    // jack_activate.
    jack_set_process_callback (client, [] (jack_nframes_t n, void* arg)
    {
        static_cast<JackProbeClient*> (arg)->process (n);
        return 0;
    }, this);
    jack_set_xrun_callback (client, [] (void* arg)
    {
        ++static_cast<JackProbeClient*> (arg)->xrunCount;
        return 0;
    }, this);

    // Has to be in place before activation, since process() may run from then on and reads its
    // inputs here.
    inputs[0] = in;
    numInputs = 1;

    // One failure closes the whole client, ports included, so isOpen() is all a test needs to
    // check.
    if (out == nullptr || in == nullptr || audio == nullptr || jack_activate (client) != 0)
    {
        jack_client_close (client);
        client = nullptr;
    }
}

JackProbeClient::~JackProbeClient()
{
    // Closing ends the callbacks while the members that process() uses still exist.
    if (client != nullptr)
        jack_client_close (client);
}

void JackProbeClient::process (juce::uint32 numFrames)
{
    const juce::uint32 cycleStart = jack_last_frame_time (client);
    // With cycles of 512 frames, a start of 1000 must be followed by 1512; 2024 counts as
    // irregular. The unsigned sum wraps as the frame counter does.
    if (haveLastCycle && cycleStart != lastCycleStart + lastCycleFrames)
        ++irregularCount;
    haveLastCycle = true;
    lastCycleStart = cycleStart;
    lastCycleFrames = numFrames;

    auto* outBuffer = jack_port_get_buffer (out, numFrames);
    beginJackBufferUse (outBuffer);
    // Needed in each cycle, also when nothing is sent: JACK does not empty an output buffer
    // itself.
    jack_midi_clear_buffer (outBuffer);

    // If the test thread holds the lock, this cycle sends nothing and the queues wait for a later
    // one.
    std::unique_lock<std::mutex> sl (pendingLock, std::try_to_lock);
    if (sl.owns_lock())
    {
        for (auto* p : extraPortsToClear)
            jack_midi_clear_buffer (jack_port_get_buffer (p, numFrames));

        // The schedule first: its frames count from the cycle after the one that takes it up.
        if (! scheduled.empty() && ! scheduleStarted)
        {
            scheduleStarted = true;
            // Taken up in a cycle of 512 frames that starts at 1000, the base is 1512. A message
            // for frame 100 is then 612 ahead and waits; in the next cycle it is 100 ahead and
            // goes out at 1612.
            scheduleBase = cycleStart + numFrames;
        }
        // The number sent is also the index of the next message. The list must therefore be in
        // ascending frame order: a message that is not due yet holds back those after it.
        while (scheduleStarted && scheduledSentAt.size() < scheduled.size())
        {
            auto& next = scheduled[scheduledSentAt.size()];
            // The signed difference is negative for a message whose frame has passed, for instance
            // in a skipped cycle. It then goes out at offset 0, and sentFrames() shows the real
            // frame.
            const auto ahead = (juce::int32) (scheduleBase + next.first - cycleStart);
            if (ahead >= (juce::int32) numFrames)
                break;
            const auto offset = (jack_nframes_t) juce::jmax (0, ahead);
            if (jack_midi_event_write (outBuffer, offset, next.second.data(), next.second.size()) != 0)
                break;
            scheduledSentAt.push_back (cycleStart + offset);
        }

        size_t written = 0;
        // JACK refuses events out of time order, so after a scheduled message at a later offset
        // these writes at 0 fail. What was not written stays in pending, in order.
        while (written < pending.size()
               && jack_midi_event_write (outBuffer, 0, pending[written].data(), pending[written].size()) == 0)
            ++written;
        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) written);
        sl.unlock();
    }
    endJackBufferUse (outBuffer);

    // Relaxed is enough, as this callback is the only writer of the count.
    int entries = inboxCount.load (std::memory_order_relaxed);
    const int ports = numInputs.load (std::memory_order_acquire);
    for (int p = 0; p < ports; ++p)
    {
        auto* inBuffer = jack_port_get_buffer (inputs[(size_t) p].load(), numFrames);
        beginJackBufferUse (inBuffer);
        const auto count = jack_midi_get_event_count (inBuffer);
        for (jack_nframes_t i = 0; i < count; ++i)
        {
            jack_midi_event_t e;
            // A message that no longer fits is skipped whole; a shorter one after it may still
            // find room.
            if (jack_midi_event_get (&e, inBuffer, i) != 0 || entries == inboxEntries
                || inboxUsed + (int) e.size > inboxBytes)
                continue;
            std::memcpy (inboxData.data() + inboxUsed, e.buffer, e.size);
            inboxUsed += (int) e.size;
            inboxFrames[(size_t) entries] = cycleStart + e.time;
            inboxPorts[(size_t) entries] = p;
            // Only the end is stored, as a message starts where the one before ended: lengths 3
            // and 2 give the ends 3 and 5.
            inboxEnds[(size_t) entries++] = inboxUsed;
        }
        endJackBufferUse (inBuffer);
    }
    // The release makes the data written above visible to a reader that loads the count with
    // acquire.
    inboxCount.store (entries, std::memory_order_release);

    // Counted last, so a test that waitForCycles() lets go on finds the messages of the counted
    // cycles in the log.
    ++cycles;
}

juce::String JackProbeClient::midiOutName() const   { return juce::String::fromUTF8 (jack_port_name (out)); }
juce::String JackProbeClient::midiInName() const    { return juce::String::fromUTF8 (jack_port_name (in)); }
juce::String JackProbeClient::audioOutName() const  { return juce::String::fromUTF8 (jack_port_name (audio)); }

juce::String JackProbeClient::addMidiOutput (const juce::String& shortName)
{
    auto* p = jack_port_register (client, shortName.toRawUTF8(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (p == nullptr)
        return {};
    // The port is registered before the lock is taken, so the callback misses the lock for no
    // longer than the push.
    std::lock_guard<std::mutex> sl (pendingLock);
    extraPortsToClear.push_back (p);
    return juce::String::fromUTF8 (jack_port_name (p));
}

juce::String JackProbeClient::addMidiInput (const juce::String& shortName)
{
    const int n = numInputs.load();
    if (n >= maxInputs)
        return {};
    auto* p = jack_port_register (client, shortName.toRawUTF8(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (p == nullptr)
        return {};
    // The slot is filled before the count makes it visible to process(). Two threads must not add
    // inputs at once, as both could pick the same slot.
    inputs[(size_t) n] = p;
    numInputs.store (n + 1, std::memory_order_release);
    return juce::String::fromUTF8 (jack_port_name (p));
}

void JackProbeClient::send (const Bytes& message)
{
    std::lock_guard<std::mutex> sl (pendingLock);
    pending.push_back (message);
}

void JackProbeClient::sendAtFrames (std::vector<std::pair<juce::uint32, Bytes>> messages)
{
    std::lock_guard<std::mutex> sl (pendingLock);
    // Replaces a list still being sent; its remaining messages are dropped.
    scheduled = std::move (messages);
    scheduledSentAt.clear();
    // Room for each entry now, so that push_back in the process callback never allocates.
    scheduledSentAt.reserve (scheduled.size());
    scheduleStarted = false;
}

std::vector<juce::uint32> JackProbeClient::sentFrames() const
{
    std::lock_guard<std::mutex> sl (pendingLock);
    return scheduledSentAt;
}

std::vector<JackProbeClient::Bytes> JackProbeClient::received() const
{
    std::vector<Bytes> result;
    for (auto& r : receivedWithFrames())
        if (r.port == 0)
            result.push_back (std::move (r.bytes));
    return result;
}

std::vector<JackProbeClient::Received> JackProbeClient::receivedWithFrames() const
{
    // Read once: messages that arrive during the copy are left for the next call.
    const int count = inboxCount.load (std::memory_order_acquire);
    std::vector<Received> result;
    int start = 0;
    for (int i = 0; i < count; ++i)
    {
        const int end = inboxEnds[(size_t) i];
        result.push_back ({ Bytes (inboxData.begin() + start, inboxData.begin() + end), inboxFrames[(size_t) i],
                            inboxPorts[(size_t) i] });
        start = end;
    }
    return result;
}

juce::StringArray JackProbeClient::connectionsOf (const juce::String& portName) const
{
    juce::StringArray result;
    auto* port = jack_port_by_name (client, portName.toRawUTF8());
    if (port == nullptr)
        return result;

    // JACK returns null when there are no connections, otherwise a null-terminated array that the
    // caller must free with jack_free.
    if (const char** names = jack_port_get_all_connections (client, port))
    {
        for (auto** n = names; *n != nullptr; ++n)
            result.add (juce::String::fromUTF8 (*n));
        jack_free (names);
    }
    return result;
}

bool JackProbeClient::portExists (const juce::String& portName) const
{
    return jack_port_by_name (client, portName.toRawUTF8()) != nullptr;
}

bool JackProbeClient::hasClient (const juce::String& clientName) const
{
    char* uuid = jack_get_uuid_for_client_name (client, clientName.toRawUTF8());
    if (uuid == nullptr)
        return false;
    jack_free (uuid);
    return true;
}

int JackProbeClient::midiBufferSize() const
{
    return (int) jack_port_type_get_buffer_size (client, JACK_DEFAULT_MIDI_TYPE);
}

bool JackProbeClient::waitForCycles (int numCycles, int timeoutMs)
{
    // A cycle already under way counts as the first, so only a wait for 2 makes sure that one
    // whole cycle began after the call.
    const auto target = cycles.load() + numCycles;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (cycles.load() < target)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

//==============================================================================
int deliver (JackProbeClient& probe, const std::function<void()>& send,
             const std::function<size_t()>& count, size_t howMany)
{
    for (int run = 0; run < 3; ++run)
    {
        const int xrunsBefore = probe.xruns();
        // Taken anew for each run, since a failed run may have delivered a part. If 7 of 10
        // arrived, the next run starts at 7, needs 17 and returns 7.
        const size_t start = count();
        send();

        size_t last = start;
        auto lastChange = juce::Time::getMillisecondCounter();
        const auto deadline = lastChange + 10000;
        for (;;)
        {
            pumpMessages (5);
            const auto now = juce::Time::getMillisecondCounter();
            const size_t n = count();
            if (n >= start + howMany)
                return (int) start;
            if (n != last)
            {
                last = n;
                lastChange = now;
            }
            if (now > deadline)
            {
                ADD_FAILURE() << "delivered " << (n - start) << " of " << howMany
                              << ", late cycles: " << (probe.xruns() - xrunsBefore);
                return -1;
            }
            // Only a late cycle allows another run, and only after 500 ms without a new message,
            // so that stragglers do not mix into it. A loss without a late cycle waits for the
            // deadline and fails.
            if (probe.xruns() != xrunsBefore && now - lastChange > 500)
                break;
        }
    }
    ADD_FAILURE() << "every run had a late cycle and lost messages";
    return -1;
}

} // namespace brivota::test
