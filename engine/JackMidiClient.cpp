#include "engine/JackMidiClient.h"
#include "engine/JackBufferOrder.h"
#include "engine/JackCallbacks.h"
#include "engine/JackClientGate.h"
#include "engine/FrameTimedMidiQueue.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cstdlib>
#include <cstring>

namespace brivota
{

struct JackMidiClient::Port
{
    Port (const juce::String& name, bool input, InputCallback* cb)
        : deviceName (name), isInput (input), callback (cb)
    {
        if (! isInput)
            queue = std::make_unique<FrameTimedMidiQueue> (outputQueueBytes);
    }

    juce::uint64 getNumDropped() const
    {
        return queue != nullptr ? queue->getNumRefused() + queue->getNumTooBig() : 0;
    }

    const juce::String deviceName;
    const bool isInput;
    InputCallback* const callback;
    std::unique_ptr<FrameTimedMidiQueue> queue;
    jack_port_t* port = nullptr;   // null once the server is gone
    int slot = -1;
    std::atomic<bool> live { false };   // read by senders
    bool awaitingDevice = false;        // a port of the device's name came, not connected yet (message thread)
};

//==============================================================================
/** Logs, once a second, the messages dropped since the last look. */
class JackMidiClient::DropReporter : private juce::Timer
{
public:
    explicit DropReporter (JackMidiClient& c) : client (c)
    {
        reported = client.getNumDroppedMessages();
        startTimer (1000);
    }

    ~DropReporter() override { stopTimer(); }

private:
    void timerCallback() override
    {
        const auto now = client.getNumDroppedMessages();
        if (now <= reported)
            return;

        juce::Logger::writeToLog ("JACK MIDI: " + juce::String ((juce::int64) (now - reported))
                                  + " messages were dropped because an output queue was full ("
                                  + juce::String (outputQueueBytes) + " bytes per port) or a message was too big for a port; "
                                  + juce::String ((juce::int64) now) + " since the program started.");
        reported = now;
    }

    JackMidiClient& client;
    juce::uint64 reported = 0;
};

//==============================================================================
class JackMidiClient::InputHandle : public MidiBackend::Input
{
public:
    InputHandle (JackMidiClient& c, Port& p) : owner (c), port (p) {}
    ~InputHandle() override { owner.closePort (&port); }
    const juce::String& getName() const noexcept override { return port.deviceName; }

private:
    JackMidiClient& owner;
    Port& port;
};

class JackMidiClient::OutputHandle : public MidiBackend::Output
{
public:
    OutputHandle (JackMidiClient& c, Port& p) : owner (c), port (p) {}
    ~OutputHandle() override { owner.closePort (&port); }
    const juce::String& getName() const noexcept override { return port.deviceName; }
    bool sendBytesNow (const juce::uint8* data, int numBytes) override { return owner.sendToPort (port, data, numBytes, nullptr); }

    bool sendBytesAt (const juce::uint8* data, int numBytes, MidiFrameStamp when) override
    {
        return owner.sendToPort (port, data, numBytes, &when);
    }

private:
    JackMidiClient& owner;
    Port& port;
};

//==============================================================================
JackMidiClient::JackMidiClient (const juce::String& clientName, const juce::String& server)
    : requestedClientName (clientName), serverName (server)
{
    connect();
    dropReporter = std::make_unique<DropReporter> (*this);
}

JackMidiClient::~JackMidiClient()
{
    dropReporter.reset();
    cancelPendingUpdate();
    // Handles refer to this object: the owner closes them first.
    jassert (ports.isEmpty());

    if (client != nullptr)
    {
        stopClockReaders();
        // A server that went away takes no more requests: only free our side then.
        if (isRunning())
            jack_deactivate (client);
        closeClient();
    }
}

bool JackMidiClient::connect()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (state.load() == State::connected)
        return true;

    // A stop not handled yet is told first (handleAsyncUpdate); connecting comes after.
    if (shutdownPending.load())
        return false;

    if (client != nullptr)
        forgetServer();

    // A stop told from here on is the new server's, and is kept.
    state = State::noServer;
    auto* c = JackClientGate::open (requestedClientName, serverName, [this] { serverShutDown(); });
    if (c == nullptr)
        return false;

