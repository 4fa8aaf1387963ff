// The Lua tokeniser: what each rule makes of a text, token by token, with the text each token
// covers; the keyword lists by length; the default colours.

#include <gtest/gtest.h>

#include "lua/LuaCodeTokeniser.h"

namespace brivota::test
{
namespace
{
using T = LuaCodeTokeniser;

// A token as these tests compare it: its type and the exact text it covered. Equality needs both
// to match, so a rule that gives the right type but stops a character early or late still fails.
struct Token
{
    int type;
    juce::String text;
    bool operator== (const Token& o) const { return type == o.type && text == o.text; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Token. Without it a failed comparison would print the raw bytes of each token.
void PrintTo (const Token& t, std::ostream* os) { *os << "{" << t.type << ", \"" << t.text << "\"}"; }

/** The tokens of a text, as the editor reads them, without the blanks between. */
std::vector<Token> tokensOf (const juce::String& text)
{
    // The iterator walks a CodeDocument and not a string, so the text goes into one first. The
    // same document later turns positions back into text.
    juce::CodeDocument document;
    document.replaceAllContent (text);
    LuaCodeTokeniser tokeniser;
    juce::CodeDocument::Iterator source (document);
    std::vector<Token> tokens;

    // Bounds the loop, so that a faulty tokeniser cannot hang the test. A text of more than 10000
    // tokens would be cut off here without a failure of its own.
    for (int guard = 0; guard < 10000; ++guard)
    {
        // Blanks go before the start is noted, so no token's text begins with them. Trailing
        // blanks are passed in the same way, and the read after them finds the end of the text.
        source.skipWhitespace();
        const int start = source.getPosition();
        const int type = tokeniser.readNextToken (source);
        // An unmoved position is what ends the loop. The type alone could not, because
        // tokenType_error is also the type of real characters such as "#". A rule that got stuck
        // in the middle of a text would come here too and fail the isEOF check.
        if (source.getPosition() == start)
        {
            // Only the end of the text consumes nothing.
            EXPECT_EQ (type, T::tokenType_error);
            EXPECT_TRUE (source.isEOF());
            break;
        }
        // The text is cut from the document between the two positions, so it is exactly what the
        // tokeniser consumed. In "x -- note\ny" the comment starts at 2 and ends at 10, which
        // takes in the line end.
        tokens.push_back ({ type, document.getTextBetween (juce::CodeDocument::Position (document, start),
                                                            juce::CodeDocument::Position (document, source.getPosition())) });
    }
    return tokens;
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The text is read as UTF-8, and the tokens are the whole expected result, in order.
struct Case
{
    const char* name;
    const char* text;
    std::vector<Token> tokens;
};

class TokenRules : public ::testing::TestWithParam<Case> {};

// Whole lists are compared, so a missing, extra or misplaced token fails as surely as a wrong one.
// The text is streamed because the case name alone does not show the input.
TEST_P (TokenRules, ReadTheText)
{
    EXPECT_EQ (tokensOf (juce::String::fromUTF8 (GetParam().text)), GetParam().tokens) << GetParam().text;
}

// Some expectations differ from Lua's own grammar and are meant literally: "~=" gives two
// operators and ".." two punctuation tokens. A line comment includes its line end, while an
// unterminated string stops before it. "-5" is one integer, but the minus in "a - b" is an
// operator. The function at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P (LuaCodeTokeniser, TokenRules, ::testing::Values (
    Case { "LongCommentThenWord", "--[[ a\n comment ]] word", { { T::tokenType_comment, "--[[ a\n comment ]]" }, { T::tokenType_identifier, "word" } } },
    Case { "LineCommentEndsAtLineEnd", "x -- note\ny", { { T::tokenType_identifier, "x" }, { T::tokenType_comment, "-- note\n" }, { T::tokenType_identifier, "y" } } },
    Case { "CommentWithOneBracketIsALineComment", "--[ not long\nz", { { T::tokenType_comment, "--[ not long\n" }, { T::tokenType_identifier, "z" } } },
    Case { "UnterminatedLongCommentRunsToTheEnd", "--[[ open\nx", { { T::tokenType_comment, "--[[ open\nx" } } },
    Case { "AtEndIsAnIdentifier", "@end", { { T::tokenType_identifier, "@end" } } },
    Case { "AtDynamicIsAKeyword", "@dynamic", { { T::tokenType_keyword, "@dynamic" } } },
    Case { "UnterminatedStringIsAnError", "s = \"open\nt", { { T::tokenType_identifier, "s" }, { T::tokenType_operator, "=" }, { T::tokenType_error, "\"open" }, { T::tokenType_identifier, "t" } } },
    Case { "UnterminatedStringAtTheEnd", "'abc", { { T::tokenType_error, "'abc" } } },
    Case { "EscapedQuoteStaysInside", "'a\\'b' c", { { T::tokenType_string, "'a\\'b'" }, { T::tokenType_identifier, "c" } } },
    Case { "EscapedLineEndStillEnds", "'a\\\nb'", { { T::tokenType_error, "'a\\" }, { T::tokenType_identifier, "b" }, { T::tokenType_error, "'" } } },
    Case { "LongStringOverLines", "x = [[one\ntwo]] y", { { T::tokenType_identifier, "x" }, { T::tokenType_operator, "=" }, { T::tokenType_string, "[[one\ntwo]]" }, { T::tokenType_identifier, "y" } } },
    Case { "LongStringWithQuotes", "[[it's \"fine\"]]", { { T::tokenType_string, "[[it's \"fine\"]]" } } },
    Case { "LoneBracketAndIndex", "t[1]", { { T::tokenType_identifier, "t" }, { T::tokenType_bracket, "[" }, { T::tokenType_integer, "1" }, { T::tokenType_bracket, "]" } } },
    Case { "Brackets", "({})", { { T::tokenType_bracket, "(" }, { T::tokenType_bracket, "{" }, { T::tokenType_bracket, "}" }, { T::tokenType_bracket, ")" } } },
    Case { "Punctuation", "a,b:c;", { { T::tokenType_identifier, "a" }, { T::tokenType_punctuation, "," }, { T::tokenType_identifier, "b" }, { T::tokenType_punctuation, ":" }, { T::tokenType_identifier, "c" }, { T::tokenType_punctuation, ";" } } },
    Case { "NegativeNumbers", "-5 -2.5", { { T::tokenType_integer, "-5" }, { T::tokenType_float, "-2.5" } } },
    Case { "MinusOperators", "a - b -= c", { { T::tokenType_identifier, "a" }, { T::tokenType_operator, "-" }, { T::tokenType_identifier, "b" }, { T::tokenType_operator, "-=" }, { T::tokenType_identifier, "c" } } },
    Case { "Numbers", "0x1F 017 42 3.5 1e3 .5", { { T::tokenType_integer, "0x1F" }, { T::tokenType_integer, "017" }, { T::tokenType_integer, "42" }, { T::tokenType_float, "3.5" }, { T::tokenType_float, "1e3" }, { T::tokenType_float, ".5" } } },
    Case { "DotsArePunctuation", "a.b ..", { { T::tokenType_identifier, "a" }, { T::tokenType_punctuation, "." }, { T::tokenType_identifier, "b" }, { T::tokenType_punctuation, "." }, { T::tokenType_punctuation, "." } } },
    Case { "Plus", "++ += +", { { T::tokenType_operator, "++" }, { T::tokenType_operator, "+=" }, { T::tokenType_operator, "+" } } },
    Case { "DoubledOrEquals", "<< <= >> >= && &= || |= ^^ ^= <", { { T::tokenType_operator, "<<" }, { T::tokenType_operator, "<=" }, { T::tokenType_operator, ">>" }, { T::tokenType_operator, ">=" }, { T::tokenType_operator, "&&" }, { T::tokenType_operator, "&=" }, { T::tokenType_operator, "||" }, { T::tokenType_operator, "|=" }, { T::tokenType_operator, "^^" }, { T::tokenType_operator, "^=" }, { T::tokenType_operator, "<" } } },
    Case { "TakingEquals", "== != %= *= !", { { T::tokenType_operator, "==" }, { T::tokenType_operator, "!=" }, { T::tokenType_operator, "%=" }, { T::tokenType_operator, "*=" }, { T::tokenType_operator, "!" } } },
    Case { "SingleOperators", "? ~=", { { T::tokenType_operator, "?" }, { T::tokenType_operator, "~" }, { T::tokenType_operator, "=" } } },
    Case { "OtherCharactersAreErrors", "# $", { { T::tokenType_error, "#" }, { T::tokenType_error, "$" } } },
    Case { "KeywordsInALine", "local function f() return nil end", { { T::tokenType_keyword, "local" }, { T::tokenType_keyword, "function" }, { T::tokenType_identifier, "f" }, { T::tokenType_bracket, "(" }, { T::tokenType_bracket, ")" }, { T::tokenType_keyword, "return" }, { T::tokenType_keyword, "nil" }, { T::tokenType_keyword, "end" } } },
    Case { "EmptyText", "", {} }
), [] (const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The match is exact in case and length: "If" and "functions" are refused although "if" and
// "function" are keywords. "goto" is expected not to be one, and the empty word must give false as
// well. The text of the last check has 18 characters, the 10 of "@protected" and eight more, which
// puts it past the limit of 16.
TEST (LuaCodeTokeniser, KeywordsAreLookedUpByLength)
{
    struct Word { const char* word; bool keyword; };
    for (auto [word, keyword] : { Word { "if", true }, Word { "do", true }, Word { "end", true }, Word { "not", true },
                                  Word { "then", true }, Word { "else", true }, Word { "break", true }, Word { "elseif", true },
                                  Word { "require", true }, Word { "function", true }, Word { "@interface", true },
                                  Word { "@synthesize", true }, Word { "@protected", true }, Word { "@property", true },
                                  Word { "@private", true }, Word { "@end", false }, Word { "@public", false }, Word { "@class", false },
                                  Word { "goto", false }, Word { "x", false }, Word { "If", false }, Word { "functions", false },
                                  Word { "", false } })
        EXPECT_EQ (LuaCodeTokeniser::isKeyword (word), keyword) << word;

    // A keyword from another length's list is not one.
    EXPECT_FALSE (LuaCodeTokeniser::isKeyword ("functionx"));
    // Longer than 16 characters: an identifier, even with a keyword's start.
    EXPECT_EQ (tokensOf ("@protectedxxxxxxxx"), (std::vector<Token> { { T::tokenType_identifier, "@protectedxxxxxxxx" } }));
}

// The order matters as much as the colours: JUCE's editor uses a token's type as an index into
// this list, so an entry put in the middle would shift the colour of each type after it.
TEST (LuaCodeTokeniser, DefaultColoursInTypeOrder)
{
    LuaCodeTokeniser tokeniser;
    const auto scheme = tokeniser.getDefaultColourScheme();
    // Colours are written as ARGB, with the opacity in the first two digits; ff is fully opaque.
    const std::vector<std::pair<const char*, juce::uint32>> expected {
        { "Error", 0xffcc0000 }, { "Comment", 0xff3c3c3c }, { "Keyword", 0xff0000cc }, { "Operator", 0xff225500 },
        { "Identifier", 0xff000000 }, { "Integer", 0xff880000 }, { "Float", 0xff885500 }, { "String", 0xff990099 },
        { "Bracket", 0xff000055 }, { "Punctuation", 0xff004400 } };

    // This has to stop the test on a mismatch, because the loop runs to the scheme's size and
    // would read past the end of the expected list if the scheme were longer.
    ASSERT_EQ (scheme.types.size(), (int) expected.size());
    for (int i = 0; i < scheme.types.size(); ++i)
    {
        EXPECT_EQ (scheme.types[i].name, expected[(size_t) i].first);
        EXPECT_EQ (scheme.types[i].colour.getARGB(), expected[(size_t) i].second) << expected[(size_t) i].first;
    }
}

} // namespace
} // namespace brivota::test
