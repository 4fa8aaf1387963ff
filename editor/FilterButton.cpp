#include "editor/FilterButton.h"
#include "editor/CanvasColours.h"
#include "framework/ColourContrast.h"
#include "framework/IconRegistry.h"

namespace brivota
{

namespace
{
    // The colour the power and edit icons are drawn in by their files.
    const juce::Colour iconFileColour (0xffdadada);
}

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

    // The icon files draw in a light grey, which pale block colours swallow: the icon takes the
    // first ink that keeps it readable on the block's colour.
    const auto ink = ColourContrast::firstReadable (colour, { iconFileColour, getBlockInkColour (getLookAndFeel()) },
                                                    ColourContrast::forGraphics);
    if (! iconLookedUp || ink != iconInk)
    {
        iconLookedUp = true;
        iconInk = ink;
        icon.reset();
        if (auto* shared = getIconDrawable (getIconName()))
        {
            icon = shared->createCopy();
            icon->replaceColour (iconFileColour, ink);
            icon->replaceColour (juce::Colours::black, ink);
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
