#include "engine/JackMidiClient.h"
#include "JackTestServer.h"
#include "LoadedMachine.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include "support/MidiBytes.h"

namespace brivota
{
namespace
{

using test::JackProbeClient;
using test::JackTestServer;
using Bytes = JackProbeClient::Bytes;
using test::bytesOf;

struct RecordingInputCallback : MidiBackend::InputCallback
{
    struct Received
    {
        juce::String device;
        Bytes bytes;
        double time;
    };

    void handleIncomingMidiMessage (const juce::String& device, const juce::MidiMessage& m) override
    {
        std::lock_guard<std::mutex> sl (lock);
        received.push_back ({ device, bytesOf (m), m.getTimeStamp() });
    }

    std::vector<Received> get() const
    {
        std::lock_guard<std::mutex> sl (lock);
        return received;
    }

    size_t count() const { return get().size(); }

    mutable std::mutex lock;
    std::vector<Received> received;
};

struct RecordingListener : MidiBackend::Listener
{
    void midiDevicesChanged (MidiBackend&) override { ++changes; }
    void midiBackendStopped (MidiBackend&) override { ++stops; }
    int changes = 0, stops = 0;
};

Bytes sysex (int length)
{
    Bytes b ((size_t) length);
    for (int i = 0; i < length; ++i)
        b[(size_t) i] = (juce::uint8) (i % 0x80);
    b.front() = 0xF0;
    b.back() = 0xF7;
    return b;
}

// Every kind of message a device may carry, from one byte to a SysEx longer than what
// MidiMessage stores inline.
const std::vector<Bytes>& messageTable()
{
    static const std::vector<Bytes> table {
        { 0x90, 60, 100 },          // note on
        { 0x80, 60, 0 },            // note off
        { 0xB3, 7, 127 },           // controller, channel 4
        { 0xEF, 0x00, 0x40 },       // pitch bend, channel 16
        { 0xC1, 12 },               // program change
        { 0xD0, 55 },               // channel pressure
        { 0xF8 },                   // clock
        { 0xFE },                   // active sensing: filtered by the device manager, not here
        { 0xF2, 0x10, 0x02 },       // song position
        { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 },
        sysex (40),
    };
    return table;
}

//==============================================================================
TEST (JackMidiClientNoServer, ReportsNoServerAndStartsNone)
{
    const auto name = JackTestServer::uniqueServerName();
    JackMidiClient client ("Tessel", name);

    EXPECT_EQ (client.getState(), JackMidiClient::State::noServer);
    EXPECT_EQ (client.getStatusText(), "no server");
    EXPECT_FALSE (client.isRunning());
    EXPECT_TRUE (client.getInputDeviceNames().isEmpty());
    EXPECT_TRUE (client.getOutputDeviceNames().isEmpty());
    EXPECT_TRUE (client.getClientName().isEmpty());

    RecordingInputCallback callback;
    EXPECT_EQ (client.openInput ("system:midi_capture_1", callback), nullptr);
    EXPECT_EQ (client.openOutput ("system:midi_playback_1"), nullptr);
    EXPECT_FALSE (client.connect());

    // Had the client started a server, this would find it.
    jack_status_t status {};
    auto* probe = jack_client_open ("probe", (jack_options_t) (JackNoStartServer | JackServerName),
                                    &status, name.toRawUTF8());
    EXPECT_EQ (probe, nullptr) << "a JACK server was started";
    if (probe != nullptr)
        jack_client_close (probe);
}

//==============================================================================
class JackMidiClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (JackTestServer::findJackd().isEmpty())
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the JACK MIDI tests need a real server";

        juce::String error;
        ASSERT_TRUE (server.start (error)) << error;

        probe = std::make_unique<JackProbeClient> (server.getName());
        ASSERT_TRUE (probe->isOpen()) << "jackd said:\n" << server.getLog();

