/*
 * Checks how a queue of MIDI messages stamped with clock frames is emptied into one audio cycle
 * after another. Messages enter through push() with a frame and an epoch, or without a stamp, and
 * writeCycle() hands the due ones to a port at offsets from the cycle's start. Three tests send
 * through Queue and compare what RecordingPort kept; the other three, on size, capacity and
 * memory, drive the queue directly. Successive cycles on one queue matter, since what one leaves
 * waiting must turn up in the next.
 */
#include "engine/FrameTimedMidiQueue.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace brivota
{
namespace
{

using Bytes = std::vector<juce::uint8>;

/** A port of one cycle that records what it is written, with room for a number of bytes. */
struct RecordingPort : FrameTimedMidiQueue::Port
{
    // The offset counts frames from the cycle's start: frame 1040 in a cycle from 1000 is kept as
    // 40.
    struct Written
    {
        int offset;
        Bytes bytes;
        bool operator== (const Written& o) const { return offset == o.offset && bytes == o.bytes; }
    };

    explicit RecordingPort (int roomBytes = 1 << 20, int biggest = 1 << 20) : room (roomBytes), biggestMessage (biggest) {}

    Result write (int offset, const juce::uint8* data, int numBytes) noexcept override
    {
        // Tested before the room: a message over the limit may also exceed what is left, and the
        // answer noRoom would make the queue keep it for a later cycle, where it fits no better.
        if (numBytes > biggestMessage)
            return Result::neverFits;
        if (numBytes > room)
            return Result::noRoom;
        // Equal offsets pass, as several messages may share a frame. lastOffset starts at 0, so a
        // negative offset fails too.
        EXPECT_GE (offset, lastOffset) << "offsets must come in order";
        lastOffset = offset;
        room -= numBytes;
        written.push_back ({ offset, Bytes (data, data + numBytes) });
        return Result::written;
    }

    int room, biggestMessage, lastOffset = 0;
    std::vector<Written> written;
};

// Three bytes with n in the middle, so expected lists tell messages apart by n. The length 3 given
// to push() depends on this.
Bytes note (int n) { return { 0x90, (juce::uint8) n, 100 }; }

// Sends under one epoch and collects the output. When a push is refused, ASSERT_TRUE leaves the
// helper but not the test, which runs on to its comparison.
struct Queue
{
    FrameTimedMidiQueue q { 4096 };
    static constexpr juce::uint32 epoch = 7;

    void at (juce::uint32 frame, int n, juce::uint32 e = epoch)
    {
        const MidiFrameStamp when { frame, e };
        const auto b = note (n);
        ASSERT_TRUE (q.push (b.data(), 3, &when));
    }

    void now (int n)
    {
        const auto b = note (n);
        ASSERT_TRUE (q.push (b.data(), 3, nullptr));
    }

    // The port comes by value, so the list returned holds this cycle alone; a test passes its own
    // port to limit the room.
    std::vector<RecordingPort::Written> cycle (juce::uint32 start, int frames = 100, RecordingPort port = RecordingPort())
    {
        q.writeCycle ({ start, epoch }, frames, port);
        return port.written;
    }
};

using W = RecordingPort::Written;

TEST (FrameTimedMidiQueue, TimedMessagesGoAtTheirFrameInFrameOrderAndWaitForTheirCycle)
{
    Queue s;
    // Two senders of one cycle, each in order: written merged, by frame; equal frames keep
    // the order they were sent in. One message belongs to the next cycle.
    s.at (1000, 1);
    s.at (1040, 2);
    s.at (1099, 3);
    s.at (1020, 4);
    s.at (1040, 5);
    s.at (1000, 6);
    s.at (1100, 7);
    s.at (1010, 8);   // sent after one due later: waits with it

    EXPECT_EQ (s.cycle (1000), (std::vector<W> { { 0, note (1) }, { 0, note (6) }, { 20, note (4) },
                                                 { 40, note (2) }, { 40, note (5) }, { 99, note (3) } }));
    EXPECT_EQ (s.q.getNumWaiting(), 2);

    // The next cycle: the waiting one at its frame; the one behind it is late, at the start.
    EXPECT_EQ (s.cycle (1100), (std::vector<W> { { 0, note (7) }, { 0, note (8) } }));
    EXPECT_EQ (s.q.getNumWaiting(), 0);
    EXPECT_TRUE (s.cycle (1200).empty());
}

TEST (FrameTimedMidiQueue, WhatCannotBeTimedGoesAsEarlyAsItsOrderAllows)
{
    // One sequence for a new queue, and what the 100 frames from 1000 must write. A message that
    // has to wait shows by its absence.
    struct Case
    {
        const char* what;
        std::function<void (Queue&)> send;
        std::vector<W> firstCycle;
    };

    // An untimed message takes the latest offset among those sent before it: in the second case 4
    // follows 3, which goes at 10, yet lands at 50 because 1 went there.
    const Case cases[] {
        { "late ones go at the start, in order",
          [] (Queue& s) { s.at (900, 1); s.at (950, 2); s.at (1030, 3); },
          { { 0, note (1) }, { 0, note (2) }, { 30, note (3) } } },
        { "untimed ones never go before what was sent ahead of them",
          [] (Queue& s) { s.at (1050, 1); s.now (2); s.at (1010, 3); s.now (4); },
          { { 10, note (3) }, { 50, note (1) }, { 50, note (2) }, { 50, note (4) } } },
        { "untimed ones alone go at the start",
          [] (Queue& s) { s.now (1); s.now (2); },
          { { 0, note (1) }, { 0, note (2) } } },
        { "another run of the clock is untimed: nothing waits for it",
          [] (Queue& s) { s.at (1030, 1); s.at (5000, 2, Queue::epoch + 1); s.at (1040, 3); },
          { { 30, note (1) }, { 30, note (2) }, { 40, note (3) } } },
        { "a frame far ahead is untimed, not a stall",
          [] (Queue& s) { s.at (1030, 1); s.at (1000 + 100 * FrameTimedMidiQueue::maxCyclesAhead, 2); },
          { { 30, note (1) }, { 30, note (2) } } },
        { "one for the next cycle waits",
          [] (Queue& s) { s.at (1030, 1); s.at (1150, 2); },
          { { 30, note (1) } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Queue s;
        c.send (s);
        EXPECT_EQ (s.cycle (1000), c.firstCycle);
    }

    // Around the wrap of the 32-bit frame count.
    Queue s;
    // The sum wraps to frame 4, numerically below the start. The offset must come from the
    // unsigned difference, 20; comparing the plain frames would make the message look late.
    s.at (0xFFFFFFF0u + 20, 2);
    s.at (0xFFFFFFF0u + 130, 1);   // wrapped: frame 114
    EXPECT_EQ (s.cycle (0xFFFFFFF0u), (std::vector<W> { { 20, note (2) } }));
    EXPECT_EQ (s.cycle (0xFFFFFFF0u + 100), (std::vector<W> { { 30, note (1) } }));
}

TEST (FrameTimedMidiQueue, WhatThePortHasNoRoomForGoesFirstInTheNextCycle)
{
    Queue s;
    for (int i = 0; i < 6; ++i)
        s.at (1000 + (juce::uint32) i * 10, i);
    s.at (1150, 6);

    // Room for four three-byte messages.
    EXPECT_EQ (s.cycle (1000, 100, RecordingPort (12)),
               (std::vector<W> { { 0, note (0) }, { 10, note (1) }, { 20, note (2) }, { 30, note (3) } }));
    // Two of the six due found no room, and the one at 1150 is not due yet.
    EXPECT_EQ (s.q.getNumWaiting(), 3);

    // Late now: at the start, ahead of what is due in this cycle.
    EXPECT_EQ (s.cycle (1100), (std::vector<W> { { 0, note (4) }, { 0, note (5) }, { 50, note (6) } }));
    EXPECT_EQ (s.q.getNumTooBig(), 0u);
}

TEST (FrameTimedMidiQueue, TooBigForAnEmptyPortIsDroppedAndCountedWithoutHoldingTheRest)
{
    FrameTimedMidiQueue q (4096);
    const Bytes sysex (300, 0x7F);
    const MidiFrameStamp first { 10, 1 }, second { 20, 1 };
    ASSERT_TRUE (q.push (sysex.data(), (int) sysex.size(), &first));
    const auto n = note (1);
    ASSERT_TRUE (q.push (n.data(), 3, &second));

    // The limit of 200 is below the 300 bytes of the first message while the room is ample, so the
    // port answers neverFits, not noRoom.
    RecordingPort port (1 << 20, 200);
    q.writeCycle ({ 0, 1 }, 64, port);
    EXPECT_EQ (port.written, (std::vector<W> { { 20, note (1) } }));
    EXPECT_EQ (q.getNumTooBig(), 1u);
    EXPECT_EQ (q.getNumWaiting(), 0);
}

TEST (FrameTimedMidiQueue, AFullQueueRefusesAndCountsAndTakesMoreOnceWritten)
{
    // Sized by what a three-byte message costs in the queue, so four of the six pushes fit and two
    // are refused.
    FrameTimedMidiQueue q (FrameTimedMidiQueue::costOf (3) * 4);
    const auto n = note (1);
    const MidiFrameStamp when { 5, 1 };
    int accepted = 0;
    for (int i = 0; i < 6; ++i)
        accepted += q.push (n.data(), 3, &when) ? 1 : 0;
    EXPECT_EQ (accepted, 4);
    EXPECT_EQ (q.getNumRefused(), 2u);

    RecordingPort port;
    q.writeCycle ({ 0, 1 }, 64, port);
    EXPECT_EQ (port.written.size(), 4u);
    EXPECT_TRUE (q.push (n.data(), 3, &when));
    EXPECT_EQ (q.getNumRefused(), 2u);
}

TEST (FrameTimedMidiQueue, SendingAndWritingTakeNoMemory)
{
    // Counts instead of recording, because RecordingPort copies into vectors and those allocations
    // would be counted too.
    struct CountingPort : FrameTimedMidiQueue::Port
    {
        Result write (int, const juce::uint8*, int) noexcept override
        {
            ++count;
            return Result::written;
        }
        int count = 0;
    };

    FrameTimedMidiQueue q (8192);
    CountingPort port;
    const juce::uint8 n[] = { 0x90, 60, 100 };
    test::ScopedAllocationCounter allocations;
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        for (int i = 0; i < 50; ++i)
        {
            // Due in the cycle after the one written next, and scattered by the step of 37: i = 1
            // gives offset 37, i = 2 gives 10. The queue must sort and carry over while
            // allocations are counted.
            const MidiFrameStamp when { (juce::uint32) (cycle * 64 + 64 + (i * 37) % 64), 1 };
            q.push (n, 3, i % 7 == 0 ? nullptr : &when);
        }
        q.writeCycle ({ (juce::uint32) (cycle * 64), 1 }, 64, port);
    }
    EXPECT_EQ (allocations.getCount(), 0);
    // Of 1000 messages sent, up to 50 from the last round still wait for a cycle that is not
    // written.
    EXPECT_GT (port.count, 900);
}

} // namespace
} // namespace brivota
