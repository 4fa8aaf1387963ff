/*
 * Measures contrast by turning each sRGB channel into linear light, weighting the three into a
 * luminance and comparing two luminances, and uses that measure to pick a readable colour.
 */
#include "framework/ColourContrast.h"

#include <cmath>

namespace brivota::ColourContrast
{

namespace
{
    double linear (juce::uint8 channel) noexcept
    {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    }
}

double luminance (juce::Colour c) noexcept
{
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double ratio (juce::Colour a, juce::Colour b) noexcept
{
    const double la = luminance (a), lb = luminance (b);
    // The added 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 =
    // 21.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

juce::Colour firstReadable (juce::Colour fill, std::initializer_list<juce::Colour> candidates, double minimumRatio)
{
    for (auto c : candidates)
        if (c.isOpaque() && ratio (c, fill) >= minimumRatio)
            return c;
    return ratio (juce::Colours::black, fill) >= ratio (juce::Colours::white, fill) ? juce::Colours::black : juce::Colours::white;
}

} // namespace brivota::ColourContrast
