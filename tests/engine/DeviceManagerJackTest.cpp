/*
 * Checks the device manager against a real jackd, and skips where none is installed. A probe
 * client on the same server stands in for the outside devices, so connections and bytes are judged
 * from the far side of the server. The first test runs on a fixture that has the server up before
 * the manager; the second starts the server after the manager, and the third lets the program's
 * own manager choose its devices. In each of them the manager goes before the server does.
 */
#include "engine/JackAudioDevice.h"
#include "engine/JackMidiClient.h"
#include "FakeDeviceManager.h"
#include "JackTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <mutex>

namespace brivota
{
namespace
{

using test::JackProbeClient;
using test::JackTestServer;
using Bytes = JackProbeClient::Bytes;

// Keeps a copy of every message it is given. The lock lets the test read the list while another
// thread delivers.
struct RecordingMidiCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& m) override
    {
        std::lock_guard<std::mutex> sl (lock);
        received.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        // Turns false at the first message with a source and stays so. It is also true when
        // nothing has arrived, so check it only after messages are known to have come.
        nullSources = nullSources && source == nullptr;
    }

    std::vector<Bytes> get() const
    {
        std::lock_guard<std::mutex> sl (lock);
        return received;
    }

    // Leaves the locking to get(); taking the lock here as well would deadlock, as the mutex is
    // not recursive.
    size_t count() const { return get().size(); }

    mutable std::mutex lock;
    std::vector<Bytes> received;
    bool nullSources = true;
};

/** The device manager on a private JACK server, with the test's own client as the devices. */
class DeviceManagerJackTest : public ::testing::Test
{
protected:
    // The order matters: the server first, then the probe so that its ports exist, then the
    // manager. A skip or failed assertion leaves the later members null, and TearDown() still runs
    // and copes with that.
    void SetUp() override
    {
        if (JackTestServer::findJackd().isEmpty())
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the JACK MIDI device test needs a real server";

        juce::String error;
        ASSERT_TRUE (server.start (error)) << error;

        probe = std::make_unique<JackProbeClient> (server.getName());
        ASSERT_TRUE (probe->isOpen()) << "jackd said:\n" << server.getLog();

        const auto serverName = server.getName();
        manager = std::make_unique<test::FakeDeviceManager> (
            [] (juce::OwnedArray<juce::AudioIODeviceType>& types)
            {
                // The audio side is a fake, so JACK carries only MIDI in this fixture.
                auto* t = new test::FakeAudioDeviceType();
                test::FakeAudioDeviceSpec out;
                out.name = "Out";
                t->outputs = { out };
                types.add (t);
            },
            [this, serverName] (juce::OwnedArray<MidiBackend>& backends)
            {
                // The array owns the client. The fixture keeps a plain pointer to look at it,
                // which is valid only while the manager lives.
                jack = new JackMidiClient ("Tessel", serverName);
                backends.add (jack);
            });
        // The pointer is null until the function above has run, so the backends are asked for
        // before it is used.
        manager->getMidiBackends();
        ASSERT_TRUE (jack->isRunning()) << "jackd said:\n" << server.getLog();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "jackd said:\n" << server.getLog() << std::endl;
        // Clients leave while the server still runs, so that they close against a live server.
        manager.reset();
        probe.reset();
        server.stop();
    }

    /** Ports of ours connected to the named port of the probe. */
    juce::StringArray ourConnections (const juce::String& probePort) const
    {
        // JACK port names have the form client:port. The colon in the prefix keeps "Tessel" from
        // also matching a port such as "Tessel Audio:out_1".
        juce::StringArray ours;
        for (auto& n : probe->connectionsOf (probePort))
            if (n.startsWith (jack->getClientName() + ":"))
                ours.add (n);
        return ours;
    }

    // Declared first and so destroyed last, which gives the same order as TearDown().
    JackTestServer server;
    std::unique_ptr<JackProbeClient> probe;
    std::unique_ptr<test::FakeDeviceManager> manager;
    JackMidiClient* jack = nullptr;
};

