// MIDI on its sample through the engine, on a clock the test drives: an audio device whose
// blocks are the cycles of the MIDI backend's clock (as our JACK audio device and our JACK
// MIDI client on one server), and one whose blocks are not.

#include "DeviceGraph.h"
#include "FakeDeviceManager.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include "support/MidiBytes.h"

namespace brivota::test
{
namespace
{

using IO = AudioGraphIOProcessor;
using Bytes = FakeMidiBackend::Bytes;

constexpr int cycle = 128;
constexpr juce::uint32 firstFrame = 0xFFFFF000u;   // the frame count wraps during the test

/** The devices on a backend with a clock that audio devices of type "Clocked" run in. */
struct ClockedDevices : FakeKeysAndSynth
{
    explicit ClockedDevices (const juce::String& audioType = "Clocked") : FakeKeysAndSynth (audioType, "Clocked", cycle)
    {
        midi->cycleStart = firstFrame;
    }

    /** One cycle: the audio block runs in it, then the clock moves on by a cycle. */
    void runCycle()
    {
        device()->process (cycle);
        midi->cycleStart = midi->cycleStart.load() + (juce::uint32) cycle;
    }
};

TEST (MidiTiming, MessagesCrossTheGraphWithOneFixedLatencyOfTwoCycles)
{
    ClockedDevices rig;
    ASSERT_EQ (rig.error, "");
    DeviceGraph graph (rig.devices);
    ASSERT_TRUE (graph.connectMidi (graph.addIO (IO::midiInputNode, "Keys"), graph.addIO (IO::midiOutputNode, "Synth")));
    ASSERT_TRUE (graph.waitUntilRendering());
    rig.runCycle();

    // Messages arrive during a cycle at frames of it, several at one frame among them; the
    // graph runs in each cycle. The frame count wraps on the way.
    juce::Random random (49);
    std::map<Bytes, juce::uint32> sentAt;
    int n = 0;
    for (int c = 0; c < 60; ++c)
    {
        const auto start = rig.midi->cycleStart.load();
        for (int k = 0; k < 8; ++k, ++n)
        {
            const auto message = juce::MidiMessage::noteOn (1 + n % 16, n / 16, (juce::uint8) 100);
            const auto frame = start + (juce::uint32) (k == 7 ? 0 : random.nextInt (cycle));
            ASSERT_EQ (rig.midi->injectAtFrame ("Keys", message, frame), 1);
            sentAt[bytesOf (message)] = frame;
        }
        rig.runCycle();
    }
    rig.runCycle();
    rig.runCycle();

    const auto sent = rig.midi->sentWithFramesTo ("Synth");
    ASSERT_EQ (sent.size(), sentAt.size());
    std::map<juce::int64, int> latencies;
    for (auto& s : sent)
    {
        ASSERT_TRUE (s.timed);
        ++latencies[(juce::int32) (s.when.frame - sentAt[s.bytes])];
    }
    EXPECT_EQ (latencies, (std::map<juce::int64, int> { { 2 * cycle, (int) sent.size() } }));

    // Sent in frame order, several at one frame in the order they arrived.
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE ((juce::int32) (sent[i].when.frame - sent[i - 1].when.frame), 0) << i;
}

TEST (MidiTiming, EventsOfAPulseKeepTheirSpacingAcrossBlocksAndThePanicGoesFirst)
{
    ClockedDevices rig;
    ASSERT_EQ (rig.error, "");
    DeviceGraph graph (rig.devices);
    const auto out = graph.addIO (IO::midiOutputNode, "Synth");
    ASSERT_TRUE (graph.connectMidi (graph.addPulse (37), out));
    ASSERT_TRUE (graph.waitUntilRendering());

    for (int c = 0; c < 20; ++c)
        rig.runCycle();

    auto sent = rig.midi->sentWithFramesTo ("Synth");
    ASSERT_GT (sent.size(), 60u);
    for (size_t i = 1; i < sent.size(); ++i)
    {
        ASSERT_TRUE (sent[i].timed);
        EXPECT_EQ ((juce::int32) (sent[i].when.frame - sent[i - 1].when.frame), 37) << i;
    }

    // A panic: at the start of the next block's frames, ahead of what that block sends.
    const auto before = sent.size();
    const auto blockStart = rig.midi->cycleStart.load();
    graph.io (out)->sendMidiPanicToOutputs();
    rig.runCycle();
    sent = rig.midi->sentWithFramesTo ("Synth");
    ASSERT_GE (sent.size(), before + 16 * 129);
    const auto panic = makeMidiPanicBuffer();
    size_t i = before;
    for (const auto meta : panic)
    {
        EXPECT_EQ (sent[i].bytes, Bytes (meta.data, meta.data + meta.numBytes));
        EXPECT_EQ (sent[i].when.frame, blockStart + (juce::uint32) cycle);
        ++i;
    }
    for (; i < sent.size(); ++i)
        EXPECT_GE ((juce::int32) (sent[i].when.frame - blockStart), cycle);
}

TEST (MidiTiming, BlocksThatDoNotFollowTheClockFallBackToTimeStampsForThatStretch)
{
    ClockedDevices rig;
    ASSERT_EQ (rig.error, "");
    DeviceGraph graph (rig.devices);
    const auto out = graph.addIO (IO::midiOutputNode, "Synth");
    ASSERT_TRUE (graph.connectMidi (graph.addIO (IO::midiInputNode, "Keys"), out));
    ASSERT_TRUE (graph.connectMidi (graph.addPulse (cycle), out));
    ASSERT_TRUE (graph.waitUntilRendering());
    rig.runCycle();
    rig.runCycle();

    auto runAndTake = [&] (bool skipCycleFirst)
    {
        const auto before = rig.midi->sentWithFramesTo ("Synth").size();
        if (skipCycleFirst)
            rig.midi->cycleStart = rig.midi->cycleStart.load() + (juce::uint32) cycle;
        rig.midi->injectAtFrame ("Keys", juce::MidiMessage::controllerEvent (1, 7, 1), rig.midi->cycleStart.load() + 5);
        rig.runCycle();
        const auto all = rig.midi->sentWithFramesTo ("Synth");
        return std::vector<FakeMidiBackend::Sent> (all.begin() + (std::ptrdiff_t) before, all.end());
    };

    auto isController = [] (const FakeMidiBackend::Sent& s) { return s.bytes[0] == 0xB0; };

    // The server skipped a cycle: that block goes at once, and the message that arrived in it
    // by its time stamp; nothing is lost.
    auto sent = runAndTake (true);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (std::count_if (sent.begin(), sent.end(), isController), 1);
    for (auto& s : sent)
        EXPECT_FALSE (s.timed);

    // Following the clock again: on its frames, the message of this cycle held for the next.
    sent = runAndTake (false);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (sent[0].timed);
    EXPECT_FALSE (isController (sent[0]));

    sent = runAndTake (false);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (std::count_if (sent.begin(), sent.end(), isController), 1);
    for (auto& s : sent)
        EXPECT_TRUE (s.timed);
}

// Messages that wait for the graph (it stalls in an xrun, a device changes) reach it once and in
// the order they came, late where they waited: none is dropped for having waited too long.
TEST (MidiTiming, MessagesThatWaitedForTheGraphReachItOnceAndInOrder)
{
    using Arrivals = std::function<void (ClockedDevices&, IO& keys, std::vector<Bytes>& arrived)>;
    auto note = [] (int n) { return juce::MidiMessage::noteOn (1 + n % 16, n / 16, (juce::uint8) 100); };

    // Longer than JUCE's collector keeps messages for (32 blocks, 85 ms here).
    auto stallTheGraph = [] { juce::Thread::sleep (150); };

    const std::vector<std::pair<const char*, Arrivals>> cases {
        { "an xrun: the server runs on without the graph", [&] (ClockedDevices& rig, IO&, std::vector<Bytes>& arrived)
          {
              for (int c = 0; c < 40; ++c)
              {
                  arrived.push_back (bytesOf (note (c)));
                  ASSERT_EQ (rig.midi->injectAtFrame ("Keys", note (c), rig.midi->cycleStart.load() + 7), 1);
                  rig.midi->cycleStart = rig.midi->cycleStart.load() + (juce::uint32) cycle;
              }
              stallTheGraph();
          } },
        { "a keyboard without a frame clock, while the graph stalls", [&] (ClockedDevices& rig, IO&, std::vector<Bytes>& arrived)
          {
              for (int c = 0; c < 40; ++c)
              {
                  arrived.push_back (bytesOf (note (c)));
                  ASSERT_EQ (rig.midi->inject ("Keys", note (c)), 1);
              }
              stallTheGraph();
          } },
        { "a device change to another rate", [&] (ClockedDevices& rig, IO& keys, std::vector<Bytes>& arrived)
          {
              for (int c = 0; c < 20; ++c)
              {
                  arrived.push_back (bytesOf (note (c)));
                  ASSERT_EQ (rig.midi->inject ("Keys", note (c)), 1);
              }
              auto setup = rig.devices.getAudioDeviceSetup();
              const auto newRate = setup.sampleRate == 96000.0 ? 48000.0 : 96000.0;
              setup.sampleRate = newRate;
              ASSERT_EQ (rig.devices.setAudioDeviceSetup (setup, true), "");
              ASSERT_EQ (rig.device()->getCurrentSampleRate(), newRate);
              ASSERT_TRUE (pumpUntil ([&] { return keys.getSampleRate() == newRate; }));
          } },
        { "a message off the clock, then one on it that its frame would put first", [&] (ClockedDevices& rig, IO&, std::vector<Bytes>& arrived)
          {
              // As a cycle the client could not place is handed over without its frame, and the
              // next one with.
              arrived.push_back (bytesOf (note (1)));
              ASSERT_EQ (rig.midi->inject ("Keys", note (1)), 1);
              arrived.push_back (bytesOf (note (2)));
              ASSERT_EQ (rig.midi->injectAtFrame ("Keys", note (2), rig.midi->cycleStart.load() - (juce::uint32) cycle + 10), 1);
          } },
    };

    for (auto& [name, arrive] : cases)
    {
        SCOPED_TRACE (name);
        ClockedDevices rig;
        ASSERT_EQ (rig.error, "");
        DeviceGraph graph (rig.devices);
        const auto keys = graph.addIO (IO::midiInputNode, "Keys");
        ASSERT_TRUE (graph.connectMidi (keys, graph.addIO (IO::midiOutputNode, "Synth")));
        ASSERT_TRUE (graph.waitUntilRendering());
        rig.runCycle();
        rig.runCycle();

        std::vector<Bytes> arrived;
        arrive (rig, *graph.io (keys), arrived);
        ASSERT_TRUE (graph.waitUntilRendering());
        for (int c = 0; c < 4; ++c)
            rig.runCycle();

        EXPECT_EQ (rig.midi->sentTo ("Synth"), arrived);
    }
}

TEST (MidiTiming, AnotherAudioDeviceKeepsTimeStampsAndSendsAtOnce)
{
    ClockedDevices rig ("Plain");
    ASSERT_EQ (rig.error, "");
    DeviceGraph graph (rig.devices);
    ASSERT_TRUE (graph.connectMidi (graph.addIO (IO::midiInputNode, "Keys"), graph.addIO (IO::midiOutputNode, "Synth")));
    ASSERT_TRUE (graph.waitUntilRendering());
    rig.runCycle();

    const auto note = juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90);
    ASSERT_EQ (rig.midi->injectAtFrame ("Keys", note, rig.midi->cycleStart.load() + 3), 1);
    rig.runCycle();

