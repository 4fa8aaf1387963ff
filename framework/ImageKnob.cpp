/*
 * Draws a rotary slider as one frame cut from a filmstrip image. setImage supplies the strip, the
 * value picks the frame, and paint scales it into the bounds.
 */
#include "framework/ImageKnob.h"

namespace brivota
{

ImageKnob::ImageKnob (const juce::String& componentName)
    : Slider (componentName)
{
    setSliderStyle (RotaryHorizontalVerticalDrag);
    setTextBoxStyle (NoTextBox, false, 0, 0);
}

ImageKnob::~ImageKnob()
{
    if (image.isValid())
        juce::ImageCache::releaseUnusedImages();
    image = {};
    sourceImage = {};
}

void ImageKnob::setImage (const juce::Image& strip, int orientation, int frames)
{
    image = strip;
    stripOrientation = orientation;
    frameCount = frames;
    // A separate copy, since image shares its pixels with the caller's strip.
    sourceImage = strip.createCopy();
}

void ImageKnob::setImageOpacity (float newOpacity)
{
    // Starts from the untouched copy: multiplying image itself twice by 0.5 would leave 0.25.
    image = sourceImage.createCopy();
    if (image.isValid() && image.hasAlphaChannel())
        image.multiplyAllAlphas (newOpacity);
    opacity = newOpacity;
}

juce::Rectangle<int> ImageKnob::getCurrentFrameArea()
{
    if (! image.isValid() || frameCount <= 0)
        return {};

    const double proportion = valueToProportionOfLength (getValue());
    // The last frame stands for the full value: with 101 frames a proportion of 0.5 gives frame
    // 50, at x = 2000 in a side-by-side strip 4040 wide.
    const int frame = juce::roundToInt ((frameCount - 1) * proportion);

    if (stripOrientation == 1)
    {
        const int frameWidth = image.getWidth() / frameCount;
        return { frameWidth * frame, 0, frameWidth, image.getHeight() };
    }

    const int frameHeight = image.getHeight() / frameCount;
    return { 0, frameHeight * frame, image.getWidth(), frameHeight };
}

void ImageKnob::paint (juce::Graphics& g)
{
    const auto area = getCurrentFrameArea();
    if (area.isEmpty())
        return;

    const auto frame = image.getClippedImage (area);
    if (frame.isValid())
        g.drawImage (frame, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

} // namespace brivota
