#pragma once

#include "engine/JackCallbacks.h"
#include "engine/MidiBackend.h"

#include <array>
#include <atomic>

struct _jack_client;
struct _jack_port;

namespace brivota
{

/** MIDI devices through a running JACK server.

    The JACK MIDI ports of other clients are the devices, under their full port names: their
    output ports are our inputs, their input ports our outputs. Opening a device registers a port
    of ours and connects it to that port; closing disconnects and unregisters it. A device whose
    port goes away (its client quit) stays open: when a port of that name is registered again,
    ours is connected to it again. The device lists follow the server's port registrations.

    Incoming messages are handed to the input's callback on the JACK process thread, with the
    frame they arrived at. Outgoing ones are queued with the frame they are to leave at (or for
    the next cycle) and written by the process callback in the cycle they are due, in frame
    order (FrameTimedMidiQueue). The server's frame time is the clock that relates them to the
    audio blocks of the JACK audio device on the same server (MidiBlockClock). Messages the
    queues cannot take are counted and logged once a second.

    Never starts a server. Without one it lists nothing, opens nothing and reports "no server".
    Its client is opened and closed through JackClientGate: after a server stopped, connecting
    fails until every client of ours is closed.
    Everything but sending runs on the message thread; an input must not be closed from its
    own callback or while holding a lock that callback takes (closing waits for the current
    process cycle to end). JACK's threads run our callbacks uncancellable (runJackCallback):
    closing the client, also after its server went away, waits for them to return.
*/
class JackMidiClient : public MidiBackend,
                       private juce::AsyncUpdater
{
public:
    enum class State
    {
        noServer,   ///< no server to talk to (none ran when connect() was last tried)
        connected,
        serverGone  ///< the server shut down or dropped us while we were connected
    };

    /** Most ports open at once. */
    static constexpr int maxOpenPorts = 256;

    /** Bytes queued per output (FrameTimedMidiQueue::costOf each message): 10,000 three-byte
        messages. */
    static constexpr int outputQueueBytes = 128 * 1024;

    /** Tries to connect at once. serverName empty: JACK's default server. */
    explicit JackMidiClient (const juce::String& clientName = "Tessel",
                             const juce::String& serverName = {});
    ~JackMidiClient() override;

    /** Connects when not connected (after "no server" or a server shutdown that was told);
        true when connected afterwards. Ports of a server that went away stay dead. */
    bool connect();

    State getState() const noexcept { return state.load(); }

    /** "running", "no server" or "server gone". */
    juce::String getStatusText() const;

    /** Our name on the server (JACK may have made it unique); empty when not connected. */
    juce::String getClientName() const;

    /** Sample rate of the server, 0 when not connected. */
    double getSampleRate() const noexcept { return sampleRate.load(); }

    /** Frames per process cycle of the server, 0 when not connected. */
    int getCycleFrames() const noexcept { return cycleFrames.load(); }

    /** The run of the frame clock: a new one with each connection to a server. */
    juce::uint32 getEpoch() const noexcept { return epoch.load(); }

    /** Messages dropped since construction: refused by a full output queue, too big for a port. */
    juce::uint64 getNumDroppedMessages() const;

    /** What the process callback did since construction: cycles, messages read and written,
        and the time it took. */
    struct ProcessStats
    {
        juce::uint64 cycles = 0, messages = 0;
        double seconds = 0.0;
    };
    ProcessStats getProcessStats() const noexcept;

    //==============================================================================
    juce::String getTypeName() const override { return "JACK"; }
    bool isRunning() const override { return getState() == State::connected; }
    juce::StringArray getInputDeviceNames() const override;
    juce::StringArray getOutputDeviceNames() const override;
    std::unique_ptr<Input> openInput (const juce::String& deviceName, InputCallback& callback) override;
    std::unique_ptr<Output> openOutput (const juce::String& deviceName) override;

    /** Connects when not connected, and connects open devices whose ports came back. */
    bool refresh() override;

    bool sharesClockWithAudioDeviceType (const juce::String& audioDeviceTypeName) const override;
    bool readCycleStart (MidiFrameStamp& cycleStart, int& cycleFrames) noexcept override;

private:
    struct Port;
    class InputHandle;
    class OutputHandle;

    class DropReporter;

    Port* openPort (const juce::String& deviceName, bool isInput, InputCallback* callback);
    void closePort (Port* port);
    bool connectToDevice (Port& port);
    void reconnectReturnedDevices();
    bool sendToPort (Port& port, const juce::uint8* data, int numBytes, const MidiFrameStamp* when) noexcept;
    juce::StringArray listDevices (bool inputs) const;
    bool isDevicePort (const juce::String& deviceName, bool isInput) const;
    void waitForProcessCycleToEnd();
    void forgetServer();
    void closeClient();

    void handleAsyncUpdate() override;

    // JACK's threads, through runJackCallback.
    void process (juce::uint32 numFrames) noexcept;
    void portsChanged (juce::uint32 portId, bool registered);
    void graphChanged();
    void serverShutDown();
    void stopClockReaders();

    const juce::String requestedClientName, serverName;
    std::atomic<_jack_client*> client { nullptr };
    JackNotificationThread notificationThread;
    std::atomic<State> state { State::noServer };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> cycleFrames { 0 };
    std::atomic<juce::uint32> epoch { 0 };

    // The audio thread reads the clock through the client: closing waits until no read runs.
    std::atomic<bool> clockReadable { false };
    std::atomic<int> clockReaders { 0 };

    // Ports in use by the process thread; written on the message thread only.
    std::array<std::atomic<Port*>, maxOpenPorts> slots {};
    std::atomic<int> numSlotsUsed { 0 };
    std::atomic<juce::uint64> cyclesStarted { 0 }, cyclesFinished { 0 };
    std::atomic<juce::uint64> messagesProcessed { 0 };
    // The last cycle's start and length (process thread; reset before the client runs).
    bool haveLastCycle = false;
    juce::uint32 lastCycleStart = 0, lastCycleFrames = 0;
    std::atomic<juce::int64> ticksInProcess { 0 };

    juce::CriticalSection portsLock;
    juce::OwnedArray<Port> ports;
    int nextPortNumber = 1;

    std::atomic<bool> devicesChangedPending { false }, reconnectPending { false }, shutdownPending { false };

    // Ports other clients registered, written by JACK's notification thread only, read on the
    // message thread.
    std::array<std::atomic<juce::uint32>, 256> registeredIds {};
    std::atomic<juce::uint32> registeredWrite { 0 };
    juce::uint32 registeredRead = 0;
    juce::uint64 droppedByClosedPorts = 0;   // under portsLock
    std::unique_ptr<DropReporter> dropReporter;

    JUCE_DECLARE_NON_COPYABLE (JackMidiClient)
};

} // namespace brivota
