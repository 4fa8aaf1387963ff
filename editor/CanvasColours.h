#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The colour of a block by its category, or, for the macro port blocks and Send and Receive,
    by its name. The canvas's blocks and the block list's pictures share it. */
juce::Colour getBlockColour (const juce::String& blockName, const juce::String& category);

/** The ink of the canvas's blocks (labels, icons, unconnected pins): the look-and-feel's window
    background darkened by 0.8, or black when the look-and-feel has no such colour. */
juce::Colour getBlockInkColour (const juce::LookAndFeel&);

} // namespace brivota
