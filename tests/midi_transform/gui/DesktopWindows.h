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

/** Closes an alert with its button, by key, as a user does. */
inline void dismiss (juce::AlertWindow& alert)
{
    const auto title = alert.getName();   // the alert deletes itself
    pressKey (alert, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return alertTitled (title) == nullptr; }, 2000));
}

} // namespace brivota::test
