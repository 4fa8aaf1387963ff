/*
 * Checks the drawn frame of DocumentWindow: where its title-bar buttons sit, what a click does,
 * and how pinning, shortcuts, a native title bar, resizing and a menu bar change it. Most tests
 * build a RecordingWindow of fixed size, whose handlers note a name, so a click is checked by
 * reading that list. Clicks and window activation arrive through the message loop, so tests that
 * need them pump messages until the result shows. Buttons can be rebuilt while a window lives, so
 * a pointer to one must not be kept across such a change.
 */
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <framework/CustomLookAndFeel.h>
#include <framework/DocumentWindow.h>
#include <support/TestSupport.h>

using namespace brivota;
using brivota::test::pumpMessages;
using brivota::test::pumpUntil;

namespace
{

// The handlers note the same words that the buttons carry as names, which lets a test compare the
// entry with the name of the button it clicked.
class RecordingWindow : public DocumentWindow
{
public:
    RecordingWindow (int buttons, bool borderless = false)
        : DocumentWindow ("Frame test", juce::Colours::darkgrey, buttons), noBorder (borderless)
    {
        // The expected positions follow from this width of 400: without a border, the close button
        // starts at 400 - 31 = 369.
        setBounds (100, 100, 400, 300);
    }

    juce::BorderSize<int> getBorderThickness() override
    {
        // Virtual calls made by the base constructor do not reach this override, so noBorder is
        // not read before it is set.
        return noBorder ? juce::BorderSize<int>() : DocumentWindow::getBorderThickness();
    }

    void closeButtonPressed() override { pressed.add ("close"); }
    void minimiseButtonPressed() override { pressed.add ("minimise"); }
    void maximiseButtonPressed() override { pressed.add ("maximise"); }
    void attachAsTabButtonPressed() override { pressed.add ("attach as a tab"); }
    void alwaysOnTopButtonPressed() override
    {
        // The other handlers replace the base behaviour. This one also calls it, because the pin
        // test needs the state to change for real.
        pressed.add ("always on top");
        DocumentWindow::alwaysOnTopButtonPressed();
    }

    juce::StringArray pressed;

private:
    bool noBorder;
};

// A missing button gives an empty rectangle, so the comparison fails with a message instead of
// dereferencing null.
juce::Rectangle<int> boundsOf (juce::Button* b) { return b != nullptr ? b->getBounds() : juce::Rectangle<int>(); }

} // namespace

TEST (DocumentWindowFrame, ThreeButtonsOnTheRight)
{
    // A title-bar area 26 high at y 0: buttons 31 wide, close at the edge, then pin, then tab.
    RecordingWindow w (DocumentWindow::closeButton | DocumentWindow::alwaysOnTopButton | DocumentWindow::attachAsTabButton, true);
    // The button positions below are worked out from this area, so the test stops here if it is
    // wrong.
    ASSERT_EQ (w.getTitleBarArea(), juce::Rectangle<int> (0, 0, 400, 26));

    EXPECT_EQ (w.getMinimiseButton(), nullptr);
    EXPECT_EQ (w.getMaximiseButton(), nullptr);
    // Each button starts one width before the last: 400 - 31 = 369, 369 - 31 = 338, 338 - 31 =
    // 307.
    EXPECT_EQ (boundsOf (w.getCloseButton()), juce::Rectangle<int> (369, 0, 31, 26));
    EXPECT_EQ (boundsOf (w.getAlwaysOnTopButton()), juce::Rectangle<int> (338, 0, 31, 26));
    EXPECT_EQ (boundsOf (w.getAttachAsTabButton()), juce::Rectangle<int> (307, 0, 31, 26));
}