    // Each runs uncancellable: closing the client waits for it.
    notificationThread.forget();
    jack_set_process_callback (c, [] (jack_nframes_t n, void* arg)
    {
        return runJackCallback ([&] { static_cast<JackMidiClient*> (arg)->process (n); return 0; });
    }, this);
    jack_set_sample_rate_callback (c, [] (jack_nframes_t rate, void* arg)
    {
        return runJackCallback ([&] { static_cast<JackMidiClient*> (arg)->sampleRate = (double) rate; return 0; });
    }, this);
    jack_set_buffer_size_callback (c, [] (jack_nframes_t frames, void* arg)
    {
        return runJackCallback ([&] { static_cast<JackMidiClient*> (arg)->cycleFrames = (int) frames; return 0; });
    }, this);
    jack_set_port_registration_callback (c, [] (jack_port_id_t id, int registered, void* arg)
    {
        runJackCallback ([&] { static_cast<JackMidiClient*> (arg)->portsChanged (id, registered != 0); });
    }, this);
    jack_set_port_rename_callback (c, [] (jack_port_id_t id, const char*, const char*, void* arg)
    {
        runJackCallback ([&] { static_cast<JackMidiClient*> (arg)->portsChanged (id, true); });
    }, this);
    // A client that registered its ports before activating can only be connected to once it
    // runs: its joining the graph is the next chance.
    jack_set_graph_order_callback (c, [] (void* arg)
    {
        return runJackCallback ([&] { static_cast<JackMidiClient*> (arg)->graphChanged(); return 0; });
    }, this);

    sampleRate = (double) jack_get_sample_rate (c);
    cycleFrames = (int) jack_get_buffer_size (c);
    client = c;
    haveLastCycle = false;
    // Frames of this server are not comparable with those of the last one.
    epoch.fetch_add (1);
    auto notConnected = State::noServer;
    if (! state.compare_exchange_strong (notConnected, State::connected) || jack_activate (c) != 0)
    {
        forgetServer();
        state = State::noServer;
        return false;
    }

    clockReadable = true;
    return true;
}

void JackMidiClient::stopClockReaders()
{
    // Once this returns, no read of the clock uses the client.
    clockReadable = false;
    while (clockReaders.load() != 0)
        juce::Thread::yield();
}

bool JackMidiClient::refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool running = connect();
    if (running)
        reconnectReturnedDevices();
    return running;
}

bool JackMidiClient::sharesClockWithAudioDeviceType (const juce::String& audioDeviceTypeName) const
{
    if (audioDeviceTypeName != "JACK")
        return false;

    // The JACK audio device joins the default server, as libjack names it.
    if (serverName.isEmpty())
        return true;
    const char* defaultName = std::getenv ("JACK_DEFAULT_SERVER");
    return serverName == juce::String (defaultName != nullptr && *defaultName != 0 ? defaultName : "default");
}

bool JackMidiClient::readCycleStart (MidiFrameStamp& cycleStart, int& frames) noexcept
{
    clockReaders.fetch_add (1);
    bool read = false;
    if (clockReadable.load() && client != nullptr)
    {
        // The server's frame time at the start of the running cycle: the same for every client
        // of the server within a cycle.
        cycleStart.frame = jack_last_frame_time (client);
        cycleStart.epoch = epoch.load();
        frames = cycleFrames.load();
        read = frames > 0;
    }
    clockReaders.fetch_sub (1);
    return read;
}

juce::uint64 JackMidiClient::getNumDroppedMessages() const
{
    const juce::ScopedLock sl (portsLock);
    auto total = droppedByClosedPorts;
    for (auto* p : ports)
        total += p->getNumDropped();
    return total;
}

void JackMidiClient::forgetServer()
{
    stopClockReaders();

    // Ports of a server that is gone are dead: nothing of theirs is called again.
    {
        const juce::ScopedLock sl (portsLock);
        for (auto* p : ports)
        {
            p->live = false;
            if (p->slot >= 0)
                slots[(size_t) p->slot].store (nullptr);
            p->slot = -1;
        }
        waitForProcessCycleToEnd();
        for (auto* p : ports)
            p->port = nullptr;
    }

    closeClient();

    sampleRate = 0.0;
    cycleFrames = 0;
}

void JackMidiClient::closeClient()
{
    // JACK's threads use the client until the close has ended them.
    JackClientGate::close (client.load(), &notificationThread);
    client = nullptr;
}

