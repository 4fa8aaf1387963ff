/*
 * Turns a name's place in the list straight into an item identifier, so the box itself is never
 * searched.
 */
#include "framework/NameBox.h"

namespace brivota
{

void NameBox::fill (juce::ComboBox& box, const juce::StringArray& names)
{
    box.clear (juce::dontSendNotification);
    box.addItemList (names, 1);
}

void NameBox::select (juce::ComboBox& box, const juce::StringArray& names, const juce::String& name)
{
    // The match is case-sensitive; a name at index 2 has identifier 3.
    const int index = name.isEmpty() ? -1 : names.indexOf (name);
    if (index >= 0)
        box.setSelectedId (index + 1, juce::dontSendNotification);
}

} // namespace brivota
