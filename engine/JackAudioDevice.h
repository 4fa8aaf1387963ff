#pragma once

#include "engine/JackCallbacks.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>

struct _jack_client;
struct _jack_port;

namespace brivota
{

/** Audio through a running JACK server: the device type "JACK", used in place of JUCE's.

    Each JACK client with audio ports is a device: one with output ports is an input device,
    one with input ports an output device. A device is a client of ours with a port per channel
    of the devices it was made for ("in_N", "out_N"); opening connects the channels asked for,
    and the active channels are those connected, followed as connections change (the callback
    restarts with the new channels, and the type's listeners are told). Sample rate and block
    size are the server's.

    A server that goes away stops the device, on the message thread: JACK's thread only marks
    it stopped. (JUCE's device closes itself on JACK's thread, racing with a device manager that
    deletes it on the message thread when it learns of the stop.) The callback is then told
    audioDeviceStopped, as for any device that stopped by itself, and deleting the device
    closes our side of the dead server. JACK's threads run our callbacks uncancellable
    (runJackCallback): closing the client, whenever it happens, waits for them to return.

    Never starts a server. Every client, also the type's scan, is opened and closed through
    JackClientGate: after a server stopped, nothing is listed or opened until every client of
    ours is closed. Everything but the audio callback runs on the message thread.
*/
class JackAudioDeviceType : public juce::AudioIODeviceType
{
public:
    /** Our client's name, after the program (its MIDI client is "Tessel"). */
    static constexpr const char* clientName = "Tessel Audio";

    /** True when a server runs that a client of ours could join now (libjack's default). */
    static bool isServerRunning();

    JackAudioDeviceType();
    ~JackAudioDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

private:
    juce::StringArray inputNames, outputNames;

    JUCE_DECLARE_NON_COPYABLE (JackAudioDeviceType)
};

class JackAudioDevice : public juce::AudioIODevice,
                        private juce::AsyncUpdater
{
public:
    /** Joins the default server; getLastError() tells when there is none. */
    JackAudioDevice (const juce::String& inputClient, const juce::String& outputClient,
                     std::function<void()> channelsChanged);
    ~JackAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return deviceIsOpen; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override { return bufferSize.load(); }
    double getCurrentSampleRate() override { return sampleRate.load(); }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override { return xruns.load(); }

    /** True once the server went away (JACK's thread sets it). */
    bool hasLostServer() const noexcept { return serverGone.load(); }

    const juce::String inputClient, outputClient;

private:
    juce::StringArray portNamesOf (const juce::String& client, bool inputPorts) const;
    void connectChannels (const juce::BigInteger& channels, bool inputs);
    void updateActivePorts();
    int latencyOf (const juce::Array<_jack_port*>& ports, bool playback);
    void handleAsyncUpdate() override;

    // JACK's threads, through runJackCallback.
    void process (int numFrames) noexcept;
    void connectionsMayHaveChanged();
    void serverShutDown();

    _jack_client* client = nullptr;
    JackNotificationThread notificationThread;
    juce::String lastError;
    bool deviceIsOpen = false;   // message thread
    juce::Array<_jack_port*> inputPorts, outputPorts;
    juce::BigInteger activeInputs, activeOutputs;   // written under callbackLock

    // Read by the process callback under callbackLock: the active ports and their buffers.
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::Array<_jack_port*> activeInputPorts, activeOutputPorts;
    juce::HeapBlock<const float*> inputBuffers;
    juce::HeapBlock<float*> outputBuffers;

    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> bufferSize { 0 };
    std::atomic<int> xruns { 0 };
    std::atomic<bool> serverGone { false }, connectionsChanged { false };
    std::function<void()> notifyChannelsChanged;

    JUCE_DECLARE_NON_COPYABLE (JackAudioDevice)
};

} // namespace brivota
