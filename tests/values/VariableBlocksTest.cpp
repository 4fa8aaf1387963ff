#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "blocks/values/VariableBlocks.h"
#include "framework/PropertyComponents.h"
#include "values/ValueGraphFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using ValueEvents = std::vector<std::pair<double, double>>; // (position, value)

class Variables : public ValueGraph
{
protected:
    GlobalVariableStore& store() { return format.variables; }

    /** A Read Variable of that name wired to a recorder. */
    ReadVariable& reader (const juce::String& variable, bool wired = true)
    {
        readerId = addByName ("Read Variable");
        auto& r = blockOf<ReadVariable> (readerId);
        r.setProperty ("Variable", variable, true);
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, 1), recorderId);
        if (wired)
            connect (readerId, value, recorderId, value);
        prepare (64);
        settle();
        return r;
    }

    /** A source wired to a Write Variable of that name. */
    WriteVariable& writer (const juce::String& variable)
    {
        source = &add (std::make_unique<SourceBlock> (0, 1), sourceId);
        writerId = addByName ("Write Variable");
        auto& w = blockOf<WriteVariable> (writerId);
        w.setProperty ("Variable", variable, true);
        connect (sourceId, value, writerId, value);
        prepare (64);
        settle();
        return w;
    }

    ValueEvents run()
    {
        recorder->clearRecords();
        render (64);
        ValueEvents e;
        for (auto& v : recorder->valueEvents)
            e.push_back ({ v.position, v.value });
        return e;
    }

    void send (std::initializer_list<double> values)
    {
        int p = 0;
        for (auto v : values)
            source->nextValues[0].add (v, p++);
        render (64);
    }

    static juce::String labelOf (InternalPlugin& block)
    {
        EXPECT_FALSE (block.customActions->showNameInLabel);
        return block.customActions->labelText();
    }

    /** An Alt press on the block, as the canvas hands it over. */
    static void altPress (InternalPlugin& block)
    {
        juce::Component c;
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, {}, juce::ModifierKeys (juce::ModifierKeys::altModifier), 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        block.customActions->onAltMouseDown (e);
    }

    static juce::MemoryBlock stateWith (const juce::String& variable, bool isWriter)
    {
        GlobalVariableStore unused;
        std::unique_ptr<VariableBlock> b;
        if (isWriter)
            b = std::make_unique<WriteVariable> (&unused);
        else
            b = std::make_unique<ReadVariable> (&unused);
        b->setProperty ("Variable", variable, true);
        juce::MemoryBlock state;
        b->getStateInformation (state);
        return state;
    }

    NodeID readerId = 0, writerId = 0, recorderId = 0, sourceId = 0;
    RecordingBlock* recorder = nullptr;
    SourceBlock* source = nullptr;
};
} // namespace

//==============================================================================
TEST_F (Variables, LabelsShowTheNameTheArrowAndTheNumber)
{
    store().gx = 0.5;
    auto& r = reader ("gx");
    EXPECT_EQ (labelOf (r), "gx -> 0.5");
    store().gx = 3; // read from the store when the label is drawn
    EXPECT_EQ (labelOf (r), "gx -> 3");

    auto& w = writer ("ga");
    send ({ 12 });
    EXPECT_EQ (labelOf (w), "ga <- 12");

    auto& blank = blockOf<ReadVariable> (addByName ("Read Variable"));
    EXPECT_EQ (labelOf (blank), "N/A");
    auto& blankWriter = blockOf<WriteVariable> (addByName ("Write Variable"));
    EXPECT_EQ (labelOf (blankWriter), "N/A");
    EXPECT_TRUE (blank.prefersCompactView());

    // The side panel offers the nine scalars.
    juce::Array<juce::PropertyComponent*> rows;
    r.getPropertyComponents (rows, nullptr);
    ASSERT_EQ (rows.size(), 1);
    auto* choice = dynamic_cast<brivota::ChoicePropertyComponent*> (rows[0]);
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->getName(), "Variable");
    EXPECT_EQ (choice->getChoices(), (juce::StringArray { "ga", "gb", "gc", "gi", "gj", "gk", "gx", "gy", "gz" }));
    for (auto* row : rows)
        delete row;
}

TEST_F (Variables, WriteWritesOnlyChangesInOrderAndZeroWhenUnwired)
{
    auto& w = writer ("ga");
    send ({ 1, 1, 2 });
    EXPECT_EQ (store().ga, 2.0);

    // Changes only: the same value again writes nothing, even over another writer's value.
    store().ga = 5;
    send ({ 2 });
    EXPECT_EQ (store().ga, 5.0);
    send ({ 1 });
    EXPECT_EQ (store().ga, 1.0);
    EXPECT_EQ (w.getLastValue(), 1.0);
    ASSERT_TRUE (pumpUntil ([&] { return w.getProperty ("Value", {}).equalsWithSameType (1.0); }));

    // An Alt press writes the last value again.
    store().ga = 5;
    altPress (w);
    EXPECT_EQ (store().ga, 1.0);

    ASSERT_TRUE (graph.removeConnection (makeWire (sourceId, value, writerId, value)));
    w.portDisconnected (0, true, value);
    EXPECT_EQ (store().ga, 0.0);
    EXPECT_EQ (labelOf (w), "ga <- 0");
}

