/*
 * Drives a block that combines two inputs with one chosen function, where each input carries value
 * events or audio samples. The fixture starts with two value inputs; switching kinds waits for the
 * rebuild and then wires the block anew, because pin numbers depend on the kinds. Tests schedule
 * events, render one block, and read either the values sent or the first audio sample. Choosing a
 * function also asks for one recomputation, which a test must render away or count.
 */
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "blocks/values/Fun2.h"
#include "framework/ApproximatelyEqual.h"
#include "support/AllocationCounter.h"
#include "values/ValueGraphFixture.h"
#include "support/NonFinite.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using ValueEvents = std::vector<std::pair<double, double>>; // (position, value)

/** Two value sources and two audio sources wired into a Fun2 and a recorder of its output,
    the audio wires added once the block has audio pins. */
class Fun2Graph : public ValueGraph
{
protected:
    void SetUp() override
    {
        source = &add (std::make_unique<SourceBlock> (0, 2), sourceId);
        // The audio sources stay unwired until switchTo gives the block audio pins.
        audio1 = &add (std::make_unique<SignalSource>(), audio1Id);
        audio2 = &add (std::make_unique<SignalSource>(), audio2Id);
        funId = addByName ("Fun2");
        ASSERT_NE (funId, 0u);
        recorder = &add (std::make_unique<RecordingBlock> (1, 0, 1), recorderId);
        connect (sourceId, value, funId, value);
        connect (sourceId, value + 1, funId, value + 1);
        connect (funId, value, recorderId, value);
        prepare();
        settle();
        fun = &blockOf<Fun2> (funId);
    }

    // The pairs are position first, value second, the reverse of what add takes. Leaving out the
    // second list gives input 2 no new event, so it keeps the value it had.
    std::vector<double> run (const ValueEvents& first, const ValueEvents& second = {})
    {
        for (auto [p, v] : first)
            source->nextValues[0].add (v, p);
        for (auto [p, v] : second)
            source->nextValues[1].add (v, p);
        recorder->clearRecords();
        render();
        return recorder->recordedValues();
    }

    // The empty run uses up the recomputation that the property write asks for, so the next run
    // returns only results of its own inputs.
    void choose (int index)
    {
        fun->setProperty ("Function", index, true);
        run ({});
    }

    /** Sets both kinds as the side panel does; the canvas stand-in rebuilds. Value inputs are
        fed from value output 0, audio inputs from their sources, in input order. */
    void switchTo (int kind1, int kind2)
    {
        auto& component = standInOf (funId);
        const int before = component.postRefreshes;
        // Has to be read before the two writes, since afterwards the properties would always
        // match. When neither kind changes, no rebuild comes and the wait below would run out.
        const bool changes = (int) fun->getProperty ("SignalType1", {}) != kind1 || (int) fun->getProperty ("SignalType2", {}) != kind2;
        fun->setProperty ("SignalType1", kind1, true);
        fun->setProperty ("SignalType2", kind2, true);
        if (changes)
            ASSERT_TRUE (pumpUntil ([&] { return component.postRefreshes > before; }));
        // Two changed kinds cause two rebuilds, and the wait above ends after the first. This
        // gives the second time to run before the wires are made.
        pumpMessages (10);

        // The same pin number can mean the other input after a switch, so old wires are dropped
        // and not reused.
        for (auto& c : graph.getConnections())
            if (c.destination.nodeID == funId || c.source.nodeID == funId)
                graph.removeConnection (c);
        // A lone value input always has value port 0, whichever of the two inputs it is, so value
        // output 0 feeds it in both mixed modes.
        if (kind1 == value || kind2 == value)
            connect (sourceId, value, funId, value);
        if (kind1 == 0)
            connect (audio1Id, 0, funId, 0);
        // Audio pins are counted among audio inputs only: input 2 is channel 1 when input 1 is
        // audio too, and channel 0 when input 1 is a value.
        if (kind2 == 0)
            connect (audio2Id, 0, funId, kind1 == 0 ? 1 : 0);
        // The output is a value only when both inputs are. One audio input is enough to make it
        // audio.
        if (kind1 == value && kind2 == value)
        {
            connect (sourceId, value + 1, funId, value + 1);
            connect (funId, value, recorderId, value);
        }
        else
            connect (funId, 0, recorderId, 0);
        settle();
    }