// Follows the MIDI ports through their whole life on one manager: listed, enabled, saved, used in
// both directions and closed again.
TEST_F (DeviceManagerJackTest, ProbePortsAreDevicesAndMidiReachesCallbacksAndTheProbeUnchanged)
{
    const auto inName = probe->midiOutName();    // the probe sends, we receive
    const auto outName = probe->midiInName();    // we send, the probe receives
    // This port appears after the manager was made, and is expected in its list below without a
    // refresh.
    const auto otherIn = probe->addMidiOutput ("second_out");

    EXPECT_TRUE (manager->getMidiInputDeviceNames().contains (inName)) << manager->getMidiInputDeviceNames().joinIntoString (", ");
    EXPECT_TRUE (manager->getMidiInputDeviceNames().contains (otherIn));
    EXPECT_TRUE (manager->getMidiOutputDeviceNames().contains (outName)) << manager->getMidiOutputDeviceNames().joinIntoString (", ");

    manager->setMidiInputEnabled (inName, true);
    manager->setMidiInputEnabled (otherIn, true);
    manager->setMidiOutputEnabled (outName, true);
    ASSERT_TRUE (manager->isMidiInputEnabled (inName));
    ASSERT_TRUE (manager->isMidiOutputEnabled (outName));
    // Exactly one, so a port connected twice, which would double each message, fails here.
    EXPECT_EQ (ourConnections (inName).size(), 1);
    EXPECT_EQ (ourConnections (outName).size(), 1);

    // The state names the ports by their full names.
    juce::StringArray written;
    const auto state = manager->createStateXml();
    ASSERT_NE (state, nullptr);
    for (auto* c : state->getChildIterator())
        written.add (c->getTagName() + ":" + c->getStringAttribute ("name"));
    // The order counts too: inputs in the order they were enabled, then outputs.
    EXPECT_EQ (written, (juce::StringArray { "MIDIINPUT:" + inName, "MIDIINPUT:" + otherIn, "MIDIOUTPUT:" + outName }));

    RecordingMidiCallback byName, all, other;
    manager->addMidiInputCallback (inName, &byName);
    manager->addMidiInputCallback ("", &all);
    manager->addMidiInputCallback (otherIn, &other);
    ASSERT_TRUE (probe->waitForCycles (3));

    // Incoming: active sensing sent in between is dropped.
    const Bytes noteOn { 0x90, 60, 100 }, cc { 0xB0, 7, 90 };
    // The result is the index in the recorded list where this delivery's messages begin, and a
    // negative one means failure. Comparing from there leaves out anything recorded earlier.
    const int start = test::deliver (*probe, [&]
    {
        probe->send (noteOn);
        probe->send ({ 0xFE });
        probe->send (cc);
    }, [&] { return byName.count(); }, 2);
    ASSERT_GE (start, 0);
    // Extra cycles give a stray message, such as the active sensing byte, time to arrive and spoil
    // the exact comparison below.
    ASSERT_TRUE (probe->waitForCycles (3));
    auto got = byName.get();
    EXPECT_EQ (std::vector<Bytes> (got.begin() + start, got.end()), (std::vector<Bytes> { noteOn, cc }));
    EXPECT_EQ (all.count(), byName.count());
    // This input is enabled and has a callback, but nothing was sent on its port, so a message
    // here would mean mixed-up ports.
    EXPECT_EQ (other.count(), 0u);
    // The source is null for these messages, so a callback cannot use it to tell the ports apart.
    EXPECT_TRUE (byName.nullSources);

    // Outgoing: bytes unchanged.
    auto output = manager->getEnabledMidiOutput (outName);
    ASSERT_NE (output, nullptr);
    // Messages of three, two, one and six bytes, so that each of these lengths has to pass
    // unaltered.
    const std::vector<Bytes> table { { 0x91, 64, 1 }, { 0xC2, 5 }, { 0xF8 }, { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 } };
    const int sentStart = test::deliver (*probe, [&]
    {
        for (auto& m : table)
            EXPECT_TRUE (output->sendMessageNow (juce::MidiMessage (m.data(), (int) m.size())));
    }, [&] { return (size_t) probe->receivedCount(); }, table.size());
    ASSERT_GE (sentStart, 0);
    auto received = probe->received();
    EXPECT_EQ (std::vector<Bytes> (received.begin() + sentStart, received.end()), table);

    // Disabling: the port stays while a node holds the output and goes promptly with it.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    manager->setMidiOutputEnabled (outName, false);
    EXPECT_EQ (ourConnections (outName).size(), 1);
    // This was the last holder of the output, so the port closes here and not at the disabling
    // above.
    output.reset();
    // The clock was read before the disabling, so that step and the release must together take
    // less than a second.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1000.0);
    // The server tells the other clients of a closed port's connections in its own time.
    EXPECT_TRUE (test::pumpUntil ([&] { return ourConnections (outName).isEmpty(); }, 5000));

    // The callbacks are locals of this test while the manager lives on until TearDown(), so they
    // are removed before they go out of scope.
    manager->removeMidiInputCallback (inName, &byName);
    manager->removeMidiInputCallback ("", &all);
    manager->removeMidiInputCallback (otherIn, &other);
    manager->setMidiInputEnabled (inName, false);
    EXPECT_TRUE (test::pumpUntil ([&] { return ourConnections (inName).isEmpty(); }, 5000));
}

} // namespace
} // namespace brivota

