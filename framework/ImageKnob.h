#pragma once

#include "framework/Slider.h"

namespace brivota
{

/** A knob drawn as the frame of a filmstrip that its value selects. */
class ImageKnob : public Slider
{
public:
    explicit ImageKnob (const juce::String& componentName);
    ~ImageKnob() override;

    /** Orientation 1: frames side by side from left to right; otherwise stacked from the top.
        The knob is not repainted here. */
    void setImage (const juce::Image& strip, int orientation, int frames);

    /** Draws the strip with every alpha multiplied by the opacity (not cumulative). */
    void setImageOpacity (float newOpacity);

    void paint (juce::Graphics&) override;

    /** The part of the strip the current value shows; empty when there is none. */
    juce::Rectangle<int> getCurrentFrameArea();

    float getImageOpacity() const noexcept { return opacity; }
    const juce::Image& getWorkingImage() const noexcept { return image; }

private:
    float opacity = 1.0f;
    juce::Image image;
    juce::Image sourceImage;
    int stripOrientation = 0;
    int frameCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageKnob)
};

} // namespace brivota
