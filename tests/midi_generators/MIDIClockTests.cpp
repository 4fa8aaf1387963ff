// "MIDI Clock" in a real graph with a play head that moves on like the device player's: clock
// ticks free-running and locked to the play position, and MIDI time code.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIClock.h"
#include "engine/EngineTestProcessors.h"
#include "midi_generators/CatalogueHelp.h"
#include "midi_generators/ClockPlayHead.h"
#include "midi_generators/GeneratorGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<Bytes>;
using Times = std::vector<juce::int64>;

class ClockGraph : public GeneratorGraph
{
protected:
    MIDIClock& wire (int blockSize = 512)
    {
        graph.setPlayHead (&head);
        auto& block = dynamic_cast<MIDIClock&> (wireBlock (MIDIClock::getIdentifier(), blockSize));
        for (auto* o : outputs)
            o->keepWholeMessages();
        return block;
    }

    /** Renders one block, the play head moved on after it; the tick offsets of output 0. */
    std::vector<int> tickOffsets (int numSamples = 512)
    {
        renderOnce (numSamples);
        head.advance (numSamples);
        std::vector<int> positions;
        for (const auto& m : outputs[0]->wholeMessages)
        {
            EXPECT_EQ (outputs[0]->bytesOf (m), Bytes { 0xF8 });
            positions.push_back (m.position);
        }
        return positions;
    }

    /** The sample times of the ticks of `blocks` blocks from the current time. */
    Times tickTimes (int blocks, int numSamples = 512)
    {
        Times times;
        for (int b = 0; b < blocks; ++b)
        {
            const auto start = head.record.timeInSamples;
            for (auto offset : tickOffsets (numSamples))
                times.push_back (start + offset);
        }
        return times;
    }

    static Times every (juce::int64 first, juce::int64 step, juce::int64 end)
    {
        Times t;
        for (auto x = first; x < end; x += step)
            t.push_back (x);
        return t;
    }

    /** Whether the times are those of the boundaries first, first + step, ... below end, each
        within a sample (a tick of "24 PPQ" is 1/96 of a whole note in single precision). */
    static ::testing::AssertionResult followsBoundaries (const Times& times, juce::int64 first, juce::int64 step,
                                                         juce::int64 end)
    {
        const auto expected = every (first, step, end);
        if (times.size() != expected.size())
            return ::testing::AssertionFailure() << times.size() << " ticks, not " << expected.size()
                                                 << " (first " << (times.empty() ? -1 : times.front()) << ")";
        for (size_t i = 0; i < times.size(); ++i)
            if (std::abs (times[i] - expected[i]) > 1)
                return ::testing::AssertionFailure() << "tick " << i << " at " << times[i] << ", not " << expected[i];
        return ::testing::AssertionSuccess();
    }

    ClockPlayHead head;
};

TEST_F (ClockGraph, PortsParametersAndCatalogueEntry)
{
    auto& block = wire();
    EXPECT_EQ (block.getName(), "MIDI Clock");
    EXPECT_FALSE (block.acceptsMidi());
    EXPECT_TRUE (block.producesMidi());
    EXPECT_TRUE (block.hasEditor());
    EXPECT_EQ (block.getBlockDescription().category, "MIDI Generator");
    EXPECT_EQ (catalogueHelpOf ("MIDI Clock"), "Used to generate periodic MIDI clock (0xF8) realtime messages at given BPM and subdivision");
    EXPECT_EQ (block.getNumMidiInputPorts(), 0);
    EXPECT_EQ (block.getPortId (0, false), "ClkOut");
    EXPECT_EQ (block.getPortName (0, false), "Clock signal");
    EXPECT_EQ (block.getPortId (1, false), "MTC");
    EXPECT_EQ (block.getPortName (1, false), "MIDI Time Code");

    juce::StringArray ids, names;
    for (auto* p : block.getParameters())
    {
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID);
        names.add (p->getName (100));
    }
    EXPECT_EQ (ids, juce::StringArray ({ "BPM", "subdivision", "masterClock", "smpteType", "mtcEnabled", "Numerator", "Denominator" }));
    EXPECT_EQ (names, juce::StringArray ({ "BPM", "Subdivision", "UseMasterClock", "SMPTETimecodeType", "SendMTC", "Numerator", "Denominator" }));
    EXPECT_EQ (block.bpm->get(), 120.0f);
    EXPECT_EQ (block.subdivision->getCurrentChoiceName(), "1/4");
    EXPECT_TRUE (block.masterClock->get());
    EXPECT_FALSE (block.mtcEnabled->get());

    // The tempo parameter keeps steps of 0.01 and its range.
    *block.bpm = 123.456f;
    EXPECT_NEAR (block.bpm->get(), 123.46f, 1.0e-4f);
    *block.bpm = 1000.0f;
    EXPECT_EQ (block.bpm->get(), 400.0f);
}

