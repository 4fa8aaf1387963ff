#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/RenameDialog.h"

namespace brivota
{

/** Asks the shared one-line (or multi-line) dialog about a canvas component, next to it. The
    answer reaches the component's member only while the component still exists: it may be
    rebuilt or deleted while the dialog is open. */
template <typename ComponentType>
void askRenameQuestion (ComponentType& component, const juce::String& text, bool multiLine, const juce::String& title,
                        const juce::String& field, void (ComponentType::*apply) (const juce::String&))
{
    juce::Component::SafePointer<ComponentType> safe (&component);
    RenameDialog::getInstance()->show (text, &component, [safe, apply] (const juce::String& answer)
    {
        if (safe != nullptr)
            (safe.getComponent()->*apply) (answer);
    }, multiLine, title, field);
}

} // namespace brivota
