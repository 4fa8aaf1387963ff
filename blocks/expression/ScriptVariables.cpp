/*
 * Turns one copy of a script's variables into the text of the editor's view. formatView appends
 * line after line and leaves the numbers to three static helpers. It reads this copy alone and
 * changes nothing in it.
 */
#include "blocks/expression/ScriptVariables.h"

#include <sstream>

#include "blocks/expression/ScriptLanguage.h"

namespace brivota
{

juce::String ScriptVariables::hex (double v)
{
    // The unsigned cast makes a negative show its two's complement pattern: -1 gives 0xFFFFFFFF,
    // while 10 gives 0x0A.
    return "0x" + juce::String::toHexString ((juce::uint32) ScriptLanguage::trunc32 (v)).toUpperCase().paddedLeft ('0', 2);
}

juce::String ScriptVariables::decimal (double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

juce::String ScriptVariables::unsignedDecimal (double v)
{
    // A negative, NaN or huge value has no unsigned form: 0 rather than undefined behaviour.
    if (! (v >= 0.0) || v >= 18446744073709551615.0)
        return "0";
    // The limit above rounds to 2^64 as a double, so a value that gets here fits; the cast drops
    // the fraction, 3.9 giving 3.
    return juce::String ((juce::uint64) v);
}

juce::String ScriptVariables::formatView (bool withMessageLines) const
{
    juce::String view;
    view.preallocateBytes (8192);
    if (withMessageLines)
    {
        view << "status:  " << hex (status) << " (" << decimal (status) << ")\n";
        view << "data1:   " << hex (data1) << " (" << decimal (data1) << ")\n";
        view << "data2:   " << hex (data2) << " (" << decimal (data2) << ")\n";
    }
    view << "time:    " << unsignedDecimal (time) << "\n\n";

    const std::pair<const char*, double> scalars[] = { { "a:       ", a }, { "b:       ", b }, { "c:       ", c },
                                                       { "i:       ", i }, { "j:       ", j }, { "k:       ", k },
                                                       { "x:       ", x }, { "y:       ", y }, { "z:       ", z } };
    for (const auto& [label, v] : scalars)
        view << label << decimal (v) << " (" << hex (v) << ")\n";

    view << "\nstr:     " << juce::String (juce::CharPointer_UTF8 (str.data()), (size_t) strLength);
    if (fullStrLength > (size_t) strLength)
        view << " ... (" << juce::String ((juce::uint64) (fullStrLength - (size_t) strLength)) << " more)";
    view << "\n\n";
    view << "bpm:     " << decimal (bpm) << "\n";
    view << "bar:     " << decimal (bar) << "\n";
    view << "beat     " << decimal (beat) << "\n\n";
    view << "rawSize: " << unsignedDecimal (rawSize) << "\n";
    view << "raw:     ";

    // A NaN, negative or huge rawSize counts as no bytes, which keeps the cast defined. With
    // rawSize 1500, the first 1024 bytes are listed and 476 reported as more.
    const auto size = rawSize >= 0.0 && rawSize <= 1.0e9 ? (juce::uint64) rawSize : (juce::uint64) 0;
    const auto shown = juce::jmin (size, (juce::uint64) rawShown);
    char bytes[16];
    for (juce::uint64 n = 0; n < shown; ++n)
    {
        // A cell above 255 prints more than two digits; even eight, a space and the terminator fit
        // the 16 bytes.
        std::snprintf (bytes, sizeof (bytes), "%02X ", (unsigned) ScriptLanguage::trunc32 (raw[(size_t) n]));
        view << bytes;
    }
    if (size > shown)
        view << "... (" << juce::String (size - shown) << " more bytes)";
    return view;
}

} // namespace brivota
