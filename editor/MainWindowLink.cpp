#include "editor/MainWindowLink.h"

namespace brivota
{

void notifyMenusChanged (const juce::Component* component)
{
    if (auto* window = MainWindowLink::findAbove (component))
        window->menusChanged();
}

} // namespace brivota
