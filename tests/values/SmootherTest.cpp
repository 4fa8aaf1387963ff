/*
 * Checks the Smoother block, which turns a value or audio input into a linear ramp towards the
 * latest target. run() hands events to the source and appends each rendered block to `out`, so
 * sample indices count on over the whole run: with 512 samples a block, the third starts at 1024.
 * At 48 kHz the default 50 ms are 2400 steps, and the first step is taken on the event's own
 * sample. The last tests check both input kinds for allocations and change kind and time while
 * another thread renders.
 */
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/values/SmoothedValue.h"
#include "engine/RenderTestBlocks.h"
#include "values/AudioValueGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** A value source on the Smoother's input, its output on device output channel 0; the device
    input wired to it once it takes audio. Whole run kept, sample by sample. */
class SmootherGraph : public AudioValueGraph
{
protected:
    void SetUp() override
    {
        addAudioIO();
        smootherId = addByName ("Smoother");
        ASSERT_NE (smootherId, 0u);
        source = &add (std::make_unique<SourceBlock> (0, 1), sourceId);
        connect (sourceId, value, smootherId, value);
        connect (smootherId, 0, audioOut, 0);
        prepare();
        settle();
    }

    SmoothedValue& smoother() { return blockOf<SmoothedValue> (smootherId); }

    /** Renders blocks with these (position, value) events in the first; appends to `out`. */
    void run (std::initializer_list<std::pair<double, double>> events, int numBlocks = 1)
    {
        // The pairs hold the position first, but add() takes the value first, hence the swap.
        for (auto& e : events)
            source->nextValues[0].add (e.second, e.first);
        for (int b = 0; b < numBlocks; ++b)
        {
            render();
            out.insert (out.end(), audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
        }
    }

    // Changes the input kind through the property and waits for the port refresh before it
    // connects the device input, because the audio port does not exist until then. The value wire
    // from SetUp() is not removed.
    void switchToAudio()
    {
        auto& component = standInOf (smootherId);
        const int before = component.postRefreshes;
        smoother().setProperty ("InputType", 0, true);
        ASSERT_TRUE (pumpUntil ([&] { return component.postRefreshes > before; }));
        connect (audioIn, 0, smootherId, 0);
        settle();
    }

    NodeID smootherId {}, sourceId {};
    SourceBlock* source = nullptr;
    std::vector<float> out;
};
} // namespace

TEST_F (SmootherGraph, IsMadeByNameWithAValueInputAndAnAudioOutput)
{
    auto instance = createByName ("Smoother");
    ASSERT_NE (instance, nullptr);
    auto& block = dynamic_cast<SmoothedValue&> (*instance);
    EXPECT_EQ (block.getBlockDescription().category, "Universal");
    EXPECT_EQ (block.getNumValueInputPorts(), 1);
    EXPECT_EQ (block.getNumAudioInputPorts(), 0);
    EXPECT_EQ (block.getNumAudioOutputPorts(), 1);
    EXPECT_EQ (block.getTotalNumOutputChannels(), 1);
    EXPECT_EQ (block.lastValues.size(), 1);
    EXPECT_TRUE (block.prefersCompactView());
    EXPECT_EQ (block.inputPortIds, (juce::StringArray { "ValueIn" }));
    EXPECT_EQ (block.outputPortNames, (juce::StringArray { "Smoothed Output" }));
    EXPECT_EQ ((double) block.getProperty ("TransitionTime", {}), 50.0);

    EXPECT_EQ (propertyRowNames (block), (juce::StringArray { "Input Type", "Time [ms]" }));
}