TEST_F (ClockGraph, FreeRunningTicksCarryTheirPhaseAcrossBlocks)
{
    auto& block = wire();
    *block.subdivision = 7; // "24 PPQ": 1000.00003 samples at 120 BPM
    *block.masterClock = false;

    std::vector<std::vector<int>> blocks;
    for (int b = 0; b < 6; ++b)
        blocks.push_back (tickOffsets());
    EXPECT_EQ (blocks, (std::vector<std::vector<int>> { { 0 }, { 488 }, {}, { 464 }, {}, { 440 } }));

    // The play head does not matter free-running.
    head.record.isPlaying = false;
    EXPECT_EQ (tickOffsets(), std::vector<int> {});
    EXPECT_EQ (tickOffsets(), std::vector<int> { 416 });
}

TEST_F (ClockGraph, AChangeWhileFreeRunningRestartsTheTicksAtTheNextBlockStart)
{
    auto& block = wire();
    *block.masterClock = false; // "1/4" at 120 BPM: a tick every 24000 samples
    EXPECT_EQ (tickOffsets(), std::vector<int> { 0 });
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (tickOffsets(), std::vector<int> {});

    *block.bpm = 60.0f;
    EXPECT_EQ (tickTimes (200), every (2048, 48000, 2048 + 200 * 512));

    // Any of the five restarts it; a custom fraction of 1/8 at 60 BPM is 24000 samples.
    *block.subdivision = ClockTicks::customIndex;
    *block.denominator = 8.0f;
    const auto now = head.record.timeInSamples;
    EXPECT_EQ (tickTimes (100), every (now, 24000, now + 100 * 512));
}

TEST_F (ClockGraph, AStateRestoredBeforeThePrepareGetsItsPeriodThen)
{
    auto owned = std::make_unique<MIDIClock>();
    auto* block = owned.get();
    // Free-running set before the block knows its rate: its first period would be 0 samples.
    *block->subdivision = 7;
    *block->masterClock = false;
    NodeID id, recorder;
    add (std::move (owned), id);
    outputs.push_back (&add (std::make_unique<RecordingBlock> (0, 1, 0), recorder));
    connect (id, midiChannel, recorder, midiChannel);
    outputs[0]->keepWholeMessages();
    prepare (512);

    std::vector<std::vector<int>> blocks;
    for (int b = 0; b < 4; ++b)
        blocks.push_back (tickOffsets());
    EXPECT_EQ (blocks, (std::vector<std::vector<int>> { { 0 }, { 488 }, {}, { 464 } }));
}

TEST_F (ClockGraph, LockedToThePlayHeadATickFallsOnEveryBoundary)
{
    auto& block = wire();
    *block.subdivision = 7;
    // 24 PPQ at 120 BPM: a boundary every 1000 samples.
    EXPECT_TRUE (followsBoundaries (tickTimes (100), 0, 1000, 100 * 512));

    // Quarters at 90 BPM: 32000 samples apart, from the first beat after the change.
    *block.subdivision = 4;
    head.record.bpm = 90.0;
    head.jumpTo (head.record.timeInSamples); // the musical position at the new tempo
    EXPECT_TRUE (followsBoundaries (tickTimes (200), 64000, 32000, 300 * 512));
}

