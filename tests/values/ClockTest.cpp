// "Clock" in a real graph: ticks as value events at exact positions, free-running or locked to
// a play head that moves on like the device player's; the tempo and frequency kept in step,
// set by the editor side (the parameters) and by the value inputs.

#include <gtest/gtest.h>

#include "blocks/values/Clock.h"
#include "midi_generators/CatalogueHelp.h"
#include "midi_generators/ClockPlayHead.h"
#include "support/AllocationCounter.h"
#include "values/ValueGraphFixture.h"

namespace brivota::test
{
namespace
{

class ClockGraph : public ValueGraph
{
protected:
    Clock& build (int size = 512)
    {
        blockSize = size;
        graph.setPlayHead (&head);
        source = &add (std::make_unique<SourceBlock> (0, 2), sourceId);
        clockId = addByName ("Clock");
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, 1), recorderId);
        connect (sourceId, value, clockId, value);
        connect (sourceId, value + 1, clockId, value + 1);
        connect (clockId, value, recorderId, value);
        prepare (blockSize);
        settle();
        return blockOf<Clock> (clockId);
    }

    /** Events for input 0 (tempo) or 1 (frequency) in the next block. */
    void feed (int input, std::initializer_list<double> values)
    {
        double position = 0;
        for (auto v : values)
            source->nextValues[(size_t) input].add (v, position++);
    }

    /** Renders a block, the play head moved on after it; the tick times (block start plus the
        exact position), every event checked to be a 1. */
    std::vector<double> step()
    {
        recorder->clearRecords();
        const auto start = (double) time;
        render (blockSize);
        head.advance (blockSize);
        time += blockSize;
        std::vector<double> ticks;
        for (auto& e : recorder->valueEvents)
        {
            EXPECT_EQ (e.value, 1.0);
            EXPECT_GE (e.position, 0.0);
            EXPECT_LT (e.position, (double) blockSize);
            ticks.push_back (start + e.position);
        }
        return ticks;
    }

    std::vector<double> ticksOver (int blocks)
    {
        std::vector<double> all;
        for (int b = 0; b < blocks; ++b)
            for (auto t : step())
                all.push_back (t);
        return all;
    }

    static std::vector<double> every (double first, double period, double end)
    {
        std::vector<double> t;
        for (double x = first; x < end; x += period)
            t.push_back (x);
        return t;
    }

    /** Tick times against exact ones: positions are computed from the musical position, to a
        small fraction of a sample. */
    static void expectNear (const std::vector<double>& times, const std::vector<double>& expected, double within = 1.0e-6)
    {
        ASSERT_EQ (times.size(), expected.size());
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR (times[i], expected[i], within) << i;
    }

    ClockPlayHead head;
    int blockSize = 512;
    juce::int64 time = 0;
    NodeID sourceId, clockId, recorderId;
    SourceBlock* source = nullptr;
    RecordingBlock* recorder = nullptr;
};

TEST_F (ClockGraph, PortsParametersAndCatalogueEntry)
{
    auto& clock = build();
    const auto d = clock.getBlockDescription();
    EXPECT_EQ (d.name, "Clock");
    EXPECT_EQ (d.category, "Events");
    EXPECT_EQ (catalogueHelpOf ("Clock"), "Used to generate periodic events with value of 1 at given BPM and subdivision or at specified frequency");
    EXPECT_FALSE (clock.acceptsMidi());
    EXPECT_FALSE (clock.producesMidi());
    EXPECT_TRUE (clock.hasEditor());
    EXPECT_EQ (clock.getPortId (0, true), "BPM");
    EXPECT_EQ (clock.getPortName (0, true), "BPM");
    EXPECT_EQ (clock.getPortId (1, true), "Freq");
    EXPECT_EQ (clock.getPortName (1, true), "Frequency");
    EXPECT_EQ (clock.getPortId (0, false), "ClkOut");
    EXPECT_EQ (clock.getPortName (0, false), "Clock out");

    juce::StringArray ids, names;
    for (auto* p : clock.getParameters())
    {
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID);
        names.add (p->getName (100));
    }
    EXPECT_EQ (ids, juce::StringArray ({ "subdivision", "frequency", "BPM", "masterClock", "Numerator", "Denominator" }));
    EXPECT_EQ (names, juce::StringArray ({ "Subdivision", "Frequency", "BPM", "UseMasterClock", "Numerator", "Denominator" }));
    // No step: any tempo is kept as it is.
    *clock.bpm = 123.4567f;
    EXPECT_EQ (clock.bpm->get(), 123.4567f);
}