// Sample 100 + k holds (k + 1) / 2400 of the way. Six blocks are 3072 samples, enough to pass the
// end of the ramp.
TEST_F (SmootherGraph, A50MsRampTakes2400StepsFromTheEventsOwnSample)
{
    run ({ { 100.0, 1.0 } }, 6);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    EXPECT_FLOAT_EQ (out[100], 1.0f / 2400.0f);
    for (int k : { 1, 411, 1200, 2398 })
        EXPECT_NEAR (out[(size_t) (100 + k)], (k + 1) / 2400.0f, 1.0e-4f) << k; // float steps add up
    // Sample 2498 is step 2399 and still below the target. Sample 2499 is step 2400 and has to be
    // exactly 1, whatever rounding the float steps gathered.
    EXPECT_LT (out[2498], 1.0f);
    for (size_t i = 2499; i < out.size(); ++i)
        ASSERT_EQ (out[i], 1.0f) << i;
}

TEST_F (SmootherGraph, TheSameTargetDoesNotRestartANewOneRampsFromWhereItIs)
{
    run ({ { 100.0, 1.0 } });
    run ({ { 0.0, 1.0 }, { 200.0, 1.0 } });
    // Sample 812 is step 713 counted from the first event at 100. Had either repeated event
    // restarted the ramp, the way left would be spread over 2400 new steps and the value would be
    // lower.
    EXPECT_NEAR (out[512 + 300], (512 + 300 - 100 + 1) / 2400.0f, 1.0e-5f);

    // A new target mid-ramp: from the value reached, down over the whole time again.
    run ({ { 10.0, 0.0 } }, 6);
    // The last sample before the new target, step 934 of the old ramp, so about 0.39. From there
    // each step goes down by reached / 2400: half is left after 1200 steps and exactly 0 after
    // 2400.
    const float reached = out[1024 + 9];
    EXPECT_NEAR (out[1024 + 10], reached - reached / 2400.0f, 1.0e-6f);
    EXPECT_NEAR (out[1024 + 10 + 1199], reached / 2.0f, 1.0e-4f);
    EXPECT_EQ (out[1024 + 10 + 2399], 0.0f);
    EXPECT_GT (out[1024 + 10 + 2398], 0.0f);
}

TEST_F (SmootherGraph, ATimeOfZeroShowsEachEventFromItsOwnSample)
{
    smoother().setProperty ("TransitionTime", 0.0, true);
    // Two events share sample 20 and the later one wins, so -1.0 must never be heard.
    run ({ { 10.0, 0.5 }, { 20.0, -1.0 }, { 20.0, 3.0 } });
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out[(size_t) i], i < 10 ? 0.0f : i < 20 ? 0.5f : 3.0f) << i;
}

TEST_F (SmootherGraph, ANewTimeMakesTheOutputJumpAndRampsWithIt)
{
    run ({ { 0.0, 1.0 } });
    // Makes sure the ramp is still under way, at 512 of 2400 steps or about 0.21, as the jump to 1
    // below would otherwise prove nothing.
    ASSERT_LT (out.back(), 0.5f);
    smoother().setProperty ("TransitionTime", 100.0, true);
    run ({});
    for (size_t i = 512; i < out.size(); ++i)
        ASSERT_EQ (out[i], 1.0f) << i;

    run ({ { 0.0, 0.0 } });
    // 100 ms are 4800 steps, so the first step down is half as large as with 50 ms.
    EXPECT_FLOAT_EQ (out[1024], 1.0f - 1.0f / 4800.0f);

    // Odd times jump: negative and non-numeric read as 0.
    for (const juce::var time : { juce::var (-20.0), juce::var ("ms") })
    {
        smoother().setProperty ("TransitionTime", time, true);
        run ({ { 5.0, 2.0 } });
        // The last block starts at size - 512 and the event is 5 samples in, so size - 507 is its
        // own sample, which must already show the target.
        EXPECT_EQ (out[out.size() - 507], 2.0f) << time.toString();
        smoother().setProperty ("TransitionTime", 50.0, true);
        // Heads back to 0, so that 2.0 is a new target for the next odd time as well.
        run ({ { 0.0, 0.0 } });
    }
}

