/*
 * Renders the two-input blocks Add, Subtract, Multiply and Divide and the one-input Abs inside a
 * graph, and compares the events they send with expected values and positions. In most tests build
 * wires a source, the block and a recorder, then each run queues events, renders one block and
 * returns what the recorder got. A two-input block keeps each input's last value between runs, so
 * the order of runs matters, and a test starts again from zero with clearGraph and build. For
 * random inputs the expected values come from a plain reference walk that holds no state of its
 * own. Results are expected one per sample from 0, whatever the input positions were, with any
 * surplus on the last sample.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <gtest/gtest.h>

#include "blocks/values/ArithmeticBlocks.h"
#include "support/AllocationCounter.h"
#include "values/ValueGraphFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using Op = std::function<double (double, double)>;
using ValueEvents = std::vector<std::pair<double, double>>; // (position, value)
using ValueEvent = RecordingBlock::ValueEvent;

struct Operation
{
    const char* name;
    const char* sign;
    // Takes input 1's value first, which matters for Subtract and Divide.
    Op op;
};

// Divide is bare floating-point division, so the block is held to the same infinities and NaN for
// a zero divisor.
const Operation operations[] = {
    { "Add", "+", [] (double x, double y) { return x + y; } },
    { "Subtract", "-", [] (double x, double y) { return x - y; } },
    { "Multiply", "*", [] (double x, double y) { return x * y; } },
    { "Divide", "/", [] (double x, double y) { return x / y; } },
};

/** The pairing of the two inputs as it is written down, without shortcuts: input 1's events,
    then input 2's from one sample after the last event taken, each paired with the other
    input's first event at or after it (searched from the start), else its last value. */
std::vector<double> transcribedWalk (const ValueEvents (&inputs)[2], const double (&lastValues)[2], const Op& op)
{
    std::vector<double> out;
    // One sample before the block, so the skip below starts at position 0 for input 1, and for
    // input 2 as well when input 1 has no events.
    double lastPosition = -1.0;
    for (int j = 0; j < 2; ++j)
    {
        const int other = 1 - j;
        const auto& events = inputs[j];
        size_t e = 0;
        // Checked once per input, before lastPosition moves on: events of one input less than a
        // sample apart all count. After an event at 5 on input 1, input 2 loses one at 5.5 and
        // keeps one at 6.
        while (e < events.size() && events[e].first < lastPosition + 1.0)
            ++e;
        for (; e < events.size(); ++e)
        {
            const auto [p, v] = events[e];
            lastPosition = p;
            // The caller must already have put this block's events into lastValues: with 1 and 2
            // on input 1 at 0 and 1, and 10 on input 2 at 0, the second result is 2 + 10.
            double o = lastValues[other];
            for (const auto& f : inputs[other])
                if (f.first >= p)
                {
                    o = f.second;
                    break;
                }
            // Input 1 stays the left operand in the second pass too, or Subtract and Divide would
            // come out reversed there.
            out.push_back (j == 0 ? op (v, o) : op (o, v));
        }
    }
    return out;
}

/** A source of two value outputs, one block under test and a recorder of its output, wired
    as a project does. */