TEST_F (ClockGraph, AJumpSendsTheBoundaryItSkippedAtTheBlockStart)
{
    auto& block = wire();
    *block.subdivision = 7;
    EXPECT_TRUE (followsBoundaries (tickTimes (10), 0, 1000, 5120));

    struct Case { juce::int64 to; juce::int64 skipped; };
    for (const auto& c : { Case { 10250, 10000 },   // forward, past a boundary
                           Case { 2500, 2000 } })   // back, into the middle of a tick
    {
        head.jumpTo (c.to);
        const auto times = tickTimes (10);
        ASSERT_FALSE (times.empty());
        EXPECT_EQ (times.front(), c.to) << "the boundary at " << c.skipped << ", at offset 0";
        EXPECT_TRUE (followsBoundaries ({ times.begin() + 1, times.end() }, c.skipped + 1000, 1000, c.to + 5120)) << c.to;
    }
}

TEST_F (ClockGraph, ATempoRiseSendsNoTickTwice)
{
    auto& block = wire();
    *block.subdivision = 7;
    EXPECT_TRUE (followsBoundaries (tickTimes (5), 0, 1000, 2560));

    // From tick position 2.56 at 240 BPM: the next boundary is 220 samples on, then one every
    // 500; tick 2, sent before, is not sent again.
    head.record.bpm = 240.0;
    EXPECT_TRUE (followsBoundaries (tickTimes (20), 2780, 500, 2560 + 20 * 512));
}

TEST_F (ClockGraph, ADeviceBlockLongerThanThePreparedSizeTicksOnceOnEachBoundary)
{
    // A plain processor after the clock keeps the time of what arrives across its calls.
    graph.setPlayHead (&head);
    NodeID clockId, listenerId;
    auto& block = add (std::make_unique<MIDIClock>(), clockId);
    auto* listener = new FakeHostedProcessor (true, false, false, 0, 0);
    Times times;
    juce::int64 elapsed = 0;
    listener->onProcess = [&times, &elapsed, listener] (juce::MidiBuffer& midi)
    {
        for (const auto meta : midi)
            times.push_back (elapsed + meta.samplePosition);
        elapsed += listener->lastNumSamples;
    };
    listenerId = graph.addNode (std::unique_ptr<juce::AudioProcessor> (listener))->nodeID;
    connect (clockId, midiChannel, listenerId, midiChannel);
    *block.subdivision = 7;
    prepare (512);

    // 2048 samples per call, rendered in four slices of 512.
    for (int b = 0; b < 25; ++b)
    {
        render (2048);
        head.advance (2048);
    }
    EXPECT_EQ (elapsed, 25 * 2048);
    EXPECT_TRUE (followsBoundaries (times, 0, 1000, 25 * 2048));
}

TEST_F (ClockGraph, NoTicksWhenStoppedWithoutPlayHeadOrWithoutPosition)
{
    struct Case { const char* name; std::function<void()> set; };
    for (const auto& c : { Case { "stopped", [this] { head.record.isPlaying = false; } },
                           Case { "no position", [this] { head.hasPosition = false; } },
                           Case { "no musical position", [this] { head.hasPpq = false; } },
                           Case { "no play head", [this] { graph.setPlayHead (nullptr); } } })
    {
        head = ClockPlayHead();
        auto& block = wire();
        *block.subdivision = 7;
        c.set();
        EXPECT_EQ (tickTimes (20), Times {}) << c.name;
        graph.clear();
        outputs.clear();
        sources.clear();
    }
}

//==============================================================================
class TimeCodeGraph : public ClockGraph
{
protected:
    /** Renders blocks until `count` time code messages have come, or `blocks` blocks; the
        messages with their sample times. */
    std::vector<std::pair<juce::int64, Bytes>> timeCode (size_t count, int blocks = 200)
    {
        std::vector<std::pair<juce::int64, Bytes>> got;
        for (int b = 0; b < blocks && got.size() < count; ++b)
        {
            const auto start = head.record.timeInSamples;
            renderOnce();
            head.advance (512);
            for (const auto& m : outputs[1]->wholeMessages)
                got.push_back ({ start + m.position, outputs[1]->bytesOf (m) });
        }
        return got;
    }
};

struct TimeCodeCase
{
    const char* name;
    int smpteIndex, fps;
    juce::uint8 hoursByte, lastNibblePiece;
};

class TimeCodeRates : public TimeCodeGraph, public ::testing::WithParamInterface<TimeCodeCase> {};