TEST_F (ClockGraph, TempoAndFrequencyPullEachOtherIntoStep)
{
    auto& clock = build();
    EXPECT_EQ (clock.frequency->get(), 5.0f) << "not coupled until a change";
    EXPECT_EQ (clock.getTicks().getSamplesPerTick(), 24000.0) << "the tempo decides the period";

    struct Change { const char* name; std::function<void()> make; float bpm, frequency, periodMs; };
    for (const auto& c : { Change { "any change at 120 BPM", [&] { *clock.numerator = 2.0f; }, 120.0f, 2.0f, 500.0f },
                           Change { "5 Hz", [&] { *clock.frequency = 5.0f; }, 300.0f, 5.0f, 200.0f },
                           Change { "24 PPQ at 120 BPM", [&] { *clock.bpm = 120.0f; *clock.subdivision = 7; }, 120.0f, 48.0f, 20.833334f },
                           Change { "160 Hz with 1/4", [&] { *clock.subdivision = 4; *clock.frequency = 160.0f; }, 400.0f, 6.6666665f, 150.0f },
                           Change { "a custom 3/8 at 400 BPM", [&] { *clock.subdivision = 8; *clock.numerator = 3.0f; *clock.denominator = 8.0f; },
                                    400.0f, 4.4444447f, 225.0f } })
    {
        // Within the float steps a parameter's normalised storage may add.
        c.make();
        EXPECT_FLOAT_EQ (clock.bpm->get(), c.bpm) << c.name;
        EXPECT_FLOAT_EQ (clock.frequency->get(), c.frequency) << c.name;
        EXPECT_FLOAT_EQ (clock.getPeriodMs(), c.periodMs) << c.name;
    }
}

TEST_F (ClockGraph, FreeRunningEventsComeAtTheirExactPositionsAndAChangeRestartsAPeriodLater)
{
    auto& clock = build (500);
    *clock.bpm = 120.0f;
    *clock.masterClock = false; // a change: the first event a period (500 ms) after the next block
    *clock.frequency = 2.0f;    // already so: nothing changes
    EXPECT_EQ (ticksOver (300), every (24000, 24000, 150000));

    // 2.25 Hz: 21333.33 samples, fractions kept exactly.
    *clock.frequency = 2.25f;
    const double period = (double) clock.getPeriodMs() * 48.0;
    EXPECT_NEAR (period, 48000.0 / 2.25, 0.01);
    const auto ticks = ticksOver (100);
    ASSERT_EQ (ticks.size(), 2u);
    EXPECT_DOUBLE_EQ (ticks[0], 150000 + period);
    EXPECT_DOUBLE_EQ (ticks[1], 150000 + 2 * period);
}

TEST_F (ClockGraph, ABlockRestoredFreeRunningStartsAPeriodLater)
{
    head.record.isPlaying = false;
    auto& clock = build();
    ASSERT_TRUE (clock.masterClock->get());
    EXPECT_TRUE (ticksOver (4).empty()) << "locked to a stopped play head";

    // A new block free-running from its state: restoring is a change, 500 ms from the start.
    *clock.masterClock = false;
    juce::MemoryBlock state;
    clock.getStateInformation (state);
    auto fresh = createByName ("Clock");
    fresh->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (dynamic_cast<Clock&> (*fresh).masterClock->get());

    // In the place of the first (which stays, unwired: the canvas stand-in holds it).
    graph.disconnectNode (clockId);
    clockId = graph.addNode (std::move (fresh))->nodeID;
    connect (clockId, value, recorderId, value);
    prepare (512);
    settle();
    time = 0;
    // A restored change restarts a period later (the period as the restored tempo gives it).
    expectNear (ticksOver (100), every (24000, 24000, 51200), 0.1);
}

TEST_F (ClockGraph, ATempoInputChangesThePeriodKeepingThePhaseAndTheParametersFollowOnTheMessageThread)
{
    auto& clock = build();
    *clock.masterClock = false;
    EXPECT_TRUE (ticksOver (24).empty()); // to 12288; the first tick comes at 24000

    // Half-way to it, the tempo goes from 120 to 90: the period a third longer, and so is what
    // remains of it, 24000 - 12288 = 11712.
    feed (0, { 200.0, 90.0 });
    EXPECT_TRUE (step().empty());
    EXPECT_EQ (clock.bpm->get(), 120.0f) << "no parameter set while rendering";
    ASSERT_TRUE (pumpUntil ([&] { return clock.bpm->get() == 90.0f; }));
    EXPECT_FLOAT_EQ (clock.frequency->get(), 1.5f);
    EXPECT_FLOAT_EQ (clock.getPeriodMs(), 2000.0f / 3.0f);

    // The parameters set from the input restarted nothing: the next tick is where the kept
    // phase puts it.
    const auto ticks = ticksOver (200);
    ASSERT_EQ (ticks.size(), 3u);
    const double period = (double) clock.getPeriodMs() * 48.0;
    EXPECT_NEAR (ticks[0], 12288 + 11712.0 * 4.0 / 3.0, 0.01);
    EXPECT_NEAR (ticks[1] - ticks[0], period, 1.0e-6);
    EXPECT_NEAR (ticks[2] - ticks[1], period, 1.0e-6);
}

