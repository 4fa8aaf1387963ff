/*
 * Lists the clients of a JACK server as audio devices and runs the chosen pair through a client of
 * our own. A scan collects client names; the device made from them joins the server, sets its
 * callbacks and registers its ports in the constructor, and open then activates the client and
 * connects the ports. From there process hands the buffers of the connected ports to the JUCE
 * callback, with callbackLock guarding what it shares with the message thread. Connection changes
 * and a lost server are only flagged on JACK's threads, and handleAsyncUpdate acts on them later.
 */
#include "engine/JackAudioDevice.h"
#include "engine/JackBufferOrder.h"
#include "engine/JackCallbacks.h"
#include "engine/JackClientGate.h"

#include <jack/jack.h>

#include <cerrno>

namespace brivota
{

namespace
{
/** Full names of the audio ports with these flags, or nothing. */
juce::StringArray audioPortNames (jack_client_t* client, unsigned long flags)
{
    // A null client gives an empty list, so a device that could not join the server simply has no
    // channels.
    juce::StringArray names;
    if (client == nullptr)
        return names;

    // JACK returns a null-terminated array, or null when no port matches. The array is ours to
    // free with jack_free, once the names are copied.
    if (const char** found = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (auto** n = found; *n != nullptr; ++n)
            names.add (juce::String::fromUTF8 (*n));
        jack_free (found);
    }
    return names;
}

/** A client that only looks at the default server, or null when none can be joined now. */
jack_client_t* openLookingClient()
{
    return JackClientGate::open ("Tessel scan", {});
}

// A full port name is split at its first colon: "system:playback_1" gives "system" and
// "playback_1". Further colons stay in the short name.
juce::String clientOf (const juce::String& portName)    { return portName.upToFirstOccurrenceOf (":", false, false); }
juce::String shortNameOf (const juce::String& portName) { return portName.fromFirstOccurrenceOf (":", false, false); }
} // namespace

//==============================================================================
JackAudioDeviceType::JackAudioDeviceType() : juce::AudioIODeviceType ("JACK") {}
JackAudioDeviceType::~JackAudioDeviceType() = default;

void JackAudioDeviceType::scanForDevices()
{
    // Cleared before the server is tried, so a scan without one leaves no devices from the scan
    // before.
    inputNames.clear();
    outputNames.clear();

    auto* client = openLookingClient();
    if (client == nullptr)
        return;

    // A client's output ports make it an input device, its input ports an output device.
    for (auto& port : audioPortNames (client, JackPortIsOutput))
        if (clientOf (port) != clientName)
            inputNames.addIfNotAlreadyThere (clientOf (port));

    // A client with ports both ways appears in both lists, and one with many ports only once in
    // each. Our own client is left out, or the program would offer itself as a device.
    for (auto& port : audioPortNames (client, JackPortIsInput))
        if (clientOf (port) != clientName)
            outputNames.addIfNotAlreadyThere (clientOf (port));

    JackClientGate::close (client);
}

// The answer comes from really joining the server, so each call opens a client and closes it
// again.
bool JackAudioDeviceType::isServerRunning()
{
    auto* client = openLookingClient();
    if (client == nullptr)
        return false;
    JackClientGate::close (client);
    return true;
}

juce::StringArray JackAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackAudioDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int JackAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // A device of another type, or null, gives -1, and so does a client that the last scan did not
    // find.
    if (auto* d = dynamic_cast<JackAudioDevice*> (device))
        return asInput ? inputNames.indexOf (d->inputClient) : outputNames.indexOf (d->outputClient);
    return -1;
}

juce::AudioIODevice* JackAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                       const juce::String& inputDeviceName)
{
    // One known name is enough, since a device may have only inputs or only outputs.
    if (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName))
        return nullptr;

    // The caller owns the device. Its channel notification uses this type object, which therefore
    // has to outlive it.
    return new JackAudioDevice (inputDeviceName, outputDeviceName, [this] { callDeviceChangeListeners(); });
}