class Arithmetic : public ValueGraph
{
protected:
    // An input left unwired stays at 0, as the source's events for it have nowhere to go. A failed
    // assertion here returns from build only, not from the calling test.
    void build (const juce::String& name, bool wireFirst = true, bool wireSecond = true, int blockSize = 512)
    {
        NodeID sourceId;
        source = &add (std::make_unique<SourceBlock> (0, 2), sourceId);
        testedId = addByName (name);
        ASSERT_NE (testedId, 0u);
        NodeID recorderId;
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, 1), recorderId);

        if (wireFirst)
            connect (sourceId, value, testedId, value);
        if (wireSecond)
            connect (sourceId, value + 1, testedId, value + 1);
        connect (testedId, value, recorderId, value);
        // The local hides the member, which a test needs later to remove a wire.
        this->sourceId = sourceId;
        prepare (blockSize);
    }

    /** Renders one block with these events on the source's two outputs; what the block sent. */
    std::vector<ValueEvent> run (const ValueEvents& first, const ValueEvents& second, int numSamples = 512)
    {
        // add takes the value before the position, the reverse of the pair.
        for (auto [p, v] : first)
            source->nextValues[0].add (v, p);
        for (auto [p, v] : second)
            source->nextValues[1].add (v, p);
        // Limits the result to this one block; a test that wants several blocks together calls
        // render itself.
        recorder->clearRecords();
        render (numSamples);
        return recorder->valueEvents;
    }

    static std::vector<double> valuesOf (const std::vector<ValueEvent>& events)
    {
        std::vector<double> v;
        for (auto& e : events)
            v.push_back (e.value);
        return v;
    }

    static std::vector<double> positionsOf (const std::vector<ValueEvent>& events)
    {
        std::vector<double> p;
        for (auto& e : events)
            p.push_back (e.position);
        return p;
    }

    SourceBlock* source = nullptr;
    RecordingBlock* recorder = nullptr;
    NodeID testedId = 0, sourceId = 0;
};

/** Equal, a NaN equal to a NaN. */
void expectSameValues (const std::vector<double>& got, const std::vector<double>& expected, const std::string& what)
{
    // Returns before the loop could read past the shorter vector, but the calling test goes on.
    ASSERT_EQ (got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
    {
        // A NaN never equals itself, so EXPECT_EQ would fail on a matching pair; a NaN against a
        // number still reaches it and fails.
        if (! (std::isnan (got[i]) && std::isnan (expected[i])))
            EXPECT_EQ (got[i], expected[i]) << what << ", event " << i;
    }
}
} // namespace

//==============================================================================
TEST_F (Arithmetic, TheWalkOfTwoInputsThroughAGraph)
{
    // A at 0 and B at 100 on input 1, C at 50 and D at 200 on input 2: op (A, C), op (B, D),
    // op (B, D) at 0, 1, 2; C gives nothing of its own, D's partner is input 1's last value.
    const double A = 6, B = 3, C = 2, D = 4;
    // For Subtract this is 6 - 2 = 4, then 3 - 4 = -1 twice: after B at 100 input 2 resumes from
    // 101, which passes over C at 50.
    for (const auto& o : operations)
    {
        SCOPED_TRACE (o.name);
        clearGraph();
        build (o.name);
        const auto out = run ({ { 0, A }, { 100, B } }, { { 50, C }, { 200, D } });
        EXPECT_EQ (valuesOf (out), (std::vector<double> { o.op (A, C), o.op (B, D), o.op (B, D) }));
        EXPECT_EQ (positionsOf (out), (std::vector<double> { 0, 1, 2 }));
    }
}

