// Text from Lua: UTF-8 read as such, what is not UTF-8 never reaches the program as it is.

#include <gtest/gtest.h>

#include "lua/LuaText.h"

namespace brivota::test
{
namespace
{

TEST (LuaTextTest, BytesReadAsUtf8WithReplacementsForWhatIsNot)
{
    const auto replacement = juce::String::fromUTF8 ("\xef\xbf\xbd");
    struct Case { const char* bytes; std::size_t size; juce::String expected; };
    const Case cases[] = {
        { "plain", 5, "plain" },
        { "\xce\x94\xe2\x82\xac\xf0\x9d\x84\x9e", 9, juce::String::fromUTF8 ("Δ€𝄞") },
        { "a\xffz", 3, "a" + replacement + "z" },                                  // never UTF-8
        { "a\x80z", 3, "a" + replacement + "z" },                                  // stray continuation
        { "a\xe2\x82", 3, "a" + replacement + replacement },                      // cut at the end
        { "\xc0\xaf", 2, replacement + replacement },                              // overlong "/"
        { "\xed\xa0\x80", 3, replacement + replacement + replacement },            // surrogate
        { "\xf4\x90\x80\x80", 4, replacement + replacement + replacement + replacement }, // above U+10FFFF
        { "up to\0here", 10, "up to" },                                            // the first zero byte
        { "", 0, "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (textFromLua (c.bytes, c.size), c.expected) << c.bytes;
    EXPECT_EQ (textFromLua (nullptr), "");
}

TEST (LuaTextTest, AFixedLineLeavesOutWhatDoesNotFitButNeverHalfACharacter)
{
    FixedText<6> line;
    line.append ("ab");
    line.append ("\xe2\x82\xac\xe2\x82\xac");   // two euro signs, three bytes each: one fits
    EXPECT_EQ (juce::String::fromUTF8 (line.data(), (int) line.size()), juce::String::fromUTF8 ("ab€"));
    EXPECT_TRUE (line.wasCut());
    line.append ("z");
    EXPECT_EQ (line.size(), 6u);
    EXPECT_EQ (line.data()[5], 'z');
    line.append ("more");
    EXPECT_EQ (line.size(), 6u);
}

} // namespace
} // namespace brivota::test
