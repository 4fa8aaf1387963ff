/*
 * Paints a rotary slider from its bounds, proportional position and track colour: the dim full arc
 * first, the value arc over it, then the pointer and centre disc on top.
 */
#include "KnobLookAndFeel.h"

namespace brivota
{

KnobLookAndFeel::KnobLookAndFeel()
{
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

KnobLookAndFeel* KnobLookAndFeel::retainShared() { return SharedLookAndFeel<KnobLookAndFeel>::retain(); }

void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    const auto radius = (float) juce::jmin (width / 2, height / 2) * 0.85f;
    const auto centreX = (float) x + (float) width * 0.5f;
    const auto centreY = (float) y + (float) height * 0.5f;
    const auto angle = startAngle + position * (endAngle - startAngle);

    const auto track = slider.findColour (juce::Slider::trackColourId);
    // Each channel is halved and the alpha fixed at about half, whatever the track colour's own
    // alpha: 200 becomes 100.
    const juce::Colour dim ((juce::uint8) (track.getRed() / 2), (juce::uint8) (track.getGreen() / 2),
                            (juce::uint8) (track.getBlue() / 2), (juce::uint8) 0x7f);

    const auto side = 2.0f * radius + 1.0f;
    juce::Path ring;
    ring.addPieSegment (centreX - radius, centreY - radius, side, side, startAngle, endAngle, 0.6f);
    g.setColour (dim);
    g.fillPath (ring);

    juce::Path value;
    value.addPieSegment (centreX - radius, centreY - radius, side, side, startAngle, angle, 0.6f);
    g.setColour (track);
    g.fillPath (value);

    juce::Path pointer;
    // Built pointing up from the origin, as angles run clockwise from twelve o'clock. At radius 50
    // it spans 51 to 19.5 from the centre, just reaching into the disc of radius 20.
    pointer.addRectangle (-0.1f * radius, -radius - 1.0f, 0.2f * radius, 0.63f * radius);
    // Rotation comes first, while the pivot is still at the origin.
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centreX, centreY));
    g.setColour (dim);
    g.fillPath (pointer);

    g.fillEllipse (centreX - 0.4f * radius, centreY - 0.4f * radius, 0.8f * radius, 0.8f * radius);
}

} // namespace brivota
