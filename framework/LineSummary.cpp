#include "framework/LineSummary.h"

namespace brivota
{

juce::String summariseLines (const juce::StringArray& lines, int maxLines)
{
    // A line longer than this wraps into several in a box as wide as the screen allows.
    constexpr int maxLineLength = 160;

    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (juce::jmax (0, maxLines), lines.size()); ++i)
    {
        auto line = lines[i];
        if (line.length() > maxLineLength)
        {
            auto cut = line.substring (0, maxLineLength);
            const int lastSpace = cut.lastIndexOfChar (' ');
            if (lastSpace > maxLineLength / 2)
                cut = cut.substring (0, lastSpace);
            line = cut.trimEnd() + juce::String::fromUTF8 (" \xe2\x80\xa6");
        }
        shown.add (line);
    }

    if (lines.size() > shown.size())
        shown.add ("and " + juce::String (lines.size() - shown.size()) + " more");
    return shown.joinIntoString ("\n");
}

} // namespace brivota