    SourceBlock* source = nullptr;
    SignalSource *audio1 = nullptr, *audio2 = nullptr;
    RecordingBlock* recorder = nullptr;
    Fun2* fun = nullptr;
    NodeID sourceId = 0, audio1Id = 0, audio2Id = 0, funId = 0, recorderId = 0;
};
} // namespace

//==============================================================================
TEST_F (Fun2Graph, EachOperationOfTheTable)
{
    struct Case { const char* name; double a, b, expected; };
    // Input 1 is the left operand: 2 and 3 under Subtract give -1. Modulo keeps the sign of the
    // dividend, so -7 and 3 give -1. Equality allows for rounding, so 0.1 + 0.2 equals 0.3 while 1
    // and 1.001 differ. A comparison with NaN gives 0, except != which gives 1. For the logic
    // functions 0.99 still counts as false and 1 as true.
    const Case cases[] = {
        { "Add", 2, 3, 5 },          { "Subtract", 2, 3, -1 },   { "Multiply", 2, 3, 6 },
        { "Divide", 1, 0, inf },     { "Divide", 0, 0, NaN },    { "Modulo", -7, 3, -1 },
        { "Modulo", 7, 0, NaN },     { "Power", 2, 10, 1024 },   { "Maximum", 2, 3, 3 },
        { "Minimum", 2, 3, 2 },      { "Average", 2, 3, 2.5 },   { "=", 0.1 + 0.2, 0.3, 1 },
        { "=", 1, 1.001, 0 },        { "=", 1, NaN, 0 },         { "!=", 1, NaN, 1 },
        { "!=", 0.1 + 0.2, 0.3, 0 }, { ">=", 3, 3, 1 },          { ">", 3, 3, 0 },
        { "<=", 2, 3, 1 },           { "<", 3, 2, 0 },           { ">=", NaN, 1, 0 },
        { "<", NaN, 1, 0 },          { "<=", 1, NaN, 0 },        { ">", NaN, NaN, 0 },
        { "AND", 1, 0.99, 0 },       { "AND", 1, 1, 1 },         { "OR", 0.5, 0.99, 0 },
        { "OR", 0, 2, 1 },           { "XOR", 1, 1, 0 },         { "XOR", 1, 0.5, 1 },
    };

    for (const auto& c : cases)
    {
        const std::string what = std::string (c.name) + " of " + std::to_string (c.a) + ", " + std::to_string (c.b);
        choose (Fun2::getFunctionNames().indexOf (c.name));
        // Both events sit at position 0, and input 2's must already count for the result, or the
        // first case would not give 5.
        const auto out = run ({ { 0, c.a } }, { { 0, c.b } });
        ASSERT_EQ (out.size(), 1u) << what;
        if (std::isnan (c.expected))
            EXPECT_TRUE (std::isnan (out[0])) << what;
        else
            EXPECT_EQ (out[0], c.expected) << what;
    }
}

TEST_F (Fun2Graph, OnlyInput1SendsAndMeetsInput2sFirstEventAtOrAfterIt)
{
    // The 2 at position 0 meets the 10 that arrives at 5, giving 12. The 3 at position 10 finds no
    // later event and uses the 10 still held, giving 13.
    EXPECT_EQ (run ({ { 0, 2 }, { 10, 3 } }, { { 5, 10 } }), (std::vector<double> { 12, 13 }));
    ASSERT_EQ (recorder->valueEvents.size(), 2u);
    // The second result leaves at position 1, its place in the output, and not at 10 where its
    // input stood.
    EXPECT_EQ (recorder->valueEvents[1].position, 1);
    EXPECT_EQ (fun->getLabelText(), "Add = 13");

    choose (2);
    // The 7 sends nothing but is kept: in the next block 1 times 7 gives 7.
    EXPECT_TRUE (run ({}, { { 0, 7 } }).empty());
    EXPECT_EQ (run ({ { 3, 1 } }), (std::vector<double> { 7 }));

    // Unwiring input 2 makes it read 0 again.
    choose (0);
    // As the canvas does after removing a wire: the graph loses it, then the ends are told.
    ASSERT_TRUE (graph.removeConnection (makeWire (sourceId, value + 1, funId, value + 1)));
    fun->portDisconnected (1, true, value);
    settle();
    // 4 + 0 = 4. Had the 7 been kept after the wire went, this would be 11.
    EXPECT_EQ (run ({ { 0, 4 } }), (std::vector<double> { 4 }));
}

