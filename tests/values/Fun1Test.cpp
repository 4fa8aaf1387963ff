/*
 * Drives a block that applies one chosen function to its input, either to value events or to audio
 * samples. The fixture wires the value path at once and the audio path on the first switch to
 * Audio, when those pins exist. Tests choose a function through its property, feed events, render
 * one block and compare what the recorder received. Choosing a function also asks for one
 * re-emission, so a test must either render it away or count it. The last tests count allocations
 * and switch kinds while another thread renders.
 */
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "blocks/values/Fun1.h"
#include "support/AllocationCounter.h"
#include "values/ValueGraphFixture.h"
#include "support/NonFinite.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using ValueEvent = RecordingBlock::ValueEvent;


/** Source -> Fun1 -> recorder on value ports, and an audio source -> Fun1 -> recorder on
    channel 0, wired as a project does: whichever kind the block has, one of the two carries. */
class Fun1Graph : public ValueGraph
{
protected:
    void SetUp() override
    {
        source = &add (std::make_unique<SourceBlock> (0, 1), sourceId);
        audioSource = &add (std::make_unique<SignalSource>(), audioId);
        funId = addByName ("Fun1");
        // A failed ASSERT in SetUp also keeps the test body from running, so no test uses the fun
        // pointer while it is null.
        ASSERT_NE (funId, 0u);
        recorder = &add (std::make_unique<RecordingBlock> (1, 0, 1), recorderId);

        connect (sourceId, value, funId, value);
        connect (funId, value, recorderId, value);
        prepare();
        settle();
        fun = &blockOf<Fun1> (funId);
    }

    /** Renders one block with these values on the Fun1 input; the values it sent. */
    std::vector<double> run (std::initializer_list<double> inputs)
    {
        // Positions 0, 1, 2 keep the inputs in order within one block. The records are cleared
        // just before the render, so the result covers that block alone.
        double p = 0;
        for (double v : inputs)
            source->nextValues[0].add (v, p++);
        recorder->clearRecords();
        render();
        return recorder->recordedValues();
    }

    /** Chooses a function as the side panel does, then renders the re-emission it asks for. */
    void choose (int index)
    {
        // Without the extra render, the re-emitted value would come first in the next run and
        // shift the results a test indexes.
        fun->setProperty ("Function", index, true);
        run ({});
    }

    /** Changes the kind as the side panel does and lets the canvas stand-in rebuild. */
    void switchTo (int kind)
    {
        // The rebuild happens later, on the message thread. The count is read before the property
        // is written so that the wait sees this rebuild and not an earlier one; each call should
        // therefore really change the kind. A failed ASSERT leaves only this helper, not the
        // calling test.
        auto& component = standInOf (funId);
        const int before = component.postRefreshes;
        fun->setProperty ("SignalType", kind, true);
        ASSERT_TRUE (pumpUntil ([&] { return component.postRefreshes > before; }));

        // Audio pins exist only now; a wire stays in the graph when its pins go.
        if (kind == 0 && ! graph.isConnected (makeWire (audioId, 0, funId, 0)))
        {
            // The two wires are made together, so the check of the first one covers both. A later
            // switch back to Audio finds them still in place.
            connect (audioId, 0, funId, 0);
            connect (funId, 0, recorderId, 0);
        }
        settle();
    }

    SourceBlock* source = nullptr;
    SignalSource* audioSource = nullptr;
    RecordingBlock* recorder = nullptr;
    Fun1* fun = nullptr;
    NodeID sourceId = 0, audioId = 0, funId = 0, recorderId = 0;
};

// Handles two cases that EXPECT_EQ gets wrong: NaN never equals NaN, and -0.0 equals 0.0. Round of
// -0.5 must give -0.0, which only the sign check can tell from 0.0.
void expectSame (double got, double expected, const std::string& what)
{
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (got)) << what << ": " << got;
    else
    {
        EXPECT_EQ (got, expected) << what;
        EXPECT_EQ (std::signbit (got), std::signbit (expected)) << what << ": sign";
    }
}
} // namespace