// The ramp is only 512 steps in when the graph is released. After prepare() the output starts at
// the target and does not go on with the rest of the ramp.
TEST_F (SmootherGraph, PrepareResetsToTheTarget)
{
    run ({ { 0.0, 1.0 } });
    graph.releaseResources();
    prepare();
    run ({});
    EXPECT_EQ (out[512], 1.0f);
    EXPECT_EQ (SmoothedValue::stepsFor (50.0, 48000.0), 2400);
    EXPECT_EQ (SmoothedValue::stepsFor (50.0, 44100.0), 2205);
    // 0.01 ms is 0.48 of a sample, which gives no step at all; NAN gives none either. The huge
    // time below must still come out as a positive count.
    EXPECT_EQ (SmoothedValue::stepsFor (0.01, 48000.0), 0);
    EXPECT_EQ (SmoothedValue::stepsFor (NAN, 48000.0), 0);
    EXPECT_GT (SmoothedValue::stepsFor (1.0e300, 48000.0), 0);
}

TEST_F (SmootherGraph, AnAudioStepComesOutAsARamp)
{
    switchToAudio();
    EXPECT_TRUE (smoother().hasAudioInput());
    EXPECT_EQ (smoother().getNumValueInputPorts(), 0);
    EXPECT_EQ (smoother().lastValues.size(), 0);
    EXPECT_EQ (standInOf (smootherId).results, juce::StringArray { "" });
    smoother().setProperty ("TransitionTime", 1.0, true); // 48 steps

    audio.setSize (2, 512, false, false, true);
    audio.clear();
    // Every sample from 100 on repeats the target 1. As with events, that must not restart the
    // ramp, or it would never arrive.
    for (int i = 100; i < 512; ++i)
        audio.setSample (0, i, 1.0f);
    graph.processBlock (audio, callerMidi);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (audio.getSample (0, i), 0.0f) << i;
    EXPECT_FLOAT_EQ (audio.getSample (0, 100), 1.0f / 48.0f);
    // Sample 100 is step 1, so 123 is step 24, half way, and 147 is step 48, the first at the full
    // value.
    EXPECT_NEAR (audio.getSample (0, 123), 24.0f / 48.0f, 1.0e-5f);
    EXPECT_LT (audio.getSample (0, 146), 1.0f);
    for (int i = 147; i < 512; ++i)
        ASSERT_EQ (audio.getSample (0, i), 1.0f) << i;
}

TEST_F (SmootherGraph, RenderingAllocatesNothing)
{
    source->nextValues[0].add (1.0, 3.0);
    source->keepScheduled = true;
    EXPECT_EQ (allocationsInSteadyState(), 0);
    source->keepScheduled = false;
    // The change of kind lies between the two measurements, so what it allocates is not counted.
    switchToAudio();
    EXPECT_EQ (allocationsInSteadyState(), 0);
}

TEST_F (SmootherGraph, KindAndTimeChangesWhileTheGraphRendersOnAnotherThread)
{
    source->nextValues[0].add (1.0, 7.0);
    source->keepScheduled = true;
    RenderThread renderer (graph);

    for (int round = 0; round < 12; ++round)
    {
        auto& component = standInOf (smootherId);
        const int before = component.postRefreshes;
        // Even rounds switch to audio and odd ones to value, so each round is a change. The last,
        // 11, is odd, which is why the block must end with a value input.
        smoother().setProperty ("InputType", round % 2 == 0 ? 0 : value, true);
        ASSERT_TRUE (pumpUntil ([&] { return component.postRefreshes > before; }));
        settle();
        smoother().setProperty ("TransitionTime", 10.0 * round, true);
        // Two blocks are rendered with the new kind and time before the next round changes them.
        renderer.waitForBlocks (2);
    }

    renderer.stop();
    EXPECT_FALSE (smoother().hasAudioInput());
    EXPECT_EQ (smoother().lastValues.size(), 1);
}
