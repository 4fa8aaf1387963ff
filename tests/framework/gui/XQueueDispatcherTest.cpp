// What the X server sent and an Xlib call read into Xlib's queue, outside the message loop's own
// read, reaches the program's window with nothing more coming from the server (the user's next
// pointer move, on a desktop).
#include <gtest/gtest.h>

#include <framework/XQueueDispatcher.h>
#include <support/TestSupport.h>

using namespace brivota;
using namespace brivota::test;

namespace
{
/** A window that counts the close requests it gets. */
class CloseCountingWindow : public juce::DocumentWindow
{
public:
    CloseCountingWindow() : juce::DocumentWindow ("Queued events", juce::Colours::darkgrey, 0)
    {
        setUsingNativeTitleBar (true);
        setBounds (80, 80, 400, 300);
    }

    void closeButtonPressed() override { ++closeRequests; }

    int closeRequests = 0;
};
} // namespace

TEST (XQueueDispatcher, AnEventAnXlibCallReadIntoItsQueueIsHandledWithoutMoreFromTheServer)
{
    const XQueueDispatcher dispatcher;
    ASSERT_TRUE (XQueueDispatcher::isInstalled());
    CloseCountingWindow window;
    ASSERT_TRUE (showOnDesktop (window));
    ASSERT_TRUE (takeFocus (window));
    pumpMessages (300);

    for (int round = 0; round < 10; ++round)
    {
        const int before = window.closeRequests;
        ASSERT_GE (queueCloseRequestInXlib (window), 1) << "round " << round << ": the close request is not waiting in Xlib's queue";
        // The program's own loop, asleep until something wakes it.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const bool handled = pumpUntilWoken ([&] { return window.closeRequests > before; }, 500);
        ASSERT_TRUE (handled) << "round " << round << ": the close request still waits in Xlib's queue after "
                              << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - start) << " ms";
        EXPECT_EQ (window.closeRequests, before + 1);
    }
}

TEST (XQueueDispatcher, TheLastHolderRemovesItAndTheNextInstallsItAgain)
{
    {
        const XQueueDispatcher first;
        {
            const XQueueDispatcher second;
            EXPECT_TRUE (XQueueDispatcher::isInstalled());
        }
        EXPECT_TRUE (XQueueDispatcher::isInstalled());
    }
    EXPECT_FALSE (XQueueDispatcher::isInstalled());

    // Installed again, it works again.
    const XQueueDispatcher again;
    ASSERT_TRUE (XQueueDispatcher::isInstalled());
    CloseCountingWindow window;
    ASSERT_TRUE (showOnDesktop (window));
    pumpMessages (300);
    ASSERT_GE (queueCloseRequestInXlib (window), 1);
    EXPECT_TRUE (pumpUntilWoken ([&] { return window.closeRequests == 1; }, 500));
}
