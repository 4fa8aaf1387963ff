// MIDI through real JACK ports, with our JACK audio device running the graph in the cycles
// of a private dummy server: every message on its frame, one fixed latency each way; devices
// that go and come back; a server that dies and runs again.
//
// The timing tests run the server in synchronous mode: a client the loaded machine holds up
// makes its cycle late instead of making the server skip it, so every frame relation between
// the clients is exact and asserted as such. Frames are the server's own; no wall clock enters.
// One test client plays and another listens: a client that did both would close a loop in the
// server's graph, which the server breaks by giving one of the loop's connections a cycle of
// delay.

#include "DeviceGraph.h"
#include "JackDevices.h"
#include "LoadedMachine.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <thread>

namespace brivota::test
{
namespace
{

using IO = AudioGraphIOProcessor;
using Bytes = JackProbeClient::Bytes;

Bytes noteOn (int i)  { return { (juce::uint8) (0x90 | (i % 16)), (juce::uint8) (i / 16), 100 }; }
Bytes noteOff (int i) { return { (juce::uint8) (0x80 | (i % 16)), (juce::uint8) (i / 16), 0 }; }

/** "min / median / max (each in order)" of times in milliseconds. */
std::string describeTimes (std::vector<double> times)
{
    if (times.empty())
        return "-";
    juce::StringArray inOrder;
    for (auto t : times)
        inOrder.add (juce::String (juce::roundToInt (t)));
    std::sort (times.begin(), times.end());
    return std::to_string (juce::roundToInt (times.front())) + " / " + std::to_string (juce::roundToInt (times[times.size() / 2]))
           + " / " + std::to_string (juce::roundToInt (times.back())) + " (" + inOrder.joinIntoString (" ").toStdString() + ")";
}

std::string describe (const std::map<juce::int32, int>& counts)
{
    std::string s;
    for (auto& [value, count] : counts)
        s += std::to_string (value) + " frames: " + std::to_string (count) + "; ";
    return s;
}

/** The devices on a server of the test's period, and a test client that plays: "keys". */
class JackMidiTiming : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (JackTestServer::findJackd().isEmpty())
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";
    }

    void TearDown() override
    {
        if (HasFailure() && jack != nullptr)
            std::cout << "jackd said:\n" << jack->server.getLog() << std::endl;
        graph.reset();
        keys.reset();
        jack.reset();
    }

    /** Synchronous, or as servers run by default (skipping the cycles of a late client). */
    void startWithKeys (bool synchronous)
    {
        JackTestServer::Options options;
        options.period = GetParam();
        options.synchronous = synchronous;
        jack = std::make_unique<JackDevices> (options);
        juce::String error;
        ASSERT_TRUE (jack->start (error)) << error;
        keys = std::make_unique<JackProbeClient> (jack->server.getName(), "keys");
        ASSERT_TRUE (keys->isOpen());
    }

    std::unique_ptr<JackDevices> jack;
    std::unique_ptr<JackProbeClient> keys;
    std::unique_ptr<DeviceGraph> graph;
};