TEST_F (Arithmetic, CasesOfTheWalk)
{
    struct Case { const char* what; ValueEvents first, second; std::vector<double> sums; };
    const Case cases[] = {
        { "nothing arrives", {}, {}, {} },
        { "input 2 falls back on its last value", { { 0, 1 }, { 1, 2 } }, { { 0, 10 } }, { 11, 12 } },
        { "equal positions give one result", { { 0, 1 } }, { { 0, 10 } }, { 11 } },
        { "equal positions further on", { { 5, 1 }, { 9, 2 } }, { { 5, 10 }, { 9, 20 } }, { 11, 22 } },
        { "input 2 at a later position of its own", { { 5, 1 } }, { { 5, 10 }, { 6, 20 } }, { 11, 21 } },
        { "input 2 less than a sample after input 1", { { 5, 1 } }, { { 5.5, 10 } }, { 11 } },
        { "input 2 alone", {}, { { 3, 7 }, { 4, 8 } }, { 7, 8 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Without a fresh block the last values of one case would leak into the next: "input 2
        // alone" gives 7 and 8 only while input 1 is still 0.
        clearGraph();
        build ("Add");
        EXPECT_EQ (valuesOf (run (c.first, c.second)), c.sums);
    }
}

TEST_F (Arithmetic, ALinearWalkEqualsTheWrittenOneOnRandomInputs)
{
    // Small blocks, few positions: equal positions, events outside the block and inputs
    // without events all come up often. Requests now and then.
    constexpr int blockSize = 16;
    // The fixed seed repeats the same inputs on each run, though another standard library may map
    // the same random bits to other numbers.
    std::mt19937 random (50);
    std::uniform_int_distribution<int> count (0, 5), position (-2, blockSize + 1), request (0, 5);
    std::uniform_real_distribution<double> value (-8.0, 8.0);

    for (const auto& o : operations)
    {
        SCOPED_TRACE (o.name);
        clearGraph();
        build (o.name, true, true, blockSize);
        auto& block = blockOf<TwoInputArithmetic> (testedId);
        // Mirrors the values kept by the block, so it starts again with each new block and carries
        // over the rounds. While input 2 is still 0, Divide can give infinities or NaN here.
        double lastValues[2] = { 0.0, 0.0 };

        for (int round = 0; round < 300; ++round)
        {
            ValueEvents sent[2], inside[2];
            for (int j = 0; j < 2; ++j)
            {
                for (int n = count (random); --n >= 0;)
                {
                    // Now and then half a sample.
                    const double p = position (random) + (request (random) == 0 ? 0.5 : 0.0);
                    sent[j].push_back ({ p, value (random) });
                }
                // Stable, because among events at one position the first is the partner taken; the
                // reference and the block must see them in the same order.
                std::stable_sort (sent[j].begin(), sent[j].end(), [] (auto& a, auto& b) { return a.first < b.first; });
                for (auto& e : sent[j])
                    if (e.first >= 0 && e.first < blockSize)
                        inside[j].push_back (e);
                // Done before the reference walk, which falls back on the values at the end of the
                // block. An input with nothing inside the block keeps its value from an earlier
                // round.
                if (! inside[j].empty())
                    lastValues[j] = inside[j].back().second;
            }

            auto expected = transcribedWalk (inside, lastValues, o.op);
            const int requests = request (random) == 0 ? request (random) + 1 : 0;
            for (int r = 0; r < requests; ++r)
            {
                block.requestEmission();
                // Requests are answered after the walk's results, from the last values, even in a
                // block without events.
                expected.push_back (o.op (lastValues[0], lastValues[1]));
            }

            const auto out = run (sent[0], sent[1], blockSize);
            expectSameValues (valuesOf (out), expected, "round " + std::to_string (round));
            // A round has at most 5 + 5 results and 6 requests, so each gets its own sample here;
            // the burst test covers the surplus.
            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_EQ (out[i].position, juce::jmin ((double) i, (double) blockSize - 1));
            // Failed assertions in the helper do not end this test, and one wrong last value could
            // spoil the rounds that follow.
            if (HasFailure())
                return;
        }
    }
}

TEST_F (Arithmetic, EventsOutsideTheBlockAreIgnoredAndLeaveTheLastValue)
{
    build ("Add");
    run ({}, { { 0, 10 } });
    // Before the block and at its length: no result, input 2 keeps 10.
    EXPECT_TRUE (run ({ { 512, 1 } }, { { 512, 7 }, { 600, 8 } }).empty());
    EXPECT_TRUE (run ({}, { { -1, 7 } }).empty());
    // 1 + 10; a stored 7 or 8 from outside the block would give 8 or 9.
    EXPECT_EQ (valuesOf (run ({ { 3, 1 } }, {})), (std::vector<double> { 11 }));
}

TEST_F (Arithmetic, OneInputWiredCombinesWithZero)
{
    struct Case { const char* name; bool first; ValueEvents events; std::vector<double> expected; };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "Add", true, { { 0, 4 }, { 1, 5 } }, { 4, 5 } },
        { "Subtract", false, { { 0, 3 } }, { -3 } },
        { "Multiply", true, { { 0, 4 } }, { 0 } },
        // Division by the 0 of an unwired "Value 2": signed infinities, and NaN for 0.
        { "Divide", true, { { 0, 5 }, { 1, 0 }, { 2, -5 } }, { inf, nan, -inf } },
        { "Divide", false, { { 0, 5 } }, { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.first ? " with Value 1" : " with Value 2"));
        clearGraph();
        build (c.name, c.first, ! c.first);
        const auto out = c.first ? run (c.events, {}) : run ({}, c.events);
        // Compared through the helper because 0 / 0 in the first Divide case is NaN.
        expectSameValues (valuesOf (out), c.expected, c.name);
    }
}

