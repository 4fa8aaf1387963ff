/*
 * Scans the text into at most 18 significant digits and a decimal exponent, then rebuilds them as
 * a short string in a fixed stack buffer for strtod_l to round. Text of any length therefore ends
 * up in the same small buffer, and the exponent is range-checked before it is written there. The
 * attribute reader passes an existing attribute through the same path.
 */
#include "framework/NumberText.h"

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace brivota
{

namespace
{
bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

// Matches a prefix only, so "Infinity" also counts as "inf". The word must be lower case; text
// that ends early fails at its terminating null and is not read further.
bool startsWithWord (juce::String::CharPointerType p, const char* word) noexcept
{
    for (; *word != 0; ++word, ++p)
        if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) *word)
            return false;
    return true;
}
} // namespace

double readNumberText (const juce::String& text) noexcept
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    // More digits than a double tells apart only move the exponent.
    constexpr int maxDigits = 18;
    // Far beyond any double, small enough never to overflow while digits are added.
    constexpr long exponentLimit = 100000;

    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    if (startsWithWord (p, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (startsWithWord (p, "inf"))
        return negative ? -inf : inf;

    // The value is digits × 10^exponent, the digits read as a whole number.
    char buffer[maxDigits + 16];
    int numDigits = 0;
    long exponent = 0;
    bool anyDigit = false, point = false;

    for (;; ++p)
    {
        const auto c = *p;
        if (isDigit (c))
        {
            anyDigit = true;
            // Leading zeros take no room in the buffer, but after the point they still lower the
            // exponent: "0.0025" becomes digits 25 and exponent -4.
            if (numDigits == 0 && c == '0')
            {
                if (point)
                    --exponent;
            }
            else if (numDigits < maxDigits)
            {
                buffer[numDigits++] = (char) c;
                if (point)
                    --exponent;
            }
            else if (! point)
            {
                // A digit dropped before the point still multiplies the value by ten, so a
                // 20-digit whole number keeps 18 digits and exponent 2. One dropped after the
                // point changes nothing.
                exponent = juce::jmin (exponent + 1, exponentLimit);
            }
        }
        else if (c == '.' && ! point)
        {
            point = true;
        }
        else
        {
            break;
        }
    }

    if (! anyDigit)
        return 0.0;
    // Only zeros were read: the result is 0 whatever exponent follows, and a minus sign is lost.
    if (numDigits == 0)
        return 0.0;

    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        bool negativeExponent = false;
        if (*q == '-' || *q == '+')
        {
            negativeExponent = *q == '-';
            ++q;
        }
        // Capped at every step, so the product stays near a million and fits a 32-bit long. With
        // no digits after the "e" it stays 0, and "2e" reads as 2.
        long written = 0;
        for (; isDigit (*q); ++q)
            written = juce::jmin (written * 10 + (long) (*q - '0'), exponentLimit);
        exponent += negativeExponent ? -written : written;
    }

    // Decided here: what strtod would turn into an infinity or 0 anyway.
    if (exponent + numDigits > std::numeric_limits<double>::max_exponent10 + 2)
        return negative ? -inf : inf;
    if (exponent + numDigits < std::numeric_limits<double>::min_exponent10 - 20)
        return negative ? -0.0 : 0.0;

    int w = numDigits;
    buffer[w++] = 'e';
    if (exponent < 0)
    {
        buffer[w++] = '-';
        exponent = -exponent;
    }
    // The range checks above leave an exponent from -345 to 309, so three digits are enough here
    // and the buffer has room for them, the "e", a sign and the null.
    char digits[8];
    int n = 0;
    // Digits come out last first and are copied back in reverse; do-while makes exponent 0 still
    // write one "0".
    do
    {
        digits[n++] = (char) ('0' + exponent % 10);
        exponent /= 10;
    } while (exponent > 0);
    while (n > 0)
        buffer[w++] = digits[--n];
    buffer[w] = 0;

    // The decimal point of the "C" locale, whatever the program's locale is.
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    const double magnitude = strtod_l (buffer, nullptr, cLocale);
    return negative ? -magnitude : magnitude;
}

double readNumberAttribute (const juce::XmlElement& xml, const juce::String& name, double fallback)
{
    return xml.hasAttribute (name) ? readNumberText (xml.getStringAttribute (name)) : fallback;
}

} // namespace brivota
