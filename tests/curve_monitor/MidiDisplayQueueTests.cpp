// The bounded hand-over of shown messages: whole messages in order, long ones through the byte
// ring across its end, and a full queue or ring drops and counts.

#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "blocks/curve_monitor/MidiDisplayQueue.h"

namespace brivota::test
{
namespace
{
using Bytes = std::vector<juce::uint8>;

std::vector<std::pair<Bytes, double>> takeAll (MidiDisplayQueue& queue)
{
    std::vector<std::pair<Bytes, double>> taken;
    queue.popAll ([&] (const juce::uint8* b, int n, double t) { taken.push_back ({ Bytes (b, b + n), t }); });
    return taken;
}

TEST (MidiDisplayQueue, HoldsItsCapacityAndCountsWhatItRefuses)
{
    MidiDisplayQueue queue;
    EXPECT_EQ (queue.getCapacity(), 65536);
    const juce::uint8 clock = 0xF8;
    for (int i = 0; i < 65536 + 10; ++i)
        queue.push (&clock, 1, i);
    EXPECT_EQ (queue.getNumDropped(), 10u);
    const auto taken = takeAll (queue);
    ASSERT_EQ (taken.size(), 65536u);
    EXPECT_EQ (taken.back().second, 65535.0) << "the oldest are kept, in order";
}

TEST (MidiDisplayQueue, LongMessagesCrossTheRingsEndWhole)
{
    MidiDisplayQueue queue (16, 100);
    for (int round = 0; round < 20; ++round)
    {
        Bytes sysEx ((size_t) (7 + round * 3), (juce::uint8) round);
        sysEx.front() = 0xF0;
        sysEx.back() = 0xF7;
        const Bytes note { 0x90, (juce::uint8) round, 1 };
        ASSERT_TRUE (queue.push (sysEx.data(), (int) sysEx.size(), round));
        ASSERT_TRUE (queue.push (note.data(), 3, round + 0.5));
        const auto taken = takeAll (queue);
        ASSERT_EQ (taken.size(), 2u);
        EXPECT_EQ (taken[0].first, sysEx) << round;
        EXPECT_EQ (taken[1].first, note);
        EXPECT_EQ (taken[1].second, round + 0.5);
    }

    // A message larger than the ring's free room is refused, the short ones still go.
    Bytes huge (101, 0x22);
    EXPECT_FALSE (queue.push (huge.data(), (int) huge.size(), 0.0));
    const juce::uint8 stop = 0xFC;
    EXPECT_TRUE (queue.push (&stop, 1, 0.0));
    EXPECT_EQ (queue.getNumDropped(), 1u);
    EXPECT_EQ (takeAll (queue).size(), 1u);
}

TEST (MidiDisplayQueue, ATakeEndsWithWhatWasQueuedWhenItStartedWhileTheWriterGoesOn)
{
    // The writer keeps filling the queue while the reader takes: every message taken makes
    // room for a new one, which must wait for the next take, or the take never ends.
    MidiDisplayQueue queue (100, 4096);
    const juce::uint8 note[] = { 0x90, 60, 1 };
    const juce::uint8 sysEx[] = { 0xF0, 1, 2, 3, 4, 5, 6, 0xF7 };
    int written = 0;
    const auto write = [&]
    {
        const bool isLong = written % 3 == 0;
        if (queue.push (isLong ? sysEx : note, isLong ? 8 : 3, written))
            ++written;
    };
    while (queue.getNumReady() < 100)
        write();

    int next = 0;
    for (const int expected : { 100, 100, 100 })
    {
        const int taken = queue.popAll ([&] (const juce::uint8* b, int n, double t)
        {
            EXPECT_EQ (t, next);
            EXPECT_EQ (n, next % 3 == 0 ? 8 : 3);
            EXPECT_EQ (b[0], next % 3 == 0 ? 0xF0 : 0x90);
            ++next;
            write();
        });
        EXPECT_EQ (taken, expected);
        EXPECT_EQ (queue.getNumReady(), 100);
    }
    EXPECT_EQ (queue.getNumDropped(), 0u);
}

TEST (MidiDisplayQueue, OneWriterAndOneReaderOnTwoThreads)
{
    MidiDisplayQueue queue (1024, 4096);
    constexpr int total = 200000;
    std::thread writer ([&]
    {
        juce::uint8 sysEx[12] = { 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7 };
        for (int i = 0; i < total; ++i)
        {
            sysEx[1] = (juce::uint8) (i & 0x7F);
            while (! queue.push (sysEx, i % 2 == 0 ? 12 : 3, i))
                std::this_thread::yield();
        }
    });

    int next = 0;
    bool inOrder = true;
    while (next < total)
        queue.popAll ([&] (const juce::uint8* b, int n, double t)
        {
            inOrder = inOrder && t == next && n == (next % 2 == 0 ? 12 : 3) && b[1] == (next & 0x7F);
            ++next;
        });
    writer.join();
    EXPECT_TRUE (inOrder);
}

} // namespace
} // namespace brivota::test
