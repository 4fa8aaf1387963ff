#include "blocks/midi_transform/HexMessageText.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace brivota::HexMessageText
{

juce::StringArray tokenise (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text.removeCharacters ("\n\r\t"), " ", "\"");
    return tokens;
}

juce::int64 readValue (const juce::String& token)
{
    // strtoll's reading is the one described above, including its saturation.
    errno = 0;
    return (juce::int64) std::strtoll (token.toRawUTF8(), nullptr, 16);
}

juce::uint8 readUnsignedByte (const juce::String& token)
{
    return readUnsignedByte (token.toRawUTF8());
}

std::vector<juce::uint8> readUnsignedBytes (const juce::String& text)
{
    std::vector<juce::uint8> bytes;
    bytes.reserve ((size_t) text.length() / 3 + 1);

    // As tokenise splits: line feeds, returns and tabs vanish, a space ends a piece unless it
    // lies between double quotes, which stay in the piece.
    std::string piece;
    bool quoted = false;
    const auto endPiece = [&]
    {
        if (! piece.empty())
            bytes.push_back (readUnsignedByte (piece.c_str()));
        piece.clear();
    };

    for (const char* c = text.toRawUTF8(); *c != 0; ++c)
    {
        if (*c == '\n' || *c == '\r' || *c == '\t')
            continue;
        if (*c == '"')
            quoted = ! quoted;
        else if (*c == ' ' && ! quoted)
        {
            endPiece();
            continue;
        }
        piece += *c;
    }
    endPiece();
    return bytes;
}

juce::uint8 readUnsignedByte (const char* text)
{
    const char* start = text;
    while (*start == ' ' || (*start >= '\t' && *start <= '\r'))
        ++start;
    const bool negative = *start == '-';

    // The magnitude, read without the sign: strtoull would wrap a negative one at 64 bits.
    errno = 0;
    const char* digits = (*start == '-' || *start == '+') ? start + 1 : start;
    const bool spaceAfterSign = *digits == ' ' || (*digits >= '\t' && *digits <= '\r') || *digits == '-' || *digits == '+';
    if (digits != start && spaceAfterSign)
        return 0;   // strtoul reads nothing from "- 5" or "+-5"

    const auto magnitude = std::strtoull (digits, nullptr, 16);
    if (errno == ERANGE || magnitude > 0xffffffffull)
        return 0xff;

    const auto value = (juce::uint32) magnitude;
    return (juce::uint8) ((negative ? 0u - value : value) & 0xffu);
}

bool hasWildcard (const juce::String& token)
{
    return token[0] == '*' || (token.length() > 1 && token[1] == '*');
}

std::array<juce::int64, 256> readFilledValues (const juce::String& token)
{
    static constexpr char digits[] = "0123456789ABCDEF";

    // Only the first two bytes change: one buffer serves all 256 readings. A first character
    // of several bytes is never '*', nor is the byte after it.
    std::string text (token.toRawUTF8());
    const bool high = text.size() > 0 && text[0] == '*';
    const bool low = text.size() > 1 && text[1] == '*';

    std::array<juce::int64, 256> values {};
    for (int b = 0; b < 256; ++b)
    {
        if (high)
            text[0] = digits[b >> 4];
        if (low)
            text[1] = digits[b & 0xf];
        errno = 0;
        values[(size_t) b] = (juce::int64) std::strtoll (text.c_str(), nullptr, 16);
    }
    return values;
}

juce::String formatPairs (const juce::String& text, int& caret)
{
    const auto upper = text.toUpperCase();
    juce::String result;
    int inPair = 0;
    int newCaret = -1;
    int index = 0;

    for (auto c : upper)
    {
        if (index++ == caret)
            newCaret = result.length();

        if (c == ' ')
        {
            // One separator after a complete pair; any other space goes.
            if (inPair == 2)
            {
                result << ' ';
                inPair = 0;
            }
            continue;
        }

        if (inPair == 2)
        {
            result << ' ';
            inPair = 0;
        }

        result << juce::String::charToString (c);
        ++inPair;
    }

    if (newCaret < 0)
        newCaret = result.length();

    if (inPair == 2)
        result << ' ';

    caret = newCaret;
    return result;
}

juce::Array<juce::uint8> readBytes (const juce::String& text)
{
    juce::Array<juce::uint8> bytes;
    for (const auto& token : tokenise (text.trim()))
        bytes.add (readByte (token));
    return bytes;
}

juce::String formatTypedPairs (const juce::String& text, int caret, bool& moveCaret)
{
    const auto upper = text.toUpperCase();
    moveCaret = false;

    // Built in a buffer reserved once: a whole imported file passes through here.
    std::u32string result;
    result.reserve ((size_t) upper.length() * 3 / 2 + 2);

    // placed counts from 1 what went into the result, line breaks aside: a multiple of 3 is
    // the place of a separator.
    int placed = 1;
    juce::juce_wchar previous = 0;
    int index = 0;

    for (auto c : upper)
    {
        const bool separatorDue = placed % 3 == 0;

        if (separatorDue && c != ' ' && c != '\n')
        {
            result += U' ';
            ++placed;
            if (caret == index + 1)
                moveCaret = true;
        }
        else if (! separatorDue && c == ' ')
        {
            previous = c;
            ++index;
            continue;
        }

        if (c == '\n')
        {
            if (previous == ' ')
                result += U'\n';
        }
        else
        {
            result += (char32_t) c;
            ++placed;
        }

        previous = c;
        ++index;
    }

    const auto length = result.size();
    const auto isGap = [] (char32_t c) { return c == U' ' || c == U'\n'; };
    if (length >= 2 && ! isGap (result[length - 1]) && ! isGap (result[length - 2]))
    {
        result += U' ';
        moveCaret = true;
    }

    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (result.c_str())));
}

} // namespace brivota::HexMessageText
