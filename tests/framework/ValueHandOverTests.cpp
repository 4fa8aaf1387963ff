// The pieces that move values between threads and blocks: the hand-over queue, the output
// hand-over, appends kept within the block, and the value intake.

#include <gtest/gtest.h>

#include "TestBlocks.h"
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/HandOverQueue.h"
#include "framework/OutputHandOver.h"
#include "framework/ValueIntake.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

using ValueEvents = std::vector<std::pair<double, double>>;

// Reads by index instead of through an Iterator, with the position first in each pair.
ValueEvents eventsOf (const ValueEventBuffer& b)
{
    ValueEvents e;
    for (int i = 0; i < b.getNumEvents(); ++i)
        e.emplace_back (b.getPosition (i), b.getValueAt (i));
    return e;
}

// Each round fills the queue with three records and empties it again. Three records over four
// slots make every round start at a different slot than the one before, so the wrap falls at
// changing places. next only moves on when a push succeeds, so expected == next at the end means
// that no accepted record was lost or repeated.
TEST (HandOverQueueTest, HoldsOneRecordLessThanItsSlotsInOrderAcrossTheWrap)
{
    HandOverQueue<int> queue (4);
    EXPECT_EQ (queue.getCapacity(), 3);

    int next = 0, expected = 0;
    for (int round = 0; round < 5; ++round)
    {
        // Filling past the end of the storage wraps around to its start.
        while (queue.push (next))
            ++next;
        EXPECT_EQ (queue.getNumReady(), 3);
        EXPECT_EQ (queue.getFreeSpace(), 0);
        EXPECT_FALSE (queue.push (-1));

        int first = -1;
        ASSERT_TRUE (queue.pop (first));
        EXPECT_EQ (first, expected++);
        const int taken = queue.popAll ([&] (int r) { EXPECT_EQ (r, expected++); });
        EXPECT_EQ (taken, 2);
        EXPECT_FALSE (queue.pop (first));
    }
    EXPECT_EQ (expected, next);
}

// Emptying on every seventh push leaves at most seven records waiting, far below the capacity, so
// the pushes are stored and not just refused.
TEST (HandOverQueueTest, PushAndPopNeverAllocate)
{
    HandOverQueue<double> queue (64);
    ScopedAllocationCounter allocations;
    for (int i = 0; i < 1000; ++i)
    {
        queue.push (i);
        if (i % 7 == 0)
            queue.popAll ([] (double) {});
    }
    EXPECT_EQ (allocations.getCount(), 0);
}

