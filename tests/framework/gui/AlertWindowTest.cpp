/*
 * Shows real alerts on the desktop with one, two and three buttons, and clicks one button of each
 * through the window's peer. Every pass waits for the alert to appear and for its window to reach
 * its size, checks that the buttons lie inside it, then clicks and waits for the answer. It needs
 * a running display, since sizes, focus and clicks go through the window system.
 */
#include <gtest/gtest.h>

#include <framework/CustomLookAndFeel.h>
#include <support/PeerMouse.h>
#include <support/TestSupport.h>

using namespace brivota;
using namespace brivota::test;

namespace
{
// Returns null when no alert is showing, so the same call serves to wait for one to open and for
// it to close. The alert is not the caller's to delete.
juce::AlertWindow* showingAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* a = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); a != nullptr && a->isShowing())
            return a;
    return nullptr;
}
} // namespace

// An alert is shown with its window at its final size: every button inside what the window shows,
// the X server's window as large as the alert, and the button taking the user's click.
TEST (AlertWindowOnTheDesktop, ShowsEveryButtonAndTakesTheClick)
{
    auto* lookAndFeel = CustomLookAndFeel::retainShared();   // the program's default
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);

    struct Case { int buttons; const char* clicked; int result; };
    for (auto c : { Case { 1, "OK", 0 }, Case { 2, "Cancel", 0 }, Case { 3, "Discard changes", 2 } })
    {
        // -1 is none of the expected results, so an alert that never answers cannot pass. The last
        // of several buttons gives 0 and the others count from 1, which makes "Discard changes" 2.
        int answered = -1;
        auto options = juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::QuestionIcon)
                           .withTitle ("Closing document...")
                           .withMessage ("Do you want to save the changes to \"Song\"?");
        if (c.buttons == 1)
            options = options.withButton ("OK");
        else if (c.buttons == 2)
            options = options.withButton ("OK").withButton ("Cancel");
        else
            options = options.withButton ("Save").withButton ("Discard changes").withButton ("Cancel");
        juce::AlertWindow::showAsync (options, [&] (int result) { answered = result; });

        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (alert = showingAlert()) != nullptr; })) << c.buttons;
        ASSERT_TRUE (waitForServerSize (*alert)) << c.buttons;
        pumpMessages (200);   // a late size from the window manager would arrive now

        juce::Button* clicked = nullptr;
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
            {
                EXPECT_TRUE (alert->getLocalBounds().contains (b->getBounds()))
                    << b->getButtonText() << " at " << b->getBounds().toString() << " in " << alert->getBounds().toString();
                if (b->getButtonText() == c.clicked)
                    clicked = b;
            }
        ASSERT_NE (clicked, nullptr) << c.clicked;
        if (c.buttons == 3)
            saveRootWindow ("alert-three-buttons");

        ASSERT_TRUE (takeFocus (*alert));
        PeerMouse (*alert).click (*clicked);
        // Waiting for the window to go as well keeps the next pass from finding this alert instead
        // of its own.
        EXPECT_TRUE (pumpUntil ([&] { return answered == c.result && showingAlert() == nullptr; })) << c.clicked;
    }

    // The default is reset first, so that it no longer refers to the shared look-and-feel when
    // that is released.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    SharedLookAndFeel<CustomLookAndFeel>::release();
    deleteSharedLookAndFeels();
}
