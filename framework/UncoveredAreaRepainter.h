#pragma once

#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** Repaints what a window of the program uncovers on its other windows when it closes or
    moves: a menu, a drag image, a tooltip, a dialog.

    The X server asks the window beneath to repaint such an area, but JUCE reads that request
    only when more arrives from the server: a round trip it made meanwhile (its own painting
    asks the server whether earlier pictures were taken) has already pulled the request into
    Xlib's queue, and the window then shows the closed window's picture until the pointer next
    moves over it. Looking at the program's windows a few times a second, this repaints the
    uncovered areas itself.

    Message thread only; looks while it exists. */
class UncoveredAreaRepainter : private juce::Timer
{
public:
    static constexpr int intervalMs = 50;

    UncoveredAreaRepainter();
    ~UncoveredAreaRepainter() override;

    /** Looks at once (the timer calls it). */
    void look();

private:
    void timerCallback() override { look(); }

    struct Shown
    {
        juce::Component::SafePointer<juce::Component> window;
        juce::Rectangle<int> area;
    };
    std::vector<Shown> shown;

    JUCE_DECLARE_NON_COPYABLE (UncoveredAreaRepainter)
};

} // namespace brivota