// A test client sends 1000 notes at random frames over many cycles into a MIDI input node
// wired straight to a MIDI output node that sends them to another test client; a pulse block
// sends a note every 37 samples of the graph to another port of that client.
TEST_P (JackMidiTiming, EveryNoteCrossesTheGraphWithOneLatencyAndPulsesStayExactlyApart)
{
    const int period = GetParam();
    ASSERT_NO_FATAL_FAILURE (startWithKeys (true));
    auto& devices = *jack->devices;
    auto& probe = *jack->probe;
    auto& keys = *this->keys;

    // Another block size asked for: the device opens at the server's period, the only size a
    // JACK device has, and the blocks stay the server's cycles.
    auto setup = devices.getAudioDeviceSetup();
    setup.bufferSize = period == 256 ? 128 : 2 * period;
    devices.setAudioDeviceSetup (setup, true);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), period);

    const auto pulsePort = probe.addMidiInput ("pulse_in");
    ASSERT_TRUE (pulsePort.isNotEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return devices.getMidiInputDeviceNames().contains (keys.midiOutName()); }));
    devices.setMidiInputEnabled (keys.midiOutName(), true);
    devices.setMidiOutputEnabled (probe.midiInName(), true);
    devices.setMidiOutputEnabled (pulsePort, true);

    graph = std::make_unique<DeviceGraph> (devices);
    ASSERT_TRUE (graph->connectMidi (graph->addIO (IO::midiInputNode, keys.midiOutName()),
                                     graph->addIO (IO::midiOutputNode, probe.midiInName())));
    ASSERT_TRUE (graph->connectMidi (graph->addPulse (37), graph->addIO (IO::midiOutputNode, pulsePort)));
    ASSERT_TRUE (graph->waitUntilRendering());
    ASSERT_TRUE (probe.waitForCycles (4));

    // 1000 notes at random frames over 50 cycles, some of them on one frame.
    constexpr int numNotes = 1000;
    juce::Random random (period);
    std::vector<std::pair<juce::uint32, Bytes>> schedule;
    std::vector<juce::uint32> frames;
    for (int i = 0; i < numNotes; ++i)
        frames.push_back ((juce::uint32) random.nextInt (50 * period));
    std::sort (frames.begin(), frames.end());
    for (int i = 0; i < numNotes; ++i)
        schedule.push_back ({ frames[(size_t) i], noteOn (i) });

    const auto before = probe.receivedWithFrames().size();
    keys.sendAtFrames (schedule);
    auto notesBack = [&]
    {
        int n = 0;
        const auto all = probe.receivedWithFrames();
        for (size_t i = before; i < all.size(); ++i)
            n += all[i].port == 0 ? 1 : 0;
        return n;
    };
    ASSERT_TRUE (pumpUntil ([&] { return notesBack() >= numNotes; }, 60000))
        << notesBack() << " of " << numNotes << " came back";

    const auto sentAt = keys.sentFrames();
    ASSERT_EQ (sentAt.size(), (size_t) numNotes);
    std::map<Bytes, juce::uint32> sentFrameOf;
    for (int i = 0; i < numNotes; ++i)
        sentFrameOf[schedule[(size_t) i].second] = sentAt[(size_t) i];

    std::map<juce::int32, int> latencies;
    std::vector<JackProbeClient::Received> pulses;
    const auto all = probe.receivedWithFrames();
    for (size_t i = before; i < all.size(); ++i)
    {
        if (all[i].port == 1)
        {
            pulses.push_back (all[i]);
            continue;
        }
        auto sent = sentFrameOf.find (all[i].bytes);
        ASSERT_NE (sent, sentFrameOf.end()) << "a message that was not sent came back";
        ++latencies[(juce::int32) (all[i].frame - sent->second)];
    }

    const auto clock = devices.getMidiBlockClock();
    std::cout << "[ jack ] period " << period << ": arrival minus send frame for " << numNotes
              << " notes: " << describe (latencies) << "blocks on the clock: " << clock->getNumRelatedBlocks()
              << " of " << clock->getNumBlocks() << ", irregular cycles seen by the clients: " << keys.irregularCycles() + probe.irregularCycles()
              << std::endl;
    EXPECT_EQ (latencies, (std::map<juce::int32, int> { { 2 * period, numNotes } }))
        << "one cycle in, one cycle out";

    // The pulse, across block and cycle boundaries: exactly 37 frames apart.
    ASSERT_GT (pulses.size(), (size_t) (50 * period / 37));
    std::map<juce::int32, int> spacing;
    for (size_t i = 1; i < pulses.size(); ++i)
        ++spacing[(juce::int32) (pulses[i].frame - pulses[i - 1].frame)];
    EXPECT_EQ (spacing, (std::map<juce::int32, int> { { 37, (int) pulses.size() - 1 } }));
}

INSTANTIATE_TEST_SUITE_P (Periods, JackMidiTiming, ::testing::Values (64, 256, 1024),
                          [] (const ::testing::TestParamInfo<int>& info) { return "Period" + std::to_string (info.param); });

