/*
 * Paints a translucent bar, tinted more strongly while hovered or dragged, with a shaded round
 * handle over it.
 */
#include "lua/DarkSplitter.h"

namespace brivota
{

void DarkSplitter::paint (juce::Graphics& g)
{
    const bool active = isMouseOverOrDragging();
    g.fillAll (juce::Colour (active ? activeColour : restColour));

    const auto centre = getLocalBounds().getCentre().toFloat();
    // A bar 5 pixels thick gets a radius of 2, so the handle stays inside it.
    const float radius = juce::jmin (3.0f, (float) juce::jmin (getWidth(), getHeight()) * 0.4f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.6f), centre.x, centre.y - radius,
                                             juce::Colours::black.withAlpha (0.4f), centre.x, centre.y + radius, false));
    g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
}

} // namespace brivota
