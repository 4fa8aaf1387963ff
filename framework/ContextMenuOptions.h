#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The options of a menu that a press opens where it happened (a right click, a long touch):
    the menu opens just below that point. */
juce::PopupMenu::Options contextMenuOptions (juce::Point<int> screenPoint);

/** The same at the pointer's place now. */
juce::PopupMenu::Options contextMenuOptions();

/** Shows a menu that a press may have opened and calls back with the item chosen (0 for none).

    JUCE chooses the item under the pointer when the button that opened a menu is let go a
    quarter of a second later or more: a slow right click whose hand drifted onto the menu would
    choose its first item ("Delete"). While that button is held, and for a moment after its
    release, the menu's items ignore the pointer: letting go chooses nothing and the menu stays
    open, however far the pointer went. A click on an item, or the keys, choose as usual. */
void showContextMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                      std::function<void (int)> chosen);

} // namespace brivota