        client = std::make_unique<JackMidiClient> ("Tessel", server.getName());
        ASSERT_EQ (client->getState(), JackMidiClient::State::connected) << "jackd said:\n" << server.getLog();
        client->addListener (&listener);
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "jackd said:\n" << server.getLog() << std::endl;
        if (client != nullptr)
            client->removeListener (&listener);
        client.reset();
        probe.reset();
        server.stop();
    }

    /** Our ports as the server lists them. */
    juce::StringArray ourPorts() const
    {
        juce::StringArray all;
        const auto prefix = client->getClientName() + ":";
        for (auto& n : probe->connectionsOf (probe->midiOutName()))
            all.addIfNotAlreadyThere (n);
        for (auto& n : probe->connectionsOf (probe->midiInName()))
            all.addIfNotAlreadyThere (n);
        juce::StringArray mine;
        for (auto& n : all)
            if (n.startsWith (prefix))
                mine.add (n);
        return mine;
    }

    int deliver (const std::function<void()>& send, const std::function<size_t()>& count, size_t howMany)
    {
        return test::deliver (*probe, send, count, howMany);
    }

    /** Messages the probe received from index start on. */
    std::vector<Bytes> probeReceivedFrom (int start) const
    {
        auto all = probe->received();
        return std::vector<Bytes> (all.begin() + juce::jlimit (0, (int) all.size(), start), all.end());
    }

    std::function<size_t()> probeCount() const { return [this] { return (size_t) probe->receivedCount(); }; }

    // Synchronous: a client the loaded machine holds up delays the cycle instead of losing what
    // it wrote in it.
    static JackTestServer::Options waitingForEveryClient()
    {
        JackTestServer::Options o;
        o.synchronous = true;
        return o;
    }

    JackTestServer server { waitingForEveryClient() };
    std::unique_ptr<JackProbeClient> probe;
    std::unique_ptr<JackMidiClient> client;
    RecordingListener listener;
};

TEST_F (JackMidiClientTest, ListsOtherClientsMidiPortsUnderTheirFullNames)
{
    EXPECT_EQ (client->getStatusText(), "running");
    EXPECT_EQ (client->getSampleRate(), 48000.0);

    const auto inputs = client->getInputDeviceNames();
    const auto outputs = client->getOutputDeviceNames();

    EXPECT_TRUE (inputs.contains (probe->midiOutName())) << inputs.joinIntoString (", ");
    EXPECT_TRUE (outputs.contains (probe->midiInName())) << outputs.joinIntoString (", ");
    EXPECT_TRUE (probe->midiOutName().endsWith (":midi_out"));

    // Direction and type: no input among the inputs, no audio port anywhere.
    EXPECT_FALSE (inputs.contains (probe->midiInName()));
    EXPECT_FALSE (outputs.contains (probe->midiOutName()));
    EXPECT_FALSE (inputs.contains (probe->audioOutName()));
    for (auto& n : inputs)
        EXPECT_FALSE (n.startsWith ("system:")) << n;   // the dummy driver has audio ports only

    // Our own ports are no devices.
    RecordingInputCallback callback;
    auto input = client->openInput (probe->midiOutName(), callback);
    auto output = client->openOutput (probe->midiInName());
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);
    // The server shows new connections to other clients from its next cycle on.
    ASSERT_TRUE (test::pumpUntil ([&] { return ourPorts().size() == 2; }, 5000)) << ourPorts().joinIntoString (", ");
    EXPECT_EQ (client->getInputDeviceNames(), inputs);
    EXPECT_EQ (client->getOutputDeviceNames(), outputs);
}

