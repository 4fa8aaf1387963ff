#include "editor/FilterButton.h"
#include "editor/CanvasColours.h"
#include "framework/IconRegistry.h"

namespace brivota
{

FilterButton::FilterButton (const juce::String& buttonText, juce::Colour c, bool roundBottom)
    : juce::TextButton (buttonText), colour (c), roundBottomLeft (roundBottom)
{
}

FilterButton::~FilterButton() = default;

void FilterButton::setOff (bool shouldBeOff)
{
    if (off != shouldBeOff)
    {
        off = shouldBeOff;
        repaint();
    }
}

void FilterButton::setButtonColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

juce::Colour FilterButton::getFillColour (bool isMouseOver, bool isButtonDown) const
{
    auto c = isButtonDown ? colour.brighter (0.2f) : isMouseOver ? colour.darker (0.2f) : colour;
    return off ? c.withAlpha ((juce::uint8) 63) : c;
}

void FilterButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 4.0f, 4.0f,
                               roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);
    g.setColour (getFillColour (isMouseOver, isButtonDown));
    g.fillPath (shape);

    if (! iconLookedUp)
    {
        iconLookedUp = true;
        if (auto* shared = getIconDrawable (getIconName()))
        {
            icon = shared->createCopy();
            icon->replaceColour (juce::Colours::black, getBlockInkColour (getLookAndFeel()));
        }
    }

    if (icon != nullptr)
    {
        icon->setTransformToFit ({ 8.0f, 8.0f, 12.0f, 12.0f }, juce::RectanglePlacement::stretchToFit);
        icon->draw (g, 1.0f);
    }
}

void FilterButton::lookAndFeelChanged()
{
    // The icon's ink follows the window background of the new look-and-feel.
    icon.reset();
    iconLookedUp = false;
    juce::TextButton::lookAndFeelChanged();
}

} // namespace brivota
