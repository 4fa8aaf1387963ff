#include <algorithm>
#include <random>
#include <vector>
#include <gtest/gtest.h>

#include "blocks/midi_transform/ScheduledMidiQueue.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{
using Bytes = std::vector<juce::uint8>;
using Queue = ScheduledMidiQueue;

/** A controller message that carries a 14-bit serial number. */
Bytes tagged (int serial) { return { 0xB0, (juce::uint8) (serial & 0x7F), (juce::uint8) ((serial >> 7) & 0x7F) }; }

/** A SysEx of the given length whose body carries a serial number. */
Bytes longMessage (int serial, int length)
{
    Bytes b ((size_t) length, (juce::uint8) (serial % 0x7F));
    b.front() = 0xF0;
    b[1] = (juce::uint8) (serial & 0x7F);
    b[2] = (juce::uint8) ((serial >> 7) & 0x7F);
    b.back() = 0xF7;
    return b;
}

Bytes noteOnBytes (int channel, int note)  { return { (juce::uint8) (0x90 + channel), (juce::uint8) note, 100 }; }
Bytes noteOffBytes (int channel, int note) { return { (juce::uint8) (0x80 + channel), (juce::uint8) note, 0 }; }

bool push (Queue& q, juce::int64 key, const Bytes& b) { return q.push (key, b.data(), (int) b.size()); }

Bytes front (Queue& q, int i = 0)
{
    const auto* d = q.getData (i);
    return Bytes (d, d + q.getNumBytes (i));
}

/** What the queue should hold: messages sorted by key, equal keys in arrival order. */
struct Model
{
    struct Item { juce::int64 key; Bytes bytes; };

    void push (juce::int64 key, Bytes b)
    {
        auto it = std::upper_bound (items.begin(), items.end(), key, [] (juce::int64 k, const Item& i) { return k < i.key; });
        items.insert (it, { key, std::move (b) });
    }

    void removeFront (int n) { items.erase (items.begin(), items.begin() + std::min ((size_t) n, items.size())); }

    std::vector<Item> items;
};

void expectSame (Queue& q, const Model& m)
{
    ASSERT_EQ (q.size(), (int) m.items.size());
    for (int i = 0; i < q.size(); ++i)
    {
        ASSERT_EQ (q.getKey (i), m.items[(size_t) i].key) << "at " << i;
        ASSERT_EQ (front (q, i), m.items[(size_t) i].bytes) << "at " << i;
    }
}
} // namespace

//==============================================================================
// Keys drawn around a moving time plus a delay, the way delay lines produce them: mostly in
// order; a delay cut short puts a whole batch before the tail (merged at the front when it lands
// near the head, at the back otherwise); scattered earlier keys; equal keys; batches longer than
// the gathering room; long messages among short ones; removals in between.
TEST (ScheduledMidiQueue, HoldsMessagesInKeyOrderAndEqualKeysInArrivalOrder)
{
    struct Scenario { const char* name; int rounds; int perRound; std::vector<int> delays; int spread; int longEvery; };
    const Scenario scenarios[] = {
        { "in order", 40, 300, { 10000 }, 0, 0 },
        { "delay cut to almost nothing: front merges", 40, 300, { 10000, 10000, 20 }, 0, 0 },
        { "delay halved: merges in the middle", 40, 300, { 10000, 5000 }, 0, 0 },
        { "scattered earlier keys", 40, 300, { 10000 }, 3000, 0 },
        { "batches beyond the gathering room", 6, 3000, { 100000, 50 }, 100000, 0 },
        { "long messages among short", 40, 300, { 10000, 30 }, 3000, 7 },
    };

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        Queue q;
        Model m;
        std::mt19937 random (1234);
        juce::int64 time = 0;
        int serial = 0;

        for (int round = 0; round < s.rounds; ++round)
        {
            const int delay = s.delays[(size_t) round % s.delays.size()];
            for (int i = 0; i < s.perRound; ++i)
            {
                time += (juce::int64) (random() % 3);
                auto key = time + delay;
                if (s.spread > 0 && random() % 4 == 0)
                    key -= (juce::int64) (random() % (unsigned) s.spread);
                if (random() % 5 == 0 && ! m.items.empty())
                    key = m.items[random() % m.items.size()].key; // an equal key

                auto bytes = s.longEvery > 0 && serial % s.longEvery == 0 ? longMessage (serial, 5 + serial % 300)
                                                                          : tagged (serial);
                ++serial;
                ASSERT_TRUE (push (q, key, bytes));
                m.push (key, bytes);
            }

            const int removed = (int) (random() % (unsigned) (q.size() / 2 + 1));
            q.removeFront (removed);
            m.removeFront (removed);
            expectSame (q, m);
        }
    }
}