//==============================================================================
JackAudioDevice::JackAudioDevice (const juce::String& inClient, const juce::String& outClient,
                                  std::function<void()> channelsChanged)
    : juce::AudioIODevice (outClient.isEmpty() ? inClient : outClient, "JACK"),
      inputClient (inClient),
      outputClient (outClient),
      notifyChannelsChanged (std::move (channelsChanged))
{
    // When this fails the object still exists, with a null client and no ports, and open reports
    // the error.
    client = JackClientGate::open (JackAudioDeviceType::clientName, {}, [this] { serverShutDown(); });
    if (client == nullptr)
        return;

    // Callbacks are set before the client runs (JACK refuses them later); they do nothing until
    // the device is opened. Each runs uncancellable: closing the client waits for it.
    jack_set_process_callback (client, [] (jack_nframes_t n, void* arg)
    {
        return runJackCallback ([&] { static_cast<JackAudioDevice*> (arg)->process ((int) n); return 0; });
    }, this);
    jack_set_xrun_callback (client, [] (void* arg)
    {
        return runJackCallback ([&] { ++static_cast<JackAudioDevice*> (arg)->xruns; return 0; });
    }, this);
    jack_set_port_connect_callback (client, [] (jack_port_id_t, jack_port_id_t, int, void* arg)
    {
        runJackCallback ([&] { static_cast<JackAudioDevice*> (arg)->connectionsMayHaveChanged(); });
    }, this);
    // The server applies connections from its next cycle on, and tells of that with a new
    // graph order: connections read when they were announced may still be the old ones.
    jack_set_graph_order_callback (client, [] (void* arg)
    {
        return runJackCallback ([&] { static_cast<JackAudioDevice*> (arg)->connectionsMayHaveChanged(); return 0; });
    }, this);
    jack_set_sample_rate_callback (client, [] (jack_nframes_t rate, void* arg)
    {
        return runJackCallback ([&] { static_cast<JackAudioDevice*> (arg)->sampleRate = (double) rate; return 0; });
    }, this);
    jack_set_buffer_size_callback (client, [] (jack_nframes_t frames, void* arg)
    {
        return runJackCallback ([&] { static_cast<JackAudioDevice*> (arg)->bufferSize = (int) frames; return 0; });
    }, this);

    // The first values are read here, so that rate and block size can be asked for before the
    // device is opened; the two callbacks above keep them current.
    sampleRate = (double) jack_get_sample_rate (client);
    bufferSize = (int) jack_get_buffer_size (client);

    // A port per channel of the devices, numbered as JUCE's device numbered them.
    const auto ins = getInputChannelNames().size();
    // Channel 0 is "in_1", channel 1 "in_2". A port that JACK refuses is stored as null, which
    // keeps index and channel number equal; later loops skip the null.
    for (int i = 0; i < ins; ++i)
        inputPorts.add (jack_port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

    const auto outs = getOutputChannelNames().size();
    for (int i = 0; i < outs; ++i)
        outputPorts.add (jack_port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

    // Room for every port is reserved now, so updateActivePorts does not allocate while it holds
    // the lock that the audio thread waits for.
    activeInputPorts.ensureStorageAllocated (inputPorts.size());
    activeOutputPorts.ensureStorageAllocated (outputPorts.size());
    // Sized for all registered ports, of which the active ones are a subset, so process cannot
    // write past the end. The extra element keeps the allocation from being empty when there are
    // no ports.
    inputBuffers.calloc ((size_t) inputPorts.size() + 1);
    outputBuffers.calloc ((size_t) outputPorts.size() + 1);
}

JackAudioDevice::~JackAudioDevice()
{
    close();

    // Closing our side waits for JACK's threads, also after the server went away.
    JackClientGate::close (client, &notificationThread);
    client = nullptr;
    // Comes last because JACK's threads can trigger an update until the client is closed.
    cancelPendingUpdate();
}

juce::StringArray JackAudioDevice::portNamesOf (const juce::String& clientName, bool inputPorts) const
{
    juce::StringArray names;
    // After the server went away libjack is no longer asked, and the device reports no channels.
    if (clientName.isEmpty() || serverGone.load())
        return names;

    for (auto& port : audioPortNames (client, inputPorts ? JackPortIsInput : JackPortIsOutput))
        if (clientOf (port) == clientName)
            names.add (shortNameOf (port));
    return names;
}

// We play into the output device's input ports and listen to the input device's output ports.
juce::StringArray JackAudioDevice::getOutputChannelNames() { return portNamesOf (outputClient, true); }
juce::StringArray JackAudioDevice::getInputChannelNames()  { return portNamesOf (inputClient, false); }

juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    // The server sets the rate, so there is at most one to offer, and none while it is unknown.
    juce::Array<double> rates;
    if (sampleRate.load() > 0.0)
        rates.add (sampleRate.load());
    return rates;
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    juce::Array<int> sizes;
    if (bufferSize.load() > 0)
        sizes.add (bufferSize.load());
    return sizes;
}

// The rate and block size asked for are ignored, as the server's apply. Returns an empty string on
// success.
juce::String JackAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                    double, int)
{
    if (client == nullptr || serverGone.load())
    {
        lastError = "No JACK client running";
        return lastError;
    }

    lastError.clear();
    // Opening again starts from a stopped, deactivated client.
    close();

    xruns = 0;
    // JACK connects only the ports of an active client, so this has to precede connectChannels.
    if (jack_activate (client) != 0)
    {
        lastError = "The JACK server did not let the device run";
        return lastError;
    }
    deviceIsOpen = true;

    connectChannels (inputChannels, true);
    connectChannels (outputChannels, false);
    // Read at once, so that the active channels are set when open returns instead of after a later
    // notification.
    updateActivePorts();
    return lastError;
}

