/*
 * Tests the dirty flags and messages of a block's custom actions, and the one timer that blocks
 * share. Setting a flag only marks work; a later timer tick clears it and sends the message, which
 * reaches listeners once the message loop runs. Tests therefore set flags, pump messages and then
 * look at a MessageLog. The timer exists while at least one such block does, which the fixture
 * checks around each test.
 */
#include <thread>
#include <gtest/gtest.h>

#include "TestBlocks.h"
#include "support/TestSupport.h"
#include "framework/GlobalTimer.h"

namespace brivota::test
{
namespace
{

using GlobalTimer = InternalPlugin::CustomActions::GlobalTimer;

/** Collects the action messages of one broadcaster. */
struct MessageLog : juce::ActionListener
{
    // Keeps a reference to the broadcaster and signs off in the destructor, so a log has to be
    // declared after the block it listens to and be destroyed before it.
    explicit MessageLog (juce::ActionBroadcaster& b) : broadcaster (b) { broadcaster.addActionListener (this); }
    ~MessageLog() override { broadcaster.removeActionListener (this); }

    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    // Compares whole messages, so "postRefreshPorts" is not counted as "refreshPorts".
    int count (const juce::String& message) const
    {
        int n = 0;
        for (auto& m : messages)
            n += m == message ? 1 : 0;
        return n;
    }

