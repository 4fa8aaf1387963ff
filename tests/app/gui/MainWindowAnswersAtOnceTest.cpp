// The program answers a click when it comes, on a busy machine too: real clicks through the X
// server, with no pointer move after them. An event the X server sent could wait unread in
// Xlib's queue (read there by some other Xlib call of the program) until the user's next move.

#include "app/gui/MainHostWindowFixture.h"
#include "engine/NodeEditorWindow.h"
#include "support/BusyMachine.h"

namespace brivota::test
{
namespace
{

class MainWindowAnswersAtOnceTest : public MainHostWindowFixture
{
protected:
    void SetUp() override
    {
        MainHostWindowFixture::SetUp();
        auto& w = showStartedWindow();
        ASSERT_TRUE (w.isShowing());
        root = w.getUIRoot();
        ASSERT_NE (root, nullptr);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (root != nullptr)
            root->getDocument().closeAnyOpenPluginWindows();
        pumpMessages (50);
        MainHostWindowFixture::TearDown();
    }

    /** How long an answer may take: half a second, four times that in a sanitizer's build,
        whose checks slow the whole program down. A click whose events wait for the user's next
        move waits for ever here: the test moves nothing. */
#if BRIVOTA_SANITIZED
    static constexpr int answerMilliseconds = 2000;
#else
    static constexpr int answerMilliseconds = 500;
#endif

    /** Runs the program's own message loop until the condition holds, at most
        answerMilliseconds; whether it held by then. */
    static bool answersInTime (const std::function<bool()>& condition)
    {
        return pumpUntilWoken (condition, answerMilliseconds);
    }

    static juce::String at (juce::Point<int> p) { return juce::String (p.x) + " " + juce::String (p.y); }

    UIRoot* root = nullptr;
};

TEST_F (MainWindowAnswersAtOnceTest, ADoubleClickOnABlocksTitleShowsItsEditorWithinHalfASecondEveryTimeOnABusyMachine)
{
    const auto amp = addKnownBlock ("MIDI Velocity Amplifier", { 300, 200 });
    ASSERT_NE (amp, 0u);
    auto& canvas = root->getCanvas();
    ASSERT_TRUE (pumpUntil ([&] { return canvas.findBlock (amp) != nullptr; }));
    auto* block = canvas.findBlock (amp);
    const auto title = block->localPointToGlobal (juce::Point<int> (block->getLabel().getRight() - 1, 6));
    auto& document = root->getDocument();
    const auto editorShown = [&]
    {
        auto* editor = document.getPluginWindowFor (amp);
        return editor != nullptr && editor->isShowing();
    };

    // What reached the block, told when a round fails: presses with their click counts.
    struct Presses : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent& e) override { counts << juce::String (e.getNumberOfClicks()) << " "; }
        juce::String counts;
    } presses;
    block->addMouseListener (&presses, true);

    const BusyMachine busy;
    juce::StringArray late;
    juce::uint32 clickedAt = 0;
    for (int round = 0; round < 20; ++round)
    {
        presses.counts.clear();
        // The window active as the editor's closing left it to the user, the pointer resting on
        // the title, a second after the last round's clicks: a press within twice the
        // double-click time of them would make a triple click.
        ASSERT_TRUE (takeFocus (*window)) << "round " << round;
        movePointerTo (title.x, title.y);
        pumpMessages (juce::jlimit (200, 1000, 1000 - (int) (juce::Time::getMillisecondCounter() - clickedAt)));
        ASSERT_FALSE (editorShown());
        ASSERT_TRUE (runXdotool ("click --repeat 2 --delay 60 1"));
        clickedAt = juce::Time::getMillisecondCounter();
        if (! answersInTime (editorShown))
        {
            late.add ("round " + juce::String (round) + ": "
                      + (pumpUntil (editorShown, 5000) ? "shown only after a further wait" : "never shown")
                      + " (presses on the block, with their click counts: " + presses.counts.trim() + ")");
            saveRootWindow ("answers-double-click-late-" + juce::String (round));
        }
        ASSERT_TRUE (pumpUntil (editorShown, 5000)) << "round " << round << ": the double-click opened no editor (presses on the block, with their click counts: "
                                                    << presses.counts.trim() << ")";
        document.closeAnyOpenPluginWindows();
        ASSERT_TRUE (pumpUntil ([&] { return document.getPluginWindowFor (amp) == nullptr; }));
    }
    block->removeMouseListener (&presses);
    EXPECT_TRUE (late.isEmpty()) << late.size() << " of 20 double-clicks showed no editor within " << answerMilliseconds << " ms:\n"
                                 << late.joinIntoString ("\n");
}

TEST_F (MainWindowAnswersAtOnceTest, AClickOnTheFileMenuTitleShowsItsMenuWithinHalfASecondEveryTimeOnABusyMachine)
{
    auto* bar = window->getMenuBarComponent();
    ASSERT_NE (bar, nullptr);
    ASSERT_GT (bar->getNumChildComponents(), 0);
    const auto menuShown = [] { return waitForMenu (0) != nullptr; };

    const BusyMachine busy;
    juce::StringArray late;
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE (takeFocus (*window)) << "round " << round;
        // The pointer resting on the title before the click.
        auto& title = *bar->getChildComponent (0);
        ASSERT_TRUE (movePointerOnto (title));
        pumpMessages (150);
        ASSERT_FALSE (menuShown());
        ASSERT_TRUE (runXdotool ("click 1"));
        if (! answersInTime (menuShown))
        {
            late.add ("round " + juce::String (round) + ": "
                      + (pumpUntil (menuShown, 3000) ? "shown only after a further wait" : "never shown"));
            saveRootWindow ("answers-menu-late-" + juce::String (round));
        }
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpUntil ([&] { return ! menuShown(); })) << "round " << round;
    }
    EXPECT_TRUE (late.isEmpty()) << late.size() << " of 20 clicks on a menu title showed no menu within " << answerMilliseconds << " ms:\n"
                                 << late.joinIntoString ("\n");
}

} // namespace
} // namespace brivota::test
