/*
 * Draws the fallback picture of a block from its measured name. The drawing code takes its width
 * from the same function that callers can use for layout, so the space reserved and the space
 * painted agree.
 */
#include "hosting/BlockPlaceholder.h"

#include "editor/CanvasColours.h"
#include "framework/IconRegistry.h"

namespace brivota
{

namespace
{
constexpr float fontHeight = 13.0f;
constexpr int widestName = 160;

int nameWidth (const juce::String& blockName)
{
    return juce::roundToInt (juce::Font (fontHeight).getStringWidthFloat (blockName));
}

/** The icon shown for a block: device nodes by their kind, plug-ins by one picture, blocks by
    their name. */
juce::String iconKey (const juce::String& blockName, const juce::String& category)
{
    static const juce::StringArray byCategory { "MIDI Input", "MIDI Output", "Audio Input", "Audio Output", "Parameters", "External" };
    return byCategory.contains (category) ? category : blockName;
}
} // namespace

int getBlockPlaceholderWidth (const juce::String& blockName)
{
    const int t = nameWidth (blockName);
    // The extra 32 pixels are 28 to the left of the name, for the icon, and 4 to its right. A name
    // 100 wide gives 132; one 200 wide is capped at 192.
    return t < widestName ? t + 32 : widestName + 32;
}

void drawBlockPlaceholder (juce::Graphics& g, const juce::String& blockName, juce::Rectangle<int> area,
                           const juce::String& category, bool centred)
{
    const int t = nameWidth (blockName);
    const int width = getBlockPlaceholderWidth (blockName);
    const int x = centred ? area.getX() + (area.getWidth() - width) / 2 : area.getRight() - width;
    const int y = area.getY();
    const float h = (float) (area.getHeight() - 3);

    // With an area 48 high, h is 45: the body takes 30, a gap 1 and the strip 14, and the last 3
    // pixels stay unpainted.
    const float upperHeight = h * 2.0f / 3.0f;
    juce::Path upper;
    upper.addRoundedRectangle ((float) x, (float) y, (float) width, upperHeight, 4.0f, 4.0f, true, true, false, false);
    g.setColour (juce::Colour (0xff999999));
    g.fillPath (upper);

    juce::Path lower;
    lower.addRoundedRectangle ((float) x, (float) y + upperHeight + 1.0f, (float) width, h / 3.0f - 1.0f,
                               4.0f, 4.0f, false, false, true, true);
    g.setColour (getBlockColour (blockName, category));
    g.fillPath (lower);

    g.setColour (juce::Colours::black);
    g.setFont (fontHeight);
    // A name wider than 160 pixels is cut off with an ellipsis.
    g.drawText (blockName, x + 28, y + 13, juce::jmin (t, widestName), 13, juce::Justification::centredLeft, true);

    // A null icon leaves the picture without one; the name keeps its indent.
    if (auto* icon = getIconDrawable (iconKey (blockName, category)))
        icon->drawWithin (g, juce::Rectangle<float> ((float) x + 4.0f, (float) y + 4.0f, 20.0f, 20.0f),
                          juce::RectanglePlacement::stretchToFit, 1.0f);
}

} // namespace brivota