TEST_F (Variables, OneOneTwoIsWrittenAsOneThenTwo)
{
    // The store after each block, reset in between: 1, then (1 again) nothing, then 2.
    writer ("gb");
    std::vector<double> seen;
    for (auto v : { 1.0, 1.0, 2.0 })
    {
        store().gb = -1;
        send ({ v });
        seen.push_back (store().gb);
    }
    EXPECT_EQ (seen, (std::vector<double> { 1, -1, 2 }));

    // A NaN is written (and again: it always differs); "Value" holds its text.
    send ({ std::numeric_limits<double>::quiet_NaN() });
    EXPECT_TRUE (std::isnan (store().gb));
    store().gb = 0;
    send ({ std::numeric_limits<double>::quiet_NaN() });
    EXPECT_TRUE (std::isnan (store().gb));
    auto& w = blockOf<WriteVariable> (writerId);
    EXPECT_TRUE (pumpUntil ([&] { return w.getProperty ("Value", {}).toString() == juce::String (std::numeric_limits<double>::quiet_NaN()); }));
}

TEST_F (Variables, ReadEmitsOnConnectionOnChangeAndNeverTwiceTheSame)
{
    // Not wired: nothing to send, even on a change of name.
    auto& r = reader ("ga", false);
    EXPECT_TRUE (run().empty());

    connect (readerId, value, recorderId, value);
    settle();
    EXPECT_EQ (run(), (ValueEvents { { 0, 0 } }));
    EXPECT_TRUE (run().empty());

    store().ga = 4;
    EXPECT_EQ (run(), (ValueEvents { { 0, 4 } }));
    EXPECT_TRUE (run().empty());

    // A new name holding the same value: sent once all the same.
    store().gb = 4;
    r.setProperty ("Variable", "gb", true);
    EXPECT_EQ (run(), (ValueEvents { { 0, 4 } }));

    // An Alt press: once more.
    altPress (r);
    EXPECT_EQ (run(), (ValueEvents { { 0, 4 } }));

    // A change and a request in one block: the change, then the request.
    store().gb = 6;
    r.requestEmission();
    EXPECT_EQ (run(), (ValueEvents { { 0, 6 }, { 1, 6 } }));
}

TEST_F (Variables, ReadSendsNaNInEveryBlock)
{
    reader ("gz");
    run();
    store().gz = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 3; ++i)
    {
        const auto out = run();
        ASSERT_EQ (out.size(), 1u);
        EXPECT_TRUE (std::isnan (out[0].second));
    }
    store().gz = 1;
    EXPECT_EQ (run(), (ValueEvents { { 0, 1 } }));
    EXPECT_TRUE (run().empty());
}

TEST_F (Variables, AVectorElementNamedByARestoredState)
{
    store().gvectors[3][5] = 42;
    readerId = addByName ("Read Variable");
    auto& r = blockOf<ReadVariable> (readerId);
    const auto state = stateWith ("gvectors[3][5]", false);
    r.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (r.getVariableName(), "gvectors[3][5]");
    EXPECT_EQ (r.getAddress(), &store().gvectors[3][5]);
    recorder = &add (std::make_unique<RecordingBlock> (0, 0, 1), recorderId);
    connect (readerId, value, recorderId, value);
    prepare (64);
    settle();
    // The restore and the wire each owe one emission; the change is the first.
    EXPECT_EQ (run(), (ValueEvents { { 0, 42 }, { 1, 42 }, { 2, 42 } }));
    EXPECT_EQ (labelOf (r), "gvectors[3][5] -> 42");

    // Written through a state too.
    writerId = addByName ("Write Variable");
    auto& w = blockOf<WriteVariable> (writerId);
    const auto writerState = stateWith ("gvectors[127][1023]", true);
    w.setStateInformation (writerState.getData(), (int) writerState.getSize());
    w.writeValue (9);
    EXPECT_EQ (store().gvectors[127][1023], 9.0);
}

TEST_F (Variables, AnUnknownNameOrBadIndexLeavesGaAndReadsZero)
{
    store().ga = 7;
    for (auto* name : { "gq", "gvectors[128][0]", "gvectors[-1][2]", "gvectors[3]", "GA", "gvectors[0][1024]" })
    {
        SCOPED_TRACE (name);
        clearGraph();
        auto& w = writer (name);
        send ({ 3 });
        EXPECT_EQ (w.getAddress(), nullptr);
        EXPECT_EQ (store().ga, 7.0);
        EXPECT_EQ (w.getLastValue(), 3.0);

        // Owed for the name and for the wire; the value read is 0.
        reader (name);
        EXPECT_EQ (run(), (ValueEvents { { 0, 0 }, { 1, 0 } }));
    }
    for (auto& v : store().gvectors)
        for (auto x : v)
            ASSERT_EQ (x, 0.0);
}
