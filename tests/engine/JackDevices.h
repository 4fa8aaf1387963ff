#pragma once

#include <chrono>
#include <future>
#include <memory>

#include "engine/FakeDeviceManager.h"
#include "engine/JackAudioDevice.h"
#include "engine/JackMidiClient.h"
#include "engine/JackTestServer.h"

namespace brivota::test
{

/** A private JACK server with what the program and the test put on it: the server is libjack's
    default while this lives, the test's probe client plays and listens, and a device manager
    has our JACK audio device and MIDI client ("Tessel") on it. Goes in reverse: the devices,
    the probe, then the server. */
struct JackDevices
{
    explicit JackDevices (JackTestServer::Options options = {}) : server (options) {}

    /** Starts the server, opens the probe and the devices; false with the reason (and what
        jackd said) in error. */
    bool start (juce::String& error)
    {
        if (! server.start (error))
            return false;

        const auto serverName = server.getName();
        useServer = std::make_unique<ScopedDefaultJackServer> (serverName);
        probe = std::make_unique<JackProbeClient> (serverName);
        if (! probe->isOpen())
            return fail (error, "the probe client did not open");

        devices = std::make_unique<FakeDeviceManager> (
            [] (juce::OwnedArray<juce::AudioIODeviceType>& types)
            {
                types.add (new JackAudioDeviceType());
            },
            [serverName] (juce::OwnedArray<MidiBackend>& backends)
            {
                backends.add (new JackMidiClient ("Tessel", serverName));
            });

        // The MIDI client joins the server before the audio client, so that in each cycle the
        // server runs it first and the graph sees what arrived in that same cycle.
        devices->getMidiBackends();
        const auto deviceError = devices->initialise (0, 2, nullptr, true);
        if (deviceError.isNotEmpty())
            return fail (error, "the audio device did not open: " + deviceError);
        if (devices->getCurrentAudioDevice() == nullptr)
            return fail (error, "no audio device");
        return true;
    }

    /** Devices on a synchronous server of this period, started; null with the reason (and
        what jackd said) in error. */
    static std::unique_ptr<JackDevices> startSynchronous (int period, juce::String& error)
    {
        JackTestServer::Options options;
        options.period = period;
        options.synchronous = true;
        auto jack = std::make_unique<JackDevices> (options);
        if (! jack->start (error))
            return nullptr;
        return jack;
    }

    /** Kills the server; the probe goes first, as a client that dies with it. Under load the
        server can flood the probe with overrun notices: once libjack has stopped reading them
        for the close, the server blocks on the probe's full socket and never answers the close.
        The server is then stopped meanwhile, which ends the close. */
    void killServer()
    {
        auto closing = std::async (std::launch::async, [this] { probe.reset(); });
        if (closing.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
            server.stop();
        closing.get();
        server.stop();
    }

    /** Starts a server of the same name and options again, with a new probe; the devices are
        left to find it. libjack lets a process close its clients of a server that died only
        before it opens one of the next: the message loop must have run meanwhile. */
    bool startServerAgain (juce::String& error)
    {
        if (! server.start (error))
            return false;
        probe = std::make_unique<JackProbeClient> (server.getName());
        return probe->isOpen() || fail (error, "the probe client did not open again");
    }

    JackTestServer server;
    std::unique_ptr<ScopedDefaultJackServer> useServer;
    std::unique_ptr<JackProbeClient> probe;
    std::unique_ptr<FakeDeviceManager> devices;

private:
    bool fail (juce::String& error, const juce::String& what) const
    {
        error = what + "\njackd said:\n" + server.getLog();
        return false;
    }
};

} // namespace brivota::test