//==============================================================================
// A server that dies while MIDI flows and runs again: told once, no burst, no stuck note, every
// device open again as it was and the timing exact again.
TEST (JackMidiServerLoss, TheUserIsToldOnceAndMidiFlowsOnItsFramesAgain)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";

    constexpr int period = 256;
    JackTestServer::Options options;
    options.period = period;
    options.synchronous = true;
    JackDevices jack (options);
    juce::String error;
    ASSERT_TRUE (jack.start (error)) << error;
    auto& devices = *jack.devices;
    auto player = std::make_unique<JackProbeClient> (jack.server.getName(), "keys");
    ASSERT_TRUE (player->isOpen());
    const auto keys = player->midiOutName(), synth = jack.probe->midiInName();
    ASSERT_TRUE (pumpUntil ([&] { return devices.getMidiInputDeviceNames().contains (keys); }));

    ErrorRecorder errors (devices);
    devices.setMidiInputEnabled (keys, true);
    devices.setMidiOutputEnabled (synth, true);

    DeviceGraph graph (devices);
    ASSERT_TRUE (graph.connectMidi (graph.addIO (IO::midiInputNode, keys), graph.addIO (IO::midiOutputNode, synth)));
    ASSERT_TRUE (graph.waitUntilRendering());
    ASSERT_TRUE (jack.probe->waitForCycles (4));

    // Notes flow (keys 0 to 499), and the server dies in the middle of them.
    std::vector<std::pair<juce::uint32, Bytes>> oldNotes;
    for (int i = 0; i < 500; ++i)
    {
        oldNotes.push_back ({ (juce::uint32) (i * 200), noteOn (i) });
        oldNotes.push_back ({ (juce::uint32) (i * 200 + 100), noteOff (i) });
    }
    player->sendAtFrames (oldNotes);
    ASSERT_TRUE (pumpUntil ([&] { return jack.probe->receivedCount() > 20; }, 10000));

    // The program notices while the server is down, as it runs on.
    player.reset();
    jack.killServer();
    ASSERT_TRUE (pumpUntil ([&] { return devices.isWaitingForLostDevices() && devices.getCurrentAudioDevice() == nullptr
                                         && ! devices.isMidiInputEnabled (keys); }, 10000));
    pumpMessages (300);
    ASSERT_TRUE (jack.startServerAgain (error)) << error;
    auto& probe = *jack.probe;
    player = std::make_unique<JackProbeClient> (jack.server.getName(), "keys");
    ASSERT_TRUE (player->isOpen());

    // New notes (keys 1000 on) from the moment the server is back, for three seconds, while the
    // program finds it.
    std::vector<std::pair<juce::uint32, Bytes>> newNotes;
    constexpr int numNew = 300;
    for (int i = 0; i < numNew; ++i)
    {
        newNotes.push_back ({ (juce::uint32) (i * 480), noteOn (1000 + i) });
        newNotes.push_back ({ (juce::uint32) (i * 480 + 240), noteOff (1000 + i) });
    }
    player->sendAtFrames (newNotes);

    // The devices open again by themselves: the audio device, and both MIDI devices as they were.
    const auto serverBack = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpUntil ([&]
    {
        return ! devices.isWaitingForLostDevices() && devices.getCurrentAudioDevice() != nullptr
               && devices.isMidiInputEnabled (keys) && devices.isMidiOutputEnabled (synth)
               && player->connectionsOf (keys).size() == 1 && probe.connectionsOf (synth).size() == 1;
    }, 20000)) << "waiting: " << (int) devices.isWaitingForLostDevices() << ", in " << (int) devices.isMidiInputEnabled (keys)
               << ", out " << (int) devices.isMidiOutputEnabled (synth);
    std::cout << "[ jack ] devices open again " << juce::Time::getMillisecondCounterHiRes() - serverBack
              << " ms after the server was back" << std::endl;

    ASSERT_TRUE (pumpUntil ([&] { return player->sentFrames().size() == newNotes.size(); }, 30000));
    ASSERT_TRUE (probe.waitForCycles (8));
    pumpMessages (100);

    // Told once, through the error path.
    ASSERT_EQ (errors.messages.size(), 1) << errors.messages.joinIntoString ("\n");
    EXPECT_TRUE (errors.messages[0].contains ("JACK server has stopped")) << errors.messages[0];

    const auto sentAt = player->sentFrames();

    // Only what the new client sent comes back, nothing of before the restart, and none of it is
    // lost or reordered: from the first message our input was connected in time for, every later
    // one comes back, in the order sent. What reached the input before the re-prepared graph
    // rendered its first block leaves with that block, late but in order; the first message back
    // left with that block or after it, so from it on nothing is held back: every message leaves
    // at most four periods after it was sent or after that first message, whichever is later.
    // From a second after the server came back (48000 of its frames) every message is on its frame.
    const auto received = probe.receivedWithFrames();
    ASSERT_FALSE (received.empty());
    std::map<Bytes, size_t> indexOf;
    for (size_t i = 0; i < newNotes.size(); ++i)
        indexOf[newNotes[i].second] = i;
    const auto firstBack = received.front().frame;
    size_t next = 0;
    std::map<juce::int32, int> settled, early;
    std::map<int, bool> sounding;
    for (size_t n = 0; n < received.size(); ++n)
    {
        const auto& r = received[n];
        auto index = indexOf.find (r.bytes);
        ASSERT_NE (index, indexOf.end()) << "a message from before the restart came back";
        if (n == 0)
            next = index->second;
        ASSERT_EQ (index->second, next) << "message " << n << " back: lost or out of order";
        ++next;

        const auto sent = sentAt[index->second];
        const auto latency = (juce::int32) (r.frame - sent);
        const bool late = (juce::int32) (sent - sentAt.front()) >= 48000;
        ++(late ? settled : early)[latency];
        EXPECT_GE (latency, 0);
        const auto heldFrom = (juce::int32) (firstBack - sent) > 0 ? firstBack : sent;
        EXPECT_LE ((juce::int32) (r.frame - heldFrom), 4 * period)
            << "message " << n << " held back and sent in a burst (latency " << latency << ")";
        sounding[r.bytes[1] * 16 + (r.bytes[0] & 15)] = (r.bytes[0] & 0xF0) == 0x90;
    }
    EXPECT_EQ (next, newNotes.size()) << "the last messages were lost";
    for (auto& [key, on] : sounding)
        EXPECT_FALSE (on) << "note " << key << " never ended";

    std::cout << "[ jack ] after the restart, first second: " << describe (early) << "later: " << describe (settled) << std::endl;
    int settledCount = 0;
    for (auto& [latency, count] : settled)
        settledCount += count;
    EXPECT_EQ (settled, (std::map<juce::int32, int> { { 2 * period, settledCount } }));
    const auto expectedLater = std::count_if (newNotes.begin(), newNotes.end(), [] (auto& n) { return n.first >= 48000; });
    EXPECT_EQ (settledCount, (int) expectedLater) << "messages of the later notes were lost";
}