TEST (DocumentWindowFrame, AllFiveButtonsInOrder)
{
    // Names run from left to right. The left order is no mirror image of the right one: minimise
    // comes before maximise in both.
    struct Case { bool onLeft; std::vector<const char*> order; };
    const Case cases[] = {
        { false, { "attach as a tab", "always on top", "minimise", "maximise", "close" } },
        { true, { "close", "minimise", "maximise", "always on top", "attach as a tab" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.onLeft ? "left" : "right");
        RecordingWindow w (DocumentWindow::allButtons);
        w.setTitleBarButtonsRequired (DocumentWindow::allButtons, c.onLeft);

        // With the usual 1-pixel border the bar is at y 1 and 26 - 1 high: buttons 30 wide.
        const auto area = w.getTitleBarArea();
        ASSERT_EQ (area, juce::Rectangle<int> (1, 1, 398, 26));
        juce::Button* buttons[] = { w.getMinimiseButton(), w.getMaximiseButton(), w.getCloseButton(),
                                    w.getAlwaysOnTopButton(), w.getAttachAsTabButton() };
        std::vector<juce::Button*> sorted (std::begin (buttons), std::end (buttons));
        // Checked before sorting, because the comparison dereferences the pointers.
        for (auto* b : sorted)
            ASSERT_NE (b, nullptr);
        // Sorting by position makes the order on screen count, not the order of the getters above.
        std::sort (sorted.begin(), sorted.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });

        for (size_t i = 0; i < sorted.size(); ++i)
        {
            EXPECT_EQ (sorted[i]->getName(), c.order[i]);
            EXPECT_EQ (sorted[i]->getWidth(), 30);
            EXPECT_EQ (sorted[i]->getHeight(), 25);
            EXPECT_EQ (sorted[i]->getY(), 1);
            // On the left the third button (i = 2) starts at 1 + 60 = 61. On the right the first
            // starts at 399 - 150 = 249 and the last at 399 - 30 = 369.
            const auto expectedX = c.onLeft ? 1 + 30 * (int) i : 1 + 398 - 30 * (5 - (int) i);
            EXPECT_EQ (sorted[i]->getX(), expectedX) << sorted[i]->getName();
            EXPECT_FALSE (sorted[i]->getWantsKeyboardFocus());
        }
    }
}

TEST (DocumentWindowFrame, ButtonsCallTheirHandlers)
{
    RecordingWindow w (DocumentWindow::allButtons);
    // Looked up afresh for each click: pinning makes a new peer, and with it new buttons.
    std::function<juce::Button*()> buttons[] = {
        [&] { return w.getMinimiseButton(); }, [&] { return w.getMaximiseButton(); },
        [&] { return w.getCloseButton(); }, [&] { return w.getAlwaysOnTopButton(); },
        [&] { return w.getAttachAsTabButton(); } };

    for (auto& button : buttons)
    {
        auto* b = button();
        ASSERT_NE (b, nullptr);
        // Copied before the click, since the pin's click can replace the button that holds the
        // name.
        const auto name = b->getName();
        SCOPED_TRACE (name);
        w.pressed.clear();
        // This test does not activate the window, and a disabled button would ignore the click.
        b->setEnabled (true);
        // triggerClick only posts the click, so the handler runs while the messages are pumped.
        b->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return w.pressed.size() == 1; }, 2000));
        EXPECT_EQ (w.pressed[0], name);
    }
}