// Each digit in steps pushes that value. In "1234567d" the queue takes 1, 2 and 3 and 4 waits
// behind it; 5, 6 and 7 each replace the waiting value, so 4, 5 and 6 count as dropped and 7 goes
// out last. Values thrown away by 'x' do not count: in "123456x7d" only 4 and 5 do.
TEST (OutputHandOverTest, BeyondAFullQueueTheLatestValueWaitsAndTheOnesBetweenAreDropped)
{
    // A queue of three; 'd' drains into the output, 'x' discards as a bypassed block does.
    struct Case { const char* what; const char* steps; std::vector<double> sent; int dropped; };
    const Case cases[] = {
        { "fits",                          "12d",        { 1, 2 }, 0 },
        { "one beyond the queue",          "1234d",      { 1, 2, 3, 4 }, 0 },
        { "the ones between go",           "1234567d",   { 1, 2, 3, 7 }, 3 },
        { "queued again after a drain",    "12345d67d",  { 1, 2, 3, 5, 6, 7 }, 1 },
        { "a drain makes room again",      "12d3456d",   { 1, 2, 3, 4, 5, 6 }, 0 },
        { "a discard forgets the waiting one too", "123456x7d", { 7 }, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OutputHandOver handOver (4);
        ASSERT_EQ (handOver.getCapacity(), 3);
        ValueEventBuffer output;
        output.ensureStorageAllocated (ValueEventBuffer::reservedEvents);

        std::vector<double> sent;
        // Room is made before the counter starts, so that collecting the results does not count as
        // an allocation of the hand-over.
        sent.reserve (16);
        ScopedAllocationCounter allocations;
        for (const char* step = c.steps; *step != 0; ++step)
        {
            if (*step == 'd' || *step == 'x')
            {
                // Every drain or discard stands for a new block, so the output starts empty and no
                // event is collected twice.
                output.clear();
                if (*step == 'd')
                    handOver.drainInto (output, 64);
                else
                    handOver.discardQueued();
                for (int i = 0; i < output.getNumEvents(); ++i)
                    sent.push_back (output.getValueAt (i));
            }
            else
            {
                handOver.push (*step - '0');
            }
        }
        EXPECT_EQ (allocations.getCount(), 0);
        EXPECT_EQ (sent, c.sent);
        EXPECT_EQ (handOver.getNumDropped(), c.dropped);
    }
}

// The first push fills the queue, so the second value takes the waiting path, which is the one
// under test.
TEST (OutputHandOverTest, AWaitingValueKeepsItsBitsAndANaNStaysANaN)
{
    const double quiet = std::numeric_limits<double>::quiet_NaN();
    std::uint64_t otherBits = 0x7ff4000000000001ull;
    double otherNaN;
    // Copying the bytes sets the exact bit pattern; converting the integer would give a large
    // ordinary number.
    std::memcpy (&otherNaN, &otherBits, sizeof (otherNaN));

    for (const double v : { 0.0, -0.0, 1.0e-310, -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::max(), quiet, otherNaN })
    {
        SCOPED_TRACE (v);
        OutputHandOver handOver (2);
        ASSERT_TRUE (handOver.push (1));
        ASSERT_TRUE (handOver.push (v));   // behind the full queue
        ValueEventBuffer output;
        handOver.drainInto (output, 64);
        ASSERT_EQ (output.getNumEvents(), 2);
        // Bits are compared because == would accept 0.0 for -0.0. A NaN only has to remain a NaN,
        // so its bits may change.
        const double got = output.getValueAt (1);
        if (std::isnan (v))
            EXPECT_TRUE (std::isnan (got));
        else
            EXPECT_EQ (std::memcmp (&got, &v, sizeof (v)), 0);
    }
}

// When the output has no room, emit overwrites the value of the last event and counts one drop. -1
// replaces room - 1, then -2 replaces -1, which makes two drops, and the event before the last
// keeps its value room - 2.
TEST (OutputHandOverTest, AFullOutputTakesTheNewestValueInPlaceOfItsLast)
{
    OutputHandOver handOver (8);
    ValueEventBuffer output;
    output.ensureStorageAllocated (ValueEventBuffer::reservedEvents);
    const int room = output.getEventRoom();
    for (int i = 0; i < room; ++i)
        handOver.emit (output, i, 64);
    ASSERT_EQ (handOver.getNumDropped(), 0);

    handOver.emit (output, -1, 64);
    handOver.emit (output, -2, 64);
    EXPECT_EQ (output.getNumEvents(), room);
    EXPECT_EQ (output.getValueAt (room - 2), room - 2.0);
    EXPECT_EQ (output.getValueAt (room - 1), -2.0);
    EXPECT_EQ (output.getPosition (room - 1), 63.0);
    EXPECT_EQ (handOver.getNumDropped(), 2);
}

TEST (AppendWithinTest, FollowsTheLastEventAndStacksOnTheBlocksLastSample)
{
    ValueEventBuffer b;
    b.ensureStorageAllocated (ValueEventBuffer::reservedEvents);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (b.appendWithin (i, 4));
    EXPECT_EQ (eventsOf (b), (ValueEvents { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 3, 4 }, { 3, 5 } }));

    // After an event placed on the last sample by time: there too, after it.
    ValueEventBuffer atEnd;
    atEnd.add (1, 63);
    atEnd.appendWithin (2, 64);
    EXPECT_EQ (eventsOf (atEnd), (ValueEvents { { 63, 1 }, { 63, 2 } }));

    // After events someone put at or past the block's end: on the last sample, before them.
    ValueEventBuffer late;
    late.ensureStorageAllocated (16);
    late.add (1, 2);
    late.add (9, 70);
    // The new event belongs on sample 63, so it has to be inserted in front of the one at 70;
    // putting it at the end would break the order by position.
    late.appendWithin (5, 64);
    EXPECT_EQ (eventsOf (late), (ValueEvents { { 2, 1 }, { 63, 5 }, { 70, 9 } }));

    // A block of no samples puts every event at 0.
    ValueEventBuffer empty;
    empty.appendWithin (1, 0);
    empty.appendWithin (2, 0);
    EXPECT_EQ (eventsOf (empty), (ValueEvents { { 0, 1 }, { 0, 2 } }));
}

