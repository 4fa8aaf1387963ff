#pragma once

#include <functional>
#include <vector>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/PeerMouse.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** The top-level windows of a kind that are showing and pass the test, newest first. */
template <typename Window>
std::vector<Window*> windows (std::function<bool (Window&)> test = [] (Window&) { return true; })
{
    std::vector<Window*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* w = dynamic_cast<Window*> (desktop.getComponent (i)))
            if (w->isShowing() && test (*w))
                found.push_back (w);
    return found;
}

inline juce::AlertWindow* alertTitled (const juce::String& title)
{
    auto found = windows<juce::AlertWindow> ([&] (juce::AlertWindow& a) { return a.getName() == title; });
    return found.empty() ? nullptr : found.front();
}

inline juce::DialogWindow* dialogTitled (const juce::String& title)
{
    auto found = windows<juce::DialogWindow> ([&] (juce::DialogWindow& d) { return d.getName() == title; });
    return found.empty() ? nullptr : found.front();
}

/** Closes an alert with its button, by key, as a user does, and waits until it is gone: an
    alert that is hidden but not yet deleted still blocks the clicks meant for other windows. */
inline void dismiss (juce::AlertWindow& alert)
{
    juce::Component::SafePointer<juce::AlertWindow> gone (&alert);   // the alert deletes itself
    pressKey (alert, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return gone == nullptr; }, 2000));
}

/** Clicks a component so that it takes the keyboard focus and makes sure it keeps it for
    150 ms: a window that got the focus back from a closed alert restores the component that
    had it before, when the window manager's notice arrives, which may be after the click.
    Tries three times; returns whether the component kept the focus. */
inline bool clickToFocus (PeerMouse& mouse, juce::Component& target)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        mouse.click (target);
        auto since = juce::Time::getMillisecondCounter();
        bool kept = true;
        pumpUntil ([&]
        {
            kept = target.hasKeyboardFocus (true);
            return ! kept || juce::Time::getMillisecondCounter() - since >= 150;
        });
        if (kept)
            return true;
    }
    return false;
}

} // namespace brivota::test