void JackAudioDevice::connectChannels (const juce::BigInteger& channels, bool inputs)
{
    const auto& ours = inputs ? inputPorts : outputPorts;
    const auto theirs = inputs ? getInputChannelNames() : getOutputChannelNames();
    const auto& theirClient = inputs ? inputClient : outputClient;

    // Channels beyond either side's ports are dropped: with channels 0 to 3 asked for and two
    // ports on their side, only 0 and 1 are connected.
    for (int i = 0; i < juce::jmin (ours.size(), theirs.size()); ++i)
    {
        if (! channels[i] || ours[i] == nullptr)
            continue;

        // jack_connect takes the source first and the destination second, so the order turns with
        // the direction: theirs to ours for an input, ours to theirs for an output.
        const auto theirPort = theirClient + ":" + theirs[i];
        const juce::String ourPort (jack_port_name (ours[i]));
        const int result = inputs ? jack_connect (client, theirPort.toRawUTF8(), ourPort.toRawUTF8())
                                  : jack_connect (client, ourPort.toRawUTF8(), theirPort.toRawUTF8());
        // EEXIST means that the two are connected already, which is as good as success. Another
        // error does not fail the opening: the channel just stays inactive unless something else
        // is connected to it.
        if (result != 0 && result != EEXIST)
            DBG ("JACK: cannot connect " << ourPort << " and " << theirPort << ", error " << result);
    }
}

void JackAudioDevice::close()
{
    // Has to run while deviceIsOpen is still true: stop goes through start, which does nothing on
    // a closed device, and the callback would never hear audioDeviceStopped.
    stop();

    if (deviceIsOpen && client != nullptr && ! serverGone.load())
        jack_deactivate (client);

    deviceIsOpen = false;
}

// Swaps the callback, with null for none. The new one is prepared before process can see it. The
// old one is told of the stop only after the swap: process holds the lock for its whole cycle, so
// by then it can't be inside the old callback. Both calls are made outside the lock, so the audio
// thread waits for no more than the pointer.
void JackAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! deviceIsOpen || newCallback == callback)
        return;

    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    auto* oldCallback = callback;
    {
        const juce::ScopedLock sl (callbackLock);
        callback = newCallback;
    }

    if (oldCallback != nullptr)
        oldCallback->audioDeviceStopped();
}

void JackAudioDevice::stop()
{
    start (nullptr);
}

bool JackAudioDevice::isPlaying()
{
    // Read without the lock, since only the message thread writes it.
    return callback != nullptr;
}

// Bit i stands for port i, while the port arrays are packed: if only in_2 is connected,
// activeInputs has just bit 1 set and the callback finds in_2 in its first input buffer.
void JackAudioDevice::updateActivePorts()
{
    juce::BigInteger ins, outs;
    for (int i = 0; i < inputPorts.size(); ++i)
        if (inputPorts[i] != nullptr && jack_port_connected (inputPorts[i]) > 0)
            ins.setBit (i);
    for (int i = 0; i < outputPorts.size(); ++i)
        if (outputPorts[i] != nullptr && jack_port_connected (outputPorts[i]) > 0)
            outs.setBit (i);

    // Many notifications concern other clients' connections; playing goes on without a break when
    // ours are the same.
    if (ins == activeInputs && outs == activeOutputs)
        return;

    // The callback learns the new channels by starting again.
    auto* oldCallback = callback;
    // The callback was saved first because this sets it to null.
    stop();

    {
        // Needed although the callback is detached: process walks the port arrays also without
        // one, to silence the outputs.
        const juce::ScopedLock sl (callbackLock);
        activeInputs = ins;
        activeOutputs = outs;
        activeInputPorts.clearQuick();
        activeOutputPorts.clearQuick();
        for (int i = 0; i < inputPorts.size(); ++i)
            if (ins[i])
                activeInputPorts.add (inputPorts[i]);
        for (int i = 0; i < outputPorts.size(); ++i)
            if (outs[i])
                activeOutputPorts.add (outputPorts[i]);
    }

    if (oldCallback != nullptr)
        start (oldCallback);

    // Told last, when the new channels are in place and the callback runs again.
    if (notifyChannelsChanged != nullptr)
        notifyChannelsChanged();
}

