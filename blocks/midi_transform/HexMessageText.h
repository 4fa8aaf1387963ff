#pragma once

#include <array>
#include <vector>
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

    /** The low 8 bits of a token read as an unsigned 32-bit number, as strtoul reads it where
        its long has 32 bits: leading white space and a sign accepted (a minus negates modulo
        2^32), reading stops at the first other character, no digit reads as 0, a magnitude
        beyond 32 bits reads as FFFFFFFF. The bytes of SysEx texts and .syx exports. */
    juce::uint8 readUnsignedByte (const juce::String& token);
    juce::uint8 readUnsignedByte (const char* token);

    /** Every non-empty token of the text (tokenise) read by readUnsignedByte, in one pass
        without making the tokens: a whole imported file is read this way. */
    std::vector<juce::uint8> readUnsignedBytes (const juce::String& text);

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

    /** The bytes of a typed message: the text trimmed, then tokenised, each token one byte
        (readByte). Empty tokens read as 00. */
    juce::Array<juce::uint8> readBytes (const juce::String& text);

    /** The pair formatting of the generator blocks' message fields, which may hold several
        lines. Rebuilt in upper case, counting the characters placed (line breaks aside): a
        space is put before every third one that is not a space itself, and a space inside a
        pair goes; a line break stays only right after a space; a space follows a complete
        last pair.

        The field keeps its caret index when its text is replaced; moveCaret tells that the
        caret, at caret before, must then go one further: a space went in just before it, or
        after the last pair. */
    juce::String formatTypedPairs (const juce::String& text, int caret, bool& moveCaret);

    /** The warning a field shows for bytes that are no complete message. */
    inline constexpr const char* incorrectMessageTitle = "Incorrect MIDI Message";
    inline constexpr const char* incorrectMessageText = "This is not a correct MIDI message - fix it or cancel please.";
}

} // namespace brivota