TEST_F (JackMidiClientTest, NewPortIsReportedAndListed)
{
    test::pumpMessages (100);
    const int before = listener.changes;

    const auto added = probe->addMidiOutput ("second_out");
    ASSERT_TRUE (added.isNotEmpty());

    EXPECT_TRUE (test::pumpUntil ([&] { return listener.changes > before; }, 5000));
    EXPECT_TRUE (client->getInputDeviceNames().contains (added));

    // Opening a port of our own is no device change.
    test::pumpMessages (100);
    const int afterAdd = listener.changes;
    RecordingInputCallback callback;
    auto input = client->openInput (added, callback);
    ASSERT_NE (input, nullptr);
    test::pumpMessages (300);
    EXPECT_EQ (listener.changes, afterAdd);
}

TEST_F (JackMidiClientTest, IncomingMessagesReachTheCallbackUnchanged)
{
    RecordingInputCallback callback;
    auto input = client->openInput (probe->midiOutName(), callback);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getName(), probe->midiOutName());
    ASSERT_TRUE (probe->waitForCycles (3));

    const auto& table = messageTable();
    double before = 0;
    const int start = deliver ([&]
    {
        before = juce::Time::getMillisecondCounterHiRes() * 0.001;
        for (auto& m : table)
            probe->send (m);
    }, [&] { return callback.count(); }, table.size());
    ASSERT_GE (start, 0);
    const double after = juce::Time::getMillisecondCounterHiRes() * 0.001;

    auto received = callback.get();
    received.erase (received.begin(), received.begin() + start);
    ASSERT_EQ (received.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE ("message " + std::to_string (i));
        EXPECT_EQ (received[i].device, probe->midiOutName());
        EXPECT_EQ (received[i].bytes, table[i]);
        // Seconds on JUCE's millisecond counter, around the time of sending.
        EXPECT_GT (received[i].time, before - 0.5);
        EXPECT_LT (received[i].time, after + 0.5);
    }
}

TEST_F (JackMidiClientTest, SentMessagesArriveUnchanged)
{
    auto output = client->openOutput (probe->midiInName());
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getName(), probe->midiInName());
    ASSERT_TRUE (probe->waitForCycles (3));

    const auto& table = messageTable();
    const int start = deliver ([&]
    {
        for (auto& m : table)
            EXPECT_TRUE (output->sendMessageNow (juce::MidiMessage (m.data(), (int) m.size())));
    }, probeCount(), table.size());
    ASSERT_GE (start, 0);
    EXPECT_EQ (probeReceivedFrom (start), table);
}

TEST_F (JackMidiClientTest, BurstLargerThanOneCycleArrivesCompleteAndInOrder)
{
    auto output = client->openOutput (probe->midiInName());
    ASSERT_NE (output, nullptr);
    ASSERT_TRUE (probe->waitForCycles (3));

    // About twice what one port buffer holds (32 kB here): the rest must follow in later cycles.
    std::vector<Bytes> sent;
    for (int i = 0; i < 6000; ++i)
        sent.push_back ({ (juce::uint8) (0x90 | (i % 16)), (juce::uint8) ((i / 16) % 128), (juce::uint8) (1 + i % 127) });

    int refused = 0;
    const int start = deliver ([&]
    {
        for (auto& m : sent)
            refused += output->sendMessageNow (juce::MidiMessage (m.data(), 3)) ? 0 : 1;
    }, probeCount(), sent.size());
    EXPECT_EQ (refused, 0);
    ASSERT_GE (start, 0);
    EXPECT_EQ (probeReceivedFrom (start), sent);
}

TEST_F (JackMidiClientTest, WhatAFullOutputQueueRefusesIsCountedAndLoggedOnce)
{
    test::LogCapture logger;

    auto output = client->openOutput (probe->midiInName());
    ASSERT_NE (output, nullptr);

    // Far more than the queue holds, faster than the cycles take it: the rest is refused.
    const juce::uint8 note[] = { 0x90, 60, 1 };
    int refused = 0;
    for (int i = 0; i < 30000; ++i)
        refused += output->sendBytesNow (note, 3) ? 0 : 1;
    ASSERT_GT (refused, 0);
    EXPECT_EQ (client->getNumDroppedMessages(), (juce::uint64) refused);

    ASSERT_TRUE (test::pumpUntil ([&] { return ! logger.lines.isEmpty(); }, 3000));
    EXPECT_TRUE (logger.lines[0].contains (juce::String (refused) + " messages were dropped")) << logger.lines[0];
    test::pumpMessages (1500);
    EXPECT_EQ (logger.lines.size(), 1) << "nothing new to tell";
}