//==============================================================================
TEST_F (Fun1Graph, EachOperationOfTheTable)
{
    struct Case { const char* name; double x, expected; };
    // Round takes ties to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where std::round would
    // give 3 and 4.
    const Case cases[] = {
        { "Abs", -2.5, 2.5 },      { "Neg", 3.0, -3.0 },       { "Ceil", -1.5, -1.0 },
        { "Floor", -1.5, -2.0 },   { "Round", 2.5, 2.0 },      { "Round", -0.5, -0.0 },
        { "Round", 3.5, 4.0 },     { "Truncate", -2.7, -2.0 }, { "Sqrt", 9.0, 3.0 },
        { "Sqrt", -1.0, NAN },     { "Exp", 0.0, 1.0 },        { "Log", 0.0, -inf },
        { "Log", -1.0, NAN },      { "Log10", 1000.0, 3.0 },   { "Sin", 0.0, 0.0 },
        { "Cos", 0.0, 1.0 },       { "Tan", 0.0, 0.0 },        { "P->F", 69.0, 440.0 },
        { "Neg", NAN, NAN },       { "Exp", -inf, 0.0 },
    };

    for (const auto& c : cases)
    {
        const std::string what = std::string (c.name) + " of " + std::to_string (c.x);
        // indexOf returns -1 for a name it does not find, so the names here must match the block's
        // own list exactly.
        choose (Fun1::getFunctionNames().indexOf (c.name));
        const auto out = run ({ c.x });
        ASSERT_EQ (out.size(), 1u) << what;
        expectSame (out[0], c.expected, what);
    }

    // Pitch and frequency through the twelfth root of 2 written to 16 digits.
    choose (13);
    // 57 lies 12 semitones below 69, one octave, so 440 is halved. The result is only near 220
    // because the rounded root is multiplied up.
    EXPECT_NEAR (run ({ 57.0 })[0], 220.0, 1e-9);
    choose (14);
    // The way back: 880 is one octave above 440, so 69 + 12 = 81.
    EXPECT_NEAR (run ({ 880.0 })[0], 81.0, 1e-9);
    EXPECT_NEAR (run ({ 440.0 })[0], 69.0, 1e-12);

    // Random ignores its input and stays in [0, 1).
    choose (15);
    const auto noise = run ({ 5, 5, 5, 5, 5, 5, 5, 5 });
    ASSERT_EQ (noise.size(), 8u);
    for (double v : noise)
    {
        EXPECT_GE (v, 0.0);
        EXPECT_LT (v, 1.0);
    }
    // Each event draws its own number; one draw shared by the whole block would fail here.
    EXPECT_NE (noise[0], noise[1]);
}

TEST_F (Fun1Graph, EveryEventSendsItsResultAndTheLabelShowsTheLast)
{
    choose (6);
    const auto out = run ({ 4, 4 });
    // Two equal inputs give two results: the block does not filter repeats.
    EXPECT_EQ (out, (std::vector<double> { 2, 2 }));
    ASSERT_EQ (recorder->valueEvents.size(), 2u);
    EXPECT_EQ (recorder->valueEvents[0].position, 0);
    EXPECT_EQ (recorder->valueEvents[1].position, 1);
    EXPECT_EQ (fun->getLabelText(), "Sqrt = 2");
    // The label already starts with the function's name, so the canvas must not put the block's
    // name before it.
    EXPECT_FALSE (fun->customActions->showNameInLabel);

    choose (8);
    EXPECT_EQ (run ({ 0 }), (std::vector<double> { -inf }));
    EXPECT_EQ (fun->getLabelText(), "Log = -inf");
    run ({ -1 });
    EXPECT_TRUE (std::isnan (fun->getLastOutput()));
    const auto label = fun->getLabelText();
    EXPECT_TRUE (label.startsWith ("Log = ") && label.containsIgnoreCase ("nan")) << label;
}

TEST_F (Fun1Graph, ANewFunctionSendsThePreviousResultOnceUnchanged)
{
    choose (6);
    EXPECT_EQ (run ({ 9 }), (std::vector<double> { 3 }));

    fun->setProperty ("Function", 1, true);
    EXPECT_EQ (run ({}), (std::vector<double> { 3 })); // not recomputed as -3
    EXPECT_TRUE (run ({}).empty());
    // The new function shows its effect only on the next input, here 5 turned into -5.
    EXPECT_EQ (run ({ 5 }), (std::vector<double> { -5 }));

    // An index off the table keeps the function and still asks once.
    fun->setProperty ("Function", 99, true);
    EXPECT_EQ (run ({}), (std::vector<double> { -5 }));
    EXPECT_EQ (run ({ 2 }), (std::vector<double> { -2 }));

    // An Alt press on the canvas asks the same.
    fun->customActions->onAltMouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                                          0.0f, 0.0f, nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (run ({}), (std::vector<double> { -2 }));
}

