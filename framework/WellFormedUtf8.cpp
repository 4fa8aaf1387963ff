/*
 * Decodes one sequence at a time and rejects malformed ones; the whole-text check steps from
 * sequence to sequence by the length returned.
 */
#include "framework/WellFormedUtf8.h"

#include <cstdint>

namespace brivota
{

std::size_t wellFormedUtf8SequenceLength (const unsigned char* s, std::size_t left) noexcept
{
    const auto c = s[0];
    if (c < 0x80)
        return 1;

    std::size_t length;
    std::uint32_t lowest, cp;
    if ((c & 0xe0) == 0xc0)      { length = 2; lowest = 0x80;    cp = c & 0x1fu; }
    else if ((c & 0xf0) == 0xe0) { length = 3; lowest = 0x800;   cp = c & 0x0fu; }
    else if ((c & 0xf8) == 0xf0) { length = 4; lowest = 0x10000; cp = c & 0x07u; }
    else
        return 0;

    // Checked before the continuation bytes are read, so a cut sequence is never read past its
    // end.
    if (length > left)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        if ((s[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3fu);
    }
    // The bytes c0 80 decode to 0, below the 0x80 a two-byte form must reach, so they are refused
    // as overlong.
    if (cp < lowest || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return length;
}

bool isWellFormedUtf8 (const char* bytes, std::size_t numBytes) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    for (std::size_t i = 0; i < numBytes;)
    {
        const auto n = wellFormedUtf8SequenceLength (s + i, numBytes - i);
        if (n == 0)
            return false;
        i += n;
    }
    // Empty text counts as well-formed.
    return true;
}

} // namespace brivota