juce::String JackMidiClient::getStatusText() const
{
    switch (getState())
    {
        case State::connected:  return "running";
        case State::serverGone: return "server gone";
        case State::noServer:   break;
    }
    return "no server";
}

juce::String JackMidiClient::getClientName() const
{
    if (! isRunning() || client == nullptr)
        return {};
    return juce::String::fromUTF8 (jack_get_client_name (client));
}

//==============================================================================
juce::StringArray JackMidiClient::listDevices (bool inputs) const
{
    juce::StringArray names;
    if (! isRunning() || client == nullptr)
        return names;

    // Our inputs are the other clients' outputs, and the other way round.
    const unsigned long flags = inputs ? JackPortIsOutput : JackPortIsInput;
    if (const char** found = jack_get_ports (client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags))
    {
        for (auto** n = found; *n != nullptr; ++n)
        {
            auto* port = jack_port_by_name (client, *n);
            if (port != nullptr && ! jack_port_is_mine (client, port))
                names.add (juce::String::fromUTF8 (*n));
        }
        jack_free (found);
    }
    return names;
}

juce::StringArray JackMidiClient::getInputDeviceNames() const  { return listDevices (true); }
juce::StringArray JackMidiClient::getOutputDeviceNames() const { return listDevices (false); }

bool JackMidiClient::isDevicePort (const juce::String& deviceName, bool isInput) const
{
    auto* port = jack_port_by_name (client, deviceName.toRawUTF8());
    if (port == nullptr || jack_port_is_mine (client, port))
        return false;

    const int flags = jack_port_flags (port);
    const bool direction = isInput ? (flags & JackPortIsOutput) != 0 : (flags & JackPortIsInput) != 0;
    return direction && std::strcmp (jack_port_type (port), JACK_DEFAULT_MIDI_TYPE) == 0;
}

std::unique_ptr<MidiBackend::Input> JackMidiClient::openInput (const juce::String& deviceName,
                                                                InputCallback& callback)
{
    if (auto* p = openPort (deviceName, true, &callback))
        return std::make_unique<InputHandle> (*this, *p);
    return {};
}

std::unique_ptr<MidiBackend::Output> JackMidiClient::openOutput (const juce::String& deviceName)
{
    if (auto* p = openPort (deviceName, false, nullptr))
        return std::make_unique<OutputHandle> (*this, *p);
    return {};
}

