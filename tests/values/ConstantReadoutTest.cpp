/*
 * Checks a block that sends a stored number and a block that displays the last number it received,
 * by rendering small graphs one block at a time. The Constant tests queue sends, render, and read
 * what the recorder got. The Readout tests go the other way: they schedule events on a source,
 * render them, then pump messages until the display has caught up. A graph builder must run first,
 * because it sets the ids and pointers that the other helpers use.
 */
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "blocks/values/Constant.h"
#include "blocks/values/Readout.h"
#include "framework/TextPropertyComponent.h"
#include "values/ValueGraphFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using ValueEvents = std::vector<std::pair<double, double>>; // (position, value)

// The pointers stay null until a builder has run: send works only after readoutWithSource, and
// tests read the recorder only after constantWithRecorder.
class ConstantAndReadout : public ValueGraph
{
protected:
    /** What a recorder received, and forgets it. */
    static ValueEvents take (RecordingBlock& r)
    {
        ValueEvents e;
        for (auto& v : r.valueEvents)
            e.push_back ({ v.position, v.value });
        // Clearing makes each take cover only the blocks rendered since the one before, so an
        // empty result proves that nothing was sent in between.
        r.clearRecords();
        return e;
    }

    /** A block's label as the canvas writes it. */
    static juce::String labelOf (InternalPlugin& block)
    {
        auto& a = *block.customActions;
        return a.showNameInLabel ? block.getName() + " = " + a.labelText() : a.labelText();
    }

    /** A Constant wired to a recorder, rendered once (the wire's copy of 0 taken). */
    Const& constantWithRecorder (int blockSize = 64)
    {
        constantId = addByName ("Constant");
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, 1), recorderId);
        connect (constantId, value, recorderId, value);
        prepare (blockSize);
        settle();
        render (blockSize);
        // Has to be EXPECT: a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ (take (*recorder), (ValueEvents { { 0, 0 } }));
        return blockOf<Const> (constantId);
    }

    /** A source wired to a Readout. */
    Readout& readoutWithSource()
    {
        source = &add (std::make_unique<SourceBlock> (0, 1), sourceId);
        readoutId = addByName ("Readout");
        connect (sourceId, value, readoutId, value);
        prepare (64);
        settle();
        return blockOf<Readout> (readoutId);
    }

    // Puts the values at positions 0, 1, 2 and so on and renders the single block that carries
    // them, so the last value in the list is the latest event.
    void send (std::initializer_list<double> values)
    {
        int p = 0;
        for (auto v : values)
            source->nextValues[0].add (v, p++);
        render (64);
    }

    /** Message thread: the global timer's ticks until the Readout shows that text, on its
        label and in "Value". */
    bool shows (Readout& readout, const juce::String& text)
    {
        // Label and property must match in the same poll. The property is compared as text, so "3"
        // does not match "3.0".
        return pumpUntil ([&] { return labelOf (readout) == "Readout = " + text && readout.getProperty ("Value", {}).toString() == text; });
    }

    /** Long enough for two ticks of the global timer: for what must not change. */
    static void severalTicks() { pumpMessages (150); }

    NodeID constantId = 0, recorderId = 0, sourceId = 0, readoutId = 0;
    RecordingBlock* recorder = nullptr;
    SourceBlock* source = nullptr;
};
} // namespace

//==============================================================================
TEST_F (ConstantAndReadout, ASecondWireGetsTheValueOnceMoreAndEveryReceiverHearsIt)
{
    auto& constant = constantWithRecorder();
    constant.setValue (5, false);
    render (64);
    EXPECT_EQ (take (*recorder), (ValueEvents { { 0, 5 } }));
    render (64);
    EXPECT_TRUE (take (*recorder).empty());

    NodeID secondId;
    auto& second = add (std::make_unique<RecordingBlock> (0, 0, 1), secondId);
    // Wiring after the value was already sent is what triggers the repeat. It goes out on both
    // wires, so the first recorder hears 5 again although the number did not change.
    connect (constantId, value, secondId, value);
    settle();
    render (64);
    EXPECT_EQ (take (*recorder), (ValueEvents { { 0, 5 } }));
    EXPECT_EQ (take (second), (ValueEvents { { 0, 5 } }));
    render (64);
    EXPECT_TRUE (take (*recorder).empty());
}

