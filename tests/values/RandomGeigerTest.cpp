/*
 * Tests two blocks driven by trigger events: one sends a random whole number and a fraction, the
 * other lets each clock through with a given probability. Both fixtures build the block between
 * sources and a recorder and fix its seed, so the random results repeat from run to run. A test
 * queues events with feed() or triggered(), and step() returns what each output sent in that
 * block. Events left over from one block show up in the next, so several tests render once more to
 * see that nothing follows.
 */
#include <cmath>
#include <limits>
#include <set>
#include <gtest/gtest.h>

#include "blocks/values/Geiger.h"
#include "blocks/values/Random.h"
#include "values/EventBlocksFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
class RandomGraph : public EventBlockGraph
{
protected:
    /** A Random wired and rendered once (the wire's own pair taken), drawing from a fixed seed. */
    Random& random (std::int64_t seed = 7)
    {
        auto& r = build<Random> ("Random", 1, 2);
        // Takes the pair that the new wire fires. Seeding comes afterwards, so that this pair uses
        // none of the seeded draws.
        step();
        r.setSeed (seed);
        return r;
    }

    /** `n` triggers in one block: what each output sent. */
    std::vector<Events> triggered (int n)
    {
        auto& s = firstSource->nextValues[0];
        // Triggers beyond the end of the block are stacked on its last sample, which lets a test
        // send 400 of them in one block.
        for (int i = 0; i < n; ++i)
            s.add (1.0, juce::jmin (i, blockSize - 1));
        return step();
    }

    // The distinct values sent on output 0. Duplicates and order are dropped, so it shows which
    // numbers occur but not how often.
    static std::set<double> integersOf (const std::vector<Events>& out)
    {
        std::set<double> values;
        for (auto& e : out[0])
            values.insert (e.second);
        return values;
    }
};

class GeigerGraph : public EventBlockGraph
{
protected:
    Geiger& geiger (double probability)
    {
        auto& g = build<Geiger> ("Geiger", 2, 2);
        g.setSeed (11);
        // With 0 no event is sent and the block keeps the probability it started with. Any other
        // value is only queued here and arrives in the same block as the test's first clocks.
        if (probability != 0)
            feed (1, { probability });
        return g;
    }
};
} // namespace