JackMidiClient::Port* JackMidiClient::openPort (const juce::String& deviceName, bool isInput,
                                                InputCallback* callback)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (portsLock);

    if (! isRunning() || client == nullptr || deviceName.isEmpty() || ! isDevicePort (deviceName, isInput))
        return nullptr;

    int slot = 0;
    while (slot < maxOpenPorts && slots[(size_t) slot].load() != nullptr)
        ++slot;
    if (slot == maxOpenPorts)
        return nullptr;

    // A readable short name ("in <device>"), cut to what JACK accepts; numbered when taken.
    const juce::String prefix (isInput ? "in " : "out ");
    const int maxShortBytes = jack_port_name_size() - 2 - (int) std::strlen (jack_get_client_name (client));
    auto shortName = prefix + deviceName;
    while (shortName.isNotEmpty() && (int) shortName.getNumBytesAsUTF8() > maxShortBytes)
        shortName = shortName.dropLastCharacters (1);

    const unsigned long flags = isInput ? JackPortIsInput : JackPortIsOutput;
    auto* jackPort = jack_port_register (client, shortName.toRawUTF8(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
    if (jackPort == nullptr)
        jackPort = jack_port_register (client, (prefix + juce::String (nextPortNumber++)).toRawUTF8(),
                                       JACK_DEFAULT_MIDI_TYPE, flags, 0);
    if (jackPort == nullptr)
        return nullptr;

    auto* p = ports.add (new Port (deviceName, isInput, callback));
    p->port = jackPort;
    p->slot = slot;

    // Published before connecting, so that an output port is cleared from its first cycle on.
    slots[(size_t) slot].store (p);
    p->live = true;
    if (slot >= numSlotsUsed.load())
        numSlotsUsed = slot + 1;

    if (! connectToDevice (*p))
    {
        closePort (p);
        return nullptr;
    }

    return p;
}

bool JackMidiClient::connectToDevice (Port& p)
{
    auto* device = jack_port_by_name (client, p.deviceName.toRawUTF8());
    if (device == nullptr || p.port == nullptr)
        return false;

    const juce::String ours = juce::String::fromUTF8 (jack_port_name (p.port));
    const int result = p.isInput ? jack_connect (client, p.deviceName.toRawUTF8(), ours.toRawUTF8())
                                 : jack_connect (client, ours.toRawUTF8(), p.deviceName.toRawUTF8());
    return result == 0 || result == EEXIST;
}

void JackMidiClient::reconnectReturnedDevices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (portsLock);
    if (! isRunning() || client == nullptr)
        return;

    // Ports registered since the last look: one named as an open device is that device back (its
    // client restarted, or started after us). A device the user disconnected on purpose
    // registers nothing and stays disconnected.
    const auto written = registeredWrite.load();
    const bool missedSome = written - registeredRead > (juce::uint32) registeredIds.size();
    for (; registeredRead != written; ++registeredRead)
    {
        const auto id = registeredIds[registeredRead % registeredIds.size()].load();
        if (missedSome)
            continue;
        if (auto* port = jack_port_by_id (client, id))
        {
            const auto name = juce::String::fromUTF8 (jack_port_name (port));
            for (auto* p : ports)
                if (p->deviceName == name)
                    p->awaitingDevice = true;
        }
    }

    for (auto* p : ports)
    {
        if (! p->live.load() || p->port == nullptr)
            continue;
        // Too many to tell apart: every device that is there and not connected is taken back.
        if (missedSome && isDevicePort (p->deviceName, p->isInput) && jack_port_connected (p->port) == 0)
            p->awaitingDevice = true;
        // A client that registered its ports before activating takes connections only once it
        // runs: tried again with every change of the server's graph.
        if (p->awaitingDevice && isDevicePort (p->deviceName, p->isInput) && connectToDevice (*p))
            p->awaitingDevice = false;
    }
}

void JackMidiClient::closePort (Port* p)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (portsLock);

    p->live = false;
    if (p->slot >= 0)
    {
        slots[(size_t) p->slot].store (nullptr);
        p->slot = -1;
        waitForProcessCycleToEnd();
    }

    if (p->port != nullptr && client != nullptr && isRunning())
    {
        jack_port_disconnect (client, p->port);
        jack_port_unregister (client, p->port);
    }
    p->port = nullptr;

    droppedByClosedPorts += p->getNumDropped();
    ports.removeObject (p);
}

void JackMidiClient::waitForProcessCycleToEnd()
{
    // A cycle that started before the slot was cleared may still use its port; one that starts
    // later cannot see it. Cycles always run to their end, also when the server goes away.
    const auto started = cyclesStarted.load();
    while (cyclesFinished.load() < started)
        juce::Thread::sleep (1);
}

bool JackMidiClient::sendToPort (Port& p, const juce::uint8* data, int numBytes, const MidiFrameStamp* when) noexcept
{
    if (p.queue == nullptr || ! p.live.load() || ! isRunning())
        return false;
    return p.queue->push (data, numBytes, when);
}

//==============================================================================
namespace
{
/** One cycle's buffer of an output port. */
class JackPortWriter : public FrameTimedMidiQueue::Port
{
public:
    explicit JackPortWriter (void* b) : buffer (b), emptyRoom (jack_midi_max_event_size (b)) {}

    Result write (int offset, const juce::uint8* data, int numBytes) noexcept override
    {
        if ((size_t) numBytes > emptyRoom)
            return Result::neverFits;

        // Asked first: a failed reserve makes libjack print from this thread.
        if ((size_t) numBytes > jack_midi_max_event_size (buffer))
            return Result::noRoom;

        auto* dest = jack_midi_event_reserve (buffer, (jack_nframes_t) offset, (size_t) numBytes);
        if (dest == nullptr)
            return Result::noRoom;

        std::memcpy (dest, data, (size_t) numBytes);
        return Result::written;
    }

private:
    void* const buffer;
    const size_t emptyRoom;
};
} // namespace

