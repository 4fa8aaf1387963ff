/*
 * Checks that blocks holding MIDI back run without allocating once their queues are full, and that
 * as many events leave as arrive. Each case gets its own feed, which is run into its steady state
 * and then measured over 200 blocks.
 */
#include <gtest/gtest.h>

#include "DenseMidiFeed.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{

TEST (HoldingBlocksUnderDenseMidi, SteadyStatePassesEverythingWithoutAllocating)
{
    using Case = DenseMidiFeed::Case;
    for (auto c : { Case::delay, Case::bufferTime, Case::bufferTriggerQueued })
    {
        SCOPED_TRACE (DenseMidiFeed::nameOf (c));
        DenseMidiFeed feed (c);
        feed.warmUp();

        int released = 0;
        {
            // Counting starts after warmUp(), whose 200 blocks exceed the 75 that fill a 100 ms
            // queue.
            ScopedAllocationCounter allocations;
            for (int i = 0; i < 200; ++i)
            {
                feed.processBlock();
                released += feed.getNumReleased();
            }
            EXPECT_EQ (allocations.getCount(), 0);
        }
        EXPECT_EQ (released, 200 * DenseMidiFeed::eventsPerBlock);
        EXPECT_EQ (feed.getNumDropped(), 0u);

        // 100 ms at 48 kHz are 75 blocks of input; the queued trigger mode releases what it takes.
        EXPECT_EQ (feed.getNumHeld(), c == Case::bufferTriggerQueued ? 0 : 75 * DenseMidiFeed::eventsPerBlock);
    }
}

} // namespace brivota::test
