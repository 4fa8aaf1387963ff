#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The small picture of a block shown where a block has no thumbnail: a grey body with the
    block's icon and name above a strip in the block's colour (getBlockColour). It is as wide
    as the name (13-pixel font) plus 32 pixels, at most 192, and as high as the area; centred
    in the area or flush with its right edge. External plug-ins pass the category "External". */
void drawBlockPlaceholder (juce::Graphics&, const juce::String& blockName, juce::Rectangle<int> area,
                           const juce::String& category, bool centred);

/** The width drawBlockPlaceholder gives the picture of a block of that name. */
int getBlockPlaceholderWidth (const juce::String& blockName);

} // namespace brivota
