#pragma once

#include <cstdlib>

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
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

    /** How the server runs. */
    struct Options
    {
        int period = 512;   ///< frames per cycle, at 48 kHz

        /** The server waits for every client to end its cycle before it starts the next:
            a late client on a loaded machine makes cycles late but never skips one, so frame
            relations between clients hold exactly. (By default a server skips the cycles
            it finds its clients still busy in.) */
        bool synchronous = false;
    };

    explicit JackTestServer (juce::String name = reusableServerName());
    JackTestServer (Options options, juce::String name = reusableServerName());
    ~JackTestServer();

    /** Takes the machine's server lock ahead of start(), for a test that looks for the server
        before it runs: the name is another test program's while that one holds the lock. */
    bool reserve (juce::String& error);

    /** Starts jackd and waits until a client can connect; error describes a failure. */
    bool start (juce::String& error);

    /** Stops the server and waits for it to end; the machine's server lock stays until this
        object goes. */
    void stop();

    const juce::String& getName() const noexcept { return name; }
    const Options& getOptions() const noexcept { return options; }

    /** What jackd printed so far. */
    juce::String getLog() const { return log.loadFileAsString(); }

private:
    bool acquireServerLock (int timeoutMs);
    void releaseServerLock();
    void killServer();
    bool spawn (const juce::String& jackd, juce::String& error);

    juce::String name;
    Options options;
    int lockFd = -1;
    juce::File log;
    pid_t pid = -1;
};

/** Points libjack's default server (what the JACK audio device type opens) at the test's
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
    output "audio_out". Sends queued bytes and records what arrives, with the server's frame it
    arrived at. */
class JackProbeClient
{
public:
    using Bytes = std::vector<juce::uint8>;

    struct Received
    {
        Bytes bytes;
        juce::uint32 frame;    ///< frame of the server at which it arrived
        int port;              ///< 0: "midi_in", then the inputs added, in order
    };

    explicit JackProbeClient (const juce::String& serverName, const juce::String& clientName = "probe");
    ~JackProbeClient();

    bool isOpen() const noexcept { return client != nullptr; }

    juce::String midiOutName() const;
    juce::String midiInName() const;
    juce::String audioOutName() const;

    /** Registers one more MIDI output port; returns its full name. */
    juce::String addMidiOutput (const juce::String& shortName);

    /** Registers one more MIDI input port (numbered from 1 in Received::port); returns its
        full name. Before any message arrives. */
    juce::String addMidiInput (const juce::String& shortName);

    /** Written to "midi_out" in the next cycles, in order. */
    void send (const Bytes& message);

    /** Written to "midi_out" each at its frame: frames count from the start of the cycle after
        the one that takes the list up. Returns at once; sentFrames() tells where each went. */
    void sendAtFrames (std::vector<std::pair<juce::uint32, Bytes>> messages);

    /** The server frames the messages of the last sendAtFrames went out at, so far. */
    std::vector<juce::uint32> sentFrames() const;

    /** Everything "midi_in" has received so far. */
    std::vector<Bytes> received() const;

    /** Messages received so far, on every input. */
    int receivedCount() const noexcept { return inboxCount.load(); }

    /** Everything every input port has received so far, with its frame. */
    std::vector<Received> receivedWithFrames() const;

    /** Process cycles that did not follow the one before by exactly a cycle's frames: a cycle
        the server skipped, or one whose frame the callback read too late. */
    int irregularCycles() const noexcept { return irregularCount.load(); }

    /** Cycles the server reported as late (messages of such a cycle may be lost). */
    int xruns() const noexcept { return xrunCount.load(); }

    /** Full names of the ports connected to the named port. */
    juce::StringArray connectionsOf (const juce::String& portName) const;

    bool portExists (const juce::String& portName) const;

    /** True when a client of that exact name is on the server. */
    bool hasClient (const juce::String& clientName) const;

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
    mutable std::mutex pendingLock;
    std::vector<Bytes> pending;
    std::vector<_jack_port*> extraPortsToClear;
    std::vector<std::pair<juce::uint32, Bytes>> scheduled;
    std::vector<juce::uint32> scheduledSentAt;
    bool scheduleStarted = false;
    juce::uint32 scheduleBase = 0;

    // Receiving: an append-only log written by the process callback without locks or
    // allocation; entries below inboxCount are complete and never change.
    static constexpr int inboxBytes = 1 << 20, inboxEntries = 1 << 16;
    std::vector<juce::uint8> inboxData = std::vector<juce::uint8> (inboxBytes);
    std::vector<int> inboxEnds = std::vector<int> (inboxEntries);
    std::vector<juce::uint32> inboxFrames = std::vector<juce::uint32> (inboxEntries);
    std::vector<int> inboxPorts = std::vector<int> (inboxEntries);
    std::atomic<int> inboxCount { 0 };
    int inboxUsed = 0;
    // "midi_in" first, then those added: published by the count.
    static constexpr int maxInputs = 8;
    std::array<std::atomic<_jack_port*>, maxInputs> inputs {};
    std::atomic<int> numInputs { 0 };

    std::atomic<juce::int64> cycles { 0 };
    std::atomic<int> xrunCount { 0 }, irregularCount { 0 };
    bool haveLastCycle = false;
    juce::uint32 lastCycleStart = 0, lastCycleFrames = 0;
};

/** Runs send() and waits until count() has grown by howMany; returns the count before the run
    that delivered everything, or -1 (and a test failure). JACK drops what is written in a cycle
    that the server reports as late; that is the loaded machine's doing, not ours, so a run that
    lost messages during such a cycle is tried again (3 runs at most). */
int deliver (JackProbeClient& probe, const std::function<void()>& send,
             const std::function<size_t()>& count, size_t howMany);

} // namespace brivota::test