TEST_F (JackMidiClientTest, MessageTooBigForThePortIsDroppedWithoutBlockingTheRest)
{
    auto output = client->openOutput (probe->midiInName());
    ASSERT_NE (output, nullptr);
    ASSERT_TRUE (probe->waitForCycles (3));

    // Fits our queue, but not even an empty port buffer.
    const int portBytes = probe->midiBufferSize();
    ASSERT_GT (portBytes, 0);
    ASSERT_LT (portBytes + 100, JackMidiClient::outputQueueBytes - 4);
    const auto huge = sysex (portBytes + 100);
    const Bytes note { 0x91, 64, 90 };
    const int start = deliver ([&]
    {
        EXPECT_TRUE (output->sendMessageNow (juce::MidiMessage (huge.data(), (int) huge.size())));
        EXPECT_TRUE (output->sendMessageNow (juce::MidiMessage (note.data(), 3)));
    }, probeCount(), 1);
    ASSERT_GE (start, 0);
    ASSERT_TRUE (probe->waitForCycles (3));
    EXPECT_EQ (probeReceivedFrom (start), std::vector<Bytes> { note });
}

TEST_F (JackMidiClientTest, ClosingRemovesOurPortsAndConnections)
{
    RecordingInputCallback callback;
    auto input = client->openInput (probe->midiOutName(), callback);
    auto output = client->openOutput (probe->midiInName());
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);

    const auto prefix = client->getClientName() + ":";
    ASSERT_TRUE (test::pumpUntil ([&] { return probe->connectionsOf (probe->midiOutName()).size() == 1
                                               && probe->connectionsOf (probe->midiInName()).size() == 1; }, 5000));
    const auto inConnections = probe->connectionsOf (probe->midiOutName());
    const auto outConnections = probe->connectionsOf (probe->midiInName());
    ASSERT_EQ (inConnections.size(), 1);
    ASSERT_EQ (outConnections.size(), 1);
    EXPECT_TRUE (inConnections[0].startsWith (prefix)) << inConnections[0];
    EXPECT_TRUE (outConnections[0].startsWith (prefix)) << outConnections[0];
    EXPECT_NE (inConnections[0], outConnections[0]);

    // The connection carries messages before closing ...
    ASSERT_TRUE (probe->waitForCycles (3));
    ASSERT_GE (deliver ([&] { probe->send ({ 0x90, 1, 1 }); }, [&] { return callback.count(); }, 1), 0);
    const auto countWhileOpen = callback.count();

    input.reset();
    EXPECT_TRUE (probe->connectionsOf (probe->midiOutName()).isEmpty());
    EXPECT_FALSE (probe->portExists (inConnections[0]));
    EXPECT_TRUE (probe->portExists (outConnections[0]));

    // ... and the callback is never called after the input is closed.
    probe->send ({ 0x90, 2, 2 });
    ASSERT_TRUE (probe->waitForCycles (5));
    EXPECT_EQ (callback.count(), countWhileOpen);

    output.reset();
    // The server tells the other clients of the closed port's connections in its own time.
    EXPECT_TRUE (test::pumpUntil ([&] { return probe->connectionsOf (probe->midiInName()).isEmpty(); }, 5000));
    EXPECT_FALSE (probe->portExists (outConnections[0]));

    // The device can be opened again.
    input = client->openInput (probe->midiOutName(), callback);
    ASSERT_NE (input, nullptr);
    // The server shows new connections to other clients from its next cycle on.
    EXPECT_TRUE (test::pumpUntil ([&] { return probe->connectionsOf (probe->midiOutName()).size() == 1; }, 5000))
        << probe->connectionsOf (probe->midiOutName()).joinIntoString (", ");
}

