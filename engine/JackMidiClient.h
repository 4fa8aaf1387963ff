#pragma once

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
    of ours and connects it to that port; closing disconnects and unregisters it. Incoming
    messages are handed to the input's callback on the JACK process thread; outgoing ones are
    queued and written in the next process cycle.

    Never starts a server. Without one it lists nothing, opens nothing and reports "no server".
    Everything but sending runs on the message thread; an input must not be closed from its
    own callback or while holding a lock that callback takes (closing waits for the current
    process cycle to end).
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

    /** Bytes queued per output between two process cycles (message sizes plus 4 each). */
    static constexpr int outputQueueBytes = 64 * 1024;

    /** Tries to connect at once. serverName empty: JACK's default server. */
    explicit JackMidiClient (const juce::String& clientName = "Tessel",
                             const juce::String& serverName = {});
    ~JackMidiClient() override;

    /** Connects when not connected (after "no server" or a server shutdown); true when
        connected afterwards. Ports of a server that went away stay dead. */
    bool connect();

    State getState() const noexcept { return state.load(); }

    /** "running", "no server" or "server gone". */
    juce::String getStatusText() const;

    /** Our name on the server (JACK may have made it unique); empty when not connected. */
    juce::String getClientName() const;

    /** Sample rate of the server, 0 when not connected. */
    double getSampleRate() const noexcept { return sampleRate.load(); }

    //==============================================================================
    juce::String getTypeName() const override { return "JACK"; }
    bool isRunning() const override { return getState() == State::connected; }
    juce::StringArray getInputDeviceNames() const override;
    juce::StringArray getOutputDeviceNames() const override;
    std::unique_ptr<Input> openInput (const juce::String& deviceName, InputCallback& callback) override;
    std::unique_ptr<Output> openOutput (const juce::String& deviceName) override;

private:
    struct Port;
    class InputHandle;
    class OutputHandle;

    Port* openPort (const juce::String& deviceName, bool isInput, InputCallback* callback);
    void closePort (Port* port);
    bool sendToPort (Port& port, const juce::uint8* data, int numBytes) noexcept;
    juce::StringArray listDevices (bool inputs) const;
    bool isDevicePort (const juce::String& deviceName, bool isInput) const;
    void waitForProcessCycleToEnd();
    void forgetServer();

    void handleAsyncUpdate() override;

    // JACK's threads.
    void process (juce::uint32 numFrames) noexcept;
    void portsChanged (juce::uint32 portId);
    void serverShutDown();

    const juce::String requestedClientName, serverName;
    _jack_client* client = nullptr;
    std::atomic<State> state { State::noServer };
    std::atomic<double> sampleRate { 0.0 };

    // Ports in use by the process thread; written on the message thread only.
    std::array<std::atomic<Port*>, maxOpenPorts> slots {};
    std::atomic<int> numSlotsUsed { 0 };
    std::atomic<juce::uint64> cyclesStarted { 0 }, cyclesFinished { 0 };

    juce::CriticalSection portsLock;
    juce::OwnedArray<Port> ports;
    int nextPortNumber = 1;

    std::atomic<bool> devicesChangedPending { false }, shutdownPending { false };

    JUCE_DECLARE_NON_COPYABLE (JackMidiClient)
};

} // namespace brivota
