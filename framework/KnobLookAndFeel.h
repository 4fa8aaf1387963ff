#pragma once

#include "CustomLookAndFeel.h"

namespace brivota
{

/** Plain rotary knobs: a dim ring, the value ring in the track colour, a pointer and a centre dot. */
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KnobLookAndFeel();

    /** Takes a reference to the shared instance (never themed), creating it on first use. */
    static KnobLookAndFeel* retainShared();

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLookAndFeel)
};

} // namespace brivota
