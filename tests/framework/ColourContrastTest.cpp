/*
 * Checks the contrast arithmetic against known WCAG values, and then the choice of a readable
 * colour that is built on it. The ratio is (lighter + 0.05) / (darker + 0.05) over relative
 * luminances, so it runs from 1 to 21. The second test also measures the chosen colour with ratio
 * itself, so both parts have to agree.
 */
#include <gtest/gtest.h>

#include "framework/ColourContrast.h"

using namespace brivota;

TEST (ColourContrast, RatiosAsWcagGivesThem)
{
    struct Case { juce::uint32 a, b; double expected; };
    // Black and white give 1.05 / 0.05 = 21. Pure red has luminance 0.2126, so against white it
    // gives 1.05 / 0.2626, about 4.00. WCAG asks 4.5 for normal text, which lies between the two
    // neighbouring greys.
    const Case cases[] = {
        { 0xff000000, 0xffffffff, 21.0 },
        { 0xffffffff, 0xff000000, 21.0 },   // either order
        { 0xff808080, 0xff808080, 1.0 },
        { 0xff777777, 0xffffffff, 4.48 },   // the grey that just fails for text
        { 0xff767676, 0xffffffff, 4.54 },   // and the one that passes
        { 0xffff0000, 0xffffffff, 4.00 },
        { 0xff0000ff, 0xff000000, 2.44 },
        { 0x00000000, 0xffffffff, 21.0 },   // alpha does not count
    };
    for (auto& c : cases)
        EXPECT_NEAR (ColourContrast::ratio (juce::Colour (c.a), juce::Colour (c.b)), c.expected, 0.01)
            << juce::String::toHexString ((int) c.a) << " / " << juce::String::toHexString ((int) c.b);

    EXPECT_DOUBLE_EQ (ColourContrast::luminance (juce::Colours::black), 0.0);
    EXPECT_DOUBLE_EQ (ColourContrast::luminance (juce::Colours::white), 1.0);
}

TEST (ColourContrast, TheFirstOpaqueCandidateThatReachesTheRatioElseBlackOrWhite)
{
    const juce::Colour paleYellow (0xfff2e1ab), darkGreen (0xff1c5741);
    struct Case { const char* what; juce::Colour fill; std::vector<juce::Colour> candidates; juce::Colour expected; };
    // On dark green, white reaches about 8.4 and black only 2.5, so the fallback is the better of
    // the two. The translucent candidate is the colour that passes in the second case, at half
    // alpha; as ratio ignores alpha, only a separate test for opacity can turn it down.
    const Case cases[] = {
        { "the first passes", darkGreen, { juce::Colour (0xffdadada), juce::Colours::black }, juce::Colour (0xffdadada) },
        { "the second passes", paleYellow, { juce::Colour (0xffdadada), juce::Colour (0xff1c2226) }, juce::Colour (0xff1c2226) },
        { "none: black on pale", paleYellow, { juce::Colour (0xffdadada) }, juce::Colours::black },
        { "none: white on dark", darkGreen, { juce::Colour (0xff1c2226) }, juce::Colours::white },
        { "translucent is passed over", paleYellow, { juce::Colour (0x801c2226), juce::Colour (0xff303030) }, juce::Colour (0xff303030) },
        { "no candidates", juce::Colour (0xff202020), {}, juce::Colours::white },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Colour chosen;
        // A braced list has a fixed length at compile time, so the vector's size selects the call.
        // The default branch passes two candidates; a case with more would need a branch of its
        // own.
        switch (c.candidates.size())
        {
            case 0: chosen = ColourContrast::firstReadable (c.fill, {}, ColourContrast::forGraphics); break;
            case 1: chosen = ColourContrast::firstReadable (c.fill, { c.candidates[0] }, ColourContrast::forGraphics); break;
            default: chosen = ColourContrast::firstReadable (c.fill, { c.candidates[0], c.candidates[1] }, ColourContrast::forGraphics); break;
        }
        EXPECT_EQ (chosen, c.expected) << chosen.toString();
        EXPECT_GE (ColourContrast::ratio (chosen, c.fill), ColourContrast::forGraphics);
    }
}
