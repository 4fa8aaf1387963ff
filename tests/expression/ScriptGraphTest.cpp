// The Script block in a real graph: its three passes, its label, Alt-click, send at position 0,
// its error flag and its state.

#include <cmath>
#include <thread>

#include "expression/ExpressionGraph.h"
#include "framework/CustomActions.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<std::pair<int, Bytes>>;
using ValueEvents = std::vector<std::pair<double, double>>;

// Drives the Script block through whole renders: events are scheduled on its value inputs, with
// port 0 as the trigger and ports 1 to 8 as In1 to In8, and the values and MIDI it sends are read
// back afterwards. A typical test sets a text and the SendOnInput property, schedules events,
// calls renderOnce and compares results and messagesOf, which hold what the latest render gave.
// Input values and the error state outlast a render, so the order of steps within a test matters.
class ScriptGraphTest : public ExpressionGraph
{
};

TEST_F (ScriptGraphTest, IsMadeByNameWithItsPortsAndDescription)
{
    auto& block = wireScript();
    EXPECT_EQ (block.getName(), "Script");
    EXPECT_EQ (block.getScriptText(), Script::defaultText);
    EXPECT_EQ (block.getNumValueInputPorts(), 9);
    EXPECT_EQ (block.getNumValueOutputPorts(), 1);
    EXPECT_EQ (block.getNumMidiOutputPorts(), 1);
    EXPECT_EQ (block.getNumMidiInputPorts(), 0);
    // Output ports are numbered with MIDI first, so the value output is port 1 here although it is
    // the only value port.
    EXPECT_EQ (block.getPortId (0, false), "MIDIOut");
    EXPECT_EQ (block.getPortId (1, false), "ValueOut");
    EXPECT_EQ (block.getPortName (1, false), "Value Output");
    EXPECT_EQ (block.getPortId (0, true), "Trig");
    EXPECT_EQ (block.getPortId (8, true), "In8");
    const auto d = Script::getPluginDescription();
    EXPECT_EQ (d.category, "Events");
    EXPECT_TRUE (block.producesMidi());
    EXPECT_FALSE (block.acceptsMidi());

    auto midiScript = createByName (format, "MIDI Script");
    ASSERT_NE (dynamic_cast<MIDIScript*> (midiScript.get()), nullptr);
    EXPECT_TRUE (midiScript->acceptsMidi());
    EXPECT_TRUE (midiScript->producesMidi());
}

struct TriggerCase
{
    const char* what;
    // Position first, then value.
    ValueEvents in1;
    double expected;
};

// The default text sums the inputs and only In1 gets events, so the result is the sampled In1.
// With the trigger at 10, events at 5 and 20 give 3, the first at or after it. The last case
// schedules nothing and expects the 1 left by the case before, so the cases must keep their order.
TEST_F (ScriptGraphTest, ATriggerSamplesEachInputAtOrAfterItsPosition)
{
    wireScript();
    const TriggerCase cases[] = {
        { "events at 5 and 10", { { 5, 1 }, { 10, 2 } }, 2 },
        { "events at 5 and 20", { { 5, 1 }, { 20, 3 } }, 3 },
        { "only the event at 5", { { 5, 1 } }, 1 },
        { "no event: the latest value", {}, 1 },
    };
    for (const auto& c : cases)
    {
        schedule (0, { { 10, 0 } });
        // The pair holds position then value, while add takes the value first.
        for (auto [p, v] : c.in1)
            values->next[1].add (v, p);
        renderOnce();
        const auto r = resultValues();
        // Trigger only counts here: the input events evaluate too with "Trigger and inputs".
        ASSERT_FALSE (r.empty()) << c.what;
        EXPECT_EQ (r.front(), c.expected) << c.what;
    }
}

TEST_F (ScriptGraphTest, InputEventsAtOrBeforeTheLastHandledAreNotEvaluated)
{
    auto& block = wireScript();
    // The factor keeps both inputs readable in one number: 103 means In1 was 1 and In2 was 3.
    ASSERT_TRUE (block.setScriptText ("in1 * 100 + in2"));
    schedule (1, { { 4, 1 }, { 8, 2 } });
    schedule (2, { { 6, 3 } });
    renderOnce();
    // In1 at 4 (In2 sampled at 4: the event at 6), In1 at 8 (In2's latest, 3); In2's event at 6
    // lies below 8 + 1.
    EXPECT_EQ (results(), (ValueEvents { { 0, 103 }, { 1, 203 } }));

    block.setProperty ("SendOnInput", false, true);
    // This event causes no evaluation, but its value is kept: the triggers in the next render both
    // give 5 * 100 + 3 = 503.
    schedule (1, { { 4, 5 } });
    renderOnce();
    EXPECT_TRUE (results().empty()) << "Trigger only";
    schedule (0, { { 0, 0 }, { 1, 0 } });
    renderOnce();
    EXPECT_EQ (results(), (ValueEvents { { 0, 503 }, { 1, 503 } }));
}