TEST_F (JackMidiClientTest, OpeningAPortThatIsNoSuchDeviceFails)
{
    RecordingInputCallback callback;
    const juce::StringArray notInputs { "", "nobody:nothing", probe->midiInName(), probe->audioOutName(),
                                        probe->midiOutName().toUpperCase() };
    for (auto& name : notInputs)
        EXPECT_EQ (client->openInput (name, callback), nullptr) << name;

    const juce::StringArray notOutputs { "", "nobody:nothing", probe->midiOutName(), "system:playback_1" };
    for (auto& name : notOutputs)
        EXPECT_EQ (client->openOutput (name), nullptr) << name;

    // Nothing was left registered.
    jack_status_t status {};
    auto* other = jack_client_open ("check", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                    server.getName().toRawUTF8());
    ASSERT_NE (other, nullptr);
    const auto pattern = ("^" + client->getClientName() + ":").toStdString();
    const char** mine = jack_get_ports (other, pattern.c_str(), nullptr, 0);
    EXPECT_EQ (mine, nullptr) << "first: " << (mine != nullptr ? mine[0] : "");
    if (mine != nullptr)
        jack_free (mine);
    jack_client_close (other);
}

TEST_F (JackMidiClientTest, ReportsWhenTheServerGoesAwayAndReconnects)
{
    RecordingInputCallback callback;
    auto input = client->openInput (probe->midiOutName(), callback);
    auto output = client->openOutput (probe->midiInName());
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);

    probe.reset();
    server.stop();

    ASSERT_TRUE (test::pumpUntil ([&] { return listener.stops == 1; }, 10000));
    EXPECT_EQ (client->getState(), JackMidiClient::State::serverGone);
    EXPECT_EQ (client->getStatusText(), "server gone");
    EXPECT_TRUE (client->getInputDeviceNames().isEmpty());
    EXPECT_TRUE (client->getOutputDeviceNames().isEmpty());
    EXPECT_FALSE (output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));

    // Closing devices of the gone server neither hangs nor fails.
    input.reset();
    EXPECT_FALSE (client->connect());
    EXPECT_EQ (client->getState(), JackMidiClient::State::noServer);

    // A new server of that name: connect again and use it.
    juce::String error;
    ASSERT_TRUE (server.start (error)) << error;
    probe = std::make_unique<JackProbeClient> (server.getName());
    ASSERT_TRUE (probe->isOpen());
    ASSERT_TRUE (client->connect());

    // The output of the old server stays dead.
    EXPECT_FALSE (output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    output.reset();

    auto newOutput = client->openOutput (probe->midiInName());
    ASSERT_NE (newOutput, nullptr);
    ASSERT_TRUE (probe->waitForCycles (3));
    const Bytes note { 0x92, 70, 80 };
    const int start = deliver ([&] { EXPECT_TRUE (newOutput->sendMessageNow (juce::MidiMessage (note.data(), 3))); },
                               probeCount(), 1);
    ASSERT_GE (start, 0);
    EXPECT_EQ (probeReceivedFrom (start), std::vector<Bytes> { note });
}

TEST_F (JackMidiClientTest, ClosesCleanlyRightAfterTheServerDies)
{
    RecordingInputCallback callback;
    auto input = client->openInput (probe->midiOutName(), callback);
    auto output = client->openOutput (probe->midiInName());
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);

    probe.reset();
    server.stop();

    // No message loop runs: the shutdown is known only from JACK's own thread.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (client->getState() == JackMidiClient::State::connected && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    ASSERT_EQ (client->getState(), JackMidiClient::State::serverGone);
    EXPECT_EQ (listener.stops, 0);

    input.reset();
    output.reset();
    client->removeListener (&listener);
    client.reset();
    test::pumpMessages (50);
    EXPECT_EQ (listener.stops, 0);
}