//==============================================================================
/** The first numbers of a list, as text. */
juce::StringArray describeNumbers (const std::vector<int>& numbers)
{
    juce::StringArray texts;
    for (size_t i = 0; i < numbers.size() && i < 40; ++i)
        texts.add (juce::String (numbers[i]));
    if (numbers.size() > 40)
        texts.add ("...");
    return texts;
}

/** The messages one thread saw, in order: written without locks or allocation (from a device's
    or the audio thread), read at any time. */
struct MessageLog
{
    void add (const juce::uint8* data, int numBytes) noexcept
    {
        const int n = count.load (std::memory_order_relaxed);
        if (n == capacity || numBytes > 3)
            return;
        std::copy (data, data + numBytes, entries[(size_t) n].begin());
        sizes[(size_t) n] = numBytes;
        count.store (n + 1, std::memory_order_release);
    }

    std::vector<Bytes> get() const
    {
        std::vector<Bytes> result;
        const int n = count.load (std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            result.emplace_back (entries[(size_t) i].begin(), entries[(size_t) i].begin() + sizes[(size_t) i]);
        return result;
    }

    static constexpr int capacity = 8192;
    std::array<std::array<juce::uint8, 3>, capacity> entries {};
    std::array<int, capacity> sizes {};
    std::atomic<int> count { 0 };
};

/** Logs what a device's input hands to its callbacks. */
struct LoggingMidiCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        log.add (m.getRawData(), m.getRawDataSize());
    }

    MessageLog log;
};

/** An audio callback that, while armed, overruns its period now and then: every blocksApart
    blocks it sleeps for overrunMs, as a graph does that a plug-in holds up. */
struct OverrunningCallback : juce::AudioIODeviceCallback
{
    OverrunningCallback (int apart, int ms) : blocksApart (apart), overrunMs (ms) {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        if (! armed.load() || ++blocks % blocksApart != 0)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (overrunMs));
        ++overruns;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    const int blocksApart, overrunMs;
    std::atomic<bool> armed { false };
    std::atomic<int> overruns { 0 };
    int blocks = 0;
};

// The audio callback overruns its period several times while notes come in, each time for longer
// than 32 blocks: the server runs on, our audio client misses cycles (an xrun), and the blocks
// after it are off the frame clock. What arrived around it is placed by its time stamp, late but
// never lost: every message the keyboard's input took in reaches the graph once, in the order it
// came. (Around a late cycle the server itself may drop what a client writes, or hand it over
// out of order: that is told, not asserted.)
class JackXruns : public JackMidiTiming
{
};

