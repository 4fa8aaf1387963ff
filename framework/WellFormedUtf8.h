#pragma once

#include <cstddef>

namespace brivota
{

/** The length of the well-formed UTF-8 sequence at bytes (at most `left` bytes long), 0 when
    none starts there: a stray continuation byte, a cut, overlong or surrogate sequence, or a
    code point above U+10FFFF. */
std::size_t wellFormedUtf8SequenceLength (const unsigned char* bytes, std::size_t left) noexcept;

/** Whether the bytes are well-formed UTF-8. Text the program writes always is; JUCE's reader
    decodes what is not into other text each time it is read and written again. */
bool isWellFormedUtf8 (const char* bytes, std::size_t numBytes) noexcept;

} // namespace brivota