TEST_F (ConstantAndReadout, ChangesAndForcedSendsQueueInOrderAndRepeatsDoNot)
{
    auto& constant = constantWithRecorder();
    constant.setValue (3, false);
    constant.setValue (3, false);  // no change: nothing
    constant.setValue (3, true);   // as an Alt click or the dialog: sent again
    constant.setValue (3, true);
    constant.setProperty ("Value", 3.0, true); // the value it has: nothing
    render (64);
    // Of the five calls three count: the change from 0 to 3 and the two forced ones. They leave in
    // one block at positions 0, 1 and 2, in call order.
    EXPECT_EQ (take (*recorder), (ValueEvents { { 0, 3 }, { 1, 3 }, { 2, 3 } }));

    // The side panel's row writes a text; a NaN always counts as a change.
    constant.setProperty ("Value", "-2.5", true);
    constant.setValue (std::numeric_limits<double>::quiet_NaN(), false);
    constant.setValue (std::numeric_limits<double>::quiet_NaN(), false);
    render (64);
    const auto out = take (*recorder);
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[0].second, -2.5);
    // NaN compares unequal to itself, so EXPECT_EQ would fail here even on the right result.
    EXPECT_TRUE (std::isnan (out[1].second) && std::isnan (out[2].second));

    // Queued while nothing renders: it waits for the next block.
    constant.setValue (8, false);
    // One slot in use shows that the value sits in the queue before any render takes it.
    EXPECT_EQ (constant.getOutputQueue().getFreeSpace(), constant.getOutputQueue().getCapacity() - 1);
    render (64);
    EXPECT_EQ (take (*recorder), (ValueEvents { { 0, 8 } }));
}

TEST_F (ConstantAndReadout, ConstantShowsItsNumberAloneAndKeepsItInValue)
{
    auto& constant = constantWithRecorder();
    // No name in front, so showNameInLabel must be off for a Constant, while the Readout tests
    // expect "Readout = " before the number.
    EXPECT_EQ (labelOf (constant), "0");
    constant.setValue (0.25, false);
    EXPECT_EQ (labelOf (constant), "0.25");
    EXPECT_EQ (constant.getProperty ("Value", {}).toString(), "0.25");
    constant.setValue (17, false);
    EXPECT_EQ (labelOf (constant), "17");
    EXPECT_TRUE (constant.prefersCompactView());
    EXPECT_EQ (constant.getPortName (0, false), "Value Output");
    EXPECT_EQ (constant.getPortId (0, false), "Value");
}