    const auto sent = rig.midi->sentWithFramesTo ("Synth");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].bytes, bytesOf (note));
    EXPECT_FALSE (sent[0].timed);
    EXPECT_EQ (rig.devices.getMidiBlockClock()->getNumRelatedBlocks(), 0u);
}

TEST (MidiTiming, ReleasingOnTheClockTakesNoMemory)
{
    ClockedDevices rig;
    ASSERT_EQ (rig.error, "");
    DeviceGraph graph (rig.devices);
    const auto inId = graph.addIO (IO::midiInputNode, "Keys");
    ASSERT_TRUE (graph.waitUntilRendering());
    for (int c = 0; c < 4; ++c)
        rig.runCycle();

    // Messages arriving on the device's thread, released on their samples in later blocks.
    FrameStampedMidiReceiver* in = graph.io (inId);
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1);
    std::vector<float> left (cycle), right (cycle);
    float* outs[] = { left.data(), right.data() };
    ScopedAllocationCounter allocations;
    for (int c = 0; c < 8; ++c)
    {
        const auto start = rig.midi->cycleStart.load();
        for (int k = 0; k < 20; ++k)
            in->handleFrameStampedMidiMessage (note, { start + (juce::uint32) (k * 6), rig.midi->epoch.load() });
        rig.device()->processInto (outs, 2, cycle);
        rig.midi->cycleStart = start + (juce::uint32) cycle;
    }
    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_EQ (rig.devices.getMidiBlockClock()->getNumRelatedBlocks(), rig.devices.getMidiBlockClock()->getNumBlocks());
}

} // namespace
} // namespace brivota::test
