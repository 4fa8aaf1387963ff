#pragma once

#include <array>
#include <juce_core/juce_core.h>

namespace brivota
{

/** MIDI bytes written as text: hexadecimal tokens separated by single spaces ("B0 07 7F"), as
    the user types them into the message fields of the blocks and as the blocks store them.

    Message thread; these build strings. */
namespace HexMessageText
{
    /** The tokens of a text: line feeds, carriage returns and tabs removed, split at each space
        (two spaces give an empty token) with the double quote as quote character. */
    juce::StringArray tokenise (const juce::String& text);

    /** A token read as a hexadecimal number: leading white space, a sign and "0x" are accepted,
        reading stops at the first other character, no digit reads as 0; too large a number
        stays at the largest (smallest) 64-bit value. */
    juce::int64 readValue (const juce::String& token);

    /** The low 8 bits of a token's value: one byte of a message. */
    inline juce::uint8 readByte (const juce::String& token) { return (juce::uint8) (readValue (token) & 0xff); }

    /** The token's value for each byte 0 to 255 when its wildcards are filled from that byte:
        a '*' as its first character stands for the upper-case hexadecimal digit of the byte's
        high nibble, a '*' as its second character for that of its low nibble; '*' anywhere
        else stays (and ends the reading). */
    std::array<juce::int64, 256> readFilledValues (const juce::String& token);

    /** Whether the token has a wildcard that readFilledValues fills. */
    bool hasWildcard (const juce::String& token);

    /** The text as typed into a message field, rewritten after each change: upper case, in
        pairs of characters separated by single spaces (spaces inside a pair dropped, a space put
        before a pair's third character, one space after a completed last pair). The caret, an
        index into text, is moved to the same place in the result. */
    juce::String formatPairs (const juce::String& text, int& caret);
}

} // namespace brivota
