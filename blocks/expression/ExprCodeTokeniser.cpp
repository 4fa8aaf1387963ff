/*
 * Splits script text into typed tokens for JUCE's code editor and supplies their colours.
 * readNextToken skips blanks, looks at one character and picks a branch; numbers, strings and
 * block comments go to JUCE's C++ helpers, while words are copied into a small stack buffer and
 * looked up in a shared table built on first use. The token types double as positions in the
 * colour scheme, so the enum in the header and builtInColours must keep the same order.
 */
#include "blocks/expression/ExprCodeTokeniser.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace brivota
{

namespace
{
using Cpp = juce::CppTokeniserFunctions;

// Sizes both the table's buckets and readWord's buffer. The longest listed word,
// "reinterpret_cast", has exactly 16 letters; add would drop a longer one until this grows.
constexpr int longestWord = 16;

// Index = word length (1 ... 16); the last list holds every word of 8 letters or more.
const char* const keywords[] = {
    "",
    "",
    "do if or in",
    "and asm for int new not try xor var nor mor shl shr",
    "auto bool case char else enum goto long this true void mand nand xnor",
    "bitor break catch class compl const false final float or_eq short throw union using while",
    "and_eq bitand delete double export extern friend import inline module not_eq public return signed sizeof static struct switch typeid xor_eq",
    "__cdecl _Pragma alignas alignof concept default mutable nullptr private typedef uint8_t virtual wchar_t",
    "@dynamic @implementation @interface @private @protected @property @synthesize __fastcall __stdcall atomic_cancel "
    "atomic_commit atomic_noexcept char16_t char32_t co_await co_return co_yield const_cast constexpr continue decltype "
    "dynamic_cast explicit namespace noexcept operator override protected register reinterpret_cast requires static_assert "
    "static_cast synchronized template thread_local typename unsigned volatile",
};

const char* const functions[] = {
    "",
    "",
    "ch",
    "abs avg cos cot csc erf exp log max min mod mul pow sec sgn sin sum tan hex bin rnd",
    "acos asin atan ceil cosh erfc frac like null ncdf root sinc sinh sqrt swap tanh log2 logn send type",
    "acosh asinh atan2 atanh clamp equal expm1 floor hypot log10 log1p round trunc until ilike rnd01 toStr",
    "iclamp roundn repeat",
    "inrange rad2deg deg2rad fromStr tzcount",
    "deg2grad grad2deg not_equal bitwise_and bitwise_or bitwise_not bitwise_xor bitwise_shiftl bitwise_shiftr popcount "
    "lzcount32 lzcount8 lzcount16",
};

const char* const specialVariables[] = {
    "",
    "a b c i j k x y z",
    "ga gb gc gi gj gk gx gy gz",
    "raw in1 in2 in3 in4 in5 in6 in7 in8 bpm bar",
    "vec1 vec2 vec3 vec4 vec5 vec6 vec7 vec8 vec9 time beat",
    "data1 data2 vec10",
    "status",
    "rawSize",
    "",
};

/** Every listed word of up to 16 letters with its type, split by length and sorted, so a word
    read from the text is looked up without making a string of it. A word in two lists keeps the
    type of the first: keywords, then functions, then special variables. */
class WordTable
{
public:
    WordTable()
    {
        add (keywords, ExprCodeTokeniser::tokenType_keyword);
        add (functions, ExprCodeTokeniser::tokenType_function);
        add (specialVariables, ExprCodeTokeniser::tokenType_specialVariable);
        for (auto& words : byLength)
            std::sort (words.begin(), words.end());
    }

    int classify (std::string_view word) const
    {
        if (word.empty() || word.size() > (size_t) longestWord)
            return ExprCodeTokeniser::tokenType_identifier;
        const auto& words = byLength[word.size()];
        // lower_bound needs a sorted bucket and gives the first word not less than the one sought,
        // which may be a different word or the end: hence both tests on the result.
        const auto found = std::lower_bound (words.begin(), words.end(), word,
                                             [] (const Entry& e, std::string_view w) { return std::string_view (e.first) < w; });
        return found != words.end() && found->first == word ? found->second : ExprCodeTokeniser::tokenType_identifier;
    }

private:
    using Entry = std::pair<std::string, int>;

    // The parameter takes arrays of exactly nine lists, so a table with another number does not
    // compile. Words are filed by their own length, not by the list they stand in.
    void add (const char* const (&lists)[9], int type)
    {
        for (const auto* list : lists)
            for (const auto& word : juce::StringArray::fromTokens (list, " ", ""))
            {
                const auto text = word.toStdString();
                // classify runs here on the half-filled table: finding a word already there is
                // what lets the first list win, and it is why the bucket is sorted again after
                // each insertion.
                if (text.empty() || text.size() > (size_t) longestWord || classify (text) != ExprCodeTokeniser::tokenType_identifier)
                    continue;
                byLength[text.size()].push_back ({ text, type });
                std::sort (byLength[text.size()].begin(), byLength[text.size()].end());
            }
    }

    std::array<std::vector<Entry>, longestWord + 1> byLength;
};

const WordTable& wordTable() { static const WordTable table; return table; }

struct TypeColour
{
    const char* name;
    juce::uint32 colour;
};

// The editor uses a token type as an index into the scheme: type 11, tokenType_function, takes the
// twelfth entry, "Function". A new type needs its entry at the matching position, and
// "Preprocessor Text" must stay to hold place 10.
constexpr TypeColour builtInColours[] = {
    { "Error", 0xFFE60000 },       { "Comment", 0xFF72D20C },     { "Keyword", 0xFFEE6F6F },
    { "Operator", 0xFFC4EB19 },    { "Identifier", 0xFFCFCFCF },  { "Integer", 0xFF42C8C4 },
    { "Float", 0xFF885500 },       { "String", 0xFFBC45DD },      { "Bracket", 0xFF058202 },
    { "Punctuation", 0xFFCFBEFF }, { "Preprocessor Text", 0xFFF8F631 },
    { "Function", 0xFF7733CC },    { "Spec Var", 0xFF1155CC },
};

// ASCII answered here: JUCE's character tests go through the C library's wide-character
// functions, which were a fifth of the tokeniser's time. Other characters are still asked of JUCE.
bool isWordBody (juce::juce_wchar c) noexcept
{
    // "@" counts so that listed words such as "@private" are read whole. The 0 that marks the end
    // of the text does not, which ends readWord's loop there.
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@';
    return Cpp::isIdentifierBody (c);
}

void skipBlanks (juce::CodeDocument::Iterator& source)
{
    for (;;)
    {
        // 9 to 13 are tab to carriage return, so line ends are skipped too; the 0 at the end of
        // the text is no blank and stops the loop.
        const auto c = source.peekNextChar();
        const bool blank = c < 128 ? (c == ' ' || (c >= 9 && c <= 13))
                                   : juce::CharacterFunctions::isWhitespace (c);
        if (! blank)
            return;
        source.skip();
    }
}

int readWord (juce::CodeDocument::Iterator& source)
{
    // Only ASCII words can be listed: anything else, or a longer word, is an identifier.
    char word[longestWord + 1];
    size_t length = 0;
    bool listable = true;
    while (isWordBody (source.peekNextChar()))
    {
        // The word is consumed to its end even when it cannot be listed, so its tail does not
        // become a token of its own. A 17th letter finds length at 16 and clears listable instead
        // of being stored.
        const auto c = source.nextChar();
        if (c > 127 || length == (size_t) longestWord)
            listable = false;
        else
            word[length++] = (char) c;
    }
    return listable ? wordTable().classify ({ word, length }) : ExprCodeTokeniser::tokenType_identifier;
}
} // namespace

ExprCodeTokeniser::ExprCodeTokeniser (std::unique_ptr<juce::XmlElement> overrides)
    : colourOverrides (std::move (overrides))
{
}

ExprCodeTokeniser::~ExprCodeTokeniser() = default;

int ExprCodeTokeniser::classifyWord (const juce::String& word)
{
    return wordTable().classify (word.toStdString());
}

// Each branch but the one for the end of the text consumes at least one character, so repeated
// calls move on.
int ExprCodeTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    skipBlanks (source);
    const auto firstChar = source.peekNextChar();

    switch (firstChar)
    {
        case 0:
            return tokenType_error;

        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
        case '.':
        {
            const auto result = Cpp::parseNumber (source);
            if (result == juce::CPlusPlusCodeTokeniser::tokenType_error)
            {
                // parseNumber puts the iterator back when it fails, so one character is skipped by
                // hand: in "12abc" the 1 and the 2 become errors and "abc" a word. A "." without
                // digits is punctuation.
                source.skip();
                return firstChar == '.' ? tokenType_punctuation : tokenType_error;
            }
            return result == juce::CPlusPlusCodeTokeniser::tokenType_float ? tokenType_float : tokenType_integer;
        }

        case ',': case ';': case ':':
            source.skip();
            return tokenType_punctuation;

        case '(': case ')': case '{': case '}': case '[': case ']':
            source.skip();
            return tokenType_bracket;

        case '"': case '\'':
            Cpp::skipQuotedString (source);
            return tokenType_string;

        case '#':
            Cpp::skipPreprocessorLine (source);
            return tokenType_comment;

        case '+':
            source.skip();
            Cpp::skipIfNextCharMatches (source, '+', '=');
            return tokenType_operator;

        case '-':
        {
            // A minus directly before a number joins it: "x-1" gives the identifier "x" and the
            // integer "-1", whereas "x - 1" keeps its operator, since parseNumber does not skip
            // the blank.
            source.skip();
            const auto result = Cpp::parseNumber (source);
            if (result == juce::CPlusPlusCodeTokeniser::tokenType_error)
            {
                Cpp::skipIfNextCharMatches (source, '-', '=');
                return tokenType_operator;
            }
            return result == juce::CPlusPlusCodeTokeniser::tokenType_float ? tokenType_float : tokenType_integer;
        }

        case '*': case '%': case '=': case '!':
            source.skip();
            Cpp::skipIfNextCharMatches (source, '=');
            return tokenType_operator;

        case '<': case '>': case '|': case '&': case '^':
            // "<<=" is taken in three steps, the sign, the same sign again and "=", and stays one
            // token; "<=" just misses the second step.
            source.skip();
            Cpp::skipIfNextCharMatches (source, firstChar);
            Cpp::skipIfNextCharMatches (source, '=');
            return tokenType_operator;

        case '/':
        {
            source.skip();
            const auto next = source.peekNextChar();
            if (next == '/')
            {
                source.skipToEndOfLine();
                return tokenType_comment;
            }
            if (next == '*')
            {
                source.skip();
                Cpp::skipComment (source);
                return tokenType_comment;
            }
            if (next == '=')
                source.skip();
            return tokenType_operator;
        }

        case '?': case '~':
            source.skip();
            return tokenType_operator;

        default:
            if (Cpp::isIdentifierStart (firstChar))
                return readWord (source);
            source.skip();
            return tokenType_error;
    }
}

juce::CodeEditorComponent::ColourScheme ExprCodeTokeniser::getDefaultColourScheme()
{
    juce::CodeEditorComponent::ColourScheme scheme;
    for (const auto& type : builtInColours)
        scheme.set (type.name, juce::Colour (type.colour));

    // set replaces the colour of a known name in place and appends an unknown one, which no token
    // type reaches. "Spec_Var" becomes "Spec Var"; a value needs its alpha digits, as "00FF00"
    // reads as alpha 0, fully transparent.
    if (colourOverrides != nullptr)
        for (int n = 0; n < colourOverrides->getNumAttributes(); ++n)
            scheme.set (colourOverrides->getAttributeName (n).replaceCharacter ('_', ' '),
                        juce::Colour ((juce::uint32) colourOverrides->getAttributeValue (n).getHexValue32()));
    return scheme;
}

} // namespace brivota
