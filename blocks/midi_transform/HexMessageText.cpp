#include "blocks/midi_transform/HexMessageText.h"

#include <cerrno>
#include <cstdlib>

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

juce::String fillWildcards (const juce::String& token, int byte)
{
    if (! token.containsChar ('*'))
        return token;

    static constexpr char digits[] = "0123456789ABCDEF";
    auto filled = token.toStdString();

    if (filled.size() > 0 && filled[0] == '*')
        filled[0] = digits[(byte >> 4) & 0xf];
    if (filled.size() > 1 && filled[1] == '*')
        filled[1] = digits[byte & 0xf];

    return juce::String (filled);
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

} // namespace brivota::HexMessageText