TEST_F (ConstantAndReadout, AltDragTakesTheLargerAxisAndATieIsVertical)
{
    struct Case { const char* what; juce::Point<float> down; juce::Point<int> now; double expected; };
    // Every case starts from 10. Right and up add, left and down subtract, one per pixel: 5 down
    // beats 2 left and gives 10 - 5 = 5. The press is rounded first: cut down to 9, the last press
    // would count as 1 down and give 9 instead of 10.
    const Case cases[] = {
        { "7 right, 2 down", { 20.4f, 30.6f }, { 27, 33 }, 17 },
        { "3 left, 3 up: the tie is vertical", { 20.0f, 30.0f }, { 17, 27 }, 13 },
        { "2 left, 5 down", { 20.0f, 30.0f }, { 18, 35 }, 5 },
        { "rounded press", { 9.5f, 9.5f }, { 10, 10 }, 10 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Const::dragTarget (10, c.down, c.now), c.expected) << c.what;
}

TEST_F (ConstantAndReadout, ARestoredValueIsSentOnceAndARestoredZeroIsNot)
{
    struct Case { double stored; std::vector<std::pair<double, double>> sent; };
    for (const auto& c : { Case { 5.0, { { 0, 5 } } }, Case { 0.0, {} } })
    {
        SCOPED_TRACE (c.stored);
        juce::MemoryBlock state;
        {
            // The inner scope destroys this block before the graph is built, so only the saved
            // bytes carry the value over.
            Const saved;
            saved.setValue (c.stored, false);
            saved.getStateInformation (state);
        }
        // Each round needs a new Constant holding 0. The recorder pointer and ids of the previous
        // round are stale until the builder sets them again.
        clearGraph();
        auto& constant = constantWithRecorder();
        // The builder has already taken the first 0, so an event seen after this comes from the
        // restore alone. Restoring 5 over 0 is a change, restoring 0 over 0 is not.
        constant.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (constant.getValue(), c.stored);
        render (64);
        EXPECT_EQ (take (*recorder), c.sent);

        // Restored again: nothing changes, nothing is sent.
        constant.setStateInformation (state.getData(), (int) state.getSize());
        render (64);
        EXPECT_TRUE (take (*recorder).empty());
    }
}

//==============================================================================
TEST_F (ConstantAndReadout, ReadoutShowsTheLastValueAndZeroOnceUnwired)
{
    auto& readout = readoutWithSource();
    EXPECT_EQ (labelOf (readout), "Readout = 0");

    // All three arrive in one block, and only the last has to reach the display.
    send ({ 1, 2, 3 });
    EXPECT_TRUE (shows (readout, "3"));

    // A block without events changes nothing.
    render (64);
    severalTicks();
    EXPECT_EQ (labelOf (readout), "Readout = 3");

    // Removing the wire from the graph does not replace telling the blocks: both ends get
    // portDisconnected, the source for its output and the Readout for its input.
    ASSERT_TRUE (graph.removeConnection (makeWire (sourceId, value, readoutId, value)));
    blockOf<InternalPlugin> (sourceId).portDisconnected (0, false, value);
    readout.portDisconnected (0, true, value);
    settle();
    EXPECT_TRUE (shows (readout, "0"));
    // More blocks without a wire must not bring the old 3 back.
    render (64);
    render (64);
    severalTicks();
    EXPECT_EQ (labelOf (readout), "Readout = 0");

    // The row is read-only.
    juce::Array<juce::PropertyComponent*> rows;
    readout.getPropertyComponents (rows, nullptr);
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (rows[0]->getName(), "Value");
    auto* text = dynamic_cast<brivota::TextPropertyComponent*> (rows[0]);
    ASSERT_NE (text, nullptr);
    EXPECT_FALSE (text->getLabel()->isEditable());
    // The rows come as raw pointers and no panel takes them over here, so the test deletes them.
    for (auto* r : rows)
        delete r;
}

TEST_F (ConstantAndReadout, EveryNaNEventIsShownAgain)
{
    auto& readout = readoutWithSource();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int shown = 0;
    readout.setPropertyCallback ("Value", [&] (const juce::var&) { ++shown; });

    for (int i = 1; i <= 3; ++i)
    {
        send ({ nan });
        // Waits for this round's notification before the next NaN is sent. The display follows a
        // timer, so two events between ticks could show up as one.
        ASSERT_TRUE (pumpUntil ([&] { return shown == i; }));
    }
    // How NaN is spelled as text depends on the platform, so the expected text is made by the same
    // conversion.
    EXPECT_EQ (labelOf (readout), "Readout = " + juce::String (nan));

    render (64); // nothing arrives: nothing shown
    severalTicks();
    EXPECT_EQ (shown, 3);
}

TEST_F (ConstantAndReadout, ItsOwnLateNotificationNeverSetsTheDisplayBack)
{
    auto& readout = readoutWithSource();
    send ({ 3 });

    // While "Value" is being written with 3, the audio thread moves on to 8.
    bool once = false;
    readout.setPropertyCallback ("Value", [&] (const juce::var&)
    {
        // The callback runs again when 8 is shown. The flag lets only the first call send, so
        // showing 8 does not send another event.
        if (std::exchange (once, true))
            return;
        send ({ 8 });
    });
    ASSERT_TRUE (pumpUntil ([&] { return once; }));
    // The write of 3 finishes after 8 has arrived. Were its notification taken for a value set
    // from outside, this would read 3.
    EXPECT_EQ (readout.getShownValue(), 8.0);
    EXPECT_TRUE (shows (readout, "8"));

    // A value set from outside (a script, a restored state) is shown.
    readout.setPropertyCallback ("Value", {});
    // No event is sent here: the text alone must change the display.
    readout.setProperty ("Value", "12", true);
    EXPECT_TRUE (shows (readout, "12"));
}
