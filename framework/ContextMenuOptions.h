#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The options of a menu that a press opens where it happened (a right click, a long touch):
    the menu opens just beside that point, to its right or its left, with no item under it.

    JUCE chooses the item under the pointer when the button that opened a menu is let go a
    quarter of a second later or more: a menu opened under the pointer would take a slow right
    click for a choice of its first item ("Delete"). Beside the pointer, letting go chooses
    nothing; moving onto an item before letting go still chooses it. */
juce::PopupMenu::Options contextMenuOptions (juce::Point<int> screenPoint);

/** The same at the pointer's place now. */
juce::PopupMenu::Options contextMenuOptions();

} // namespace brivota
