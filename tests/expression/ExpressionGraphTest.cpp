// The Expression block in a real graph: how the inputs are sampled for each evaluation, when it
// evaluates, what it sends and shows, and how it stops.

#include <cmath>
#include <limits>

#include "expression/ExpressionGraph.h"
#include "framework/CustomActions.h"
#include "framework/GlobalTimer.h"
#include "midi_transform/BlockStateHelpers.h"
#include "support/ActionMessageCounter.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
using Results = std::vector<std::pair<double, double>>;
using Values = std::vector<double>;

class ExpressionGraphTest : public ExpressionGraph {};

TEST_F (ExpressionGraphTest, EachTriggerSamplesTheInputsAtItsPosition)
{
    auto& block = wireExpression();
    ASSERT_TRUE (block.setExpressionText ("in1"));
    block.setProperty ("SendOnInput", false, true);
    renderOnce(); // the wire on Out asked for one result

    struct Case
    {
        const char* what;
        std::initializer_list<std::pair<double, double>> in1;
        double expected;
    };
    const Case cases[] = {
        { "the first In1 event at or after the trigger", { { 5.0, 1.0 }, { 20.0, 3.0 } }, 3.0 },
        { "an In1 event at the trigger's own position", { { 5.0, 1.0 }, { 10.0, 2.0 } }, 2.0 },
        { "only an earlier In1 event: its value", { { 5.0, 7.0 } }, 7.0 },
        { "no In1 event in this block: the latest of earlier blocks", {}, 7.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        schedule (0, { { 10.0, 0.0 } });
        schedule (1, c.in1);
        renderOnce();
        EXPECT_EQ (results(), (Results { { 0.0, c.expected } }));
    }
}

TEST_F (ExpressionGraphTest, ResultsLeaveAtPositionsZeroOneTwoInTheOrderTriggersInputsRecalculations)
{
    auto& block = wireExpression();
    ASSERT_TRUE (block.setExpressionText ("in1 * 10 + in2"));
    renderOnce(); // the wire on Out asked for one result

    // Two triggers: two results, at 0 and 1, whatever the triggers' positions; In1's event
    // then gives the third.
    schedule (0, { { 100.0, 0.0 }, { 300.0, 0.0 } });
    schedule (1, { { 200.0, 1.0 } });
    renderOnce();
    EXPECT_EQ (results(), (Results { { 0.0, 10.0 }, { 1.0, 10.0 }, { 2.0, 10.0 } }));

    // "Trigger and inputs", In1 at 100, In2 at 50 and 150: In1's event, then only In2's event
    // after it (In2 at 50 lies before the position already handled).
    schedule (1, { { 100.0, 4.0 } });
    schedule (2, { { 50.0, 5.0 }, { 150.0, 6.0 } });
    renderOnce();
    EXPECT_EQ (results(), (Results { { 0.0, 46.0 }, { 1.0, 46.0 } }));

    // Three presses of "Recalculate" before the next block: three results from the same inputs,
    // after the trigger's.
    for (int i = 0; i < 3; ++i)
        block.requestRecalculation();
    schedule (0, { { 0.0, 0.0 } });
    renderOnce();
    EXPECT_EQ (resultValues(), (Values { 46.0, 46.0, 46.0, 46.0 }));
    EXPECT_EQ (block.getPendingRecalculations(), 0);
    renderOnce();
    EXPECT_TRUE (results().empty());
}

TEST_F (ExpressionGraphTest, TriggerOnlyTakesInputValuesWithoutEvaluating)
{
    auto& block = wireExpression();
    renderOnce();
    block.setProperty ("SendOnInput", false, true);
    EXPECT_FALSE (block.sendsOnInput());

    schedule (1, { { 4.0, 2.0 } });
    schedule (2, { { 8.0, 3.0 } });
    renderOnce();
    EXPECT_TRUE (results().empty());

    schedule (0, { { 500.0, 0.0 } });
    renderOnce();
    EXPECT_EQ (results(), (Results { { 0.0, 5.0 } }));
}

TEST_F (ExpressionGraphTest, ANewBlockSendsOnlyOnceItsOutputIsWiredOrItIsTriggered)
{
    auto& block = wireExpression (false);
    renderOnce();
    renderOnce();
    EXPECT_TRUE (results().empty());
    EXPECT_EQ (block.getPendingRecalculations(), 0);

    // The wire on Out asks for the current result at the next block; a wire on Trig does not.
    connect (blockNode, valueChannel, recorderNode, valueChannel);
    ASSERT_TRUE (pumpUntil ([&] { return block.getPendingRecalculations() == 1; }));
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    renderOnce();
    EXPECT_EQ (results(), (Results { { 0.0, 0.0 } }));
    renderOnce();
    EXPECT_TRUE (results().empty());
}

TEST_F (ExpressionGraphTest, ARemovedWireLeavesItsInputAtZero)
{
    auto& block = wireExpression();
    ASSERT_TRUE (block.setExpressionText ("in3"));
    schedule (3, { { 0.0, 9.0 } });
    renderOnce();
    block.requestRecalculation();
    renderOnce();
    EXPECT_EQ (resultValues(), (Values { 9.0 }));

    ASSERT_TRUE (graph.removeConnection (makeWire (sourceNode, valueChannel + 3, blockNode, valueChannel + 3)));
    block.portDisconnected (3, true, InternalPlugin::valuePort); // as the canvas tells it
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    block.requestRecalculation();
    renderOnce();
    EXPECT_EQ (resultValues(), (Values { 0.0 }));
}

TEST_F (ExpressionGraphTest, NamesAndTheirAliasesReachTheSameCells)
{
    auto& block = wireExpression();
    renderOnce();
    struct Case
    {
        const char* text;
        double expected;
    };
    // Each case runs once, in order: the cells keep their values from one to the next.
    const Case cases[] = {
        { "x := 5; a", 5.0 },
        { "i + x + a", 15.0 },
        { "j := 2; b * y", 4.0 },
        { "k := 3; c + z", 6.0 },
        { "in1 := 100; in1", 100.0 },
        { "in1", 0.0 },                 // the next block's sampling overwrote it
        { "ga := 7; ga + 0x10", 23.0 },  // hex literal, global scalar
        { "t > 0", 1.0 },
        { "pi > 3.14 and pi < 3.15", 1.0 },
        { "var v[4] := {4, 3, 2, 1}; sort(v); v[0]", 1.0 },
        { "abs(-2)", 2.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ASSERT_TRUE (block.setExpressionText (c.text));
        block.requestRecalculation();
        renderOnce();
        EXPECT_EQ (resultValues(), (Values { c.expected }));
    }
    EXPECT_EQ (format.variables.ga, 7.0);
}

TEST_F (ExpressionGraphTest, RndDrawsAnewAtEveryEvaluationWithinItsRange)
{
    auto& block = wireExpression();
    ASSERT_TRUE (block.setExpressionText ("rnd()"));
    renderOnce();
    for (int i = 0; i < 50; ++i)
        block.requestRecalculation();
    renderOnce();
    const auto drawn = resultValues();
    ASSERT_EQ (drawn.size(), 50u);
    std::set<double> distinct (drawn.begin(), drawn.end());
    EXPECT_GT (distinct.size(), 40u);
    for (auto v : drawn)
    {
        EXPECT_GE (v, 0.0);
        EXPECT_LE (v, 32767.0);
        EXPECT_EQ (v, std::floor (v));
    }
}

TEST_F (ExpressionGraphTest, ValueAndLabelShowTheLastResultThroughTheGlobalTimer)
{
    auto& block = wireExpression();
    ASSERT_NE (block.customActions, nullptr);
    ASSERT_TRUE (block.setExpressionText ("in1 / 4"));
    renderOnce();

    schedule (0, { { 0.0, 0.0 } });
    schedule (1, { { 0.0, 10.0 } });
    renderOnce();
    EXPECT_EQ (block.getLastResult(), 2.5);
    EXPECT_TRUE (pumpUntil ([&] { return block.getProperty ("Value", {}).toString() == "2.5"; }));
    EXPECT_EQ (block.customActions->labelText(), "2.5");

    // A value typed into the side panel is the last result, shown and not sent.
    block.setProperty ("Value", "7", true);
    EXPECT_EQ (block.getLastResult(), 7.0);
    EXPECT_EQ (block.customActions->labelText(), "7");
    renderOnce();
    EXPECT_TRUE (results().empty());
}

TEST_F (ExpressionGraphTest, NaNCountsAsAChangeEveryTime)
{
    auto& block = wireExpression();
    ASSERT_TRUE (block.setExpressionText ("0/0"));
    renderOnce();
    pumpMessages (100);

    ActionMessageCounter refreshes (*block.customActions, "refreshLabel");

    for (int round = 1; round <= 2; ++round)
    {
        block.requestRecalculation();
        renderOnce();
        ASSERT_EQ (results().size(), 1u);
        EXPECT_TRUE (std::isnan (results()[0].second));
        EXPECT_TRUE (pumpUntil ([&] { return refreshes.count >= round; }));
    }
    EXPECT_TRUE (std::isnan (block.getLastResult()));
    EXPECT_TRUE (block.getProperty ("Value", {}).toString().endsWith ("nan")) << block.getProperty ("Value", {}).toString();
}

TEST_F (ExpressionGraphTest, ATextThatDoesNotCompileSuspendsTheBlockAndKeepsItsText)
{
    auto& block = wireExpression();
    ASSERT_TRUE (block.setExpressionText ("in1 + 1"));
    renderOnce();

    EXPECT_FALSE (block.setExpressionText ("in1 +* ("));
    EXPECT_EQ (block.getExpressionText(), "in1 +* (");
    EXPECT_TRUE (block.isSuspended());
    block.requestRecalculation();
    schedule (0, { { 0.0, 0.0 } });
    renderOnce();
    EXPECT_TRUE (results().empty());
    EXPECT_EQ (block.getPendingRecalculations(), 1) << "a recalculation waits for a text that compiles";

    // Unknown names and a blank text do not compile either.
    EXPECT_FALSE (block.setExpressionText ("in9"));
    EXPECT_FALSE (block.setExpressionText (" \n"));

    ASSERT_TRUE (block.setExpressionText ("in1 + 2"));
    EXPECT_FALSE (block.isSuspended());
    renderOnce();
    EXPECT_EQ (resultValues(), (Values { 2.0 }));
}

TEST_F (ExpressionGraphTest, StateKeepsTheTextAndRestoringAFailingTextSuspends)
{
    auto& block = wireExpression();
    ASSERT_TRUE (block.setExpressionText ("in1 * 0x10 # sixteen"));
    block.setProperty ("SendOnInput", false, true);

    const auto state = stateOf (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSExpression");
    EXPECT_EQ (xml->getStringAttribute ("expression"), "in1 * 0x10 # sixteen");

    Expression copy (&format.variables);
    restore (copy, state);
    EXPECT_EQ (copy.getExpressionText(), "in1 * 0x10 # sixteen");
    EXPECT_TRUE (copy.isCompiled());
    EXPECT_FALSE (copy.sendsOnInput());
    EXPECT_EQ (stateOf (copy), state);

    // A state whose text does not compile: restored as it stands, and the block is suspended.
    xml->setAttribute ("expression", "in1 +");
    restore (block, stateFromXml (xml->toString()));
    EXPECT_EQ (block.getExpressionText(), "in1 +");
    EXPECT_TRUE (block.isSuspended());
    schedule (0, { { 0.0, 0.0 } });
    renderOnce();
    EXPECT_TRUE (results().empty());

    // Without the attribute the current text stays and is compiled again; another block's state
    // changes nothing.
    xml->removeAttribute ("expression");
    restore (copy, stateFromXml (xml->toString()));
    EXPECT_EQ (copy.getExpressionText(), "in1 * 0x10 # sixteen");
    xml->setTagName ("PLUGINSETTINGSMIDIExpression");
    xml->setAttribute ("expression", "1");
    restore (copy, stateFromXml (xml->toString()));
    EXPECT_EQ (copy.getExpressionText(), "in1 * 0x10 # sixteen");
    EXPECT_TRUE (copy.isCompiled());
}

TEST_F (ExpressionGraphTest, ARunawayLoopIsStoppedSendsNothingAndSuspendsTheBlockWhileTheGraphGoesOn)
{
    auto& block = wireExpression();
    ASSERT_TRUE (block.setExpressionText ("in1 + 1"));
    renderOnce();

    // An endless loop around a finite one: loops that each end within a budget of their own
    // would multiply.
    ASSERT_TRUE (block.setExpressionText ("while (in1 == 0) { for (var n := 0; n < 100000; n += 1) { a += 1; } }; 5"));
    schedule (0, { { 0.0, 0.0 }, { 1.0, 0.0 } });
    const int calls = recorder->calls;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    renderOnce();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, waitLimit (2000));
    EXPECT_TRUE (results().empty());
    EXPECT_TRUE (block.isSuspended());
    EXPECT_EQ (recorder->calls, calls + 1) << "the graph rendered on";

    // It stays suspended, without running the loop again, until a text compiles.
    schedule (0, { { 0.0, 0.0 } });
    renderOnce();
    EXPECT_TRUE (results().empty());
    ASSERT_TRUE (block.setExpressionText ("in1 + 2"));
    EXPECT_FALSE (block.isSuspended());
    schedule (0, { { 0.0, 0.0 } });
    renderOnce();
    EXPECT_EQ (resultValues(), (Values { 2.0 }));
}

// Strings are bounded in the expression blocks too: a text that would make a longer one is
// stopped as a runaway loop is.
TEST_F (ExpressionGraphTest, AStringGrownTooLongStopsTheBlockAsARunawayDoes)
{
    auto& block = wireExpression();
    const char* texts[] = {
        "var s := 'x'; for (var n := 0; n < 21; n += 1) { s := s + s; }; s[]",
        "var s := 'x'; for (var n := 0; n < 21; n += 1) { s += s; }; in1",
    };
    for (auto* text : texts)
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (block.setExpressionText (text));
        schedule (0, { { 0.0, 0.0 } });
        renderOnce();
        EXPECT_TRUE (results().empty());
        EXPECT_TRUE (block.isSuspended());
    }
}

TEST_F (ExpressionGraphTest, SteadyStateEvaluatesWithoutAllocating)
{
    auto& block = wireExpression();
    ASSERT_TRUE (block.setExpressionText ("in1 * 0.5 + in2 * in3 - abs(in1 - in2) + rnd() * 0 + t * 0"));
    values->keepScheduled = true;
    for (int i = 0; i < 64; ++i)
    {
        schedule (0, { { (double) i * 8.0, 0.0 } });
        schedule (1, { { (double) i * 8.0 + 1.0, (double) i } });
    }
    // The recorder keeps what it records in room reserved for 4096 events.
    EXPECT_EQ (allocationsInSteadyState (20), 0);
    renderOnce();
    EXPECT_EQ (results().size(), 64u + 64u); // every trigger and, with "Trigger and inputs", every input event
}

} // namespace
} // namespace brivota::test
