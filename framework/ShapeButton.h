#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** An icon button: its shape comes from the icon registry, its colours from the colour theme;
    drawn green while toggled on and dimmed while disabled. */
class ShapeButton : public juce::ShapeButton
{
public:
    ShapeButton (const juce::String& iconName, const juce::String& tooltip);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Colour themeNormalColour { juce::Colours::black };
    juce::Colour themeOverColour { juce::Colours::black };
    juce::Colour themeDownColour { juce::Colours::black };
    juce::Path normalPath;
    juce::Path toggledPath;
    bool useToggledPath = false;
    juce::Rectangle<int> fixedBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShapeButton)
};

} // namespace brivota