TEST_F (ClockGraph, ATempoChangingInEveryBlockStillTicks)
{
    auto& clock = build();
    *clock.masterClock = false;
    // 100 and 101 BPM in turn: a tick every 28500 samples or so.
    const auto ticks = [&]
    {
        std::vector<double> all;
        for (int b = 0; b < 400; ++b)
        {
            feed (0, { b % 2 == 0 ? 100.0 : 101.0 });
            for (auto t : step())
                all.push_back (t);
        }
        return all;
    }();
    ASSERT_GE (ticks.size(), 6u);
    for (size_t i = 1; i < ticks.size(); ++i)
    {
        EXPECT_GT (ticks[i] - ticks[i - 1], 28500.0);
        EXPECT_LT (ticks[i] - ticks[i - 1], 28800.0);
    }
    EXPECT_EQ (clock.bpm->get(), 120.0f) << "nothing pumped the message thread yet";
}

TEST_F (ClockGraph, TheFrequencyInputDecidesAfterTheTempoInputAndOnlyTheLastEventCounts)
{
    auto& clock = build();
    feed (0, { 60.0, 80.0 });
    feed (1, { 3.0, 4.0 });
    step();
    EXPECT_EQ (clock.getPeriodMs(), 250.0f);
    ASSERT_TRUE (pumpUntil ([&] { return clock.frequency->get() == 4.0f; }));
    EXPECT_FLOAT_EQ (clock.bpm->get(), 240.0f);

    // Out of range: clamped as the parameter clamps, the other pulled back.
    feed (1, { 1000.0 });
    step();
    ASSERT_TRUE (pumpUntil ([&] { return clock.bpm->get() == 400.0f; }));
    EXPECT_FLOAT_EQ (clock.frequency->get(), 6.6666665f);
    EXPECT_EQ (clock.getPeriodMs(), 150.0f);
}

TEST_F (ClockGraph, LockedToThePlayHeadEventsFallOnExactBoundaries)
{
    auto& clock = build();
    *clock.subdivision = 3; // eighths at 120 BPM: 12000 samples
    expectNear (ticksOver (100), every (0, 12000, 51200));

    // A jump forward past a boundary: that one at the block start, never before it.
    head.jumpTo (100000);
    time = 100000;
    const auto ticks = ticksOver (50);
    ASSERT_FALSE (ticks.empty());
    EXPECT_EQ (ticks.front(), 100000.0);
    expectNear ({ ticks.begin() + 1, ticks.end() }, every (108000, 12000, 100000 + 50 * 512));

    // Eighths at 90.5 BPM: 15911.6 samples, the fractions of a sample kept.
    head.record.bpm = 90.5;
    head.jumpTo (0);
    time = 0;
    const auto slow = ticksOver (60);
    const double period = 48000.0 * 60.0 / 90.5 / 2.0;
    ASSERT_GE (slow.size(), 2u);
    EXPECT_NEAR (slow[1] - slow[0], period, 1.0e-6);
    EXPECT_NE (slow[1], std::floor (slow[1])) << "not truncated";

    struct Case { const char* name; std::function<void()> set; };
    for (const auto& c : { Case { "stopped", [&] { head.record.isPlaying = false; } },
                           Case { "no position", [&] { head.record.isPlaying = true; head.hasPosition = false; } },
                           Case { "no play head", [&] { graph.setPlayHead (nullptr); } } })
    {
        c.set();
        EXPECT_TRUE (ticksOver (30).empty()) << c.name;
    }
}

TEST_F (ClockGraph, RestoringAStateLetsTheTempoDecide)
{
    auto& clock = build();
    *clock.subdivision = 3;
    *clock.bpm = 90.0f;
    juce::MemoryBlock state;
    clock.getStateInformation (state);
    auto fresh = createByName ("Clock");
    auto& restored = dynamic_cast<Clock&> (*fresh);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // A state holds each parameter in its normalised form: the tempo comes back within a
    // few float steps, and decides.
    EXPECT_NEAR (restored.bpm->get(), 90.0f, 1.0e-3f);
    EXPECT_EQ (restored.subdivision->getIndex(), 3);
    EXPECT_NEAR (restored.frequency->get(), 3.0f, 1.0e-5f);
    EXPECT_NEAR (restored.getPeriodMs(), 1000.0f / 3.0f, 1.0e-3f);
}

TEST_F (ClockGraph, RenderingWithInputsAllocatesNothing)
{
    auto& clock = build();
    *clock.masterClock = false;
    *clock.subdivision = 0;
    render();
    render();
    ScopedAllocationCounter allocations;
    for (int b = 0; b < 200; ++b)
    {
        source->nextValues[0].clearQuick();
        source->nextValues[0].add (100.0 + b % 7, 3.0);
        render();
    }
    EXPECT_EQ (allocations.getCount(), 0);
}

} // namespace
} // namespace brivota::test