TEST (ScheduledMidiQueue, RefusesAndCountsWhatDoesNotFit)
{
    Queue q;
    for (int i = 0; i < Queue::capacity; ++i)
        ASSERT_TRUE (push (q, i, tagged (i))) << i;
    EXPECT_EQ (q.getNumDropped(), 0u);

    EXPECT_FALSE (push (q, Queue::capacity, tagged (1)));
    EXPECT_FALSE (push (q, 0, tagged (2)));
    EXPECT_EQ (q.getNumDropped(), 2u);
    EXPECT_EQ (q.size(), Queue::capacity);

    q.removeFront (1);
    EXPECT_TRUE (push (q, Queue::capacity, tagged (3)));
    EXPECT_EQ (q.getKey (Queue::capacity - 1), Queue::capacity);
    EXPECT_EQ (q.getNumDropped(), 2u);
}

TEST (ScheduledMidiQueue, LongMessagesTakeTheirBytesFromABoundedStoreThatWrapsAround)
{
    Queue q;
    constexpr int length = 1000; // 1004 bytes of store each
    const int fit = Queue::longMessageBytes / 1004;

    for (int i = 0; i < fit; ++i)
        ASSERT_TRUE (push (q, i, longMessage (i, length)));
    EXPECT_FALSE (push (q, fit, longMessage (fit, length)));
    EXPECT_EQ (q.getNumDropped(), 1u);
    EXPECT_TRUE (push (q, -1, tagged (5))); // short messages do not need the store
    EXPECT_EQ (front (q), tagged (5));
    q.removeFront (1);

    // Room comes back in arrival order; the new messages wrap to the start of the store.
    Model m;
    for (int i = 0; i < fit; ++i)
        m.push (i, longMessage (i, length));

    for (int round = 0; round < 3 * fit; ++round)
    {
        q.removeFront (1);
        m.removeFront (1);
        const int serial = fit + 1 + round;
        const auto bytes = longMessage (serial, length);
        ASSERT_TRUE (push (q, serial, bytes)) << round;
        m.push (serial, bytes);
    }
    expectSame (q, m);
}

TEST (ScheduledMidiQueue, ReleasedOutOfArrivalOrderTheStoreIsReclaimedOnceTheOldestGoes)
{
    Queue q;
    constexpr int length = 60000;
    ASSERT_TRUE (push (q, 100, longMessage (1, length)));
    ASSERT_TRUE (push (q, 50, longMessage (2, length))); // arrives later, leaves first
    ASSERT_TRUE (push (q, 200, longMessage (3, length)));
    ASSERT_TRUE (push (q, 300, longMessage (4, length)));
    EXPECT_FALSE (push (q, 400, longMessage (5, length)));

    q.removeFront (1); // message 2: its room waits behind message 1
    EXPECT_EQ (front (q), longMessage (1, length));
    EXPECT_FALSE (push (q, 400, longMessage (5, length)));

    q.removeFront (1); // message 1: both rooms come back
    ASSERT_TRUE (push (q, 400, longMessage (5, length)));
    ASSERT_TRUE (push (q, 500, longMessage (6, length)));
    EXPECT_EQ (q.getNumDropped(), 2u);

    const std::vector<Bytes> expected { longMessage (3, length), longMessage (4, length), longMessage (5, length), longMessage (6, length) };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (front (q, i), expected[(size_t) i]);
}

