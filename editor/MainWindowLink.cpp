/*
 * Passes menu-change notices up to the main window and answers whether input comes by touch; an
 * override, once set, wins over the desktop's main mouse source.
 */
#include "editor/MainWindowLink.h"

namespace brivota
{

void notifyMenusChanged (const juce::Component* component)
{
    if (auto* window = MainWindowLink::findAbove (component))
        window->menusChanged();
}

namespace
{
    std::optional<bool> touchOverride;
}

bool isTouchInput()
{
    if (touchOverride.has_value())
        return *touchOverride;
    return juce::Desktop::getInstance().getMainMouseSource().isTouch();
}

void setTouchInputOverride (std::optional<bool> touch)
{
    touchOverride = touch;
}

} // namespace brivota
