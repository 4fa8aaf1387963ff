#pragma once

#include <cstddef>
#include <cstdint>

namespace brivota
{

/** The arithmetic behind the script functions of the MIDI Script and Script blocks, apart from
    ExprTk so that it can be used and tested on its own. Nothing here allocates. */
namespace ScriptLanguage
{
    /** x truncated toward zero to a signed 32-bit integer; NaN and values outside the range
        give -2147483648. */
    std::int32_t trunc32 (double x) noexcept;

    /** The low byte of trunc32 (x): what a number gives as a MIDI byte. */
    inline std::uint8_t lowByte (double x) noexcept { return (std::uint8_t) ((std::uint32_t) trunc32 (x) & 0xFFu); }

    double type (double x) noexcept;        // status kind, 0 ... 240
    double channel (double x) noexcept;     // 0 ... 15
    double bitwiseAnd (double a, double b) noexcept;
    double bitwiseOr (double a, double b) noexcept;
    double bitwiseXor (double a, double b) noexcept;
    double bitwiseNot (double a) noexcept;
    double shiftLeft (double a, double b) noexcept;   // count modulo 32
    double shiftRight (double a, double b) noexcept;  // arithmetic, count modulo 32
    double popcount (double a) noexcept;
    double lzcount32 (double a) noexcept;   // 31 for 0
    double lzcount16 (double a) noexcept;
    double lzcount8 (double a) noexcept;
    double tzcount (double a) noexcept;     // 0 for 0

    /** The text toStr gives for x, written into out (NUL-terminated); returns its length.
        Integral values in decimal, others "%f" without trailing zeros. out needs room for
        maxNumberText bytes. */
    constexpr std::size_t maxNumberText = 400;
    std::size_t numberToText (double x, char* out) noexcept;

    /** A text read as the C library's strtoul reads it in that base (2, 10 or 16), into an
        unsigned 32-bit value: no valid digit, or a value above 4294967295, gives 0; a minus
        sign negates modulo 2^32. The text need not be NUL-terminated. */
    double readUnsigned (const char* text, std::size_t length, int base) noexcept;
}

} // namespace brivota