// Here the oldest events win: the ten beyond the reserve are refused, so the last value kept is
// reservedEvents - 1. OutputHandOver::emit, by contrast, keeps the newest.
TEST (AppendWithinTest, StopsAtTheReserveWithoutAllocating)
{
    ValueEventBuffer b;
    b.ensureStorageAllocated (ValueEventBuffer::reservedEvents);
    ScopedAllocationCounter allocations;
    int added = 0;
    for (int i = 0; i < ValueEventBuffer::reservedEvents + 10; ++i)
        added += b.appendWithin (i, 64) ? 1 : 0;
    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_EQ (added, ValueEventBuffer::reservedEvents);
    EXPECT_EQ (b.getValueAt (b.getNumEvents() - 1), ValueEventBuffer::reservedEvents - 1);
}

/** A block with two value inputs, ready to process. */
class TwoInputs : public ConfigurableBlock
{
public:
    TwoInputs() : ConfigurableBlock ("Two Inputs")
    {
        setCounts (0, 0, 2, 0, 0, 1);
        // One buffer and one last value per input; takeValueInputs uses the port's index for both.
        for (int i = 0; i < 2; ++i)
            valuePortBuffers.add (new ValueEventBuffer());
        lastValues.insertMultiple (0, 0.0, 2);
        prepareToPlay (48000.0, 64);
    }
};

// Only positions from 0 to 63 belong to a block of 64 samples, so the events at -1, 64 and 1000
// are discarded, and the ports are emptied of them too. The last value comes from the last event
// inside the block, 3 at position 63, and not from the later 5.
TEST (ValueIntakeTest, TakesTheBlocksEventsKeepsTheLastValueAndEmptiesThePorts)
{
    TwoInputs block;
    block.lastValues.set (1, 42.0);
    ValueEventBuffer a, b;
    a.ensureStorageAllocated (64);
    b.ensureStorageAllocated (64);
    a.add (1, -1);
    a.add (2, 0);
    a.add (3, 63);
    a.add (4, 64);
    a.add (5, 1000);
    b.add (6, 64);
    juce::Array<ValueEventBuffer*> ports { &a, &b };

    ScopedAllocationCounter allocations;
    takeValueInputs (block, ports, 64);
    EXPECT_EQ (allocations.getCount(), 0);

    EXPECT_EQ (eventsOf (*block.valuePortBuffers[0]), (ValueEvents { { 0, 2 }, { 63, 3 } }));
    EXPECT_EQ (block.lastValues[0], 3.0);
    // Nothing in the block: the last value stays.
    EXPECT_TRUE (block.valuePortBuffers[1]->isEmpty());
    EXPECT_EQ (block.lastValues[1], 42.0);
    EXPECT_TRUE (a.isEmpty());
    EXPECT_TRUE (b.isEmpty());

    // The block's buffers hold only this block's events.
    a.add (7, 10);
    // A second call must replace what the first one left; otherwise the events at 0 and 63 would
    // show up again in this block.
    takeValueInputs (block, ports, 64);
    EXPECT_EQ (eventsOf (*block.valuePortBuffers[0]), (ValueEvents { { 10, 7 } }));
}

} // namespace
} // namespace brivota::test
