/*
 * Checks a counting block that sends its count on each clock, driven through a graph with clock,
 * reset and run inputs. running() or build() makes the block, feed() queues input events for the
 * next block, and clocked() or step() renders and returns what was sent. The count moves while
 * rendering, but the label and the Value property follow on the message thread, so labelShows()
 * pumps messages until they agree. Later expectations in a test continue from the count that
 * earlier blocks left.
 */
#include <gtest/gtest.h>

#include "blocks/values/Iterator.h"
#include "values/EventBlocksFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
constexpr int clockIn = 0, resetIn = 1, runIn = 2;

class IteratorGraph : public EventBlockGraph
{
protected:
    /** An Iterator with all three inputs wired, running. */
    Iterator& running()
    {
        auto& it = build<Iterator> ("Iterator", 3, 1);
        // One event is enough, since the input holds its last value over the following blocks.
        feed (runIn, { 1 });
        return it;
    }

    /** One clock per block over `blocks` blocks: what was sent. */
    std::vector<double> clocked (int blocks)
    {
        return valuesOver (blocks, [&] (int) { feed (clockIn, { 1 }); });
    }

    /** The label once the message thread has caught up with the count. */
    bool labelShows (Iterator& it, const juce::String& count)
    {
        return pumpUntil ([&] { return labelOf (it) == "Iterator = " + count && it.getProperty ("Value", {}).toString() == count; });
    }
};
} // namespace

