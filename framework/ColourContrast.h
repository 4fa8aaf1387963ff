#pragma once

#include <initializer_list>

#include <juce_graphics/juce_graphics.h>

namespace brivota
{

/** How far apart two colours read, as WCAG 2 measures it: what keeps text (4.5:1) and graphics
    such as icons (3:1) readable on a fill. Colours are taken as opaque (alpha is ignored). */
namespace ColourContrast
{
    inline constexpr double forText = 4.5;
    inline constexpr double forGraphics = 3.0;

    /** The relative luminance, 0 for black to 1 for white. */
    double luminance (juce::Colour) noexcept;

    /** The contrast ratio of two colours, 1 (the same) to 21 (black and white), either order. */
    double ratio (juce::Colour, juce::Colour) noexcept;

    /** The first opaque candidate that reaches the ratio against the fill; black or white,
        whichever stands out more, when none does. */
    juce::Colour firstReadable (juce::Colour fill, std::initializer_list<juce::Colour> candidates, double minimumRatio);
}

} // namespace brivota