void JackMidiClient::process (juce::uint32 numFrames) noexcept
{
    cyclesStarted.fetch_add (1);
    const auto startTicks = juce::Time::getHighResolutionTicks();
    juce::uint64 messages = 0;

    const double rate = sampleRate.load();
    // What arrives in this cycle was received during the period that just ended.
    const double periodStart = juce::Time::getMillisecondCounterHiRes() * 0.001
                               - (rate > 0.0 ? numFrames / rate : 0.0);
    const MidiFrameStamp cycleStart { jack_last_frame_time (client), epoch.load() };

    // A cycle that does not follow the last one (the server skipped ours, or we run late and
    // read the start of the next): its frames cannot be told, and it may repeat the last one's.
    // Its messages go by their time stamps, which keep their order.
    const bool framesHold = ! haveLastCycle || cycleStart.frame == lastCycleStart + lastCycleFrames;
    haveLastCycle = true;
    lastCycleStart = cycleStart.frame;
    lastCycleFrames = numFrames;

    const int used = numSlotsUsed.load();
    for (int i = 0; i < used; ++i)
    {
        auto* p = slots[(size_t) i].load();
        if (p == nullptr)
            continue;

        void* buffer = jack_port_get_buffer (p->port, numFrames);
        if (buffer == nullptr)
            continue;

        beginJackBufferUse (buffer);

        if (p->isInput)
        {
            const auto count = jack_midi_get_event_count (buffer);
            for (jack_nframes_t e = 0; e < count; ++e)
            {
                jack_midi_event_t event;
                if (jack_midi_event_get (&event, buffer, e) != 0 || event.size == 0)
                    continue;

                // Up to 8 bytes are stored inside MidiMessage; only longer SysEx allocate.
                const juce::MidiMessage message (event.buffer, (int) event.size,
                                                 periodStart + (rate > 0.0 ? event.time / rate : 0.0));
                if (framesHold)
                    p->callback->handleIncomingMidiMessageAtFrame (p->deviceName, message,
                                                                   { cycleStart.frame + event.time, cycleStart.epoch });
                else
                    p->callback->handleIncomingMidiMessage (p->deviceName, message);
                ++messages;
            }
        }
        else
        {
            jack_midi_clear_buffer (buffer);
            JackPortWriter writer (buffer);
            messages += (juce::uint64) p->queue->writeCycle (cycleStart, (int) numFrames, writer);
        }

        endJackBufferUse (buffer);
    }

    messagesProcessed.fetch_add (messages, std::memory_order_relaxed);
    ticksInProcess.fetch_add (juce::Time::getHighResolutionTicks() - startTicks, std::memory_order_relaxed);
    cyclesFinished.fetch_add (1);
}

JackMidiClient::ProcessStats JackMidiClient::getProcessStats() const noexcept
{
    ProcessStats stats;
    stats.cycles = cyclesFinished.load();
    stats.messages = messagesProcessed.load (std::memory_order_relaxed);
    stats.seconds = juce::Time::highResolutionTicksToSeconds (ticksInProcess.load (std::memory_order_relaxed));
    return stats;
}

void JackMidiClient::portsChanged (juce::uint32 portId, bool registered)
{
    notificationThread.noteCurrent();
    // Our own ports are no devices.
    if (auto* port = jack_port_by_id (client, portId))
        if (jack_port_is_mine (client, port))
            return;

    if (registered)
    {
        const auto i = registeredWrite.load();
        registeredIds[i % registeredIds.size()].store (portId);
        registeredWrite.store (i + 1);
    }

    devicesChangedPending = true;
    reconnectPending = true;
    triggerAsyncUpdate();
}

void JackMidiClient::graphChanged()
{
    notificationThread.noteCurrent();
    reconnectPending = true;
    triggerAsyncUpdate();
}

void JackMidiClient::serverShutDown()
{
    clockReadable = false;
    state = State::serverGone;
    shutdownPending = true;
    triggerAsyncUpdate();
}

void JackMidiClient::handleAsyncUpdate()
{
    if (shutdownPending.exchange (false))
    {
        devicesChangedPending = false;
        reconnectPending = false;
        if (getState() == State::serverGone)
        {
            forgetServer();
            sendBackendStopped();
        }
        return;
    }

    if (reconnectPending.exchange (false) && isRunning())
        reconnectReturnedDevices();

    if (devicesChangedPending.exchange (false) && isRunning())
        sendDevicesChanged();
}

} // namespace brivota