namespace brivota
{
namespace
{

// Without a server the manager must work with an empty list, and one refresh after the server
// starts must be enough to find its ports.
TEST (DeviceManagerJackLateServer, ServerStartedAfterTheManagerIsFoundOnRefresh)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the JACK MIDI device test needs a real server";

    JackTestServer server;
    juce::String error;
    // Fixes the server's name without starting it, so the manager can be given the name of a
    // server that is not there yet.
    ASSERT_TRUE (server.reserve (error)) << error;
    const auto serverName = server.getName();
    test::FakeDeviceManager manager ({}, [serverName] (juce::OwnedArray<MidiBackend>& backends)
    {
        backends.add (new JackMidiClient ("Tessel", serverName));
    });

    EXPECT_TRUE (manager.getMidiInputDeviceNames().isEmpty());
    manager.setMidiInputEnabled ("probe:midi_out", true);
    // Enabling a device that is not present is not an error, but it must not be reported as
    // enabled.
    EXPECT_FALSE (manager.isMidiInputEnabled ("probe:midi_out"));

    ASSERT_TRUE (server.start (error)) << error;
    {
        JackProbeClient probe (serverName);
        ASSERT_TRUE (probe.isOpen()) << server.getLog();

        // A running server and an open probe change nothing by themselves; the new port shows only
        // after the refresh below.
        EXPECT_FALSE (manager.getMidiInputDeviceNames().contains (probe.midiOutName()));
        manager.refreshMidiBackends();
        EXPECT_TRUE (manager.getMidiInputDeviceNames().contains (probe.midiOutName()));
        manager.setMidiInputEnabled (probe.midiOutName(), true);
        EXPECT_TRUE (manager.isMidiInputEnabled (probe.midiOutName()));
        manager.setMidiInputEnabled (probe.midiOutName(), false);
    }
    // The manager goes before the server (declared after it).
}

} // namespace
} // namespace brivota

namespace brivota
{
namespace
{

// A first start (no device set up) while a JACK server runs: the program's own device manager
// opens JACK's default devices, and the server sees its clients under the program's name.
// Without a server it opens ALSA's, as DeviceManagerOnLinux shows.
TEST (DeviceManagerJackFirstStart, OpensJacksDefaultDevicesUnderTheProgramsName)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the JACK device test needs a real server";

    JackTestServer server;
    juce::String error;
    ASSERT_TRUE (server.start (error)) << error;
    // The manager below is given no server name, so the default has to point at the test's server
    // before it is built.
    test::ScopedDefaultJackServer useServer (server.getName());
    JackProbeClient probe (server.getName());
    ASSERT_TRUE (probe.isOpen()) << server.getLog();

    {
        DeviceManager manager;
        // No saved state is passed, which makes this a first start. An empty result means that no
        // error was reported.
        EXPECT_EQ (manager.initialise (256, 256, nullptr, true), "");

        juce::StringArray types;
        for (auto* t : manager.getAvailableDeviceTypes())
            types.add (t->getTypeName());
        // The order is part of the check: JACK comes ahead of ALSA, and is the type in use on the
        // next line.
        EXPECT_EQ (types, (juce::StringArray { "JACK", "ALSA" }));
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getTypeName(), "JACK");
        EXPECT_EQ (device->getName(), "system");

        // The server's view: the audio client plays into the sound card under the program's name,
        // and the MIDI client joins beside it.
        manager.getMidiBackends();
        EXPECT_TRUE (probe.hasClient ("Tessel Audio"));
        EXPECT_TRUE (probe.hasClient ("Tessel"));
        // JUCE's own default client name, which would show if the program's name had not been
        // applied.
        EXPECT_FALSE (probe.hasClient ("JUCEJack"));
        // Polled, because the probe may learn of a new connection a little after it is made.
        EXPECT_TRUE (test::pumpUntil ([&] { return probe.connectionsOf ("system:playback_1").contains ("Tessel Audio:out_1"); }, 5000))
            << probe.connectionsOf ("system:playback_1").joinIntoString (", ");
    }

    // Gone with the manager.
    EXPECT_FALSE (probe.hasClient ("Tessel Audio"));
    // Asked at once and without polling, so both clients must have left by the time the manager's
    // destructor returns. The probe is still connected and can tell.
    EXPECT_FALSE (probe.hasClient ("Tessel"));
}

} // namespace
} // namespace brivota
