#include <cmath>
#include <gtest/gtest.h>

#include "blocks/values/Accumulator.h"
#include "values/EventBlocksFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
class AccumulatorGraph : public EventBlockGraph
{
protected:
    Accumulator& accumulator() { return build<Accumulator> ("Accumulator", 1, 1); }

    Events sendInOneBlock (std::initializer_list<double> values)
    {
        feed (0, values);
        return step()[0];
    }

    /** The label and "Value" once the message thread has caught up with the total. */
    bool shows (Accumulator& a, const juce::String& total)
    {
        return pumpUntil ([&] { return labelOf (a) == "Accumulator = " + total && a.getProperty ("Value", {}).toString() == total; });
    }
};
} // namespace

TEST_F (AccumulatorGraph, AddSendsTheTotalForEveryEventAndZeroStillSends)
{
    auto& a = accumulator();
    EXPECT_EQ (labelOf (a), "Accumulator = 0");
    EXPECT_EQ (sendInOneBlock ({ 1, 2, 3 }), (Events { { 0, 1 }, { 1, 3 }, { 2, 6 } }));
    EXPECT_TRUE (shows (a, "6"));
    EXPECT_EQ (sendInOneBlock ({ 0, -2.5 }), (Events { { 0, 6 }, { 1, 3.5 } }));
    EXPECT_TRUE (step()[0].empty());
}

TEST_F (AccumulatorGraph, ModesAndResetSetTheNeutralTotal)
{
    auto& a = accumulator();
    sendInOneBlock ({ 4 });

    // Multiply from the product's neutral total; a 0 is skipped but still answered.
    a.setProperty ("Mode", 1, true);
    EXPECT_TRUE (shows (a, "1"));
    EXPECT_EQ (sendInOneBlock ({ 2, 0, 3 }), (Events { { 0, 2 }, { 1, 2 }, { 2, 6 } }));
    a.propertyChanged ("Reset", {});
    EXPECT_EQ (sendInOneBlock ({ 2, 0, 3 }), (Events { { 0, 2 }, { 1, 2 }, { 2, 6 } }));

    // A total of 0 typed in Multiply stays 0 whatever comes.
    a.setProperty ("Value", "0", true);
    EXPECT_EQ (sendInOneBlock ({ 5, 7 }), (Events { { 0, 0 }, { 1, 0 } }));

    // Back to Add: 0; "Reset" in Add: 0 again.
    a.setProperty ("Mode", 0, true);
    EXPECT_EQ (sendInOneBlock ({ 5 }), (Events { { 0, 5 } }));
    a.propertyChanged ("Reset", {});
    EXPECT_EQ (sendInOneBlock ({ 1 }), (Events { { 0, 1 } }));
    EXPECT_TRUE (shows (a, "1"));
}

TEST_F (AccumulatorGraph, ATypedTotalCountsFromTheNextBlock)
{
    auto& a = accumulator();
    sendInOneBlock ({ 3 });
    a.setProperty ("Value", "10", true);
    EXPECT_EQ (sendInOneBlock ({ 5 }), (Events { { 0, 15 } }));
    EXPECT_TRUE (shows (a, "15"));
}

TEST_F (AccumulatorGraph, AltPressSendsTheTotalOnceEvenWithoutInput)
{
    auto& a = accumulator();
    sendInOneBlock ({ 2, 2 });
    withAltEvent ([&] (const juce::MouseEvent& e) { a.customActions->onAltMouseDown (e); });
    withAltEvent ([&] (const juce::MouseEvent& e) { a.customActions->onAltMouseDown (e); });
    EXPECT_EQ (step()[0], (Events { { 0, 4 }, { 1, 4 } }));
    EXPECT_TRUE (step()[0].empty());

    // Served after the block's own events.
    withAltEvent ([&] (const juce::MouseEvent& e) { a.customActions->onAltMouseDown (e); });
    EXPECT_EQ (sendInOneBlock ({ 1 }), (Events { { 0, 5 }, { 1, 5 } }));
}