TEST_F (Fun1Graph, AudioModeRebuildsThePortsAndWorksOnEverySample)
{
    auto& component = standInOf (funId);
    choose (6);
    // Leaves 4 as the last result, which must survive everything done in Audio mode until the
    // switch back below.
    run ({ 16 });

    switchTo (0);
    EXPECT_TRUE (fun->isAudioMode());
    EXPECT_EQ (fun->getNumValueInputPorts(), 0);
    EXPECT_EQ (fun->getNumValueOutputPorts(), 0);
    EXPECT_EQ (fun->getNumAudioInputPorts(), 1);
    EXPECT_EQ (fun->getNumAudioOutputPorts(), 1);
    ASSERT_EQ (fun->getBusCount (true), 1);
    ASSERT_EQ (fun->getBusCount (false), 1);
    EXPECT_EQ (fun->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::mono());
    EXPECT_EQ (fun->getBus (true, 0)->getName(), "Input 1");
    EXPECT_EQ (fun->getBus (false, 0)->getName(), "Output 1");
    EXPECT_EQ (fun->getPortName (0, true), "Input");
    EXPECT_EQ (fun->getPortName (0, false), "Output");
    EXPECT_EQ (component.results, juce::StringArray { "" });
    // In Audio mode the label carries the function alone, without a number.
    EXPECT_EQ (fun->getLabelText(), "Sqrt");

    // Abs rectifies (whole channel), Neg inverts, Sqrt goes sample by sample.
    std::fill (audioSource->samples.begin(), audioSource->samples.end(), -0.25f);
    // Only the first sample is -0.5, and the recorder keeps first samples, so a result made from
    // any other sample would show up as a wrong number.
    audioSource->samples[0] = -0.5f;
    struct Case { int function; float expected; };
    for (auto c : { Case { 0, 0.5f }, Case { 1, 0.5f }, Case { 7, std::exp (-0.5f) } })
    {
        fun->setProperty ("Function", c.function, true);
        const auto values = run ({ 3 });
        // The 3 was scheduled on the value source, but the block has no value ports now, so no
        // event may come out.
        EXPECT_TRUE (values.empty());
        ASSERT_FALSE (recorder->firstSamples.empty());
        EXPECT_FLOAT_EQ (recorder->firstSamples.back(), c.expected) << c.function;
    }

    fun->setProperty ("Function", 15, true);
    for (int i = 0; i < 4; ++i)
    {
        run ({});
        const float s = recorder->firstSamples.back();
        EXPECT_GE (s, 0.0f);
        EXPECT_LT (s, 1.0f);
    }

    // Back to Value: the last result (4) once per request made in Audio mode (four function
    // changes and two Alt presses), all in the first block.
    fun->requestEmission();
    fun->requestEmission();
    switchTo (value);
    EXPECT_FALSE (fun->isAudioMode());
    EXPECT_EQ (fun->getNumValueInputPorts(), 1);
    EXPECT_EQ (fun->getBusCount (true), 0);
    EXPECT_EQ (fun->lastValues.size(), 1);
    // The audio blocks rendered in between neither served nor dropped these requests, and none of
    // the functions chosen since was applied to the 4.
    EXPECT_EQ (run ({}), std::vector<double> (6, 4.0));
    EXPECT_TRUE (run ({}).empty());
    EXPECT_EQ (component.results, (juce::StringArray { "", "" }));
}

TEST_F (Fun1Graph, ARestoreRunsTheRebuildOnceWithAnEmptyText)
{
    auto savedInstance = createByName ("Fun1");
    auto& saved = dynamic_cast<Fun1&> (*savedInstance);
    saved.setProperty ("Function", 6, true);
    saved.setProperty ("SignalType", 0, true);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    auto restoredInstance = createByName ("Fun1");
    auto& restored = dynamic_cast<Fun1&> (*restoredInstance);
    juce::StringArray texts;
    auto rebuild = restored.customActions->portsHandler;
    // Wraps the real handler instead of replacing it, so calls are recorded while the rebuild
    // still takes place.
    restored.customActions->portsHandler = [&] (const juce::String& text) { texts.add (text); return rebuild (text); };

    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (texts, juce::StringArray { "" });
    EXPECT_TRUE (restored.isAudioMode());
    EXPECT_EQ (restored.getLabelText(), "Sqrt");
    // Restoring the function asks for one emission, just as choosing it does; restoring the kind
    // adds none.
    EXPECT_EQ (restored.getPendingEmissions(), 1);
}

TEST_F (Fun1Graph, RenderingAllocatesNothing)
{
    choose (10);
    for (double v : { 1.0, 2.0, 3.0 })
        source->nextValues[0].add (v, v);
    source->keepScheduled = true;
    fun->requestEmission();
    recorder->clearRecords();
    EXPECT_EQ (allocationsInSteadyState (20), 0);
    // Three events are sent in each of 22 blocks, two more than the 20 asked for, and the pending
    // request adds one: 67 in all.
    EXPECT_EQ (recorder->valueEvents.size(), 3u * 22u + 1u);

    switchTo (0);
    fun->setProperty ("Function", 12, true);
    EXPECT_EQ (allocationsInSteadyState (20), 0);
}

TEST_F (Fun1Graph, KindSwitchesWhileTheGraphRendersOnAnotherThread)
{
    // The events are set up before the render thread starts, and this thread leaves the schedule
    // alone from then on.
    source->nextValues[0].add (4.0, 0.0);
    source->keepScheduled = true;
    RenderThread audioThread (graph);

    // Even rounds go to Audio and odd ones to Value, so round 11 ends in Value mode, as the final
    // checks expect.
    for (int round = 0; round < 12; ++round)
    {
        switchTo (round % 2 == 0 ? 0 : value);
        fun->setProperty ("Function", round % 16, true);
        // Two blocks must pass in each round, so that both kinds really render between switches.
        audioThread.waitForBlocks (2);
    }

    // Rendering has to end before the block's state is read here.
    audioThread.stop();
    EXPECT_FALSE (fun->isAudioMode());
    EXPECT_EQ (fun->lastValues.size(), 1);
}
