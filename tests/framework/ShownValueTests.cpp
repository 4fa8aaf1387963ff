/*
 * Exercises ShownValue, which takes values through set() and hands the latest one to a show
 * callback on a timer tick or on flush(). The tests call the GlobalTimer singleton's
 * timerCallback() themselves, so each call is one tick and no test waits for real time. ShownLog
 * supplies the callback and keeps the shown values in order; tests without it read the block's
 * "Value" property instead.
 */
#include <cmath>
#include <limits>
#include <thread>
#include <gtest/gtest.h>

#include "TestBlocks.h"
#include "support/AllocationCounter.h"
#include "framework/ShownValue.h"
#include "support/ActionMessageCounter.h"

namespace brivota::test
{
namespace
{

using GlobalTimer = InternalPlugin::CustomActions::GlobalTimer;

struct ShownLog
{
    std::vector<double> shown;
    // The callback captures this log's address, so the log must stay in place and outlive its
    // user. The tests declare it before the ShownValue, which is therefore destroyed first.
    ShownValue::Show show() { return [this] (double v) { shown.push_back (v); }; }
};

TEST (ShownValueTest, EachTickShowsOnlyTheLatestChangedValue)
{
    ActionsBlock block;
    ShownLog log;
    ShownValue value (block, "Value", log.show());

    value.set (1.0);
    value.set (2.0);
    value.set (3.0);
    GlobalTimer::getInstance()->timerCallback();
    GlobalTimer::getInstance()->timerCallback();
    EXPECT_EQ (log.shown, std::vector<double> ({ 3.0 }));

    // The same value again is no change; another one is.
    value.set (3.0);
    GlobalTimer::getInstance()->timerCallback();
    value.set (4.0);
    GlobalTimer::getInstance()->timerCallback();
    EXPECT_EQ (log.shown, std::vector<double> ({ 3.0, 4.0 }));
}

TEST (ShownValueTest, AForcedValueIsShownAgainThoughItEqualsTheLastOne)
{
    ActionsBlock block;
    ShownLog log;
    ShownValue value (block, "Value", log.show());

    value.set (3.0);
    GlobalTimer::getInstance()->timerCallback();
    value.set (3.0, true);
    GlobalTimer::getInstance()->timerCallback();
    // Forcing holds for one set() only: this plain 3.0 adds nothing, which leaves two entries
    // instead of three.
    value.set (3.0);
    GlobalTimer::getInstance()->timerCallback();
    EXPECT_EQ (log.shown, std::vector<double> ({ 3.0, 3.0 }));
}

TEST (ShownValueTest, NaNCountsAsAChangeEveryTime)
{
    ActionsBlock block;
    ShownLog log;
    ShownValue value (block, "Value", log.show());
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // NaN is unequal even to itself, so each of the three ticks adds an entry, and 0.0 adds the
    // fourth.
    for (int i = 0; i < 3; ++i)
    {
        value.set (nan);
        GlobalTimer::getInstance()->timerCallback();
    }
    value.set (0.0);
    GlobalTimer::getInstance()->timerCallback();

    ASSERT_EQ (log.shown.size(), 4u);
    EXPECT_TRUE (std::isnan (log.shown[0]) && std::isnan (log.shown[1]) && std::isnan (log.shown[2]));
    EXPECT_EQ (log.shown[3], 0.0);
}

TEST (ShownValueTest, ByDefaultWritesThePropertyAsTextAndRefreshesTheLabel)
{
    ActionsBlock block;
    ShownValue value (block);

    value.set (64.0);
    EXPECT_EQ (block.getProperty ("Value", {}).toString(), "");
    value.flush();
    EXPECT_EQ (block.getProperty ("Value", {}).toString(), "64");
    EXPECT_EQ (block.customActions->labelDirty.load(), 1);

    value.set (std::numeric_limits<double>::infinity());
    GlobalTimer::getInstance()->timerCallback();
    EXPECT_EQ (block.getProperty ("Value", {}).toString(), "inf");
}

TEST (ShownValueTest, SettingFromAnotherThreadNeitherAllocatesNorLosesTheLastValue)
{
    ActionsBlock block;
    ShownLog log;
    ShownValue value (block, "Value", log.show());

    // Starting at -1 makes the check for 0 fail if the thread never stores its count.
    int allocations = -1;
    std::thread audio ([&]
    {
        ScopedAllocationCounter counter;
        for (int i = 1; i <= 10000; ++i)
            value.set (i);
        allocations = counter.getCount();
    });
    // Ticks overlap with the setting thread, so values in between may be skipped. The loop ends
    // only once 10000 has been shown; a lost last value would keep it spinning.
    while (log.shown.empty() || log.shown.back() != 10000.0)
        GlobalTimer::getInstance()->timerCallback();
    audio.join();

    EXPECT_EQ (allocations, 0);
    // Skipped values are fine, but the shown ones must not run backwards.
    for (size_t i = 1; i < log.shown.size(); ++i)
        EXPECT_LE (log.shown[i - 1], log.shown[i]);
}

TEST (ShownValueTest, GoingAwayBeforeItsBlockLeavesTheBlocksOwnEntries)
{
    ActionsBlock block;
    {
        ShownValue value (block);
        value.set (5.0);
    }
    // The 5.0 was still pending when its ShownValue went away, so the tick below must refresh the
    // label once without writing the property.
    block.customActions->markLabelDirty();
    ActionMessageCounter refreshes (*block.customActions, "refreshLabel");
    GlobalTimer::getInstance()->timerCallback();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (refreshes.count, 1);
    EXPECT_EQ (block.getProperty ("Value", {}).toString(), "");
}

} // namespace
} // namespace brivota::test
