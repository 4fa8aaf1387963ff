/*
 * Checks a Trigger block in a small graph: triggers go in on port 0 and values on port 1, and the
 * value and Aux come out on ports 0 and 1. Each test queues one block's events with feed, runs it
 * with step and compares the recorded (position, value) pairs.
 */
#include <gtest/gtest.h>

#include "blocks/values/Trigger.h"
#include "values/EventBlocksFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
constexpr int trig = 0, valueIn = 1;

class TriggerGraph : public EventBlockGraph
{
protected:
    Trigger& trigger() { return build<Trigger> ("Trigger", 2, 2); }

    void altDoubleClick (Trigger& t)
    {
        withAltEvent ([&] (const juce::MouseEvent& e) { t.customActions->onAltDoubleClick (e); });
    }
};
} // namespace

TEST_F (TriggerGraph, EveryTriggerSendsTheValueAfterTheWholeBlockAndAux)
{
    auto& t = trigger();
    t.setProperty ("Aux", "2.5", true);

    // The first trigger comes before the value event: it still sends the block's last value.
    feed (trig, { 0, 9 }, { 3, 10 });
    // The 5 at position 40 is the block's last value, so the triggers at 3 and 10 both send 5,
    // never the 4.
    feed (valueIn, { 4, 5 }, { 5, 40 });
    auto out = step();
    // Output positions number the emissions, 0 then 1; they don't copy the trigger positions 3 and
    // 10.
    EXPECT_EQ (out[0], (Events { { 0, 5 }, { 1, 5 } }));
    EXPECT_EQ (out[1], (Events { { 0, 2.5 }, { 1, 2.5 } }));

    // The value is kept across blocks; Aux follows its property.
    t.setProperty ("Aux", -7, true);
    feed (trig, { 1 });
    out = step();
    EXPECT_EQ (out[0], (Events { { 0, 5 } }));
    EXPECT_EQ (out[1], (Events { { 0, -7 } }));
}

TEST_F (TriggerGraph, NothingWithoutTriggersAndZeroBeforeAnyValue)
{
    trigger();
    feed (valueIn, { 3 });
    auto out = step();
    EXPECT_TRUE (out[0].empty() && out[1].empty());

    // The first Trigger already holds 3, so the zero case needs a new block.
    clearGraph();
    trigger();
    feed (trig, { 1 });
    out = step();
    EXPECT_EQ (out[0], (Events { { 0, 0 } }));
    EXPECT_EQ (out[1], (Events { { 0, 0 } }));
}

TEST_F (TriggerGraph, AltDoubleClicksAreEachServedOnceAfterTheBlocksTriggers)
{
    auto& t = trigger();
    for (int i = 0; i < 3; ++i)
        altDoubleClick (t);
    feed (trig, { 1 }, { 60 });
    feed (valueIn, { 8 }, { 61 });
    auto out = step();
    // One wired trigger and three clicks make four events, at positions 0 to 3.
    EXPECT_EQ (out[0], (Events { { 0, 8 }, { 1, 8 }, { 2, 8 }, { 3, 8 } }));
    EXPECT_EQ (out[1].size(), 4u);
    out = step();
    EXPECT_TRUE (out[0].empty() && out[1].empty());
}

TEST_F (TriggerGraph, SavedAuxComesBackAndRenderingAllocatesNothing)
{
    auto& t = trigger();
    t.setProperty ("Aux", 0.125, true);
    auto copy = reloaded (t, "Trigger");
    auto* restored = dynamic_cast<Trigger*> (copy.get());
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ ((double) restored->getProperty ("Aux", {}), 0.125);

    // Counting starts here, so the allocations of the reload above stay out of it.
    ScopedAllocationCounter allocations;
    for (int b = 0; b < 20; ++b)
    {
        feed (trig, { 1, 1, 1 });
        feed (valueIn, { (double) b });
        recorder->clearRecords();
        render (blockSize);
    }
    EXPECT_EQ (allocations.getCount(), 0);
}