TEST_P (JackXruns, EveryMessageTakenInAcrossAnOverrunReachesTheGraphOnceAndInOrder)
{
    // A server that goes on without a late client, as servers do by default.
    const int period = GetParam();
#if BRIVOTA_SANITIZED
    // Checked code runs many times slower: at 1.3 ms a period the test's own keys and synth miss
    // most cycles, so the overruns it forces are lost among others (the plain build runs it).
    if (period < 256)
        GTEST_SKIP() << "a " << period << "-frame period is too short for the checked build";
#endif
    ASSERT_NO_FATAL_FAILURE (startWithKeys (false));
    auto& devices = *jack->devices;
    auto& probe = *jack->probe;
    auto& keys = *this->keys;
    ASSERT_TRUE (pumpUntil ([&] { return devices.getMidiInputDeviceNames().contains (keys.midiOutName()); }));
    devices.setMidiInputEnabled (keys.midiOutName(), true);
    devices.setMidiOutputEnabled (probe.midiInName(), true);

    // The keyboard's input node feeds a block that logs what reaches the graph, and the synth.
    graph = std::make_unique<DeviceGraph> (devices);
    MessageLog reachedGraph;
    auto* logger = new FakeHostedProcessor (true, false, false, 0, 0);
    logger->onProcess = [&reachedGraph] (juce::MidiBuffer& midi)
    {
        for (const auto meta : midi)
            reachedGraph.add (meta.data, meta.numBytes);
    };
    const auto input = graph->addIO (IO::midiInputNode, keys.midiOutName());
    ASSERT_TRUE (graph->connectMidi (input, graph->graph.addNode (std::unique_ptr<juce::AudioProcessor> (logger))->nodeID));
    ASSERT_TRUE (graph->connectMidi (input, graph->addIO (IO::midiOutputNode, probe.midiInName())));
    ASSERT_TRUE (graph->waitUntilRendering());

    LoggingMidiCallback takenIn;
    devices.addMidiInputCallback (keys.midiOutName(), &takenIn);

    // Overruns of 40 periods, 100 blocks apart.
    OverrunningCallback overrunning (100, 40 * period * 1000 / 48000);
    devices.addAudioCallback (&overrunning);
    ASSERT_TRUE (probe.waitForCycles (4));

    // Two messages a cycle, for 600 cycles.
    constexpr int numNotes = 600;
    std::vector<std::pair<juce::uint32, Bytes>> played;
    for (int i = 0; i < numNotes; ++i)
    {
        played.push_back ({ (juce::uint32) (i * period), noteOn (i) });
        played.push_back ({ (juce::uint32) (i * period + period / 2), noteOff (i) });
    }

    const auto clock = devices.getMidiBlockClock();
    const auto relatedBefore = clock->getNumRelatedBlocks();
    const auto blocksBefore = clock->getNumBlocks();
    overrunning.armed = true;
    keys.sendAtFrames (played);
    ASSERT_TRUE (pumpUntil ([&] { return keys.sentFrames().size() == played.size(); }, 60000))
        << keys.sentFrames().size() << " of " << played.size() << " played";
    ASSERT_TRUE (keys.waitForCycles (4));
    overrunning.armed = false;
    // Everything taken in has had its blocks (a few cycles) when the graph has it all.
    pumpUntil ([&] { return reachedGraph.count.load() >= takenIn.log.count.load(); }, 5000);
    devices.removeAudioCallback (&overrunning);
    devices.removeMidiInputCallback (keys.midiOutName(), &takenIn);

    // The overruns happened, and blocks fell off the frame clock.
    const auto offClock = (clock->getNumBlocks() - blocksBefore) - (clock->getNumRelatedBlocks() - relatedBefore);
    std::cout << "[ jack ] period " << period << ": " << overrunning.overruns.load() << " overruns, " << offClock
              << " blocks off the frame clock; of " << played.size() << " played, " << takenIn.log.count.load()
              << " taken in, " << reachedGraph.count.load() << " reached the graph, " << probe.received().size()
              << " the synth; xruns seen by the keys: " << keys.xruns() << std::endl;
    EXPECT_GE (overrunning.overruns.load(), 3);
    EXPECT_GE (offClock, (juce::uint64) overrunning.overruns.load());

    // Each message by the number it was played as: once each, in order.
    std::map<Bytes, int> numberOf;
    for (int i = 0; i < (int) played.size(); ++i)
        numberOf[played[(size_t) i].second] = i;
    auto numbers = [&numberOf] (const std::vector<Bytes>& messages)
    {
        std::vector<int> result;
        for (auto& m : messages)
        {
            auto n = numberOf.find (m);
            result.push_back (n != numberOf.end() ? n->second : -1);
        }
        return result;
    };
    const auto taken = numbers (takenIn.log.get());
    const auto reached = numbers (reachedGraph.get());
    ASSERT_GT (taken.size(), played.size() / 2) << "the keyboard's input took in too little to tell";
    if (! std::is_sorted (taken.begin(), taken.end()))
        std::cout << "[ jack ] the server handed the input over out of the order played" << std::endl;

    std::map<int, int> balance;
    for (auto n : taken)
        ++balance[n];
    for (auto n : reached)
        --balance[n];
    std::vector<int> missing, extra;
    for (auto& [n, b] : balance)
        (b > 0 ? missing : extra).insert (b > 0 ? missing.end() : extra.end(), (size_t) std::abs (b), n);
    size_t firstDifference = 0;
    while (firstDifference < std::min (reached.size(), taken.size()) && reached[firstDifference] == taken[firstDifference])
        ++firstDifference;
    std::vector<int> around (reached.begin() + (std::ptrdiff_t) (firstDifference - std::min<size_t> (firstDifference, 5)),
                             reached.begin() + (std::ptrdiff_t) std::min (reached.size(), firstDifference + 10));
    EXPECT_EQ (reached, taken) << "in order up to " << firstDifference << ", then " << describeNumbers (around).joinIntoString (" ") << "; "
                               << reached.size() << " of " << taken.size() << " reached the graph; missing: "
                               << describeNumbers (missing).joinIntoString (" ") << "; not taken in or more than once: "
                               << describeNumbers (extra).joinIntoString (" ");
}

