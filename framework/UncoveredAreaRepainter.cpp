/*
 * Compares the program's desktop windows with the list kept from the previous look and repaints
 * what lies under areas that were given up. The first look finds an empty list, so it just records
 * the windows.
 */
#include "framework/UncoveredAreaRepainter.h"

namespace brivota
{

UncoveredAreaRepainter::UncoveredAreaRepainter()
{
    startTimer (intervalMs);
}

UncoveredAreaRepainter::~UncoveredAreaRepainter()
{
    stopTimer();
}

void UncoveredAreaRepainter::look()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto isShown = [] (juce::Component* c) { return c != nullptr && c->isOnDesktop() && c->isVisible(); };

    // Where a window stood that is gone, hidden or elsewhere now.
    juce::RectangleList<int> uncovered;
    // A deleted window leaves a null pointer, but its area is still known. This must run before
    // the list is rebuilt.
    for (auto& s : shown)
        if (! isShown (s.window) || s.window->getScreenBounds() != s.area)
            uncovered.addWithoutMerging (s.area);

    shown.clear();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); isShown (c))
            shown.push_back ({ c, c->getScreenBounds() });

    if (uncovered.isEmpty())
        return;

    // A moved window gives up its whole old area, so it can repaint part of itself too: moved from
    // x 0-100 to 10-110, it repaints 10-100.
    for (auto& s : shown)
        for (auto& r : uncovered)
            if (const auto area = r.getIntersection (s.area); ! area.isEmpty())
                s.window->repaint (s.window->getLocalArea (nullptr, area));
}

} // namespace brivota
