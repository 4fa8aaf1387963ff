#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** How many lines of a list a message box shows. */
inline constexpr int maxLinesInAMessageBox = 12;

/** The first lines of a list for a message box, each cut to a readable length at a word, then
    "and N more" for the rest: a box that lists them all can grow taller than the screen.
    Lines beyond maxLines belong in the log. */
juce::String summariseLines (const juce::StringArray& lines, int maxLines = maxLinesInAMessageBox);

} // namespace brivota
