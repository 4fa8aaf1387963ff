#pragma once

#include <cstddef>
#include <cstring>
#include <juce_core/juce_core.h>

#include "framework/WellFormedUtf8.h"

namespace brivota
{

/** Text crossing from Lua: its bytes read as UTF-8 up to the first zero byte. Lua strings are
    any bytes; each byte that starts no well-formed sequence (a stray continuation, a cut,
    overlong or surrogate sequence, a code point above U+10FFFF) reads as U+FFFD, so the
    program only ever holds valid text. */
juce::String textFromLua (const char* utf8);
juce::String textFromLua (const char* bytes, std::size_t numBytes);

/** Text handed to an exported function: each byte up to the first zero one character, bytes
    above 127 the Latin-1 character of that code; null gives "". */
juce::String textFromLatin1 (const char* bytes);

/** A line of text built in place, without allocating (any thread). What does not fit is left
    out, never half a character. */
template <std::size_t capacity>
class FixedText
{
public:
    void append (const char* text) noexcept { if (text != nullptr) append (text, std::strlen (text)); }

    void append (const char* text, std::size_t numBytes) noexcept
    {
        const auto room = capacity - used;
        if (numBytes > room)
        {
            numBytes = room;
            // Back off to the start of the character that would be cut.
            while (numBytes > 0 && (static_cast<unsigned char> (text[numBytes]) & 0xc0) == 0x80)
                --numBytes;
            cut = true;
        }
        std::memcpy (bytes + used, text, numBytes);
        used += numBytes;
    }

    const char* data() const noexcept { return bytes; }
    std::size_t size() const noexcept { return used; }
    bool wasCut() const noexcept { return cut; }

private:
    char bytes[capacity];
    std::size_t used = 0;
    bool cut = false;
};

} // namespace brivota
