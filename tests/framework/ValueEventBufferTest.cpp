/*
 * Checks the order, bounds and storage rules of ValueEventBuffer, which keeps value events sorted
 * by position and lets equal positions stand in the order they were added. Many tests build a
 * buffer with bufferAt, change it, and compare what eventsOf reads back through an Iterator with a
 * list of (position, value) pairs. The storage tests compare raw data pointers before and after an
 * operation and count allocations, so a reallocation shows up even where the events come out
 * right.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "framework/ValueEventBuffer.h"
#include "support/AllocationCounter.h"

using brivota::ValueEventBuffer;

namespace
{
using ValueEvents = std::vector<std::pair<double, double>>; // (position, value)

// Swaps each pair round: add and getNextEvent take the value first, while the expected lists put
// the position first so that they read in time order.
ValueEvents eventsOf (const ValueEventBuffer& b)
{
    ValueEvents result;
    ValueEventBuffer::Iterator it (b);
    double v, p;
    while (it.getNextEvent (v, p))
        result.emplace_back (p, v);
    return result;
}

// Each event's value is its place in the argument list, so events at one position can be told
// apart: { 1, 2, 2 } gives value 0 at 1, then values 1 and 2 at 2.
ValueEventBuffer bufferAt (std::initializer_list<double> positions)
{
    ValueEventBuffer b;
    double value = 0;
    for (auto p : positions)
        b.add (value++, p);
    return b;
}
} // namespace

TEST (ValueEventBuffer, EqualPositionsKeepInsertionOrder)
{
    ValueEventBuffer b;
    b.add (1.0, 5);
    b.add (2.0, 5);
    b.add (0.5, 3);
    EXPECT_EQ (eventsOf (b), (ValueEvents { { 3, 0.5 }, { 5, 1.0 }, { 5, 2.0 } }));
}

TEST (ValueEventBuffer, InsertsIntoLongBuffersInOrder)
{
    // Long enough to exercise the multi-event scan steps.
    ValueEventBuffer b;
    // 9, 3 and 2 each occur twice. The value added is the index, so the two events at 3 carry 1
    // and 3 and must come out in that order.
    const double positions[] = { 9, 3, 15, 3, 0, 12, 7.5, 20, 1, 9, 30, 2, 2, 14 };
    for (int i = 0; i < (int) std::size (positions); ++i)
        b.add (i, positions[i]);

    auto e = eventsOf (b);
    ASSERT_EQ (e.size(), std::size (positions));
    for (size_t i = 1; i < e.size(); ++i)
    {
        ASSERT_LE (e[i - 1].first, e[i].first);
        if (e[i - 1].first == e[i].first)
        {
            EXPECT_LT (e[i - 1].second, e[i].second) << "equal positions must keep insertion order";
        }
    }
}

// The raw data holds two doubles per event and size() counts doubles, hence the division by 2 to
// get an event index. The bound is the first event after the position, past any equal ones: for 2
// it is event 3, the one at 4, and for 3 it is that same event.
TEST (ValueEventBuffer, UpperBound)
{
    auto b = bufferAt ({ 1, 2, 2, 4, 5, 6, 7, 8, 9, 10 });
    const double* first = b.getRawDataPointer();
    const double* last = first + b.size();

    struct Case { double position; int expectedEvent; };
    for (auto c : { Case { 0, 0 }, Case { 2, 3 }, Case { 3, 3 }, Case { 8, 8 }, Case { 9.5, 9 }, Case { 10, 10 }, Case { 100, 10 } })
        EXPECT_EQ ((ValueEventBuffer::upperBound (first, last, c.position) - first) / 2, c.expectedEvent)
            << "position " << c.position;

    // An empty range gives back its own end.
    EXPECT_EQ (ValueEventBuffer::upperBound (first, first, 5.0), first);

    // Comparisons with NaN are false, so a search could stop anywhere. It has to end at the last
    // event, which is why an event added at NaN below lands behind the one at 5 instead of
    // breaking the order of those before it.
    EXPECT_EQ (ValueEventBuffer::upperBound (first, last, std::nan ("")), last);

    ValueEventBuffer withNaN;
    withNaN.add (1, 5);
    withNaN.add (2, std::nan (""));
    auto e = eventsOf (withNaN);
    ASSERT_EQ (e.size(), 2u);
    EXPECT_EQ (e[0].first, 5);
    EXPECT_TRUE (std::isnan (e[1].first));
}

TEST (ValueEventBuffer, Append)
{
    ValueEventBuffer b;
    b.appendWithin (7, 64);
    EXPECT_EQ (eventsOf (b), (ValueEvents { { 0, 7 } }));

    ValueEventBuffer c;
    // The appended event goes one sample after the last one and keeps its fraction: 10.5 gives
    // 11.5. In the empty buffer above it starts at 0.
    c.add (1, 10.5);
    c.appendWithin (2, 64);
    EXPECT_EQ (eventsOf (c), (ValueEvents { { 10.5, 1 }, { 11.5, 2 } }));
}

// Uses appendWithin as the reference for appendEvents, so the cases list no expected positions. In
// a block of 4 samples, for instance, nine events go to 0, 1, 2 and 3 and the other five stack up
// on 3.
TEST (ValueEventBuffer, AppendingManyAtOnceGivesWhatAppendingOneByOneGives)
{
    struct Case { const char* what; ValueEvents before; int numSamples; int count; };
    const Case cases[] = {
        { "empty", {}, 64, 3 },
        { "a burst past the block's end", {}, 4, 9 },
        { "after an event inside", { { 10, 1 } }, 64, 5 },
        { "after an event on the last sample", { { 63, 1 } }, 64, 2 },
        { "after an event past the end", { { 2, 1 }, { 100, 2 } }, 64, 3 },
        { "a block of one sample", {}, 1, 3 },
        { "nothing added", { { 5, 1 } }, 64, 0 },
        { "after an event before the block", { { -5, 1 } }, 64, 3 },
    };

    for (const auto& c : cases)
    {
        ValueEventBuffer oneByOne, batch;
        for (auto [p, v] : c.before)
        {
            oneByOne.add (v, p);
            batch.add (v, p);
        }
        for (int i = 0; i < c.count; ++i)
            oneByOne.appendWithin (20 + i, c.numSamples);
        // appendEvents is told the count up front and hands the callback a function that places
        // one value per call; the callback here calls it exactly that many times.
        batch.appendEvents (c.count, c.numSamples, [&] (auto&& put)
        {
            for (int i = 0; i < c.count; ++i)
                put (20 + i);
        });
        EXPECT_EQ (eventsOf (batch), eventsOf (oneByOne)) << c.what;
    }

    // At the reserve's edge, what does not fit is left out and counted, as one by one.
    ValueEventBuffer oneByOne, batch;
    // Leaves room for two events. Of the five that follow, two fit and three do not, which gives
    // the 3 expected from both ways.
    for (int i = 0; i < ValueEventBuffer::reservedEvents - 2; ++i)
    {
        oneByOne.add (i, 0.0);
        batch.add (i, 0.0);
    }
    int refused = 0;
    for (int i = 0; i < 5; ++i)
        refused += oneByOne.appendWithin (20 + i, 64) ? 0 : 1;
    // The return value is the number of events left out, whereas appendWithin reports each refusal
    // by returning false.
    const int leftOut = batch.appendEvents (5, 64, [&] (auto&& put)
    {
        for (int i = 0; i < 5; ++i)
            put (20 + i);
    });
    EXPECT_EQ (refused, 3);
    EXPECT_EQ (leftOut, 3);
    EXPECT_EQ (eventsOf (batch), eventsOf (oneByOne));
}

TEST (ValueEventBuffer, ReadsOfValues)
{
    // With no events, the position reads as -1 and the value reads return the fallback passed in,
    // whatever the index.
    ValueEventBuffer empty;
    EXPECT_EQ (empty.getNumEvents(), 0);
    EXPECT_EQ (empty.getLastPosition(), -1);
    EXPECT_EQ (empty.getLastValue (42), 42);
    EXPECT_EQ (empty.getValue (0, 43), 43);
    EXPECT_EQ (empty.getValue (5, 44), 44);

    ValueEventBuffer b;
    b.add (10, 0);
    b.add (20, 3);
    b.add (30, 7);
    EXPECT_EQ (b.getNumEvents(), 3);
    EXPECT_EQ (b.getLastValue (0), 30);
    EXPECT_EQ (b.getLastPosition(), 7);
    // Once there are events, an index out of range is clamped to the first or last one, so the
    // fallback 0 is not returned here.
    EXPECT_EQ (b.getValue (-3, 0), 10);
    EXPECT_EQ (b.getValue (1, 0), 20);
    EXPECT_EQ (b.getValue (99, 0), 30);
}

// The arguments are a start and a length, and the last position removed is start + length - 1.
// From 0 over 512 that is 511, so 511 goes but 511.5 stays, although it lies before 512.
TEST (ValueEventBuffer, RemoveRangeBounds)
{
    auto b = bufferAt ({ -1, 0, 511, 511.5, 512 });
    b.removeRange (0, 512);
    auto e = eventsOf (b);
    ASSERT_EQ (e.size(), 3u);
    EXPECT_EQ (e[0], (std::pair<double, double> { -1, 0 }));
    EXPECT_EQ (e[1], (std::pair<double, double> { 511.5, 3 }));
    EXPECT_EQ (e[2], (std::pair<double, double> { 512, 4 }));

    auto middle = bufferAt ({ 0, 10, 20, 30 });
    middle.removeRange (10, 11); // removes 10 and 20
    EXPECT_EQ (eventsOf (middle), (ValueEvents { { 0, 0 }, { 30, 3 } }));

    ValueEventBuffer neverAllocated;
    neverAllocated.removeRange (0, 100);
    EXPECT_EQ (neverAllocated.getNumEvents(), 0);
}

TEST (ValueEventBuffer, AddFrom)
{
    auto source = bufferAt ({ -2, 0, 5, 10, 15 });

    // A negative length means no end. The offset is added to the position after the range has been
    // applied to the source: start -3 with length 2 picks the event at -2, and offset -1 puts it
    // at -3.
    struct Case { double start, length, offset; ValueEvents expected; };
    const Case cases[] = {
        { 0, -1, 100, { { 100, 1 }, { 105, 2 }, { 110, 3 }, { 115, 4 } } },
        { 5, 10, 0, { { 5, 2 }, { 10, 3 } } },
        { 5, 0, 0, {} },
        { 16, -1, 0, {} },
        { -3, 2, -1, { { -3, 0 } } },
    };
    for (auto& c : cases)
    {
        ValueEventBuffer dest;
        ValueEventBuffer::addFrom (dest, source, c.start, c.length, c.offset);
        EXPECT_EQ (eventsOf (dest), c.expected) << "start " << c.start << " length " << c.length;
    }

    // ValueEvents already in the destination at a position stay before the copied ones.
    ValueEventBuffer dest;
    dest.add (-7, 5);
    ValueEventBuffer::addFrom (dest, source, 5, 1, 0);
    EXPECT_EQ (eventsOf (dest), (ValueEvents { { 5, -7 }, { 5, 2 } }));
}

TEST (ValueEventBuffer, ClearKeepsStorageAndReserveAvoidsAllocation)
{
    ValueEventBuffer b;
    b.ensureStorageAllocated (772);
    const double* storage = b.getRawDataPointer();
    ASSERT_NE (storage, nullptr);

    // Positions fall from 771 to 0, so each new event moves all those already stored. The
    // unchanged pointer shows that the reserved room was enough for that.
    for (int i = 0; i < 772; ++i)
        b.add (i, 771 - i); // every insertion at the front
    EXPECT_EQ (b.getRawDataPointer(), storage);
    EXPECT_EQ (b.getNumEvents(), 772);

    b.clear();
    EXPECT_EQ (b.getNumEvents(), 0);
    EXPECT_EQ (b.getRawDataPointer(), storage);
}

TEST (ValueEventBuffer, CopySwapAndSelfAssignment)
{
    auto a = bufferAt ({ 1, 2 });
    auto b = bufferAt ({ 7 });
    ValueEventBuffer copy (a);
    EXPECT_EQ (eventsOf (copy), eventsOf (a));

    auto& self = a;
    // Assigning a buffer to itself must not clear the events before they are copied.
    a = self;
    EXPECT_EQ (eventsOf (a), (ValueEvents { { 1, 0 }, { 2, 1 } }));

    a.swap (b);
    EXPECT_EQ (eventsOf (a), (ValueEvents { { 7, 0 } }));
    EXPECT_EQ (eventsOf (b), (ValueEvents { { 1, 0 }, { 2, 1 } }));
}

TEST (ValueEventBuffer, RoomForLongBlocksIsKeptThroughRemovalsSwapsAndMoves)
{
    // A block size below the usual reserve still gets the usual reserve; a longer block gets one
    // event per sample.
    EXPECT_EQ (ValueEventBuffer::reserveForBlockSize (0), ValueEventBuffer::reservedEvents);
    EXPECT_EQ (ValueEventBuffer::reserveForBlockSize (512), ValueEventBuffer::reservedEvents);
    EXPECT_EQ (ValueEventBuffer::reserveForBlockSize (10000), 10000);

    // Reserved for 10000 events, a smaller later reserve keeps that room: the audio-thread
    // appends fill all of it without allocating, and refuse the next one.
    const int n = 10000;
    ValueEventBuffer b;
    b.ensureStorageAllocated (n);
    b.ensureStorageAllocated (ValueEventBuffer::reservedEvents);
    EXPECT_EQ (b.getEventRoom(), n);
    // Appends count events in a block of count samples, so an empty buffer with enough room gets
    // one at each position from 0 to count - 1. Returns how many were accepted.
    auto fill = [] (ValueEventBuffer& buffer, int count)
    {
        int added = 0;
        for (int i = 0; i < count; ++i)
            added += buffer.appendWithin (i, count) ? 1 : 0;
        return added;
    };
    {
        brivota::test::ScopedAllocationCounter allocations;
        EXPECT_EQ (fill (b, n + 1), n);

        // Removing most events keeps the storage: filling it again allocates nothing either.
        b.removeRange (0.0, (double) n - 1);
        // Length n - 1 from 0 reaches position n - 2, so only the event at 9999 is left.
        EXPECT_EQ (b.getNumEvents(), 1);
        b.clear();
        EXPECT_EQ (fill (b, n), n);
        EXPECT_EQ (allocations.getCount(), 0);
    }

    // The room goes with the storage; a buffer never reserved has the usual one.
    ValueEventBuffer other;
    b.swap (other);
    EXPECT_EQ (other.getEventRoom(), n);
    EXPECT_EQ (b.getEventRoom(), ValueEventBuffer::reservedEvents);

    juce::Array<ValueEventBuffer> pool;
    pool.add (ValueEventBuffer());
    // Swapping puts the reserved storage into the array's element. When the array grows, the
    // element must take its storage and room along: the same pointer afterwards means that nothing
    // was copied into a new allocation.
    pool.getReference (0).swap (other);
    const double* storage = pool.getReference (0).getRawDataPointer();
    for (int i = 0; i < 100; ++i)
        pool.add (ValueEventBuffer()); // grows the array, moving its buffers
    EXPECT_EQ (pool.getReference (0).getRawDataPointer(), storage);
    EXPECT_EQ (pool.getReference (0).getEventRoom(), n);

    // Merging two buffers of 6000 events within a scratch of that room: 2000 left out.
    ValueEventBuffer first, second, scratch;
    for (auto* x : { &first, &second, &scratch })
        x->ensureStorageAllocated (n);
    // Both buffers cover positions 0 to 5999, so every position occurs once in each.
    fill (first, 6000);
    fill (second, 6000);
    {
        brivota::test::ScopedAllocationCounter allocations;
        EXPECT_EQ (ValueEventBuffer::mergeWithinReserve (first, second, 6000.0, scratch), 2000);
        EXPECT_EQ (allocations.getCount(), 0);
    }
    // The result ends up in the first buffer, full to its room, and that room is still n after the
    // merge has used the scratch.
    EXPECT_EQ (first.getNumEvents(), n);
    EXPECT_EQ (first.getEventRoom(), n);
}

TEST (ValueEventBuffer, IteratorSeeksAndEditsInPlace)
{
    auto b = bufferAt ({ 0, 4, 4, 9 });
    ValueEventBuffer::Iterator it (b);

    // Seeking returns the position of the next event at or after the given one, here 4 for 3, or
    // -1 when there is none. It may land on several equal events and then stands before the first
    // of them.
    EXPECT_EQ (it.setNextSamplePosition (3), 4);
    double v, p;
    ASSERT_TRUE (it.getNextEvent (v, p));
    EXPECT_EQ (p, 4);
    EXPECT_EQ (v, 1); // first of the two at 4

    EXPECT_EQ (it.setNextSamplePosition (10), -1);
    EXPECT_FALSE (it.getNextEvent (v, p));

    // This search does not depend on where the iterator stands: it finds 9 although the seek above
    // ran off the end. When it finds nothing, it sets the value to the fallback and the position
    // to -1.
    EXPECT_TRUE (it.getNextEventAtOrAfter (5, v, p, -5));
    EXPECT_EQ (p, 9);
    EXPECT_FALSE (it.getNextEventAtOrAfter (9.5, v, p, -5));
    EXPECT_EQ (v, -5);
    EXPECT_EQ (p, -1);

    // The pointer leads into the buffer's own storage, so a value can be changed without taking
    // the event out. The position is only copied to p, so the order cannot be upset this way.
    ValueEventBuffer::Iterator editor (b);
    double* value = nullptr;
    while (editor.getNextEventPointer (value, p))
        *value *= 10;
    EXPECT_EQ (eventsOf (b), (ValueEvents { { 0, 0 }, { 4, 10 }, { 4, 20 }, { 9, 30 } }));
}
