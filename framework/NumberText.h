#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** Reads a number from text as juce::String::getDoubleValue does (leading blanks, a sign, "nan",
    "inf", digits with one point, an exponent; it stops at the first character that does not
    belong, and no digit reads as 0), but for any text: JUCE 7's reader overflows a signed
    integer on a long exponent. An exponent beyond any double's range gives an infinity or 0;
    numbers below the normal range keep their value (JUCE's reader gives 0). Never allocates. */
double readNumberText (const juce::String& text) noexcept;

/** An attribute's number read as above, as juce::XmlElement::getDoubleAttribute reads it
    (the fallback when the attribute is missing). */
double readNumberAttribute (const juce::XmlElement& xml, const juce::String& name, double fallback);

} // namespace brivota