TEST_F (Fun2Graph, AFunctionChangeOrAnAltPressRecomputesOnTheLatestValues)
{
    run ({ { 0, 6 } }, { { 0, 2 } });
    fun->setProperty ("Function", 2, true);
    // The values held from the block before are combined again: 6 times 2 is 12, not the earlier
    // sum of 8.
    EXPECT_EQ (run ({}), (std::vector<double> { 12 }));
    EXPECT_TRUE (run ({}).empty());
    fun->requestEmission();
    EXPECT_EQ (run ({}), (std::vector<double> { 12 })); // sent though nothing changed
    // An index outside the list keeps Multiply but still asks for a recomputation.
    fun->setProperty ("Function", 40, true);
    EXPECT_EQ (run ({}), (std::vector<double> { 12 }));
}

TEST_F (Fun2Graph, EachModeHasItsPortsAndPinOrder)
{
    struct Case { int kind1, kind2, mode; const char* order; const char* output; int values, audioIns, audioOuts; };
    // An audio input 1 adds 2 to the mode and an audio input 2 adds 1, so both together give 3. In
    // the order text, "a" and "v" pins are numbered separately, which is why a mixed block has
    // "a.0" and "v.0".
    const Case cases[] = {
        { 0, value, 2, "a.0,v.0", "a.0", 1, 1, 1 },
        { value, 0, 1, "v.0,a.0", "a.0", 1, 1, 1 },
        { 0, 0, 3, "a.0,a.1", "a.0", 0, 2, 1 },
        { value, value, 0, "v.0,v.1", "v.0", 2, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        switchTo (c.kind1, c.kind2);
        EXPECT_EQ (fun->getSignalMode(), c.mode);
        EXPECT_EQ (fun->inputPortOrder.joinIntoString (","), c.order);
        EXPECT_EQ (fun->outputPortOrder.joinIntoString (","), c.output);
        EXPECT_EQ (fun->getNumValueInputPorts(), c.values);
        EXPECT_EQ (fun->getNumValueOutputPorts(), c.mode == 0 ? 1 : 0);
        EXPECT_EQ (fun->getNumAudioInputPorts(), c.audioIns);
        EXPECT_EQ (fun->getNumAudioOutputPorts(), c.audioOuts);
        EXPECT_EQ (fun->getTotalNumInputChannels(), c.audioIns);
        // There is one stored value for each value input, so the list must shrink and grow with
        // the ports.
        EXPECT_EQ (fun->lastValues.size(), c.values);
        EXPECT_EQ (fun->getPortName (0, true), "Input 1");
        EXPECT_EQ (fun->getPortName (1, true), "Input 2");
    }
    // One rebuild per changed kind, none renumbering a wire.
    const auto& results = standInOf (funId).results;
    // Starting from two value inputs, the four cases change 1, 2, 1 and 2 kinds, which makes 6
    // rebuilds.
    EXPECT_EQ (results.size(), 6);
    EXPECT_EQ (results.joinIntoString (""), "");
}

TEST_F (Fun2Graph, AudioModesCombineSamplesWithTheValueHeldOverTheBlock)
{
    std::fill (audio1->samples.begin(), audio1->samples.end(), 0.25f);
    std::fill (audio2->samples.begin(), audio2->samples.end(), 0.5f);
    struct Case { int kind1, kind2; const char* function; float expected; };
    // The value input carries 1 then, later in the block, 3: the block uses the last, 3.
    const Case cases[] = {
        { value, 0, "Subtract", 2.5f }, { 0, value, "Subtract", -2.75f }, { value, 0, "Add", 3.5f },
        { 0, value, "Multiply", 0.75f }, { 0, value, "Maximum", 3.0f },   { value, 0, "Minimum", 0.5f },
        { value, 0, "Divide", 6.0f },    { 0, value, "Divide", 0.25f / 3.0f }, { 0, 0, "Subtract", -0.25f },
        { 0, 0, "Add", 0.75f },          { 0, 0, "Maximum", 0.5f },       { 0, 0, "Power", std::pow (0.25f, 0.5f) },
        { 0, 0, "<", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.function) + " " + std::to_string (c.kind1) + "/" + std::to_string (c.kind2));
        switchTo (c.kind1, c.kind2);
        fun->setProperty ("Function", Fun2::getFunctionNames().indexOf (c.function), true);
        // Even with a value input wired, no value event may come out, since the output is audio in
        // all of these modes.
        EXPECT_TRUE (run ({ { 0, 1 }, { 100, 3 } }).empty());
        // Must be fatal, because calling back on an empty vector is undefined.
        ASSERT_FALSE (recorder->firstSamples.empty());
        EXPECT_FLOAT_EQ (recorder->firstSamples.back(), c.expected);
    }
}

