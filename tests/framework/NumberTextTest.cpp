/*
 * Checks the reading of numbers from text, first against juce::String::getDoubleValue for ordinary
 * input, then against fixed results for named values, huge exponents and long runs of digits. The
 * last test reads through an XML attribute and checks when the caller's fallback is used. Results
 * are compared exactly, with no tolerance.
 */
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "framework/NumberText.h"

using namespace brivota;

TEST (NumberText, ReadsWhatJucesReaderReadsForOrdinaryTexts)
{
    // JUCE's own reader is right for these: the two must agree.
    const char* texts[] = { "0", "64", "-2.5", "+7", "  12.75xyz", ".5", "5.", "1e3", "2.5E-2", "1e", "1e+",
                            "-0", "abc", "", "-", ".", "0x1A", "+-5", "123456789012345678901234", "0.000123",
                            "1.7976931348623157e308", "2.5e-300", "3.14159265358979323846", "007", "1.2.3" };
    for (auto* t : texts)
    {
        const juce::String text (t);
        const double expected = text.getDoubleValue();
        const double read = readNumberText (text);
        EXPECT_EQ (read, expected) << '"' << t << '"';
        // -0.0 and 0.0 compare equal, so the sign bit needs its own check, as for "-0".
        EXPECT_EQ (std::signbit (read), std::signbit (expected)) << '"' << t << '"';
    }
}

TEST (NumberText, NamedValuesAndTextsJucesReaderCannotTake)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    // NaN is unequal even to itself, so EXPECT_EQ cannot be used for it.
    EXPECT_TRUE (std::isnan (readNumberText ("nan")));
    EXPECT_TRUE (std::isnan (readNumberText (" -NaN")));
    EXPECT_EQ (readNumberText ("inf"), inf);
    EXPECT_EQ (readNumberText ("-Infinity"), -inf);
    EXPECT_EQ (readNumberText ("in"), 0.0);

    struct Case { juce::String text; double expected; };
    // Worked sizes: 99 zeros after the point put the 1 in the hundredth place, 1e-100; forty ones
    // are about 1.11e39, so e-40 brings them to 0.111.
    const Case cases[] = {
        // Exponents that overflow a 32-bit integer while read.
        { "1e99999999999999999999", inf },
        { "-1e99999999999999999999", -inf },
        { "1e-99999999999999999999", 0.0 },
        { "0.5e-4294967296", 0.0 },
        // Many digits: only the leading ones count, the rest move the exponent.
        { juce::String::repeatedString ("9", 400), inf },
        { "1" + juce::String::repeatedString ("0", 300) + ".25", 1e300 },
        { "0." + juce::String::repeatedString ("0", 400) + "1", 0.0 },
        { "0." + juce::String::repeatedString ("0", 99) + "1", 1e-100 },
        { juce::String::repeatedString ("1", 40) + "e-40", 0.1111111111111111111 },
        // Below the normal range JUCE's reader gives 0; the smallest numbers stay.
        { "4.9e-324", std::numeric_limits<double>::denorm_min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readNumberText (c.text), c.expected) << c.text.substring (0, 60);
}

TEST (NumberText, AnAttributeReadsLikeItsTextAndAMissingOneGivesTheFallback)
{
    juce::XmlElement xml ("P");
    xml.setAttribute ("a", "0.25");
    xml.setAttribute ("b", "1e99999999999999999999");
    // The fallback 7.0 differs from both stored values, so a fallback used by mistake would show.
    EXPECT_EQ (readNumberAttribute (xml, "a", 7.0), 0.25);
    EXPECT_EQ (readNumberAttribute (xml, "b", 7.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ (readNumberAttribute (xml, "missing", 7.0), 7.0);
}
