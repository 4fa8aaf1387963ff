/*
 * Draws a registry icon in colours that follow the button's state. The constructor derives three
 * theme colours and stores them in public fields; paintButton picks from these fields at every
 * paint, so a new value shows at the next one. A state change swaps the path as well once
 * useToggledPath is on.
 */
#include "framework/ShapeButton.h"

#include "framework/IconRegistry.h"

namespace brivota
{

ShapeButton::ShapeButton (const juce::String& iconName, const juce::String& tooltip)
    : juce::ShapeButton (iconName, juce::Colours::black, juce::Colours::black, juce::Colours::black)
{
    // Under another kind of look and feel the cast gives null and the three colours stay black.
    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel()))
    {
        const auto b = v4->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);
        themeNormalColour = b.contrasting (juce::Colours::grey, 0.3f);
        themeOverColour = b.contrasting (juce::Colours::lightgrey, 0.2f);
        themeDownColour = b.contrasting (juce::Colours::white, 0.1f);
        setColours (themeNormalColour, themeOverColour, themeDownColour);
    }

    setTooltip (tooltip);

    normalPath = getIconPath (iconName);
    setShape (normalPath, true, true, false);

    onStateChange = [this]
    {
        if (! useToggledPath)
            return;

        setShape (getToggleState() ? toggledPath : normalPath, true, true, false);
        // setShape has just resized the button to fit the path, so its place is restored here.
        // fixedBounds must be filled before useToggledPath is turned on, or the button shrinks to
        // an empty rectangle.
        setBounds (fixedBounds);
    };
}

void ShapeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Disabled is tested before toggled, so a disabled button that is on appears dimmed, not
    // green.
    if (! isEnabled())
    {
        // Two thirds of each channel: 90 becomes 60.
        const auto dim = [] (juce::uint8 c) { return (juce::uint8) (c * 2 / 3); };
        setColours (juce::Colour (dim (themeNormalColour.getRed()), dim (themeNormalColour.getGreen()),
                                  dim (themeNormalColour.getBlue()), themeNormalColour.getAlpha()),
                    themeOverColour, themeDownColour);
    }
    else if (getToggleState())
    {
        const juce::Colour green (juce::Colours::green);
        // Moves a channel two sevenths of the way to white: 0 becomes 72 and 128 becomes 164.
        const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255 - c) * 5.0f / 7.0f); };
        const juce::Colour lighter (lift (green.getRed()), lift (green.getGreen()), lift (green.getBlue()), green.getAlpha());
        setColours (green, lighter, lighter);
    }
    else
    {
        setColours (themeNormalColour, themeOverColour, themeDownColour);
    }

    juce::ShapeButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

} // namespace brivota