TEST_F (Fun2Graph, ARestoreRunsTheRebuildOnceAndSetsThePinOrder)
{
    auto savedInstance = createByName ("Fun2");
    auto& saved = dynamic_cast<Fun2&> (*savedInstance);
    saved.setProperty ("Function", 12, true);
    saved.setProperty ("SignalType1", 0, true);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    auto restoredInstance = createByName ("Fun2");
    auto& restored = dynamic_cast<Fun2&> (*restoredInstance);
    // A new block has no pin order yet, so the order found after the restore comes from the
    // rebuild.
    EXPECT_TRUE (restored.inputPortOrder.isEmpty());
    juce::StringArray texts;
    auto rebuild = restored.customActions->portsHandler;
    restored.customActions->portsHandler = [&] (const juce::String& text) { texts.add (text); return rebuild (text); };
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (texts, juce::StringArray { "" });
    // Only SignalType1 was saved as audio. Input 2 is still a value, which makes mode 2.
    EXPECT_EQ (restored.getSignalMode(), 2);
    EXPECT_EQ (restored.inputPortOrder.joinIntoString (","), "a.0,v.0");
    EXPECT_EQ (restored.getLabelText(), ">");
}

TEST_F (Fun2Graph, RenderingAllocatesNothing)
{
    source->nextValues[0].add (1.0, 0.0);
    source->nextValues[1].add (2.0, 0.0);
    source->keepScheduled = true;
    // The waiting request brings the recomputation into the rendering as well, not just the
    // scheduled events.
    fun->requestEmission();
    EXPECT_EQ (allocationsInSteadyState (10), 0);
    switchTo (0, 0);
    fun->setProperty ("Function", 5, true);
    EXPECT_EQ (allocationsInSteadyState (10), 0);
}

TEST_F (Fun2Graph, ModeSwitchesWhileTheGraphRendersOnAnotherThread)
{
    // Both inputs are scheduled before the render thread starts, so this thread does not touch the
    // lists while they are being read.
    source->nextValues[0].add (2.0, 0.0);
    source->nextValues[1].add (3.0, 0.0);
    source->keepScheduled = true;
    RenderThread audioThread (graph);

    // Eight rounds pass through this list twice and end on two value inputs, which the final mode
    // of 0 and the two stored values rely on.
    const int kinds[][2] = { { 0, value }, { 0, 0 }, { value, 0 }, { value, value } };
    for (int round = 0; round < 8; ++round)
    {
        switchTo (kinds[round % 4][0], kinds[round % 4][1]);
        fun->setProperty ("Function", round, true);
        // Tells the block that input 1 lost its wire while the other thread may be rendering it,
        // whatever kind that input has in this round.
        fun->portDisconnected (0, true, value);
        audioThread.waitForBlocks (2);
    }

    // The checks below read the block's state, so rendering must have ended first.
    audioThread.stop();
    EXPECT_EQ (fun->getSignalMode(), 0);
    EXPECT_EQ (fun->lastValues.size(), 2);
}
