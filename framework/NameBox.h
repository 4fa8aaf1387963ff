#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** A combo box that lists names (presets, layouts) with item identifiers 1, 2, 3, ..., filled
    and selected in time linear in the names: juce::ComboBox finds an item by walking every
    item before it, which addItem does for each item added in a debug build and getItemText
    for each lookup, so a library of a hundred thousand names would hold the message thread
    for minutes. Message thread. */
namespace NameBox
{
    /** Empties the box (without notification) and lists the names, identifiers from 1. */
    void fill (juce::ComboBox& box, const juce::StringArray& names);

    /** Selects, without notification, the item of that name in a box filled with names;
        nothing when the name is empty or not among them. */
    void select (juce::ComboBox& box, const juce::StringArray& names, const juce::String& name);
}

} // namespace brivota