    juce::ActionBroadcaster& broadcaster;
    juce::StringArray messages;
};

class CustomActionsTest : public ::testing::Test
{
protected:
    // A timer found here was left by something that ran earlier. TearDown runs after the test's
    // local blocks are gone, so one found there means that a block did not give it up.
    void SetUp() override { ASSERT_EQ (GlobalTimer::getInstanceWithoutCreating(), nullptr); }
    void TearDown() override { EXPECT_EQ (GlobalTimer::getInstanceWithoutCreating(), nullptr); }
};

TEST_F (CustomActionsTest, GlobalTimerLivesFromTheFirstToTheLastUser)
{
    auto first = std::make_unique<ActionsBlock>();
    auto* timer = GlobalTimer::getInstanceWithoutCreating();
    ASSERT_NE (timer, nullptr);
    EXPECT_TRUE (timer->isTimerRunning());
    EXPECT_EQ (timer->getTimerInterval(), 66);

    auto second = std::make_unique<ActionsBlock>();
    EXPECT_EQ (GlobalTimer::getInstanceWithoutCreating(), timer);

    first.reset();
    EXPECT_EQ (GlobalTimer::getInstanceWithoutCreating(), timer);
    EXPECT_TRUE (timer->isTimerRunning());

    second.reset();
    // The timer pointer dangles from here on. The next check asks for a non-null instance and not
    // for a different address, since memory can be reused.
    EXPECT_EQ (GlobalTimer::getInstanceWithoutCreating(), nullptr);

    // A new user brings a new, running timer.
    auto third = std::make_unique<ActionsBlock>();
    ASSERT_NE (GlobalTimer::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (GlobalTimer::getInstanceWithoutCreating()->isTimerRunning());
    third.reset();
}

TEST_F (CustomActionsTest, LabelFlagsBetweenTwoTicksGiveOneRefresh)
{
    ActionsBlock block;
    MessageLog log (*block.customActions);

    // Two marks on the same flag before a tick collapse into one message.
    block.customActions->markLabelDirty();
    block.customActions->labelDirty = 1;
    ASSERT_TRUE (pumpUntil ([&] { return log.count ("refreshLabel") > 0; }, 2000));
    // At 66 ms a tick, 250 ms leaves room for about three more, enough to show a message that
    // repeats.
    pumpMessages (250); // several more ticks
    EXPECT_EQ (log.count ("refreshLabel"), 1);
    EXPECT_EQ (block.customActions->labelDirty.load(), 0);

    // Set from another thread, as the audio thread does.
    std::thread audio ([&] { block.customActions->markLabelDirty(); });
    // Joined before pumping, so the mark is certainly set when the wait begins.
    audio.join();
    ASSERT_TRUE (pumpUntil ([&] { return log.count ("refreshLabel") == 2; }, 2000));
    pumpMessages (150);
    EXPECT_EQ (log.messages, juce::StringArray ({ "refreshLabel", "refreshLabel" }));
}

TEST_F (CustomActionsTest, EachBlockGetsItsOwnRefresh)
{
    ActionsBlock a, b;
    // Both blocks hang on the same timer, so a message in logA would mean that the flags were
    // mixed up.
    MessageLog logA (*a.customActions), logB (*b.customActions);

    b.customActions->markLabelDirty();
    ASSERT_TRUE (pumpUntil ([&] { return logB.count ("refreshLabel") == 1; }, 2000));
    pumpMessages (100);
    EXPECT_TRUE (logA.messages.isEmpty());
    EXPECT_EQ (a.customActions->labelDirty.load(), 0);
}

TEST_F (CustomActionsTest, DeletedBlockLeavesTheTimerWithTheOthers)
{
    auto doomed = std::make_unique<ActionsBlock>();
    ActionsBlock survivor;
    MessageLog log (*survivor.customActions);

    doomed->customActions->markLabelDirty();
    // Destroyed while its flag is still set and before a tick could handle it. Its entry has to
    // leave the timer with it, or the next tick would read a flag that no longer exists.
    doomed.reset();
    survivor.customActions->markLabelDirty();
    ASSERT_TRUE (pumpUntil ([&] { return log.count ("refreshLabel") == 1; }, 2000));
    EXPECT_NE (GlobalTimer::getInstanceWithoutCreating(), nullptr);
}

TEST_F (CustomActionsTest, PortsMessagesAndText)
{
    ActionsBlock block;
    auto& actions = *block.customActions;
    MessageLog log (actions);

    // Starts as true so that the false afterwards proves that the call wrote to it.
    bool pending = true;
    EXPECT_EQ (actions.takePortsText (pending), "");
    EXPECT_FALSE (pending);

    actions.refreshPorts ("v.1");
    EXPECT_TRUE (actions.portsPending);
    // Taking the text also empties it, so the same text is delivered once: the next call returns
    // "".
    EXPECT_EQ (actions.takePortsText (pending), "v.1");
    EXPECT_TRUE (pending);
    EXPECT_EQ (actions.takePortsText (pending), "");

    actions.postRefreshPorts();
    // Both messages were sent before the loop runs, so the log also shows their order.
    ASSERT_TRUE (pumpUntil ([&] { return log.messages.size() == 2; }, 2000));
    EXPECT_EQ (log.messages, juce::StringArray ({ "refreshPorts", "postRefreshPorts" }));
}

TEST_F (CustomActionsTest, Defaults)
{
    ActionsBlock block;
    auto& actions = *block.customActions;
    EXPECT_TRUE (actions.showNameInLabel);
    EXPECT_EQ (actions.labelDirty.load(), 0);
    EXPECT_EQ (actions.owner, &block);
    EXPECT_FALSE (actions.labelText);
    EXPECT_FALSE (actions.onDoubleClick);

    EXPECT_EQ (actions.portsHandler ("m.0"), "");
    // The handler is set from the start and leads back to the block, which records the argument.
    EXPECT_EQ (block.portsHandlerCalls, juce::StringArray ({ "m.0" }));
}

TEST_F (CustomActionsTest, TimerSkipsEntriesWhoseFlagIsClear)
{
    ActionsBlock block;
    int calls = 0;
    struct CountingFlag : GlobalTimer::AbstractFlag
    {
        CountingFlag (InternalPlugin* b, std::atomic<std::uint8_t>* f, int& c) : AbstractFlag (b, f), calls (c) {}
        void invoke() override { ++calls; }
        int& calls;
    };

    std::atomic<std::uint8_t> flag { 0 };
    auto* timer = GlobalTimer::getInstance();
    // The timer takes over the entry, so the test does not delete it; flag and calls remain the
    // test's own.
    timer->addFlag (new CountingFlag (&block, &flag, calls));

    // The callback is called directly and no messages are pumped, so the number of ticks is exact.
    // The three find the flag clear, set and cleared again, which makes one call.
    timer->timerCallback();
    EXPECT_EQ (calls, 0);
    flag = 1;
    timer->timerCallback();
    timer->timerCallback();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (flag.load(), 0);
    // The block's destruction removes this entry with its own.
}

} // namespace
} // namespace brivota::test