// From 1:02:03 and 10 frames and 100 samples: a full frame at the next frame boundary, then
// quarter frames, a quarter of a frame apart, carrying the time of piece 0.
TEST_P (TimeCodeRates, AFullFrameAtTheFirstBoundaryThenQuarterFrames)
{
    const auto& c = GetParam();
    auto& block = wire();
    *block.mtcEnabled = true;
    *block.smpteType = c.smpteIndex;
    const juce::int64 samplesPerFrame = 48000 / c.fps;
    const juce::int64 start = 3723 * 48000 + 10 * samplesPerFrame + 100;
    head.jumpTo (start);

    const auto got = timeCode (4 + 4 * c.fps);
    ASSERT_GE (got.size(), (size_t) (4 + 4 * c.fps));
    const auto firstBoundary = start - 100 + samplesPerFrame;
    EXPECT_EQ (got[0], (std::pair<juce::int64, Bytes> { firstBoundary, { 0xF0, 0x7F, 0x7F, 0x01, 0x01, c.hoursByte, 2, 3, 11, 0xF7 } }));

    const Bytes pieces { 0x0B, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, c.lastNibblePiece };
    for (size_t i = 1; i < got.size(); ++i)
    {
        const auto q = (juce::int64) i - 1;
        EXPECT_EQ (got[i].first, firstBoundary + q * samplesPerFrame / 4) << i;
        ASSERT_EQ (got[i].second.size(), 2u);
        EXPECT_EQ (got[i].second[0], 0xF1);
        EXPECT_EQ (got[i].second[1] >> 4, q % 8) << "the piece count runs on across blocks";
        if (q < 8)
            EXPECT_EQ (got[i].second[1], pieces[(size_t) q]) << "piece " << q;
    }

    // A second later: an even rate is at piece 0 again, frame 11, and its piece 2 holds
    // second 4; at 25 fps piece 4 comes there, still from the pieces captured before.
    const auto secondLater = (size_t) (1 + 4 * c.fps);
    EXPECT_EQ (got[secondLater].first, firstBoundary + 48000);
    if (c.fps % 2 == 0)
    {
        EXPECT_EQ (got[secondLater].second[1], 0x0B);
        EXPECT_EQ (got[secondLater + 2].second[1], 0x24);
    }
    else
    {
        EXPECT_EQ (got[secondLater].second[1], 0x42);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, TimeCodeRates,
                          ::testing::Values (TimeCodeCase { "fps25", 1, 25, 0x21, 0x72 },
                                             TimeCodeCase { "fps30", 2, 30, 0x61, 0x76 },
                                             TimeCodeCase { "fps24", 0, 24, 0x01, 0x70 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TimeCodeGraph, TheSecondsCarryOnceWhenTheFirstFrameIsInTheNextSecond)
{
    auto& block = wire();
    *block.mtcEnabled = true;
    *block.smpteType = 1;
    // The last frame of second 59 of minute 59, 100 samples before its end.
    head.jumpTo (7200 * (juce::int64) 48000 - 100);
    const auto got = timeCode (1);
    ASSERT_FALSE (got.empty());
    EXPECT_EQ (got[0].second, (Bytes { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x22, 0, 0, 0, 0xF7 })) << "2:00:00 frame 0";
}

TEST_F (TimeCodeGraph, StopAndStartOrSwitchingItOffAndOnSendsANewFullFrame)
{
    auto& block = wire();
    *block.mtcEnabled = true;
    *block.smpteType = 1;
    const auto fullFrames = [] (const std::vector<std::pair<juce::int64, Bytes>>& messages)
    {
        int n = 0;
        for (auto& m : messages)
            n += m.second.size() == 10 ? 1 : 0;
        return n;
    };

    auto got = timeCode (40);
    EXPECT_EQ (fullFrames (got), 1);
    EXPECT_EQ (got.front().first, 0);

    head.record.isPlaying = false;
    EXPECT_TRUE (timeCode (1, 5).empty()) << "nothing while stopped";
    head.record.isPlaying = true;
    got = timeCode (40);
    EXPECT_EQ (fullFrames (got), 1);
    EXPECT_EQ (got.front().second.size(), 10u) << "the full frame comes first";

    *block.mtcEnabled = false;
    EXPECT_TRUE (timeCode (1, 5).empty()) << "nothing while off";
    *block.mtcEnabled = true;
    got = timeCode (40);
    EXPECT_EQ (fullFrames (got), 1);
    EXPECT_EQ (got.front().second.size(), 10u);

    // A new frame rate alone keeps the quarter frames going.
    *block.smpteType = 2;
    got = timeCode (40);
    EXPECT_EQ (fullFrames (got), 0);
    EXPECT_EQ (got[1].first - got[0].first, 400);
}

TEST_F (TimeCodeGraph, ClockAndTimeCodeAllocateNothing)
{
    auto& block = wire();
    *block.mtcEnabled = true;
    *block.subdivision = 0;
    EXPECT_EQ (allocationsWhileRendering (200, [&] (int) { head.advance (512); }), 0);
    *block.masterClock = false;
    EXPECT_EQ (allocationsWhileRendering (200, [&] (int) { head.advance (512); }), 0);
}

//==============================================================================
TEST (ClockTicks, SubdivisionsPeriodsAndTheCustomFraction)
{
    ClockTicks ticks;
    const float expected[] { 0.015625f, 0.03125f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 1.0f / 96.0f, 1.0f };
    for (int i = 0; i < ClockTicks::numSubdivisions; ++i)
        EXPECT_EQ (ticks.subdivisionValue (i), expected[i]) << ClockTicks::getSubdivisionChoices()[i];

    struct Fraction { float numerator, denominator, value; };
    for (const auto& f : { Fraction { 3, 8, 0.375f }, Fraction { 0, 4, 0.25f }, Fraction { 2, 0, 16.0f }, Fraction { 16, 64, 0.25f } })
    {
        ticks.setCustomSubdivision (ClockTicks::customSubdivision (f.numerator, f.denominator));
        EXPECT_EQ (ticks.subdivisionValue (ClockTicks::customIndex), f.value) << f.numerator << "/" << f.denominator;
    }

    EXPECT_EQ (ClockTicks::periodMs (120.0, 1.0f / 96.0f), 20.833334f);
    EXPECT_EQ (ClockTicks::periodMs (120.0, 0.25f), 500.0f);
}

TEST (ClockTicks, APeriodOfNoSamplesOrNaNStillEndsEachBlock)
{
    for (const float period : { 0.0f, std::numeric_limits<float>::quiet_NaN(), -5.0f })
    {
        ClockTicks ticks;
        ticks.prepare (48000.0, period);
        int count = 0;
        ticks.placeFreeRunning (64, [&] (double) { ++count; });
        EXPECT_EQ (count, 64) << "one tick a sample at the most, period " << period;
    }

    // Asked for before the rate is known: a sample, until the prepare computes it.
    ClockTicks ticks;
    ticks.requestPeriod (500.0f, 0.0);
    ticks.takeRequests();
    EXPECT_EQ (ticks.getSamplesPerTick(), 1.0);
    ticks.prepare (48000.0, 500.0f);
    EXPECT_EQ (ticks.getSamplesPerTick(), 24000.0);
}

TEST (ClockTicks, ANewPeriodKeepsThePhase)
{
    ClockTicks ticks;
    ticks.prepare (48000.0, 500.0f); // 24000 samples
    std::vector<double> at;
    ticks.placeFreeRunning (6000, [&] (double p) { at.push_back (p); });
    EXPECT_EQ (at, std::vector<double> { 0.0 });
    EXPECT_EQ (ticks.getTickRemainder(), 18000.0);
    ticks.setPeriodKeepingPhase (250.0f); // three quarters of the period remain: 9000 samples
    EXPECT_EQ (ticks.getTickRemainder(), 9000.0);
}

TEST (TapTempo, AFifthOfTheWayToTheTappedTempoWithinSixSeconds)
{
    struct Tap { double at, bpm; };
    TapTempo tapper;
    double bpm = 120.0;
    for (const auto& t : { Tap { 10000.0, 120.0 },   // the first only records
                           Tap { 10500.0, 120.0 },   // 120 * 0.8 + 12000 / 500
                           Tap { 11000.0, 120.0 },
                           Tap { 11250.0, 144.0 },   // 96 + 48
                           Tap { 17250.0, 144.0 },   // 6 s: only records
                           Tap { 18250.0, 127.2 } }) // 115.2 + 12
    {
        bpm = tapper.tap (t.at, bpm);
        EXPECT_DOUBLE_EQ (bpm, t.bpm) << "tap at " << t.at;
    }
}

} // namespace
} // namespace brivota::test