TEST_F (AccumulatorGraph, ASavedTotalAndModeComeBack)
{
    // Totals that change nothing when restored before "Mode" resets them: a fresh block's 0,
    // and the neutral total of the other mode.
    struct Case { int mode; std::initializer_list<double> sent; const char* total; double next; const char* after; };
    const Case cases[] = {
        { 1, { 6, 7 }, "42", 2, "84" },
        { 0, { 2, 3 }, "5", 1, "6" },
        { 1, { 0.5, 0 }, "0.5", 4, "2" },
        { 0, { 1, -1 }, "0", 3, "3" },
        { 1, {}, "1", 5, "5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.total);
        clearGraph();
        auto& a = accumulator();
        a.setProperty ("Mode", c.mode, true);
        if (c.sent.size() > 0)
            sendInOneBlock (c.sent);
        ASSERT_TRUE (shows (a, c.total));

        juce::MemoryBlock state;
        a.getStateInformation (state);
        clearGraph();
        auto& loaded = accumulator();
        loaded.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (shows (loaded, c.total));
        EXPECT_EQ (loaded.getProperty ("Mode", {}).toString(), juce::String (c.mode));
        EXPECT_EQ (sendInOneBlock ({ c.next }), (Events { { 0, PropertyFollower::toNumber (juce::var (c.after)) } }));
    }
}

TEST_F (AccumulatorGraph, AMultiplyTotalOfZeroStaysZeroPastTheTimer)
{
    // Set as a typed total, Multiply's 0 is not its neutral 1: it must survive a save and load
    // however many timer ticks fall between them.
    auto& a = accumulator();
    a.setProperty ("Mode", 1, true);
    ASSERT_TRUE (shows (a, "1"));
    a.setProperty ("Value", 0, true);
    ASSERT_TRUE (shows (a, "0"));

    juce::MemoryBlock state;
    a.getStateInformation (state);
    clearGraph();
    auto& loaded = accumulator();
    loaded.setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (200);
    step();
    pumpMessages (200);
    EXPECT_EQ (loaded.getProperty ("Value", {}).toString(), "0");
    juce::MemoryBlock again;
    loaded.getStateInformation (again);
    EXPECT_EQ (again, state);
}

TEST_F (AccumulatorGraph, ARestoredTotalKeepsItsTextOnceShown)
{
    // The total shown after a restore is the one restored: its text stays as written, so the
    // block's state reads back to the same bytes however late the timer shows it.
    for (auto* text : { "1.50", "nan", "2e1" })
    {
        clearGraph();
        auto& a = accumulator();
        a.setProperty ("Value", text, true);
        juce::MemoryBlock before;
        a.getStateInformation (before);

        // Past two ticks of the timer that shows it.
        pumpMessages (200);
        EXPECT_EQ (labelOf (a), "Accumulator = " + juce::String (PropertyFollower::toNumber (juce::var (text))));
        EXPECT_EQ (a.getProperty ("Value", {}).toString(), text);
        juce::MemoryBlock after;
        a.getStateInformation (after);
        EXPECT_EQ (after, before) << text;
    }
}

TEST_F (AccumulatorGraph, EventsOverManyBlocksAllCountWhileTheMessageThreadIsHeldUp)
{
    auto& a = accumulator();
    std::vector<double> sent;
    for (int round = 0; round < 3; ++round)
    {
        // Twenty blocks without the message thread, then its late notices.
        for (int b = 0; b < 20; ++b)
            for (auto& e : sendInOneBlock ({ 1, 1 }))
                sent.push_back (e.second);
        pumpMessages (100);
    }
    ASSERT_EQ (sent.size(), 120u);
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ (sent[i], (double) (i + 1)) << i;
    EXPECT_TRUE (shows (a, "120"));
    EXPECT_EQ (a.getAccumulated(), 120);
}

TEST_F (AccumulatorGraph, ANaNTotalStaysUntilReset)
{
    auto& a = accumulator();
    const auto out = sendInOneBlock ({ 1, std::nan (""), 2 });
    ASSERT_EQ (out.size(), 3u);
    EXPECT_TRUE (std::isnan (out[1].second) && std::isnan (out[2].second));
    a.propertyChanged ("Reset", {});
    EXPECT_EQ (sendInOneBlock ({ 2 }), (Events { { 0, 2 } }));
}

TEST_F (AccumulatorGraph, RenderingAllocatesNothing)
{
    accumulator();
    sendInOneBlock ({ 1 });
    ScopedAllocationCounter allocations;
    for (int b = 0; b < 20; ++b)
    {
        feed (0, { 1, 2, 3, 4 });
        recorder->clearRecords();
        render (blockSize);
    }
    EXPECT_EQ (allocations.getCount(), 0);
}