//==============================================================================
TEST_F (RandomGraph, ScalingCoversTheRangeWithBothEnds)
{
    struct Case { std::uint32_t draw; int low, high; std::int64_t expected; };
    // The draw acts as a fraction of 2^32 over the high - low + 1 whole numbers: 0x80000000 is one
    // half, and half of 128 is 64. The full int range holds 2^32 numbers, more than an int can
    // count, so those two rows check that the width does not overflow.
    const Case cases[] = {
        { 0, 0, 127, 0 },
        { 0xffffffffu, 0, 127, 127 },
        { 0x80000000u, 0, 127, 64 },
        { 0xffffffffu, 10, 5, 10 },        // High below Low
        { 0x12345678u, -3, -3, -3 },
        { 0xffffffffu, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
        { 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Random::scale (c.draw, c.low, c.high), c.expected) << c.draw << " " << c.low << ".." << c.high;
}

TEST_F (RandomGraph, EveryTriggerSendsAWholeNumberInRangeAndAFraction)
{
    random();
    auto out = triggered (2);
    ASSERT_EQ (out[0].size(), 2u);
    EXPECT_EQ (out[0][0].first, 0);
    EXPECT_EQ (out[0][1].first, 1);
    ASSERT_EQ (out[1].size(), 2u);
    EXPECT_EQ (out[1][1].first, 1);

    out = triggered (400);
    ASSERT_EQ (out[0].size(), 400u);
    ASSERT_EQ (out[1].size(), 400u);
    for (size_t i = 0; i < 400; ++i)
    {
        // No limits were set, so the range is the block's own default, 0 to 127. The fraction may
        // be 0 but never 1.
        const double n = out[0][i].second, f = out[1][i].second;
        ASSERT_TRUE (n >= 0 && n <= 127 && n == std::floor (n)) << n;
        ASSERT_TRUE (f >= 0 && f < 1) << f;
    }
    // Fractions are not the integers scaled: a second draw.
    EXPECT_GT (std::set<double> ({ out[1][0].second, out[1][1].second, out[1][2].second }).size(), 1u);
}

TEST_F (RandomGraph, LimitsAreWholeNumbersAndAHighBelowLowGivesLow)
{
    struct Case { const char* what; juce::var low, high; int keptLow, keptHigh; std::set<double> drawn; };
    const Case cases[] = {
        { "narrow range, both ends drawn", 2, 4, 2, 4, { 2, 3, 4 } },
        { "High below Low", 10, 5, 10, 5, { 10 } },
        { "3.7 typed is 3", 0, 3.7, 0, 3, { 0, 1, 2, 3 } },
        { "text as the side panel writes it", "-1.9", "1", -1, 1, { -1, 0, 1 } },
        { "NaN reads as 0", "nan", "nan", 0, 0, { 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh graph for each case, so neither the limits nor the random sequence carry over
        // from the one before.
        clearGraph();
        auto& r = random();
        r.setProperty ("Low", c.low, true);
        r.setProperty ("High", c.high, true);
        // The property itself must hold an int, not only the drawn numbers: "-1.9" is kept as -1,
        // cut toward zero. Limits in the wrong order are kept as typed, so 10 and 5 stay, and only
        // the drawing settles on Low.
        EXPECT_TRUE (r.getProperty ("Low", {}).isInt());
        EXPECT_EQ ((int) r.getProperty ("Low", {}), c.keptLow);
        EXPECT_TRUE (r.getProperty ("High", {}).isInt());
        EXPECT_EQ ((int) r.getProperty ("High", {}), c.keptHigh);
        // With at most four possible values, 200 draws reach each of them, and the fixed seed
        // keeps that from depending on luck.
        EXPECT_EQ (integersOf (triggered (200)), c.drawn);
    }
}

TEST_F (RandomGraph, ANewWireOnIntegerAndAnAltPressFireOnce)
{
    auto& r = random();
    // random() has already taken the pair of the first wire, so an idle block sends nothing.
    EXPECT_TRUE (step()[0].empty());

    // A second receiver on "Integer": one pair, to both receivers.
    NodeID secondId;
    auto& second = add (std::make_unique<RecordingBlock> (0, 0, 1), secondId);
    connect (testedId, value, secondId, value);
    settle();
    auto out = step();
    // The first recorder gets one event too, although its own wire is old: the pair goes to
    // everything connected.
    EXPECT_EQ (out[0].size(), 1u);
    EXPECT_EQ (out[1].size(), 1u);
    EXPECT_EQ (second.valueEvents.size(), 1u);
    EXPECT_TRUE (step()[0].empty());

    // A wire on "Float" fires nothing.
    NodeID thirdId;
    add (std::make_unique<RecordingBlock> (0, 0, 1), thirdId);
    connect (testedId, value + 1, thirdId, value);
    settle();
    EXPECT_TRUE (step()[0].empty());

    // The press is made between blocks. The next block sends its pair, and the one after sends
    // nothing.
    withAltEvent ([&] (const juce::MouseEvent& e) { r.customActions->onAltMouseDown (e); });
    out = step();
    EXPECT_EQ (out[0].size(), 1u);
    EXPECT_EQ (out[1].size(), 1u);
    EXPECT_TRUE (step()[0].empty());
}

TEST_F (RandomGraph, RenderingAllocatesNothing)
{
    random();
    // A block with four triggers comes first, more than the three in each counted block, so lists
    // have already grown as far as they need.
    triggered (4);
    ScopedAllocationCounter allocations;
    for (int b = 0; b < 20; ++b)
    {
        feed (0, { 1, 1, 1 });
        recorder->clearRecords();
        // Calls render() directly, because step() returns vectors of its own and would add
        // allocations to the count.
        render (blockSize);
    }
    EXPECT_EQ (allocations.getCount(), 0);
}

//==============================================================================
TEST_F (GeigerGraph, CertainHitsSendOnAndOffAndAnOffPastTheEndOpensTheNextBlock)
{
    geiger (1);
    feed (0, { 5, 6, 7 }, { 0, 10, 63 });
    auto out = step();
    // A hit passes on the clock's value at the clock's sample, and its off event, value 0, follows
    // one sample later on the other output. The clock at 63 puts its off event at 64, outside this
    // block, so only two are seen here.
    EXPECT_EQ (out[0], (Events { { 0, 5 }, { 10, 6 }, { 63, 7 } }));
    EXPECT_EQ (out[1], (Events { { 1, 0 }, { 11, 0 } }));

    // The last clock's off event comes first in the next block, before that block's own.
    feed (0, { 8 }, { 0 });
    out = step();
    EXPECT_EQ (out[0], (Events { { 0, 8 } }));
    // The event at 0 is the one carried over from the last block. The event at 1 belongs to the
    // clock at 0.
    EXPECT_EQ (out[1], (Events { { 0, 0 }, { 1, 0 } }));
    out = step();
    EXPECT_TRUE (out[0].empty() && out[1].empty());
}

TEST_F (GeigerGraph, AlternatingHitsTakeTurnsAcrossBlocks)
{
    auto& g = geiger (1);
    g.setProperty ("Alternating", true, true);
    feed (0, { 5, 6, 7 }, { 2, 4, 63 });
    auto out = step();
    // In this mode a hit uses one output only and no off event follows. The first and third clocks
    // go to output 0 with their values, the second to output 1 as a 0 at its own sample. Three
    // hits leave the turn with output 1, so the next block starts there.
    EXPECT_EQ (out[0], (Events { { 2, 5 }, { 63, 7 } }));
    EXPECT_EQ (out[1], (Events { { 4, 0 } }));

    feed (0, { 9, 3 }, { 0, 1 });
    out = step();
    EXPECT_EQ (out[0], (Events { { 1, 3 } }));
    EXPECT_EQ (out[1], (Events { { 0, 0 } }));

    // The turn survives switching the mode off and on.
    g.setProperty ("Alternating", false, true);
    // The last alternating hit went to output 0, so the next belongs to output 1. This hit, made
    // with the mode off, does not use up that turn.
    feed (0, { 1 });
    step();
    g.setProperty ("Alternating", true, true);
    feed (0, { 4 });
    EXPECT_EQ (step()[1], (Events { { 0, 0 } }));
}

TEST_F (GeigerGraph, ProbabilityIsTheValueAfterTheBlockAndDecidesHowOftenItHits)
{
    struct Case { const char* what; double probability; int least, most; };
    // Each case sends 10 blocks of 64 clocks, 640 in all. A quarter means about 160 hits with a
    // spread of about 11, so 110 to 210 leaves wide room.
    const Case cases[] = {
        { "never set", 0, 0, 0 },
        { "0 never hits", -0.0, 0, 0 },
        { "below 0 never hits", -3, 0, 0 },
        { "a quarter", 0.25, 110, 210 },
        { "above 1 always hits", 7, 640, 640 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearGraph();
        geiger (c.probability);
        int hits = 0;
        for (int b = 0; b < 10; ++b)
        {
            auto& s = firstSource->nextValues[0];
            for (int i = 0; i < 64; ++i)
                s.add (1.0, i);
            hits += (int) step()[0].size();
        }
        EXPECT_GE (hits, c.least);
        EXPECT_LE (hits, c.most);
    }

    // A clock before the block's probability event already uses it.
    clearGraph();
    geiger (0);
    feed (0, { 1 }, { 0 });
    feed (1, { 1 }, { 50 });
    // The probability arrives at sample 50, yet the clock at 0 hits: the block's probability
    // events are applied before any clock is decided.
    EXPECT_EQ (step()[0], (Events { { 0, 1 } }));
}

TEST_F (GeigerGraph, RenderingAllocatesNothing)
{
    geiger (1);
    step();
    ScopedAllocationCounter allocations;
    for (int b = 0; b < 20; ++b)
    {
        // The clock on the last sample makes each block hand an off event to the next, so that
        // path is counted as well.
        feed (0, { 1, 1, 1 }, { 10, 40, 63 });
        recorder->clearRecords();
        render (blockSize);
    }
    EXPECT_EQ (allocations.getCount(), 0);
}