TEST_F (ScriptGraphTest, TheDefaultSumShowsOnTheLabelAndAltClickRecalculates)
{
    auto& block = wireScript();
    schedule (1, { { 0, 2 } });
    schedule (2, { { 0, 3 } });
    block.setProperty ("SendOnInput", false, true);
    schedule (0, { { 0, 0 } });
    renderOnce();
    EXPECT_EQ (resultValues(), std::vector<double> { 5 });
    EXPECT_EQ (block.getLastResult(), 5.0);
    ASSERT_NE (block.customActions, nullptr);
    EXPECT_EQ (block.customActions->labelText(), "5");
    // The property may follow later than the render, so the message loop is pumped until it
    // arrives.
    EXPECT_TRUE (pumpUntil ([&] { return (double) block.getProperty ("Value", {}) == 5.0; }));

    ASSERT_TRUE (block.setScriptText ("in1 * in2"));
    {
        juce::Component c;
        // The event is built by hand and passed straight to the handler. It refers to the
        // component, which therefore has to be declared first and outlive it.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys (juce::ModifierKeys::altModifier),
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        block.customActions->onAltMouseDown (e);
    }
    // No event is scheduled for this render, so the 6 comes from the click's recalculation with
    // the kept inputs 2 and 3.
    renderOnce();
    EXPECT_EQ (resultValues(), std::vector<double> { 6 });
}

TEST_F (ScriptGraphTest, SendPutsMidiAtPositionZeroWhateverTheTrigger)
{
    auto& block = wireScript();
    ASSERT_TRUE (block.setScriptText ("send(0x90, 60, 100); send(vec1, 0)"));
    schedule (0, { { 300, 0 } });
    renderOnce();
    // The trigger sits at 300, yet the message is expected at 0.
    EXPECT_EQ (messagesOf (0), (Messages { { 0, { 0x90, 60, 100 } } }));
    EXPECT_EQ (resultValues(), std::vector<double> { 1 }) << "send returns 1, even with nothing sent";
}

TEST_F (ScriptGraphTest, AWireOnValueOutGivesOneValueAndAWireOnTrigGivesNone)
{
    // Leaves the value output without a wire, so that the test can add it while the graph is
    // running.
    auto& block = wireScript (false);
    renderOnce();
    EXPECT_TRUE (results().empty());
    EXPECT_EQ (block.getPendingRecalculations(), 0);
    connect (blockNode, valueChannel, recorderNode, valueChannel);
    // The block learns of the new wire asynchronously, hence the pumping.
    ASSERT_TRUE (pumpUntil ([&] { return block.getPendingRecalculations() == 1; }));
    // The changed graph must also be in use before rendering, or the value might not reach the
    // recorder.
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    renderOnce();
    EXPECT_EQ (resultValues(), std::vector<double> { 0 });
    // The request was used up by the render before, so this one gives nothing.
    renderOnce();
    EXPECT_TRUE (results().empty());
}

TEST_F (ScriptGraphTest, WithAnErrorNothingIsSentAndRecalculationsWait)
{
    auto& block = wireScript();
    EXPECT_FALSE (block.setScriptText ("send(0x90, 60, 100"));
    EXPECT_TRUE (block.getScript().hasError());
    block.requestRecalculation();
    schedule (0, { { 0, 0 } });
    renderOnce();
    EXPECT_TRUE (results().empty());
    EXPECT_TRUE (messagesOf (0).empty());
    // A render under an error leaves the request pending instead of using it up.
    EXPECT_EQ (block.getPendingRecalculations(), 1);

    ASSERT_TRUE (block.setScriptText ("7"));
    renderOnce();
    // One value only: the waiting recalculation runs, and the trigger that came during the error
    // is not made up for.
    EXPECT_EQ (resultValues(), std::vector<double> { 7 });
}

TEST_F (ScriptGraphTest, ARunawayLoopStopsTheBlockAndTheGraphGoesOn)
{
    auto& block = wireScript();
    // Adding 0 to n keeps the condition true, so only the evaluation's budget can end the loop.
    ASSERT_TRUE (block.setScriptText ("send(0xF8); for (var n := 0; n < 2; n += 0) { a += 1 }; 1"));
    // The first trigger runs into the loop; the second one, in the same render, must find the
    // block already stopped.
    schedule (0, { { 0, 0 }, { 1, 0 } });
    renderOnce();
    EXPECT_TRUE (block.getScript().hasError());
    EXPECT_TRUE (results().empty());
    schedule (0, { { 0, 0 } });
    renderOnce();
    EXPECT_TRUE (results().empty());
    EXPECT_TRUE (messagesOf (0).empty());
}

