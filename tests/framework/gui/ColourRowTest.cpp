#include <gtest/gtest.h>

#include <framework/ColourButtonPropertyComponent.h>
#include <framework/ProcessorWithProperties.h>
#include <support/TestSupport.h>

using namespace brivota;
using brivota::test::pumpMessages;
using brivota::test::pumpUntil;
using brivota::test::pumpUntilDelivered;

TEST (ColourButtonPropertyComponentWindow, PressOpensASelectorWhoseChangesAreStored)
{
    ProcessorWithProperties holder;
    holder.setProperty ("colour", "ff336699", false);

    juce::Component window;
    ColourButtonPropertyComponent row (&holder, "colour", "Colour", false);
    window.setBounds (200, 200, 300, 40);
    row.setBounds (0, 0, 300, 14);
    window.addAndMakeVisible (row);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));
    // A call-out box dismisses itself while no window of the process has the focus. The focus
    // event can wait in Xlib's queue until another event comes: the waits send one.
    window.toFront (true);
    ASSERT_TRUE (pumpUntilDelivered (window, [] { return juce::Process::isForegroundProcess(); }));

    // The box also closes itself when its timer finds the process inactive in the instant the
    // focus passes from the window to the box (seen on a loaded machine): a user clicks again.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && ! shown; ++attempt)
    {
        row.getButton().triggerClick();
        bool opened = false;
        pumpUntilDelivered (window, [&]
        {
            auto* open = row.getOpenSelector();
            opened = opened || open != nullptr;
            shown = open != nullptr && open->isShowing();
            return shown || (opened && open == nullptr);
        });
    }
    ASSERT_TRUE (shown);

    auto* selector = row.getOpenSelector();
    EXPECT_EQ (selector->getName(), "Colour");
    EXPECT_EQ (selector->getWidth(), 300);
    EXPECT_EQ (selector->getHeight(), 400);
    EXPECT_EQ (selector->getCurrentColour(), juce::Colour (0xff336699));
    EXPECT_NE (selector->findParentComponentOfClass<juce::CallOutBox>(), nullptr);

    selector->setCurrentColour (juce::Colour (0x40ff8800));
    ASSERT_TRUE (pumpUntil ([&] { return holder.getProperty ("colour", {}).toString() == "ffff8800"; }));
    EXPECT_EQ (row.getButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffff8800));

    if (auto* open = row.getOpenSelector())
    {
        auto* box = open->getTopLevelComponent();
        brivota::test::saveScreenshot (box->createComponentSnapshot (box->getLocalBounds()), "colour-selector");
    }

    // Dismissed, then the row goes: the selector forgets it.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    ASSERT_TRUE (pumpUntil ([&] { return row.getOpenSelector() == nullptr; }));
    window.removeFromDesktop();
}
