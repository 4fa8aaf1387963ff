#pragma once

#include <gtest/gtest.h>

#include "midi_transform/gui/DesktopWindows.h"
#include "support/PeerMouse.h"

/*  What a user does with the main window's menu bar and its message boxes, for the tests. */

namespace brivota::test
{

/** Opens a menu of the window's menu bar with a click and follows the path of item texts,
    through submenus, clicking the last one, as a user does. Returns whether it was clicked.
    The window is JUCE's or the program's own DocumentWindow. */
template <typename Window>
bool chooseFromMenuBar (Window& window, int menuIndex, const juce::StringArray& path,
                               const juce::String& screenshotName = {})
{
    juce::String failure;
    // A click made while the window manager still moves the focus about may open no menu,
    // or one that closes at once: tried again, quickly.
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (30);
        if (! takeFocus (window))
        {
            failure = "the window did not keep the focus";
            continue;
        }

        auto* bar = window.getMenuBarComponent();
        if (bar == nullptr || menuIndex >= bar->getNumChildComponents())
        {
            ADD_FAILURE() << "no menu " << menuIndex << " in the menu bar";
            return false;
        }
        auto& item = *bar->getChildComponent (menuIndex);
        pumpMessages (50);
        // The pointer goes onto the item first, as a user's does: the pop-up menu follows the
        // real pointer once it shows, and one left elsewhere can close it again.
        movePointerOnto (item);
        PeerMouse (window).click (window.getLocalPoint (&item, item.getLocalBounds().getCentre()).toFloat());

        auto* menu = waitForMenu (1000 + 500 * attempt);
        if (menu == nullptr)
        {
            const auto* modal = juce::Component::getCurrentlyModalComponent();
            failure = "no menu opened (window focused: "
                      + juce::String (window.getPeer() != nullptr && window.getPeer()->isFocused() ? "yes" : "no")
                      + ", modal: " + (modal != nullptr ? "\"" + modal->getName() + "\"" : juce::String ("none")) + ")";
            saveRootWindow ("menu-bar-no-menu-" + juce::String (menuIndex));
            continue;
        }

        juce::Array<juce::Component*> opened { menu };
        bool lost = false;
        for (int level = 0; level < path.size() - 1 && ! lost; ++level)
        {
            const int index = findMenuItem (*menu, path[level]);
            if (index < 0)
            {
                ADD_FAILURE() << "no submenu \"" << path[level] << "\"";
                return false;
            }
            // A click on the item opens the submenu beside it (the menu takes no click in its
            // first 250 ms). A menu can close on its own meanwhile, when the focus moves.
            juce::Component::SafePointer<juce::Component> stillOpen (menu);
            pumpMessages (300);
            if (stillOpen == nullptr || ! stillOpen->isShowing())
            {
                failure = "the menu closed on its own";
                lost = true;
                break;
            }
            auto* opener = menu->getChildComponent (index);
            const auto centre = opener->getScreenBounds().getCentre();
            movePointerTo (centre.x, centre.y);
            pumpMessages (30);
            PeerMouse (*menu).click (opener->getBounds().getCentre().toFloat());
            juce::Component* submenu = nullptr;
            pumpUntil ([&]
            {
                auto& desktop = juce::Desktop::getInstance();
                for (int i = 0; i < desktop.getNumComponents(); ++i)
                    if (auto* c = desktop.getComponent (i); ! opened.contains (c) && c->getName() == "menu" && c->isShowing())
                        submenu = c;
                return submenu != nullptr;
            }, 2000);
            if (submenu == nullptr)
            {
                failure = "the submenu \"" + path[level] + "\" did not open";
                lost = true;
            }
            menu = submenu;
            opened.add (submenu);
        }
        if (lost)
            continue;

        const int index = findMenuItem (*menu, path[path.size() - 1]);
        if (index < 0)
        {
            ADD_FAILURE() << "no item \"" << path[path.size() - 1] << "\"";
            return false;
        }
        if (screenshotName.isNotEmpty())
        {
            juce::Component::SafePointer<juce::Component> stillOpen (menu);
            pumpMessages (100);
            saveRootWindow (screenshotName);
            if (stillOpen == nullptr)
            {
                failure = "the menu closed on its own";
                continue;
            }
        }
        if (clickMenuItem (*menu, index, failure))
        {
            pumpMessages (30);
            return true;
        }
    }
    ADD_FAILURE() << failure;
    return false;
}

/** The text of an alert's message. */
inline juce::String messageOf (juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

inline juce::StringArray buttonsOf (juce::AlertWindow& alert)
{
    juce::StringArray names;
    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            names.add (b->getButtonText());
    return names;
}

/** The alert titled so, waited for; null when none came. */
inline juce::AlertWindow* waitForAlert (const juce::String& title, int timeoutMilliseconds = 3000)
{
    juce::AlertWindow* found = nullptr;
    pumpUntil ([&] { return (found = alertTitled (title)) != nullptr; }, timeoutMilliseconds);
    return found;
}

/** Clicks the alert's button with the mouse and waits until the alert is gone. */
inline void clickAlertButton (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
        {
            EXPECT_TRUE (clickUntilGone (alert, *b)) << "the alert stays after " << text;
            return;
        }
    ADD_FAILURE() << "no button " << text << " in " << alert.getName();
}


} // namespace brivota::test
