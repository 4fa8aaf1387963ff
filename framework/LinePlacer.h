#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** Lays components out from left to right on one line of an editor: each one a gap after the
    one before, as wide as asked but cut to the room left before the line's right end (so a
    narrow editor shrinks the last ones first, down to nothing). */
class LinePlacer
{
public:
    LinePlacer (int left, int top, int right, int height) noexcept
        : x (left), y (top), end (right), h (juce::jmax (0, height))
    {
    }

    /** Places the component gap pixels after the previous one, width wide at most. */
    void place (juce::Component& c, int gap, int width)
    {
        x += gap;
        const int w = juce::jlimit (0, juce::jmax (0, width), end - x);
        c.setBounds (x, y, w, h);
        x += w;
    }

private:
    int x, y, end, h;
};

} // namespace brivota
