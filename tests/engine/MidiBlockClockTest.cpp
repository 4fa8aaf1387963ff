/*
 * Checks when MidiBlockClock takes an audio block as following on from the one before, using a
 * FakeMidiBackend whose cycle start and epoch are set by hand. Each block is one beginBlock()
 * call, and getCurrentBlock() then gives the result. The first test leads one clock through a
 * table of cycles; the second takes the source away, brings it back and restarts the clock.
 */
#include "engine/MidiBlockClock.h"
#include "FakeMidiBackend.h"

#include <gtest/gtest.h>

namespace brivota
{
namespace
{

using test::FakeMidiBackend;

/** One step: the cycle the source reads, the block's length, and whether the block relates. */
struct Step
{
    juce::uint32 frame;
    juce::uint32 epoch;
    int blockLength;
    bool related;
    const char* why;
};

TEST (MidiBlockClock, ABlockRelatesOnlyWhenItFollowsThePreviousExactly)
{
    FakeMidiBackend source;
    source.cycleFrames = 256;

    // The order of the rows matters, as each is judged against the one before. After 5512 the next
    // cycle is due at 5512 + 256 = 5768, so 6024 does not relate, but 6280 follows 6024 again. The
    // block of 128 at 612 covers frames only up to 740, so 868 does not relate either.
    const Step steps[] {
        { 5000, 1, 256, true, "the first block after a start" },
        { 5256, 1, 256, true, "the next cycle" },
        { 5512, 1, 256, true, "and the next" },
        { 6024, 1, 256, false, "a cycle the server skipped" },
        { 6280, 1, 256, true, "following again" },
        { 6280, 1, 256, false, "the same cycle read twice (a callback late into the next)" },
        { 6536, 1, 256, true, "following again" },
        { 100, 2, 256, false, "a new server" },
        { 356, 2, 256, true, "its next cycle" },
        { 612, 2, 128, false, "a block shorter than the cycle" },
        { 868, 2, 256, false, "the cycle after it: the short block left frames uncovered" },
        { 1124, 2, 256, true, "following again" },
    };

    MidiBlockClock clock;
    for (auto& step : steps)
    {
        SCOPED_TRACE (step.why);
        source.cycleStart = step.frame;
        source.epoch = step.epoch;
        clock.beginBlock (&source, step.blockLength);
        const auto block = clock.getCurrentBlock();
        // An unrelated block still reports the clock's frame, epoch and latency; only this flag
        // differs.
        EXPECT_EQ (block.related, step.related);
        EXPECT_TRUE (block.clockRuns);
        EXPECT_EQ (block.frame, step.frame);
        EXPECT_EQ (block.epoch, step.epoch);
        EXPECT_EQ (block.latency, step.blockLength);
    }
    EXPECT_EQ (clock.getNumBlocks(), std::size (steps));
    // The rows marked true, the first block included.
    EXPECT_EQ (clock.getNumRelatedBlocks(), 7u);
}

TEST (MidiBlockClock, WithoutAReadableClockNothingRelatesAndARestartStartsAfresh)
{
    FakeMidiBackend source;
    source.cycleFrames = 64;
    MidiBlockClock clock;

    clock.beginBlock (nullptr, 64);
    EXPECT_FALSE (clock.getCurrentBlock().related);
    EXPECT_FALSE (clock.getCurrentBlock().clockRuns);

    // The server went away: not readable.
    source.running = false;
    clock.beginBlock (&source, 64);
    EXPECT_FALSE (clock.getCurrentBlock().related);
    EXPECT_FALSE (clock.getCurrentBlock().clockRuns);

    // Back: the first block read relates, as after a start.
    source.running = true;
    source.cycleStart = 900;
    clock.beginBlock (&source, 64);
    EXPECT_TRUE (clock.getCurrentBlock().related);

    // A device restart: whatever comes next is a first block.
    clock.restart();
    // Far from 900 + 64 = 964, so this block could not relate without the restart.
    source.cycleStart = 12345;
    clock.beginBlock (&source, 64);
    EXPECT_TRUE (clock.getCurrentBlock().related);
    EXPECT_EQ (clock.getCurrentBlock().frame, 12345u);
}

} // namespace
} // namespace brivota