INSTANTIATE_TEST_SUITE_P (Periods, JackXruns, ::testing::Values (64, 256),
                          [] (const ::testing::TestParamInfo<int>& info) { return "Period" + std::to_string (info.param); });

//==============================================================================
// The server stops and starts again, 20 times in a row, while notes flow through the graph and
// the message thread is kept busy: the process lives through every stop, each stop is told once,
// and after each start the devices and our ports are back as before and notes flow again. The
// times it took are printed.
TEST (JackServerRestarts, TwentyStopsInARowAreEachToldOnceAndTheDevicesComeBackEveryTime)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";

    OneCore oneCore;

    JackTestServer::Options options;
    options.period = 128;
    JackDevices jack (options);
    juce::String error;
    ASSERT_TRUE (jack.start (error)) << error;
    auto& devices = *jack.devices;

    ErrorRecorder errors (devices);
    DeviceGraph graph (devices);
    std::unique_ptr<JackProbeClient> player;
    juce::String keys, synth;

    // The keyboard plays a note every 100 frames, for longer than the test runs.
    auto startPlaying = [&]
    {
        player = std::make_unique<JackProbeClient> (jack.server.getName(), "keys");
        if (! player->isOpen())
            return false;
        std::vector<std::pair<juce::uint32, Bytes>> notes;
        for (int i = 0; i < 20000; ++i)
            notes.push_back ({ (juce::uint32) (i * 100), (i % 2) == 0 ? noteOn (i / 2) : noteOff (i / 2) });
        player->sendAtFrames (std::move (notes));
        return true;
    };

    ASSERT_TRUE (startPlaying());
    keys = player->midiOutName();
    synth = jack.probe->midiInName();
    const juce::String playback1 ("system:playback_1"), playback2 ("system:playback_2");
    ASSERT_TRUE (pumpUntil ([&] { return devices.getMidiInputDeviceNames().contains (keys); }));
    devices.setMidiInputEnabled (keys, true);
    devices.setMidiOutputEnabled (synth, true);
    ASSERT_TRUE (graph.connectMidi (graph.addIO (IO::midiInputNode, keys), graph.addIO (IO::midiOutputNode, synth)));
    ASSERT_TRUE (graph.waitUntilRendering());

    // Our ports as the other clients see them: the keyboard's and the synth's MIDI ports, and the
    // sound card's playback ports.
    auto ourPorts = [&]
    {
        juce::StringArray ours;
        for (auto& port : player->connectionsOf (keys))
            ours.add (port);
        for (auto& theirs : juce::StringArray { synth, playback1, playback2 })
            for (auto& port : jack.probe->connectionsOf (theirs))
                ours.add (port);
        return ours;
    };
    juce::StringArray portsAtStart;

    // Back: the audio device plays, both MIDI devices are open, our ports are connected as at the
    // start, and notes go through the graph to the synth.
    auto back = [&]
    {
        return ! devices.isWaitingForLostDevices() && devices.getCurrentAudioDevice() != nullptr
               && devices.getCurrentAudioDevice()->isPlaying()
               && devices.isMidiInputEnabled (keys) && devices.isMidiOutputEnabled (synth)
               && jack.probe->receivedCount() > 10
               && (portsAtStart.isEmpty() ? ourPorts().size() == 4 : ourPorts() == portsAtStart);
    };
    auto waiting = [&]
    {
        return "waiting: " + juce::String ((int) devices.isWaitingForLostDevices()) + ", audio "
               + juce::String ((int) (devices.getCurrentAudioDevice() != nullptr)) + ", in "
               + juce::String ((int) devices.isMidiInputEnabled (keys)) + ", out " + juce::String ((int) devices.isMidiOutputEnabled (synth))
               + ", notes through " + juce::String (jack.probe->receivedCount()) + ", our ports " + ourPorts().joinIntoString (", ")
               + " (at the start: " + portsAtStart.joinIntoString (", ") + ")";
    };

    MessageThreadLoad load;
    constexpr int numStops = 20;
    std::vector<double> toldMs, backMs;
    auto serverBack = juce::Time::getMillisecondCounterHiRes();
    for (int stop = 0; stop < numStops; ++stop)
    {
        SCOPED_TRACE ("stop " + std::to_string (stop + 1));

        ASSERT_TRUE (pumpUntil (back, 20000)) << waiting();
        if (stop > 0)
            backMs.push_back (juce::Time::getMillisecondCounterHiRes() - serverBack);
        if (portsAtStart.isEmpty())
            portsAtStart = ourPorts();
        ASSERT_EQ (errors.messages.size(), stop) << errors.messages.joinIntoString ("\n");

        // Stopped by someone else while the program waits for events: told once, and every device
        // of the dead server closed.
        player.reset();
        oneCore.lowerOthers();
        const auto stopped = juce::Time::getMillisecondCounterHiRes();
        std::thread killer ([&] { jack.killServer(); });
        const bool noticed = pumpUntilWoken ([&]
        {
            return errors.messages.size() > stop && devices.isWaitingForLostDevices()
                   && devices.getCurrentAudioDevice() == nullptr && ! devices.isMidiInputEnabled (keys)
                   && ! devices.isMidiOutputEnabled (synth);
        }, 20000);
        toldMs.push_back (juce::Time::getMillisecondCounterHiRes() - stopped);
        killer.join();
        ASSERT_TRUE (noticed) << "reports " << errors.messages.size();

        ASSERT_TRUE (jack.startServerAgain (error)) << error;
        serverBack = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (startPlaying());
        ASSERT_EQ (player->midiOutName(), keys);
    }

    ASSERT_TRUE (pumpUntil (back, 20000)) << waiting();
    backMs.push_back (juce::Time::getMillisecondCounterHiRes() - serverBack);
    std::cout << "[ jack ] " << numStops << " stops: told " << describeTimes (toldMs) << " ms after the stop began; devices, ports and notes back "
              << describeTimes (backMs) << " ms after the server was" << std::endl;
    EXPECT_EQ (errors.messages.size(), numStops);
    for (auto& m : errors.messages)
        EXPECT_TRUE (m.contains ("JACK server has stopped")) << m;
}

