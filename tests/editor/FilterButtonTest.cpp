/*
 * Checks the fill colours of a filter button in its states and the shape of its corners. The
 * colour test asks for the fill directly, while the corner test paints each button into an image
 * and reads single pixels back.
 */
#include <gtest/gtest.h>

#include "editor/FilterButton.h"

using namespace brivota;

TEST (FilterButton, FillLighterWhenPressedDarkerWhenHoveredTranslucentWhenOff)
{
    FilterButton button ("A", juce::Colour (0xff1C5741), false);

    // Pressed: 255 - (255 - x) / 1.2; hovered: x / 1.2; both truncated.
    EXPECT_EQ (button.getFillColour (false, false).getARGB(), 0xff1C5741u);
    // Red 0x1C is 28: 255 - 227 / 1.2 = 65.8, cut to 65 or 0x41. With both flags set the result is
    // the same, so pressed wins over hovered.
    EXPECT_EQ (button.getFillColour (false, true).getARGB(), 0xff417360u);
    EXPECT_EQ (button.getFillColour (true, true).getARGB(), 0xff417360u);
    // Red again: 28 / 1.2 = 23.3, cut to 23 or 0x17.
    EXPECT_EQ (button.getFillColour (true, false).getARGB(), 0xff174836u);

    button.setOff (true);
    EXPECT_TRUE (button.isOff());
    // Off changes only the alpha, to 0x3f or 63, a quarter of 255 cut down.
    EXPECT_EQ (button.getFillColour (false, false).getARGB(), 0x3f1C5741u);
    EXPECT_EQ (button.getFillColour (false, true).getARGB(), 0x3f417360u);
    button.setOff (false);
    EXPECT_EQ (button.getFillColour (false, false).getAlpha(), 255);
}

TEST (FilterButton, OnlyTheEditButtonRoundsItsBottomLeftCorner)
{
    const auto colour = juce::Colour (0xffC65A3C);
    FilterButton power ("A", colour, false), edit ("E", colour, true);
    EXPECT_EQ (power.getIconName(), "Power");
    EXPECT_EQ (edit.getIconName(), "Edit");

    for (auto* b : { &power, &edit })
    {
        b->setBounds (0, 0, 27, 27);
        b->setButtonColour (colour);
    }

    const auto pixel = [] (FilterButton& b, int x, int y)
    {
        // Cleared to transparent, so a pixel that the button leaves out reads back as alpha 0.
        juce::Image image (juce::Image::ARGB, 27, 27, true);
        juce::Graphics g (image);
        b.paintEntireComponent (g, false);
        return image.getPixelAt (x, y);
    };

    for (auto* b : { &power, &edit })
    {
        EXPECT_GT (pixel (*b, 0, 0).getAlpha(), 250) << "square top-left";
        EXPECT_GT (pixel (*b, 26, 0).getAlpha(), 250) << "square top-right";
        EXPECT_GT (pixel (*b, 26, 26).getAlpha(), 250) << "square bottom-right";
        EXPECT_EQ (pixel (*b, 2, 13).getARGB(), colour.getARGB()) << "fill at rest, left of the icon";
    }
    EXPECT_GT (pixel (power, 0, 26).getAlpha(), 250);
    EXPECT_EQ (pixel (edit, 0, 26).getAlpha(), 0) << "rounded bottom-left";
}