// A reconnect asked for after JACK's thread saw the stop and before the message loop told it
// (the user's refresh, the lost-device watch): the stop is told first, once, and only then does
// the client connect again.
TEST_F (JackMidiClientTest, AStopNotYetToldIsToldBeforeConnectingAgain)
{
    RecordingInputCallback callback;
    auto input = client->openInput (probe->midiOutName(), callback);
    ASSERT_NE (input, nullptr);

    probe.reset();
    server.stop();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) test::waitLimit (10000);
    while (client->getState() == JackMidiClient::State::connected && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    ASSERT_EQ (client->getState(), JackMidiClient::State::serverGone);

    EXPECT_FALSE (client->connect());
    ASSERT_TRUE (test::pumpUntil ([&] { return listener.stops == 1; }, 5000)) << "the stop was not told";
    input.reset();

    juce::String error;
    ASSERT_TRUE (server.start (error)) << error;
    ASSERT_TRUE (client->connect());
    test::pumpMessages (100);
    EXPECT_EQ (listener.stops, 1);
}

// The server stops 20 times in a row while messages flow both ways and the message thread waits
// for events, as the program's does: the process lives through every stop (closing the client
// cancels JACK's threads, also the ones inside our callbacks), each stop is told once, and the
// client connects again and carries messages after each start.
TEST_F (JackMidiClientTest, LivesThroughTwentyServerStopsInARowAndCarriesMessagesAfterEach)
{
    test::OneCore oneCore;
    test::MessageThreadLoad load;
    RecordingInputCallback callback;
    std::unique_ptr<MidiBackend::Input> input;
    std::unique_ptr<MidiBackend::Output> output;

    // The probe plays a note every 64 frames, and the output sends one at every timer tick.
    struct Sender : juce::Timer
    {
        ~Sender() override { stopTimer(); }
        void timerCallback() override
        {
            if (output != nullptr)
                output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        }
        MidiBackend::Output* output = nullptr;
    } sender;
    sender.startTimer (2);

    constexpr int numStops = 20;
    for (int stop = 0; stop < numStops; ++stop)
    {
        SCOPED_TRACE ("stop " + std::to_string (stop + 1));
        input = client->openInput (probe->midiOutName(), callback);
        output = client->openOutput (probe->midiInName());
        ASSERT_NE (input, nullptr);
        ASSERT_NE (output, nullptr);
        sender.output = output.get();

        std::vector<std::pair<juce::uint32, Bytes>> notes;
        for (int i = 0; i < 20000; ++i)
            notes.push_back ({ (juce::uint32) (i * 64), Bytes { 0x90, (juce::uint8) (i % 128), 100 } });
        probe->sendAtFrames (std::move (notes));
        const auto before = callback.count();
        ASSERT_TRUE (test::pumpUntil ([&] { return callback.count() > before + 10 && probe->receivedCount() > 10; }, 20000))
            << "in " << callback.count() - before << ", out " << probe->receivedCount();
        ASSERT_EQ (listener.stops, stop);

        // Stopped by someone else while the message thread waits for events.
        probe.reset();
        oneCore.lowerOthers();
        std::thread stopper ([&] { server.stop(); });
        const bool told = test::pumpUntilWoken ([&] { return listener.stops > stop; }, 20000);
        stopper.join();
        ASSERT_TRUE (told);
        EXPECT_EQ (client->getState(), JackMidiClient::State::serverGone);

        sender.output = nullptr;
        input.reset();
        output.reset();
        juce::String error;
        ASSERT_TRUE (server.start (error)) << error;
        probe = std::make_unique<JackProbeClient> (server.getName());
        ASSERT_TRUE (probe->isOpen());
        ASSERT_TRUE (client->connect());
    }

    test::pumpMessages (100);
    EXPECT_EQ (listener.stops, numStops);
}

} // namespace
} // namespace brivota
