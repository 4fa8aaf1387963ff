/*
 * Paints a text button over either the look-and-feel's background or one frame cut from an image
 * strip.
 */
#include "blocks/panel/FaceTextButton.h"

namespace brivota
{

juce::Rectangle<int> FaceTextButton::getFrameArea() const
{
    if (! faceImage.isValid() || faceFrames <= 0)
        return {};

    const int index = getToggleState() || getState() == buttonDown ? faceFrames - 1 : 0;
    if (faceHorizontal == 1)
    {
        // The division drops a remainder: 101 pixels in 2 frames gives 50 each, and the last
        // column is not shown. A strip with fewer pixels than frames gives an empty area, for
        // which paintButton draws no face.
        const int w = faceImage.getWidth() / faceFrames;
        return { index * w, 0, w, faceImage.getHeight() };
    }
    const int h = faceImage.getHeight() / faceFrames;
    return { 0, index * h, faceImage.getWidth(), h };
}

void FaceTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    if (useDefaultLook)
    {
        const auto background = findColour (getToggleState() ? buttonOnColourId : buttonColourId);
        lf.drawButtonBackground (g, *this, background, highlighted, down);
    }
    else if (const auto area = getFrameArea(); ! area.isEmpty())
    {
        g.drawImage (faceImage.getClippedImage (area), getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
    }

    lf.drawButtonText (g, *this, highlighted, down);
}

} // namespace brivota