// A stopped evaluation sends nothing: no MIDI it sent before it ran out, no value.
TEST_F (ScriptGraphTest, ARunawaySendsNeitherMidiNorAValue)
{
    auto& block = wireScript();
    block.setProperty ("SendOnInput", false, true);
    // The scripts send before the loop, after it and inside it. In the third, 21 doublings would
    // make 2,097,152 characters, so it is stopped after earlier passes have already called send.
    const char* scripts[] = {
        "send(0xF8); for (var n := 0; n < 2; n += 0) { a += 1 }; 1",
        "for (var n := 0; n < 2; n += 0) { a += 1 }; send(0xF8); 1",
        "var s := 'x'; for (var n := 0; n < 21; n += 1) { s := s + s; send(0xFA); }; s[]",
    };
    for (auto* script : scripts)
    {
        SCOPED_TRACE (script);
        // Compiling clears the stop left by the previous script, so each case starts afresh.
        ASSERT_TRUE (block.setScriptText (script));
        schedule (0, { { 0, 0 } });
        renderOnce();
        EXPECT_TRUE (results().empty());
        EXPECT_TRUE (messagesOf (0).empty());
        EXPECT_TRUE (block.getScript().hasError());
        EXPECT_NE (block.getScript().getStop(), EvaluationStop::none);
    }
}

// The view shows the time of the last evaluation whether or not the script reads it.
TEST_F (ScriptGraphTest, TheViewsTimeIsTheLastEvaluationsWhateverTheScriptNames)
{
    // Script time counts from the block's making, which falls somewhere between these two
    // readings.
    const double beforeMade = juce::Time::getMillisecondCounterHiRes();
    auto& block = wireScript();
    const double afterMade = juce::Time::getMillisecondCounterHiRes();
    for (auto* script : { "in1 + 1", "time" })
    {
        SCOPED_TRACE (script);
        ASSERT_TRUE (block.setScriptText (script));
        // Waits until at least 5 ms have passed, so a time left at 0 fails the lower bound.
        while (juce::Time::getMillisecondCounterHiRes() < afterMade + 5.0)
            std::this_thread::yield();
        schedule (0, { { 0, 0 } });
        const double renderFrom = juce::Time::getMillisecondCounterHiRes();
        renderOnce();
        const double renderTo = juce::Time::getMillisecondCounterHiRes();
        ASSERT_EQ (results().size(), 1u);

        ScriptVariables v;
        block.getScript().readVariables (v);
        // The shortest time possible runs from the latest moment of making to the start of the
        // render, the longest from the earliest moment to its end. Rounding outwards allows for a
        // time in whole milliseconds.
        EXPECT_GE (v.time, std::floor (renderFrom - afterMade));
        EXPECT_LE (v.time, std::ceil (renderTo - beforeMade));
    }
}

TEST_F (ScriptGraphTest, TextAndPropertiesRoundTripThroughTheState)
{
    auto& block = wireScript();
    block.setScriptText ("in1 * 3 \n");
    block.setProperty ("SendOnInput", false, true);
    block.setProperty ("Value", 4.5, true);

    juce::MemoryBlock state;
    block.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSScript");

    Script copy;
    copy.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (copy.getScriptText(), "in1 * 3 \n");
    EXPECT_FALSE (copy.sendsOnInput());
    // The copy has never evaluated anything, so 4.5 can only come from the state.
    EXPECT_EQ (copy.getLastResult(), 4.5);
    EXPECT_FALSE (copy.getScript().hasError());
}

TEST_F (ScriptGraphTest, AScalarScriptAllocatesNothingInSteadyState)
{
    auto& block = wireScript();
    ASSERT_TRUE (block.setScriptText ("a := in1 * 2 + bitwise_and(in2, 15); send(0x90, a, 1); a"));
    block.setProperty ("SendOnInput", false, true);
    // The same 64 triggers are delivered again in every render, so the measured loop need not
    // schedule, which could itself allocate.
    values->keepScheduled = true;
    for (int i = 0; i < 64; ++i)
        schedule (0, { { (double) i, 0 } });
    // Two renders before counting let buffers reach their working size.
    renderOnce();
    renderOnce();
    ScopedAllocationCounter allocations;
    for (int i = 0; i < 100; ++i)
        renderOnce();
    // Read before resultValues, which builds a vector and would add to the count.
    EXPECT_EQ (allocations.getCount(), 0);
    // Shows that the renders really evaluated all 64 triggers, so the zero above is not that of an
    // idle block.
    EXPECT_EQ (resultValues().size(), 64u);
}

} // namespace
} // namespace brivota::test