// The largest maximum over all registered ports, connected or not: ports with 256 and 512 samples
// give 512. Without a server it is 0.
int JackAudioDevice::latencyOf (const juce::Array<jack_port_t*>& ports, bool playback)
{
    int latency = 0;
    if (serverGone.load())
        return latency;

    for (auto* port : ports)
    {
        if (port == nullptr)
            continue;
        jack_latency_range_t range {};
        jack_port_get_latency_range (port, playback ? JackPlaybackLatency : JackCaptureLatency, &range);
        latency = juce::jmax (latency, (int) range.max);
    }
    return latency;
}

int JackAudioDevice::getOutputLatencyInSamples() { return latencyOf (outputPorts, true); }
int JackAudioDevice::getInputLatencyInSamples()  { return latencyOf (inputPorts, false); }

void JackAudioDevice::handleAsyncUpdate()
{
    if (serverGone.load())
    {
        // Stopped here, not on JACK's thread: the callback hears of it on the message thread,
        // and whoever deletes the device then cannot meet JACK's thread inside it.
        if (deviceIsOpen)
            close();
        return;
    }

    // The flag is cleared before the connections are read, so a change announced meanwhile sets it
    // again and brings another pass. A closed device drops the change, as open reads the
    // connections itself.
    if (connectionsChanged.exchange (false) && deviceIsOpen)
        updateActivePorts();
}

//==============================================================================
void JackAudioDevice::process (int numFrames) noexcept
{
    // Held for the whole cycle, so neither the callback nor the port arrays change while they are
    // in use.
    const juce::ScopedLock sl (callbackLock);

    int numIns = 0, numOuts = 0;
    for (auto* port : activeInputPorts)
        if (auto* buffer = jack_port_get_buffer (port, (jack_nframes_t) numFrames))
        {
            beginJackBufferUse (buffer);
            inputBuffers[numIns++] = static_cast<const float*> (buffer);
        }
    for (auto* port : activeOutputPorts)
        if (auto* buffer = jack_port_get_buffer (port, (jack_nframes_t) numFrames))
        {
            beginJackBufferUse (buffer);
            outputBuffers[numOuts++] = static_cast<float*> (buffer);
        }

    if (callback != nullptr)
    {
        if (numIns + numOuts > 0)
            callback->audioDeviceIOCallbackWithContext (inputBuffers.get(), numIns, outputBuffers.get(), numOuts,
                                                        numFrames, {});
    }
    else
    {
        // JACK does not clear output buffers, so without a callback they have to be silenced here.
        for (int i = 0; i < numOuts; ++i)
            juce::FloatVectorOperations::clear (outputBuffers[i], numFrames);
    }

    // Every buffer begun above is ended here, after its last use in this cycle. The cast only fits
    // the parameter type; nothing is written to the inputs.
    for (int i = 0; i < numIns; ++i)
        endJackBufferUse (const_cast<float*> (inputBuffers[i]));
    for (int i = 0; i < numOuts; ++i)
        endJackBufferUse (outputBuffers[i]);
}

void JackAudioDevice::connectionsMayHaveChanged()
{
    // Remembers which thread this is, for the destructor hands the record to the gate when it
    // closes the client.
    notificationThread.noteCurrent();
    connectionsChanged = true;
    triggerAsyncUpdate();
}

// The flag is set before the update is triggered, so the handler finds it. It is never reset: a
// device that lost its server refuses to open, and a new one has to be created.
void JackAudioDevice::serverShutDown()
{
    // Nothing else on JACK's thread: the message thread stops the device.
    serverGone = true;
    triggerAsyncUpdate();
}

} // namespace brivota
