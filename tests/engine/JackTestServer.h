#pragma once

#include <cstdlib>

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

#include <sys/types.h>

struct _jack_client;
struct _jack_port;

namespace brivota::test
{

/** A private JACK server with the dummy driver, run as a child process for one test.

    Servers that start or take clients side by side corrupt each other's entries in JACK's
    shared-memory registry (clients then fail to open), and the registry holds at most 8
    servers: so test processes run one server at a time, machine-wide, through a lock file in
    the temporary folder.
*/
class JackTestServer
{
public:
    /** Path of jackd, empty when it is not installed. */
    static juce::String findJackd();

    /** A server name no other test run uses. */
    static juce::String uniqueServerName();

    /** A name that differs from the others of this process and comes back in later runs. */
    static juce::String reusableServerName();

    explicit JackTestServer (juce::String name = reusableServerName());
    ~JackTestServer();

    /** Starts jackd and waits until a client can connect; error describes a failure. */
    bool start (juce::String& error);

    /** Stops the server and waits for it to end; the machine's server lock stays until this
        object goes. */
    void stop();

    const juce::String& getName() const noexcept { return name; }

    /** What jackd printed so far. */
    juce::String getLog() const { return log.loadFileAsString(); }

private:
    bool acquireServerLock (int timeoutMs);
    void releaseServerLock();
    void killServer();
    bool spawn (const juce::String& jackd, juce::String& error);

    juce::String name;
    int lockFd = -1;
    juce::File log;
    pid_t pid = -1;
};

/** Points libjack's default server (what JUCE's JACK audio device type opens) at the test's
    server while it lives. */
struct ScopedDefaultJackServer
{
    explicit ScopedDefaultJackServer (const juce::String& name)
    {
        if (const char* old = std::getenv ("JACK_DEFAULT_SERVER"))
            previous = old, hadPrevious = true;
        ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    }

    ~ScopedDefaultJackServer()
    {
        if (hadPrevious)
            ::setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    juce::String previous;
    bool hadPrevious = false;
};

/** The test's own JACK client: a MIDI output "midi_out", a MIDI input "midi_in" and an audio
    output "audio_out". Sends queued bytes and records what arrives. */
class JackProbeClient
{
public:
    using Bytes = std::vector<juce::uint8>;

    explicit JackProbeClient (const juce::String& serverName, const juce::String& clientName = "probe");
    ~JackProbeClient();

    bool isOpen() const noexcept { return client != nullptr; }

    juce::String midiOutName() const;
    juce::String midiInName() const;
    juce::String audioOutName() const;

    /** Registers one more MIDI output port; returns its full name. */
    juce::String addMidiOutput (const juce::String& shortName);

    /** Written to "midi_out" in the next cycles, in order. */
    void send (const Bytes& message);

    /** Everything "midi_in" has received so far. */
    std::vector<Bytes> received() const;
    int receivedCount() const noexcept { return inboxCount.load(); }

    /** Cycles the server reported as late (messages of such a cycle may be lost). */
    int xruns() const noexcept { return xrunCount.load(); }

    /** Full names of the ports connected to the named port. */
    juce::StringArray connectionsOf (const juce::String& portName) const;

    bool portExists (const juce::String& portName) const;

    /** Bytes of one MIDI port buffer on this server. */
    int midiBufferSize() const;

    /** Blocks until this many more process cycles have run; false on timeout. */
    bool waitForCycles (int cycles, int timeoutMs = 3000);

private:
    void process (juce::uint32 numFrames);

    _jack_client* client = nullptr;
    _jack_port* out = nullptr;
    _jack_port* in = nullptr;
    _jack_port* audio = nullptr;

    // Sending: the process callback only try-locks, so the test thread never stalls it.
    std::mutex pendingLock;
    std::vector<Bytes> pending;
    std::vector<_jack_port*> extraPortsToClear;

    // Receiving: an append-only log written by the process callback without locks or
    // allocation; entries below inboxCount are complete and never change.
    static constexpr int inboxBytes = 1 << 20, inboxEntries = 1 << 16;
    std::vector<juce::uint8> inboxData = std::vector<juce::uint8> (inboxBytes);
    std::vector<int> inboxEnds = std::vector<int> (inboxEntries);
    std::atomic<int> inboxCount { 0 };
    int inboxUsed = 0;

    std::atomic<juce::int64> cycles { 0 };
    std::atomic<int> xrunCount { 0 };
};

/** Runs send() and waits until count() has grown by howMany; returns the count before the run
    that delivered everything, or -1 (and a test failure). JACK drops what is written in a cycle
    that the server reports as late; that is the loaded machine's doing, not ours, so a run that
    lost messages during such a cycle is tried again (3 runs at most). */
int deliver (JackProbeClient& probe, const std::function<void()>& send,
             const std::function<size_t()>& count, size_t howMany);

} // namespace brivota::test
