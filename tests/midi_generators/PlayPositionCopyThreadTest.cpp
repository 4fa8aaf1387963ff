// The play position copy handed from a writing thread to readers: every read is one whole
// written position, never half of two.

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/midi_generators/PlayPositionCopy.h"

namespace brivota::test
{
namespace
{

// Hands positions from one writing thread to readers and checks that each read matches a single
// write. The helpers work as a pair: positionNumber derives the fields it sets from one number k,
// and isWhole rebuilds them from timeInSamples, so a mix of two writes shows as a mismatch. One
// test covers failed reads on a single thread, the other runs a writer against two readers.
PlayPositionCopy::Position positionNumber (juce::int64 k)
{
    PlayPositionCopy::Position p;
    p.timeInSamples = k;
    p.bpm = (double) k + 0.5;
    p.timeInSeconds = (double) k * 2.0;
    p.ppqPosition = (double) k * 3.0;
    p.ppqPositionOfLastBarStart = (double) k * 4.0;
    // Neighbouring writes differ in these fields too: k = 13 gives 0, 13 and true, k = 14 gives 1,
    // 14 and false.
    p.timeSigNumerator = (int) (k % 13);
    p.timeSigDenominator = (int) (k % 17);
    p.isPlaying = (k & 1) != 0;
    return p;
}

bool isWhole (const PlayPositionCopy::Position& p)
{
    const auto k = p.timeInSamples;
    const auto expected = positionNumber (k);
    return p.bpm == expected.bpm && p.timeInSeconds == expected.timeInSeconds && p.ppqPosition == expected.ppqPosition
        && p.ppqPositionOfLastBarStart == expected.ppqPositionOfLastBarStart
        && p.timeSigNumerator == expected.timeSigNumerator && p.timeSigDenominator == expected.timeSigDenominator
        && p.isPlaying == expected.isPlaying;
}

TEST (PlayPositionCopy, NothingToReadBeforeTheFirstWriteOrAfterAnInvalidOne)
{
    PlayPositionCopy copy;
    PlayPositionCopy::Position p;
    p.timeInSamples = -7;
    EXPECT_FALSE (copy.read (p));
    EXPECT_EQ (p.timeInSamples, -7) << "a failed read changed the position";

    copy.write (positionNumber (5));
    ASSERT_TRUE (copy.read (p));
    EXPECT_TRUE (isWhole (p));
    EXPECT_EQ (p.timeInSamples, 5);

    copy.write ({}, false);
    EXPECT_FALSE (copy.read (p));
    EXPECT_EQ (p.timeInSamples, 5);
}

TEST (PlayPositionCopy, ReadersNeverSeeATornPositionWhileOneThreadWrites)
{
    PlayPositionCopy copy;
    // Written before any reader starts, since a read that fails counts as torn below.
    copy.write (positionNumber (0));
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, reads { 0 };

    std::thread writer ([&]
    {
        for (juce::int64 k = 1; k <= 300000; ++k)
            copy.write (positionNumber (k));
        done = true;
    });

    const auto read = [&]
    {
        juce::int64 last = 0;
        while (! done.load())
        {
            PlayPositionCopy::Position p;
            // The same position may be read twice, but a reader must not go back to an older one.
            if (! copy.read (p) || ! isWhole (p) || p.timeInSamples < last)
                ++torn;
            last = p.timeInSamples;
            ++reads;
        }
    };
    std::thread reader (read);
    // The test's own thread is the second reader.
    read();

    writer.join();
    reader.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (reads.load(), 100);
}

} // namespace
} // namespace brivota::test
