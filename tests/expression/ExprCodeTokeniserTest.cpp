// The script editors' tokeniser: token types of the script language's texts and the colour
// scheme with the user's colours laid over the built-in ones.

#include <gtest/gtest.h>

#include "blocks/expression/ExprCodeTokeniser.h"

namespace brivota::test
{
namespace
{
using T = ExprCodeTokeniser;

// Cuts script texts into typed tokens, checks where each one starts and ends, and then checks the
// colours that belong to the types. A text goes into a juce::CodeDocument, and an iterator over it
// is handed to readNextToken again and again; a call that leaves the iterator in place marks the
// end. The word lists ask classifyWord directly, and the colour scheme is read once without and
// once with user colours. Each text gets a document and a tokeniser of its own, so no state passes
// between them.
struct Token
{
    int type;
    juce::String text;
    bool operator== (const Token& o) const { return type == o.type && text == o.text; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Token's namespace; it
// makes a failed comparison show type and text.
void PrintTo (const Token& t, std::ostream* os) { *os << t.type << " '" << t.text << "'"; }

// Cuts each token's text out of the input between the iterator's positions before and after the
// read, so a token of the right type that ends in the wrong place still fails the comparison.
std::vector<Token> tokenise (const juce::String& text)
{
    juce::CodeDocument document;
    document.replaceAllContent (text);
    ExprCodeTokeniser tokeniser (nullptr);
    juce::CodeDocument::Iterator source (document);
    std::vector<Token> tokens;
    for (;;)
    {
        // Blanks go first so that start is the token's first character; the tokeniser skips them
        // too, and the cut text would otherwise begin with them.
        source.skipWhitespace();
        const auto start = source.getPosition();
        const auto type = tokeniser.readNextToken (source);
        if (source.getPosition() == start)
            break;
        tokens.push_back ({ type, text.substring (start, source.getPosition()) });
    }
    return tokens;
}

struct Case
{
    const char* text;
    std::vector<Token> tokens;
};

TEST (ExprCodeTokeniserTest, TextsGiveTheirTokens)
{
    // Some rows fix less obvious cuts. A minus directly before a digit belongs to the number even
    // after an operand, so a-5 gives a and -5, while a-b gives three tokens. An open quote takes
    // the rest of the text, line break included. A # comment ends before a later // outside
    // quotes, which starts a second comment.
    const Case cases[] = {
        { "# a comment\n// another", { { T::tokenType_comment, "# a comment\n" }, { T::tokenType_comment, "// another" } } },
        { "/* block */name", { { T::tokenType_comment, "/* block */" }, { T::tokenType_identifier, "name" } } },
        { "x in3 in9", { { T::tokenType_specialVariable, "x" }, { T::tokenType_specialVariable, "in3" }, { T::tokenType_identifier, "in9" } } },
        { "sin tzcount popcount", { { T::tokenType_function, "sin" }, { T::tokenType_function, "tzcount" }, { T::tokenType_function, "popcount" } } },
        { "for var while if", { { T::tokenType_keyword, "for" }, { T::tokenType_keyword, "var" }, { T::tokenType_keyword, "while" }, { T::tokenType_keyword, "if" } } },
        { "-5", { { T::tokenType_integer, "-5" } } },
        { "a-5", { { T::tokenType_specialVariable, "a" }, { T::tokenType_integer, "-5" } } },
        { "a-b", { { T::tokenType_specialVariable, "a" }, { T::tokenType_operator, "-" }, { T::tokenType_specialVariable, "b" } } },
        { "-2.5 0x7F .", { { T::tokenType_float, "-2.5" }, { T::tokenType_integer, "0x7F" }, { T::tokenType_punctuation, "." } } },
        { "'one' \"two\"", { { T::tokenType_string, "'one'" }, { T::tokenType_string, "\"two\"" } } },
        { "x := 'open\ny;", { { T::tokenType_specialVariable, "x" }, { T::tokenType_punctuation, ":" }, { T::tokenType_operator, "=" }, { T::tokenType_string, "'open\ny;" } } },
        { "bitwise_shiftl16", { { T::tokenType_identifier, "bitwise_shiftl16" } } },
        { "reinterpret_cast reinterpret_castx", { { T::tokenType_keyword, "reinterpret_cast" }, { T::tokenType_identifier, "reinterpret_castx" } } },
        { "a <<= b != c", { { T::tokenType_specialVariable, "a" }, { T::tokenType_operator, "<<=" }, { T::tokenType_specialVariable, "b" }, { T::tokenType_operator, "!=" }, { T::tokenType_specialVariable, "c" } } },
        { "send(raw, rawSize);", { { T::tokenType_function, "send" }, { T::tokenType_bracket, "(" }, { T::tokenType_specialVariable, "raw" }, { T::tokenType_punctuation, "," }, { T::tokenType_specialVariable, "rawSize" }, { T::tokenType_bracket, ")" }, { T::tokenType_punctuation, ";" } } },
        { "# x \"// y\" // z", { { T::tokenType_comment, "# x \"// y\" " }, { T::tokenType_comment, "// z" } } },
        { "$", { { T::tokenType_error, "$" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tokenise (c.text), c.tokens) << c.text;
}

TEST (ExprCodeTokeniserTest, BlanksBeforeATokenAreSkippedByTheTokeniserItself)
{
    // The code editor calls the tokeniser without skipping blanks first.
    juce::CodeDocument document;
    // x is at 0 with six blanks after it, y@z_2 fills positions 7 to 11 and $ is at 15, hence the
    // ends 1, 12 and 16. The @ does not split the word.
    document.replaceAllContent ("x\t\v\f\r\n y@z_2  \t$");
    ExprCodeTokeniser tokeniser (nullptr);
    juce::CodeDocument::Iterator source (document);
    std::vector<std::pair<int, int>> typesAndEnds;
    for (;;)
    {
        // Taken before the blanks, so the start says nothing about where the token begins; that is
        // why the ends are compared and not the texts.
        const auto start = source.getPosition();
        const auto type = tokeniser.readNextToken (source);
        if (source.getPosition() == start)
            break;
        typesAndEnds.emplace_back (type, source.getPosition());
    }
    const std::vector<std::pair<int, int>> expected { { T::tokenType_specialVariable, 1 },
                                                      { T::tokenType_identifier, 12 },
                                                      { T::tokenType_error, 16 } };
    EXPECT_EQ (typesAndEnds, expected);
}

TEST (ExprCodeTokeniserTest, NoTokenIsEverAPreprocessorLine)
{
    // The backslash carries the #define comment over the line break, so two lines make one token.
    // The nine are three comments, then x, :, =, 1 and ;, then the closing comment at index 8.
    const auto tokens = tokenise ("#include <x>\n#define y 1 \\\n  continued\n  # z\nx := 1; # end");
    ASSERT_EQ (tokens.size(), 9u);
    for (const auto& token : tokens)
        EXPECT_NE (token.type, T::tokenType_preprocessor) << token.text;
    EXPECT_EQ (tokens[1], (Token { T::tokenType_comment, "#define y 1 \\\n  continued\n" }));
    EXPECT_EQ (tokens[8], (Token { T::tokenType_comment, "# end" }));
}

TEST (ExprCodeTokeniserTest, EveryListedWordOfTheScriptLanguageHasItsType)
{
    for (const auto* w : { "in", "nor", "mor", "shl", "shr", "mand", "nand", "xnor", "@implementation", "atomic_noexcept", "volatile" })
        EXPECT_EQ (T::classifyWord (w), T::tokenType_keyword) << w;
    for (const auto* w : { "ch", "rnd", "rnd01", "toStr", "fromStr", "lzcount8", "lzcount16", "lzcount32", "bitwise_shiftr", "repeat", "until" })
        EXPECT_EQ (T::classifyWord (w), T::tokenType_function) << w;
    for (const auto* w : { "gz", "in8", "vec10", "data2", "status", "rawSize", "beat", "bar", "bpm", "time" })
        EXPECT_EQ (T::classifyWord (w), T::tokenType_specialVariable) << w;
    // Near misses stay plain identifiers: vec11 is one past vec10, and Status and SIN differ from
    // listed words only in case, which counts here.
    for (const auto* w : { "in0", "vec11", "Status", "SIN", "str", "print" })
        EXPECT_EQ (T::classifyWord (w), T::tokenType_identifier) << w;
}

TEST (ExprCodeTokeniserTest, TheSchemeHasTheThirteenTypesAndTakesTheUsersColours)
{
    // Names and colours follow the order of the token type constants, because a type's number is
    // also its index in the scheme.
    const juce::StringArray names { "Error", "Comment", "Keyword", "Operator", "Identifier", "Integer", "Float", "String",
                                    "Bracket", "Punctuation", "Preprocessor Text", "Function", "Spec Var" };
    const juce::uint32 colours[] = { 0xFFE60000, 0xFF72D20C, 0xFFEE6F6F, 0xFFC4EB19, 0xFFCFCFCF, 0xFF42C8C4, 0xFF885500,
                                     0xFFBC45DD, 0xFF058202, 0xFFCFBEFF, 0xFFF8F631, 0xFF7733CC, 0xFF1155CC };

    const auto builtIn = ExprCodeTokeniser (nullptr).getDefaultColourScheme();
    ASSERT_EQ (builtIn.types.size(), 13);
    for (int n = 0; n < 13; ++n)
    {
        EXPECT_EQ (builtIn.types[n].name, names[n]);
        EXPECT_EQ (builtIn.types[n].colour.getARGB(), colours[n]) << names[n];
    }

    auto overrides = std::make_unique<juce::XmlElement> ("anything");
    // The underscore stands for the blank in "Spec Var", as an XML attribute name cannot hold a
    // blank.
    overrides->setAttribute ("Spec_Var", "0xFF00FF00");
    // Characters that are no hex digits are passed over, so this leaves 12345678.
    overrides->setAttribute ("Keyword", "zz12x34y56z78");
    overrides->setAttribute ("Unknown_Type", "0xFF010203");
    const auto user = ExprCodeTokeniser (std::move (overrides)).getDefaultColourScheme();
    // An attribute that matches no built-in type is added at the end, so the first thirteen keep
    // their indices and the new one gets 13.
    ASSERT_EQ (user.types.size(), 14);
    EXPECT_EQ (user.types[T::tokenType_specialVariable].colour, juce::Colour (0xFF00FF00));
    EXPECT_EQ (user.types[T::tokenType_keyword].colour, juce::Colour (0x12345678));
    EXPECT_EQ (user.types[T::tokenType_function].colour, juce::Colour (0xFF7733CC));
    EXPECT_EQ (user.types[13].name, "Unknown Type");
}

} // namespace
} // namespace brivota::test

namespace brivota::test
{
// The code editor asks for tokens until one takes no character, as JUCE's editor does: a token
// that took none before the text ends would leave the rest of the line uncoloured.
TEST (ExprCodeTokeniserTest, EveryTokenTakesAtLeastOneCharacterUntilTheTextEnds)
{
    // Besides ordinary lines there are texts that stop where a longer token could have gone on: a
    // lone minus, 1e without an exponent, 0x without digits, an open quote.
    const char* texts[] = {
        "# step 1: a comment line\n", "var n1 := data1 + 1 * 0x10 - 2.5e-1;\n",
        "if (status == 0x90 and data2 > 0) { send(status, data1 + 12, data2); }\n",
        "str := 'text ' + toStr(x); // trailing\n", "for (var k := 0; k < rawSize; k += 1) { vec1[k % 128] := raw[k]; }\n",
        "/* a block comment */ a := bitwise_and(in3, 0x7F) + popcount(b);\n",
        "while (i < 10) { i += 1; y := sin(i) * bpm / bar - beat; }\n", "x := \"double \\\" quoted\"; z := -5;\n",
        "a ~ b ? c : d @ e ^ f | g & h ` \\ $", "x := 1 <> 2 <= 3 >= 4 != 5 << 6 >> 7", "-", "- ", "1e", "0x", ".", "'",
    };
    for (auto* text : texts)
    {
        const juce::String s (text);
        juce::CodeDocument document;
        document.replaceAllContent (s);
        ExprCodeTokeniser tokeniser (nullptr);
        juce::CodeDocument::Iterator source (document);
        for (int tokens = 0;; ++tokens)
        {
            // The texts are far shorter than 1000 characters, so tokens that move forward cannot
            // reach this bound; it only ends a loop that would otherwise not finish.
            ASSERT_LT (tokens, 1000) << text;
            // Moves past trailing blanks, so that for "- " the iterator rests at 2, the text's
            // length, when no token is left.
            source.skipWhitespace();
            const auto before = source.getPosition();
            tokeniser.readNextToken (source);
            if (source.getPosition() == before)
            {
                EXPECT_EQ (before, s.length()) << "stuck in \"" << text << '"';
                break;
            }
        }
    }
}
} // namespace brivota::test