TEST (DocumentWindowFrame, PinTogglesAlwaysOnTop)
{
    RecordingWindow w (DocumentWindow::closeButton | DocumentWindow::alwaysOnTopButton);
    ASSERT_FALSE (w.isAlwaysOnTop());

    // The frame rebuilds its buttons whenever its peer changes (on Linux, every change of the
    // always-on-top state makes a new peer): the pin is looked up afresh each time. Title-bar
    // buttons work only while the window is the active one.
    auto pin = [&] { return w.getAlwaysOnTopButton(); };
    // Waits until the pin exists and is enabled as well, as the frame may be between two sets of
    // buttons while messages run.
    auto activate = [&]
    {
        w.setVisible (true);
        w.toFront (true);
        return pumpUntil ([&] { return w.isActiveWindow() && pin() != nullptr && pin()->isEnabled(); }, 3000);
    };
    auto snapshot = [&] { return pin()->createComponentSnapshot (pin()->getLocalBounds()); };
    // Compares pixel by pixel, because == on two juce::Image objects only tells whether they share
    // the same pixel data.
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    ASSERT_TRUE (activate());
    // Taken with the window active, like the later pictures, so that the pin's own state makes the
    // difference.
    const auto tilted = snapshot();

    pin()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return w.isAlwaysOnTop(); }, 2000));
    // The change of state can bring a new peer, so the window is activated again before its new
    // pin is drawn.
    ASSERT_TRUE (activate());
    EXPECT_TRUE (pin()->getToggleState());
    EXPECT_FALSE (same (tilted, snapshot())) << "pinned shows the upright pin";

    pin()->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! w.isAlwaysOnTop(); }, 2000));
    ASSERT_TRUE (activate());
    EXPECT_FALSE (pin()->getToggleState());
    EXPECT_TRUE (same (tilted, snapshot())) << "back to the tilted pin";
    EXPECT_EQ (w.pressed, juce::StringArray ({ "always on top", "always on top" }));
}

TEST (DocumentWindowFrame, RebuiltPinMirrorsThePinnedWindow)
{
    RecordingWindow w (DocumentWindow::allButtons);
    w.setAlwaysOnTop (true);
    // Makes the frame build its buttons again: the new pin has to take its toggle state from the
    // window, as nobody clicked it.
    w.sendLookAndFeelChange();
    ASSERT_NE (w.getAlwaysOnTopButton(), nullptr);
    EXPECT_TRUE (w.getAlwaysOnTopButton()->getToggleState());
}

TEST (DocumentWindowFrame, ShortcutsOfCloseAndAttach)
{
    RecordingWindow w (DocumentWindow::allButtons);
    // The last argument is the text character; 0 there matches any character when key presses are
    // compared.
    const juce::KeyPress ctrlMinus (0x2d, juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress ctrlT (0x74, juce::ModifierKeys::ctrlModifier, 0);

    EXPECT_TRUE (w.getCloseButton()->isRegisteredForShortcut (ctrlMinus));
    EXPECT_TRUE (w.getAttachAsTabButton()->isRegisteredForShortcut (ctrlT));
    EXPECT_FALSE (w.getCloseButton()->isRegisteredForShortcut (ctrlT));
    EXPECT_FALSE (w.getMinimiseButton()->isRegisteredForShortcut (ctrlMinus));
    EXPECT_FALSE (w.getAlwaysOnTopButton()->isRegisteredForShortcut (ctrlT));
}

TEST (DocumentWindowFrame, NativeTitleBarHasNoDrawnButtons)
{
    RecordingWindow w (DocumentWindow::allButtons);
    w.setUsingNativeTitleBar (true);
    EXPECT_EQ (w.getCloseButton(), nullptr);
    EXPECT_EQ (w.getAttachAsTabButton(), nullptr);
    EXPECT_EQ (w.getAlwaysOnTopButton(), nullptr);
    EXPECT_EQ (w.getTitleBarHeight(), 0);

    w.setUsingNativeTitleBar (false);
    // These are new buttons, so the shortcut has to be registered again on the way back from the
    // native title bar.
    EXPECT_NE (w.getCloseButton(), nullptr);
    EXPECT_TRUE (w.getCloseButton()->isRegisteredForShortcut (juce::KeyPress ('-', juce::ModifierKeys::ctrlModifier, 0)));
}

TEST (DocumentWindowFrame, ResizableDownTo32)
{
    RecordingWindow w (DocumentWindow::allButtons);
    w.setResizable (true, true);
    auto* constrainer = w.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 32);
    EXPECT_EQ (constrainer->getMinimumHeight(), 32);
    EXPECT_EQ (constrainer->getMaximumWidth(), 32768);

    // Goes through the constrainer, which raises 10 by 10 to the minimum of 32 by 32.
    w.setBoundsConstrained ({ 100, 100, 10, 10 });
    EXPECT_EQ (w.getWidth(), 32);
    EXPECT_EQ (w.getHeight(), 32);
}