TEST_F (Arithmetic, MultiplyAndDivideForgetAnUnwiredInputAddAndSubtractKeepIt)
{
    // As the canvas does after removing a wire: the graph loses it, then the ends are told.
    struct Case { const char* name; double expected; };
    const double inf = std::numeric_limits<double>::infinity();
    // Input 2 holds 10 when its wire goes and 3 then arrives on input 1: kept, it gives 3 + 10 and
    // 3 - 10; forgotten, 3 * 0 and 3 / 0.
    for (const auto& c : { Case { "Add", 13 }, Case { "Subtract", -7 }, Case { "Multiply", 0 }, Case { "Divide", inf } })
    {
        SCOPED_TRACE (c.name);
        clearGraph();
        build (c.name);
        run ({}, { { 0, 10 } });
        ASSERT_TRUE (graph.removeConnection (makeWire (sourceId, value + 1, testedId, value + 1)));
        blockOf<InternalPlugin> (sourceId).portDisconnected (1, false, value);
        blockOf<InternalPlugin> (testedId).portDisconnected (1, true, value);
        settle();
        EXPECT_EQ (valuesOf (run ({ { 0, 3 } }, {})), (std::vector<double> { c.expected }));
    }
}

TEST_F (Arithmetic, AbsClearsTheSignBitOfEveryEventAndHasNoRequests)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    build ("Abs", true, false);
    auto& abs = blockOf<ValueAbs> (testedId);
    EXPECT_EQ (abs.customActions, nullptr);
    abs.requestEmission(); // nothing on the canvas asks; one asked anyway is never served

    const auto out = run ({ { 0, -2.5 }, { 1, 2.5 }, { 2, -0.0 }, { 3, -inf }, { 4, -nan }, { 4, 7 } }, {});
    ASSERT_EQ (out.size(), 6u);
    EXPECT_EQ (out[0].value, 2.5);
    EXPECT_EQ (out[1].value, 2.5);
    EXPECT_EQ (out[2].value, 0.0);
    // Needed besides the equality above, since -0.0 compares equal to 0.0.
    EXPECT_FALSE (std::signbit (out[2].value));
    EXPECT_EQ (out[3].value, inf);
    EXPECT_TRUE (std::isnan (out[4].value));
    EXPECT_FALSE (std::signbit (out[4].value));
    EXPECT_EQ (out[5].value, 7.0);
    // The two events sent at 4 come out at 4 and 5: positions follow the count of results, not the
    // input.
    EXPECT_EQ (positionsOf (out), (std::vector<double> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_TRUE (run ({}, {}).empty());
}

TEST_F (Arithmetic, ABurstLongerThanTheBlockArrivesWholeAndInOrder)
{
    // Add makes 200 results in a 64-sample block; Abs after it receives every one of them.
    NodeID sourceId, recorderId;
    source = &add (std::make_unique<SourceBlock> (0, 2), sourceId);
    const auto sum = addByName ("Add");
    const auto abs = addByName ("Abs");
    recorder = &add (std::make_unique<RecordingBlock> (0, 0, 1), recorderId);
    connect (sourceId, value, sum, value);
    connect (sum, value, abs, value);
    connect (abs, value, recorderId, value);
    prepare (64);

    ValueEvents burst;
    // Positions are 0.32 apart, so the last, at 63.68, is still inside the block. Add's second
    // input is unwired, so it sends -i + 0 and Abs turns that into i.
    for (int i = 0; i < 200; ++i)
        burst.push_back ({ i * 64.0 / 200.0, -(double) i });
    const auto out = run (burst, {}, 64);

    ASSERT_EQ (out.size(), 200u);
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ (out[(size_t) i].value, (double) i);
        // Results 63 to 199 all share sample 63, and none of these 137 may be lost on the way
        // through Abs.
        EXPECT_EQ (out[(size_t) i].position, juce::jmin (i, 63));
    }
}