//==============================================================================
class JackMidiDevicesComeAndGo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (JackTestServer::findJackd().isEmpty())
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";
        jack = std::make_unique<JackDevices>();
        juce::String error;
        ASSERT_TRUE (jack->start (error)) << error;
    }

    void TearDown() override
    {
        if (HasFailure() && jack != nullptr)
            std::cout << "jackd said:\n" << jack->server.getLog() << std::endl;
        graph.reset();
        jack.reset();
    }

    /** Ports of ours connected to the named port. */
    juce::StringArray ourConnections (JackProbeClient& probe, const juce::String& port) const
    {
        juce::StringArray ours;
        for (auto& n : probe.connectionsOf (port))
            if (n.startsWith ("Tessel"))
                ours.add (n);
        return ours;
    }

    std::unique_ptr<JackDevices> jack;
    std::unique_ptr<DeviceGraph> graph;
};

TEST_F (JackMidiDevicesComeAndGo, AClientThatQuitsAndComesBackIsConnectedAgainWithoutAClick)
{
    auto& devices = *jack->devices;
    const auto keys = jack->probe->midiOutName(), synth = jack->probe->midiInName();
    devices.setMidiInputEnabled (keys, true);
    devices.setMidiOutputEnabled (synth, true);
    graph = std::make_unique<DeviceGraph> (devices);
    ASSERT_TRUE (graph->connectMidi (graph->addIO (IO::midiInputNode, keys), graph->addIO (IO::midiOutputNode, synth)));
    ASSERT_TRUE (graph->waitUntilRendering());

    // The client quits (a synth restarted): its ports leave the lists, the devices stay enabled.
    jack->probe.reset();
    ASSERT_TRUE (pumpUntil ([&] { return ! devices.getMidiInputDeviceNames().contains (keys); }));
    EXPECT_TRUE (devices.isMidiInputEnabled (keys));
    EXPECT_TRUE (devices.isMidiOutputEnabled (synth));

    // ... and comes back under the same name: connected again within a second, by itself.
    jack->probe = std::make_unique<JackProbeClient> (jack->server.getName());
    auto& probe = *jack->probe;
    ASSERT_TRUE (probe.isOpen());
    const auto back = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpUntil ([&] { return ourConnections (probe, keys).size() == 1 && ourConnections (probe, synth).size() == 1; },
                            1000));
    std::cout << "[ jack ] connected again after " << juce::Time::getMillisecondCounterHiRes() - back << " ms" << std::endl;
    EXPECT_TRUE (devices.getMidiInputDeviceNames().contains (keys));

    // Notes flow again.
    const Bytes note { 0x91, 0x40, 0x70 };
    ASSERT_TRUE (probe.waitForCycles (4));
    const int start = deliver (probe, [&] { probe.send (note); }, [&] { return (size_t) probe.receivedCount(); }, 1);
    ASSERT_GE (start, 0);
    EXPECT_EQ (probe.received()[(size_t) start], note);

    // A port the user disconnected on purpose stays disconnected.
    const auto ours = ourConnections (probe, keys);
    ASSERT_EQ (ours.size(), 1);
    jack_status_t status {};
    auto* other = jack_client_open ("patchbay", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                    jack->server.getName().toRawUTF8());
    ASSERT_NE (other, nullptr);
    ASSERT_EQ (jack_disconnect (other, keys.toRawUTF8(), ours[0].toRawUTF8()), 0);
    jack_client_close (other);
    pumpMessages (300);
    EXPECT_TRUE (ourConnections (probe, keys).isEmpty());
}