TEST_F (IteratorGraph, SequencesOfTheModes)
{
    struct Case
    {
        const char* what;
        double start, end, step;
        bool pingPong, repeat;
        int clocks;
        std::vector<double> sent;
    };
    std::vector<double> defaults;
    for (int i = 0; i < 128; ++i)
        defaults.push_back (i);
    defaults.insert (defaults.end(), { 0, 1 });

    // Turning measures from the end that was passed: with step 3, 9 + 3 = 12 passes 10, so the
    // next is 10 - 3 = 7, and 1 - 3 passes 0, so the next is 0 + 3 = 3. The step stays positive
    // when Start is above End; the order of the ends gives the direction.
    const Case cases[] = {
        { "defaults: both ends sent, then Start again", 0, 127, 1, false, true, 130, defaults },
        { "ping-pong turns at the end it passed", 0, 10, 3, true, true, 11, { 0, 3, 6, 9, 7, 4, 1, 3, 6, 9, 7 } },
        { "ping-pong with ends met exactly", 0, 3, 1, true, true, 9, { 0, 1, 2, 3, 2, 1, 0, 1, 2 } },
        { "Repeat No stops at the end and sends it again", 0, 2, 1, false, false, 5, { 0, 1, 2, 2, 2 } },
        { "Start above End counts down", 3, 0, 1, false, true, 6, { 3, 2, 1, 0, 3, 2 } },
        { "Start above End in ping-pong", 3, 0, 1, true, true, 8, { 3, 2, 1, 0, 1, 2, 3, 2 } },
        { "a step longer than the range turns within it", 0, 2, 5, true, true, 5, { 0, 2, 0, 2, 0 } },
        { "a step of 0 keeps the count", 4, 9, 0, false, true, 3, { 4, 4, 4 } },
        { "a negative step leaves at once", 0, 5, -1, false, true, 3, { 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearGraph();
        auto& it = running();
        it.setProperty ("Start", c.start, true);
        it.setProperty ("End", c.end, true);
        it.setProperty ("Step", c.step, true);
        it.setProperty ("Mode", c.pingPong, true);
        it.setProperty ("Repeat", c.repeat, true);
        // A new Iterator stands at 0 whatever Start becomes, so without the reset the case from 3
        // to 0 would send 0 first.
        it.propertyChanged ("Reset", {});
        EXPECT_EQ (clocked (c.clocks), c.sent);
    }
}

TEST_F (IteratorGraph, ClocksOfOneBlockGoOutInOrderAtPositionsFromZero)
{
    running();
    // The outputs are numbered 0, 1, 2 by clock and do not take the clocks' positions 5, 20 and
    // 63; the clock value 7 plays no part.
    feed (clockIn, { 7, 7, 7 }, { 5, 20, 63 });
    EXPECT_EQ (step()[0], (Events { { 0, 0 }, { 1, 1 }, { 2, 2 } }));
}

TEST_F (IteratorGraph, ResetActsOnceBeforeTheClocksOfItsBlock)
{
    auto& it = running();
    it.setProperty ("Start", 2, true);
    // The current count 0 still goes out; the next, 1, lies below the new Start and becomes 2.
    EXPECT_EQ (clocked (3), (std::vector<double> { 0, 2, 3 }));

    // Two reset events late in the block, a clockIn early: the clockIn sends Start, once.
    feed (resetIn, { 1, 1 }, { 40, 41 });
    feed (clockIn, { 1, 1 }, { 3, 50 });
    // The count would have gone on with 4. Acting again at sample 41 would make the clock at 50
    // send 2 instead of 3.
    EXPECT_EQ (step()[0], (Events { { 0, 2 }, { 1, 3 } }));

    // A reset alone sends nothing and shows Start.
    feed (resetIn, { 1 });
    EXPECT_TRUE (step()[0].empty());
    EXPECT_TRUE (labelShows (it, "2"));
    EXPECT_EQ (clocked (1), (std::vector<double> { 2 }));
}

TEST_F (IteratorGraph, RunStopDecidesEveryBlockAndUnwiredSendsNothing)
{
    build<Iterator> ("Iterator", 2, 1);
    EXPECT_TRUE (clocked (3).empty());

    clearGraph();
    auto& it = build<Iterator> ("Iterator", 3, 1);
    EXPECT_TRUE (clocked (2).empty()); // wired, still 0
    // Clocks while stopped are not counted, so the sequence begins at 0; 0.5 is enough to run.
    feed (runIn, { 0.5 });
    EXPECT_EQ (clocked (2), (std::vector<double> { 0, 1 }));
    feed (runIn, { 0 });
    EXPECT_TRUE (clocked (2).empty());
    feed (runIn, { 1 });
    EXPECT_EQ (clocked (1), (std::vector<double> { 2 }));
    // getCounter() holds the value the next clock sends, one step past the last 2.
    EXPECT_EQ (it.getCounter(), 3);
}

TEST_F (IteratorGraph, ButtonsRuleTheBlockThatServesThemAndTheInputTheRest)
{
    auto& it = build<Iterator> ("Iterator", 3, 1);

    // Run/Stop at 0: "Run" lets the next block count, the one after is the input's again.
    it.propertyChanged ("Run", {});
    // Two clocks, one value: the second block reads the input, still 0, and stops.
    EXPECT_EQ (clocked (2), (std::vector<double> { 0 }));

    feed (runIn, { 1 });
    EXPECT_EQ (clocked (1), (std::vector<double> { 1 }));
    it.propertyChanged ("Pause", {});
    EXPECT_TRUE (clocked (1).empty());
    EXPECT_EQ (clocked (1), (std::vector<double> { 2 }));

    // "Reset" applies at the next block, before its clocks.
    it.setProperty ("Start", 1, true);
    it.propertyChanged ("Reset", {});
    EXPECT_EQ (clocked (2), (std::vector<double> { 1, 2 }));
}

TEST_F (IteratorGraph, StartMovedAboveTheCountSendsTheCountThenStart)
{
    auto& it = running();
    it.setProperty ("Start", 5, true);
    EXPECT_EQ (clocked (3), (std::vector<double> { 0, 5, 6 }));
}

TEST_F (IteratorGraph, OwnPublicationsNeverSetTheCountBackButOutsideValuesDo)
{
    auto& it = running();
    EXPECT_EQ (labelOf (it), "Iterator = 0");

    // Many blocks while the message thread is held up, then its late notices, then more.
    EXPECT_EQ (clocked (5), (std::vector<double> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE (labelShows (it, "4"));
    // The late notices carry counts up to 4; taken as new values they would send 4 again instead
    // of 5.
    EXPECT_EQ (clocked (3), (std::vector<double> { 5, 6, 7 }));
    pumpMessages (150);
    EXPECT_EQ (clocked (1), (std::vector<double> { 8 }));
    EXPECT_TRUE (labelShows (it, "8"));

    // A value typed in from outside (the side panel writes text) becomes the count.
    it.setProperty ("Value", "50", true);
    EXPECT_EQ (clocked (2), (std::vector<double> { 50, 51 }));
    EXPECT_TRUE (labelShows (it, "51"));
}

TEST_F (IteratorGraph, SavedRangeAndCountComeBack)
{
    auto& it = running();
    for (auto [name, v] : { std::pair { "Start", 10.0 }, std::pair { "End", 20.0 }, std::pair { "Step", 2.0 } })
        it.setProperty (name, v, true);
    it.setProperty ("Mode", true, true);
    it.propertyChanged ("Reset", {});
    EXPECT_EQ (clocked (4), (std::vector<double> { 10, 12, 14, 16 }));
    ASSERT_TRUE (labelShows (it, "16"));

    auto fresh = reloaded (it, "Iterator");
    auto* copy = dynamic_cast<Iterator*> (fresh.get());
    ASSERT_NE (copy, nullptr);
    for (auto* name : { "Start", "End", "Step", "Value", "Mode", "Repeat" })
        EXPECT_EQ (copy->getProperty (name, {}).toString(), it.getProperty (name, {}).toString()) << name;

    // Put in the graph's place, it counts on from the shown value.
    juce::MemoryBlock state;
    // Taken before clearGraph(), which removes the block that `it` refers to.
    it.getStateInformation (state);
    fresh.reset();
    clearGraph();
    auto& restored = running();
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // 16 was sent before saving and is sent again, because Value keeps the last count sent, not
    // the next. 20 + 2 passes End, so ping-pong turns to 18.
    EXPECT_EQ (clocked (4), (std::vector<double> { 16, 18, 20, 18 }));
}

TEST_F (IteratorGraph, NaNOrTextLimitsReadAsZero)
{
    auto& it = running();
    it.setProperty ("Step", "nan", true);
    it.setProperty ("End", "3", true);
    // The step reads as 0 and the count stands still; with 1.5 it goes up to 3, and 4.5 passes End
    // and starts over at 0.
    EXPECT_EQ (clocked (2), (std::vector<double> { 0, 0 }));
    it.setProperty ("Step", 1.5, true);
    EXPECT_EQ (clocked (4), (std::vector<double> { 0, 1.5, 3, 0 }));
}

TEST_F (IteratorGraph, RenderingAllocatesNothing)
{
    auto& it = running();
    it.setProperty ("Mode", true, true);
    it.setProperty ("End", 5, true);
    clocked (2);
    ScopedAllocationCounter allocations;
    for (int b = 0; b < 20; ++b)
    {
        feed (clockIn, { 1, 1, 1, 1 });
        // Resets fall in blocks 0, 7 and 14; the others run on, and with End at 5 and four clocks
        // each the ping-pong turn is covered too.
        feed (resetIn, b % 7 == 0 ? std::initializer_list<double> { 1 } : std::initializer_list<double> {});
        recorder->clearRecords();
        render (blockSize);
    }
    EXPECT_EQ (allocations.getCount(), 0);
}
