/*
 * Implements the scripts' number functions on doubles by way of 32-bit integers. The bit functions
 * pass their arguments through trunc32 and work on the resulting pattern; where they return a
 * pattern, it is read as signed, so a result with the top bit set is negative. Two further
 * functions turn a number into text and text into a number. Nothing is kept between calls.
 */
#include "blocks/expression/ScriptLanguage.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace brivota
{

std::int32_t ScriptLanguage::trunc32 (double x) noexcept
{
    // Written as a negation so that NaN, which fails both comparisons, also ends here; the cast
    // below would be undefined for it. The lower bound lies one below the smallest integer so that
    // -2147483648.5 still truncates normally.
    if (! (x > -2147483649.0 && x < 2147483648.0))
        return INT32_MIN;
    return (std::int32_t) x;
}

namespace
{
inline std::uint32_t bits (double x) noexcept { return (std::uint32_t) ScriptLanguage::trunc32 (x); }
inline double asSigned (std::uint32_t v) noexcept { return (double) (std::int32_t) v; }

int highestBit (std::uint32_t v) noexcept
{
    int index = -1;
    while (v != 0)
    {
        ++index;
        v >>= 1;
    }
    return index;
}
} // namespace

// For 147 (0x93), type gives 144 and channel gives 3.
double ScriptLanguage::type (double x) noexcept       { return (double) (lowByte (x) & 0xF0); }
double ScriptLanguage::channel (double x) noexcept    { return (double) (lowByte (x) & 0x0F); }
double ScriptLanguage::bitwiseAnd (double a, double b) noexcept { return asSigned (bits (a) & bits (b)); }
double ScriptLanguage::bitwiseOr (double a, double b) noexcept  { return asSigned (bits (a) | bits (b)); }
double ScriptLanguage::bitwiseXor (double a, double b) noexcept { return asSigned (bits (a) ^ bits (b)); }
double ScriptLanguage::bitwiseNot (double a) noexcept           { return asSigned (~bits (a)); }
// The count keeps its low five bits, so 33 shifts by 1 and -1 by 31; a shift by 32 or more would
// be undefined.
double ScriptLanguage::shiftLeft (double a, double b) noexcept  { return asSigned (bits (a) << (bits (b) & 31u)); }

double ScriptLanguage::shiftRight (double a, double b) noexcept
{
    // Arithmetic: the sign bit is copied in (a shift of a negative int is that in C++20 and
    // in every compiler this builds with).
    return (double) (trunc32 (a) >> (int) (bits (b) & 31u));
}

double ScriptLanguage::popcount (double a) noexcept
{
    std::uint32_t v = bits (a);
    int count = 0;
    // Each round clears the lowest set bit: 12 becomes 8, then 0, so the count is 2.
    for (; v != 0; v &= v - 1)
        ++count;
    return count;
}

double ScriptLanguage::lzcount32 (double a) noexcept
{
    const auto v = bits (a);
    // highestBit gives -1 for 0, which would make 32 here; the separate case gives 31, the same as
    // for 1.
    return v == 0 ? 31.0 : (double) (31 - highestBit (v));
}

double ScriptLanguage::lzcount16 (double a) noexcept { return lzcount32 (a) - 16.0; }
double ScriptLanguage::lzcount8 (double a) noexcept  { return lzcount32 (a) - 24.0; }

double ScriptLanguage::tzcount (double a) noexcept
{
    std::uint32_t v = bits (a);
    // Without this exit the loop below would not end, as 0 has no set bit to stop at.
    if (v == 0)
        return 0.0;
    int count = 0;
    for (; (v & 1u) == 0; v >>= 1)
        ++count;
    return count;
}

std::size_t ScriptLanguage::numberToText (double x, char* out) noexcept
{
    const double t = (double) trunc32 (x);
    int length = 0;
    // NaN and values outside the 32-bit range differ from t, so they take the other branch, as
    // fractions do: 2.5 is printed as 2.500000 and cut to 2.5.
    if (x == t)
        length = std::snprintf (out, maxNumberText, "%d", (int) t);
    else
    {
        length = std::snprintf (out, maxNumberText, "%f", x);
        if (length < 0)
            length = 0;
        length = length < (int) maxNumberText ? length : (int) maxNumberText - 1;
        // Trailing zero characters go (3e9 keeps its point: "3000000000.").
        if (std::memchr (out, '.', (size_t) length) != nullptr)
            while (length > 0 && out[length - 1] == '0')
                --length;
        out[length] = 0;
    }
    return length < 0 ? 0 : (std::size_t) length;
}

double ScriptLanguage::readUnsigned (const char* text, std::size_t length, int base) noexcept
{
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;

    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    if (base == 16 && i + 2 < length + 1 && i + 1 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
    {
        // "0x" is a prefix only when a hex digit follows; else the 0 alone is the number.
        const char c = i + 2 < length ? text[i + 2] : 0;
        if (std::isxdigit ((unsigned char) c))
            i += 2;
    }

    std::uint64_t value = 0;
    bool anyDigit = false;
    for (; i < length; ++i)
    {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= base)
            break;
        anyDigit = true;
        value = value * (std::uint64_t) base + (std::uint64_t) digit;
        // Checked after each digit, so value cannot outgrow its 64 bits, and before the sign is
        // applied: -4294967296 gives 0, while -1 gives 4294967295.
        if (value > 0xFFFFFFFFull)
            return 0.0;
    }

    if (! anyDigit)
        return 0.0;
    const auto v = (std::uint32_t) value;
    return (double) (negative ? (std::uint32_t) (0u - v) : v);
}

} // namespace brivota