TEST (ScheduledMidiQueue, NoteOffsKeepAReserveSoNoQueuedNoteIsLeftHanging)
{
    Queue q;
    // Distinct notes until a note-on is refused: each leaves room for its note-off.
    std::vector<std::pair<int, int>> accepted;
    for (int i = 0; i < 16 * 128; ++i)
        if (push (q, i, noteOnBytes (i / 128, i % 128)))
            accepted.push_back ({ i / 128, i % 128 });

    // Fill the rest with controllers: they stop short of the reserve.
    int controllers = 0;
    while (push (q, 5000, tagged (controllers)))
        ++controllers;

    EXPECT_EQ (q.getNumReserved(), (int) accepted.size());
    EXPECT_EQ (q.size() + q.getNumReserved(), Queue::capacity);
    EXPECT_FALSE (push (q, 6000, noteOnBytes (0, 0))); // a second note-on of a held note takes a slot too
    EXPECT_FALSE (push (q, 6000, tagged (1)));
    const auto droppedBefore = q.getNumDropped();

    // Every note-off of a queued note-on is taken.
    for (auto [channel, note] : accepted)
        ASSERT_TRUE (push (q, 7000, noteOffBytes (channel, note))) << channel << "/" << note;
    EXPECT_EQ (q.getNumDropped(), droppedBefore);
    EXPECT_EQ (q.getNumReserved(), 0);
    EXPECT_EQ (q.size(), Queue::capacity);

    // A second note-off of the same note is an ordinary message again.
    EXPECT_FALSE (push (q, 7000, noteOffBytes (0, 0)));
}

TEST (ScheduledMidiQueue, FillingUpWithNoteOnsLeavesRoomForEveryNoteOff)
{
    Queue q;
    // One note over and over: the reserve holds one slot for it.
    int accepted = 0;
    while (push (q, accepted, noteOnBytes (0, 60)))
        ++accepted;

    EXPECT_EQ (accepted, Queue::capacity - 1);
    EXPECT_EQ (q.getNumDropped(), 1u);
    EXPECT_TRUE (push (q, accepted, noteOffBytes (0, 60)));
    EXPECT_EQ (q.size(), Queue::capacity);
}

TEST (ScheduledMidiQueue, MessagesLeavingAtOnceKeepTheReserveToo)
{
    Queue q;
    for (int i = 0; i < Queue::capacity - 2; ++i)
        ASSERT_TRUE (push (q, i, tagged (i)));

    const auto on = noteOnBytes (1, 64), off = noteOffBytes (1, 64), other = noteOnBytes (1, 65);
    EXPECT_TRUE (q.admit (on.data(), 3));     // its note-off still finds one of the two slots
    EXPECT_EQ (q.getNumReserved(), 1);
    EXPECT_TRUE (push (q, 0, tagged (1)));    // takes the last free slot beyond the reserve
    EXPECT_FALSE (q.admit (other.data(), 3)); // no room would be left for its note-off
    EXPECT_TRUE (q.admit (tagged (2).data(), 3));
    EXPECT_TRUE (push (q, 0, off));           // the reserved slot
    EXPECT_EQ (q.getNumReserved(), 0);
    EXPECT_EQ (q.getNumDropped(), 1u);
}

TEST (ScheduledMidiQueue, QueueingMergingAndReleasingAllocateNothing)
{
    Queue q;
    std::mt19937 random (7);
    const auto sysex = longMessage (1, 200);
    std::vector<Bytes> messages;
    for (int i = 0; i < 200; ++i)
        messages.push_back (i % 50 == 0 ? sysex : tagged (i));

    ScopedAllocationCounter allocations;
    juce::int64 time = 0;
    for (int block = 0; block < 300; ++block)
    {
        for (int i = 0; i < 200; ++i)
        {
            const juce::int64 key = time + 5000 - (random() % 8 == 0 ? (juce::int64) (random() % 4000) : 0);
            const auto& bytes = messages[(size_t) i];
            q.push (key, bytes.data(), (int) bytes.size());
        }
        time += 64;
        int due = 0;
        while (due < q.size() && q.getKey (due) < time)
            ++due;
        q.removeFront (due);
    }
    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_GT (q.size(), 1000);
}

} // namespace brivota::test
