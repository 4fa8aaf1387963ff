/*
 * Pins how lines are joined, how a surplus is counted in a closing line, and how one overlong line
 * is shortened.
 */
#include <gtest/gtest.h>

#include "framework/LineSummary.h"

namespace brivota
{

TEST (LineSummary, SummariesKeepShortListsWholeAndCutLongLinesAtAWord)
{
    EXPECT_EQ (summariseLines ({ "a", "b" }), "a\nb");
    EXPECT_EQ (summariseLines ({}), "");
    EXPECT_EQ (summariseLines ({ "a", "b", "c" }, 2), "a\nb\nand 1 more");

    const auto word = juce::String ("blockname ");
    const auto longLine = juce::String::repeatedString (word, 40).trimEnd();
    const auto cut = summariseLines ({ longLine });
    EXPECT_LE (cut.length(), 162);
    EXPECT_TRUE (cut.endsWith (juce::String::fromUTF8 ("blockname \xe2\x80\xa6"))) << cut;
    // The two dropped characters are the space and the ellipsis; what remains must be an unchanged
    // start of the line.
    EXPECT_TRUE (longLine.startsWith (cut.dropLastCharacters (2)));
}

} // namespace brivota