TEST_F (Arithmetic, RenderingAllocatesNothingInSteadyStateBurstsAndRequestsIncluded)
{
    build ("Divide", true, true, 64);
    auto& block = blockOf<TwoInputArithmetic> (testedId);
    // Lets the same events go out in every render, with no refilling inside the counted part.
    source->keepScheduled = true;
    for (int i = 0; i < 1000; ++i)
    {
        source->nextValues[0].add (i, i * 0.06);
        source->nextValues[1].add (i + 1, i * 0.06);
    }
    // Room for all 2002 results, so the recorder's own growth is not counted.
    recorder->valueEvents.reserve (4096);

    // An uncounted first block, so that one-time allocations fall outside the counter.
    render (64);
    block.requestEmission();
    block.requestEmission();
    recorder->clearRecords();

    ScopedAllocationCounter counter;
    render (64);
    render (64);
    EXPECT_EQ (counter.getCount(), 0);
    // Two blocks of 1000 results and the 2 requests. Input 1 ends at 59.94, so input 2 would need
    // an event at 60.94 or later to add its own.
    EXPECT_EQ (recorder->valueEvents.size(), 2002u);
}

TEST_F (Arithmetic, EachIsMadeByNameWithItsPortsDescriptionAndLabel)
{
    struct Expected { const char* name; int inputs; const char* label; const char* help; };
    // Abs has no label to compare; only the two-input blocks are checked for one.
    const Expected blocks[] = {
        { "Add", 2, "+", "Add" },
        { "Subtract", 2, "-", "Returns result of subtracting the second input from the first one" },
        { "Multiply", 2, "*", "Multiplies values from the inputs" },
        { "Divide", 2, "/", "Divides first input value by the second one" },
        { "Abs", 1, nullptr, "Absolute value" },
    };

    for (const auto& e : blocks)
    {
        SCOPED_TRACE (e.name);
        auto instance = createByName (e.name);
        auto* block = dynamic_cast<ValueBlock*> (instance.get());
        ASSERT_NE (block, nullptr);

        EXPECT_EQ (block->getName(), e.name);
        const auto d = block->getBlockDescription();
        EXPECT_EQ (d.category, "Events");
        EXPECT_FALSE (block->acceptsMidi());
        EXPECT_FALSE (block->producesMidi());
        EXPECT_TRUE (block->prefersCompactView());
        EXPECT_EQ (block->getTotalNumInputChannels() + block->getTotalNumOutputChannels(), 0);
        EXPECT_EQ (block->getNumMidiInputPorts() + block->getNumMidiOutputPorts(), 0);
        EXPECT_EQ (block->getNumValueInputPorts(), e.inputs);
        EXPECT_EQ (block->getNumValueOutputPorts(), 1);
        EXPECT_EQ (InternalPluginFormat::getBlockHelpText (e.name, d.category), e.help);

        if (e.inputs == 2)
        {
            EXPECT_EQ (block->getPortId (0, true), "Value 1");
            EXPECT_EQ (block->getPortName (1, true), "Value 2");
            EXPECT_EQ (block->getPortId (1, true), "Value 2");
            ASSERT_NE (block->customActions, nullptr);
            EXPECT_EQ (block->customActions->labelText(), e.label);
            EXPECT_FALSE (block->customActions->showNameInLabel);
            EXPECT_TRUE ((bool) block->customActions->onAltMouseDown);
            EXPECT_FALSE ((bool) block->customActions->onDoubleClick);
            EXPECT_FALSE ((bool) block->customActions->onAltDoubleClick);
            EXPECT_FALSE ((bool) block->customActions->onAltDrag);
        }
        else
        {
            EXPECT_EQ (block->getPortName (0, true), "Input");
            EXPECT_EQ (block->getPortId (0, true), "In");
        }
        EXPECT_EQ (block->getPortName (0, false), "Output");
        EXPECT_EQ (block->getPortId (0, false), "Out");
    }
}
