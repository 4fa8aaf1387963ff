#include "framework/ContextMenuOptions.h"

namespace brivota
{

namespace
{
    // Room between the point and the menu on either side: a hand that shakes a little while it
    // lets go stays off the menu.
    constexpr int gap = 4;
}

juce::PopupMenu::Options contextMenuOptions (juce::Point<int> screenPoint)
{
    // JUCE puts a menu right of its target area or left of it, never over it.
    return juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x - gap, screenPoint.y, 2 * gap + 1, 1 });
}

juce::PopupMenu::Options contextMenuOptions()
{
    return contextMenuOptions (juce::Desktop::getMousePosition());
}

} // namespace brivota