TEST_F (JackMidiDevicesComeAndGo, PortsThatAppearAreListedAndSavedDevicesOpenWhenTheyDo)
{
    auto& devices = *jack->devices;
    ChangeCounter changes (devices);
    pumpMessages (50);
    const int changesBefore = changes.count;

    // A port registered after start-up: listed, and the listeners told, without a rescan.
    const auto late = jack->probe->addMidiOutput ("late_out");
    ASSERT_TRUE (pumpUntil ([&] { return devices.getMidiInputDeviceNames().contains (late) && changes.count > changesBefore; }, 1000));
    EXPECT_FALSE (devices.isMidiInputEnabled (late));

    // A keyboard bridge saved in the state but started after the program: opened as it appears.
    devices.updateXml();
    auto state = devices.createStateXml();
    ASSERT_NE (state, nullptr);
    state->createNewChildElement ("MIDIINPUT")->setAttribute ("name", "bridge:capture");
    devices.initialiseFromXML (*state, true);
    EXPECT_FALSE (devices.isMidiInputEnabled ("bridge:capture"));

    JackProbeClient bridge (jack->server.getName(), "bridge");
    ASSERT_TRUE (bridge.isOpen());
    const auto capture = bridge.addMidiOutput ("capture");
    ASSERT_EQ (capture, "bridge:capture");
    ASSERT_TRUE (pumpUntil ([&] { return devices.isMidiInputEnabled (capture) && ourConnections (bridge, capture).size() == 1; }, 1000));

    // Switched off by the user, it stays off through later device changes.
    devices.setMidiInputEnabled (capture, false);
    bridge.addMidiOutput ("other");
    pumpMessages (300);
    EXPECT_FALSE (devices.isMidiInputEnabled (capture));
}

} // namespace
} // namespace brivota::test