TEST (DocumentWindowFrame, MenuBar)
{
    // Declared before the window, so it outlives the menu bar that refers to it. One empty menu is
    // enough, as only the layout is checked.
    struct Model : juce::MenuBarModel
    {
        juce::StringArray getMenuBarNames() override { return { "File" }; }
        juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
        void menuItemSelected (int, int) override {}
    } model;

    RecordingWindow w (DocumentWindow::allButtons);
    const auto contentTop = w.getContentComponentBorder().getTop();

    w.setMenuBar (&model);
    auto* bar = w.getMenuBarComponent();
    ASSERT_NE (bar, nullptr);
    const auto height = w.getLookAndFeel().getDefaultMenuBarHeight();
    // The bar starts below the border and title bar, 1 + 26 = 27, and is 400 - 2 = 398 wide
    // between the side borders.
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (1, 27, 398, height));
    EXPECT_EQ (w.getContentComponentBorder().getTop(), contentTop + height);

    w.setMenuBar (&model);
    EXPECT_EQ (w.getMenuBarComponent(), bar) << "same model: nothing rebuilt";

    w.setMenuBar (nullptr);
    EXPECT_EQ (w.getMenuBarComponent(), nullptr);
    EXPECT_EQ (w.getContentComponentBorder().getTop(), contentTop);
}

TEST (DocumentWindowFrame, UnknownButtonBitsMakeNoButton)
{
    // Exactly one known bit is accepted: 3 combines two of them, 32 and 64 lie above the highest,
    // and -1 has every bit set.
    for (int bit : { 0, 3, 32, 64, -1 })
        EXPECT_EQ (std::unique_ptr<juce::Button> (createDocumentWindowButton (bit)), nullptr) << bit;

    struct Case { int bit; const char* name; };
    for (auto c : { Case { 1, "minimise" }, Case { 2, "maximise" }, Case { 4, "close" }, Case { 8, "always on top" },
                    Case { 16, "attach as a tab" } })
    {
        std::unique_ptr<juce::Button> b (createDocumentWindowButton (c.bit));
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (b->getName(), c.name);
        auto* drawn = dynamic_cast<CustomLookAndFeel_DocumentWindowButton*> (b.get());
        ASSERT_NE (drawn, nullptr);
        EXPECT_EQ (drawn->colour, juce::Colour (0xffffffff));
        EXPECT_FALSE (drawn->normalShape.isEmpty());
    }
}

TEST (DocumentWindowFrame, LongTitleIsCutAtItsSpace)
{
    RecordingWindow w (DocumentWindow::allButtons);
    w.setName ("A very long window title that cannot possibly fit into the little space it is given here");
    w.setColour (juce::DocumentWindow::textColourId, juce::Colours::white);

    juce::Image image (juce::Image::ARGB, 400, 26, true);
    {
        // The Graphics object ends with this block, so the drawing is finished before pixels are
        // read.
        juce::Graphics g (image);
        // The title may use 120 pixels from x 50, so it has to end by x 170.
        drawDocumentWindowTitleBar (w, g, 400, 26, 50, 120, nullptr, false);
    }
    // Counts bright pixels in columns x0 up to but not including x1. The dark grey of the window
    // stays below the 0.8 limit.
    auto whiteIn = [&] (int x0, int x1)
    {
        int n = 0;
        for (int y = 0; y < 26; ++y)
            for (int x = x0; x < x1; ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
        return n;
    };
    EXPECT_GT (whiteIn (50, 170), 20);
    EXPECT_EQ (whiteIn (0, 50), 0);
    // Starts at 171, so column 170, right at the edge of the space, is not counted.
    EXPECT_EQ (whiteIn (171, 400), 0);
}
