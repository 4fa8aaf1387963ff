// "MIDI Curve" programs in the older text form (a host's program chunk, a default ".fxp" file
// beside the module), whose parameters are named by plain numbers: names in every spacing read,
// names that are no parameter's number refused whole, and a name of a million digits read in
// bounded time, in a process of its own (it overflowed the stack).

#include <gtest/gtest.h>

#include "blocks/curve_monitor/MidiCurve.h"
#include "support/OwnProcess.h"

namespace brivota::test
{
namespace
{

/** The text as copyXmlToBinary stores XML: no checks on what the text holds. */
juce::MemoryBlock storedText (const std::string& text)
{
    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return data;
}

/** A new block's program 5 after the text, as a host restores a program. */
std::unique_ptr<MidiCurve> afterProgram (const std::string& text)
{
    auto curve = std::make_unique<MidiCurve> (juce::File());
    curve->setCurrentProgram (5);
    const auto data = storedText (text);
    curve->setCurrentProgramStateInformation (data.getData(), (int) data.getSize());
    return curve;
}

TEST (LegacyProgramText, NumberedNamesReadInEverySpacingAndOthersAreRefusedWhole)
{
    const float untouched = MidiCurve (juce::File()).getParameter (1);
    struct Case { const char* what; std::string text; float parameter1; const char* name; };
    const Case cases[] = {
        { "one space", "<MIDICURVEBLOCK progname=\"Old\" 1=\"0.5\"/>", 0.5f, "Old" },
        { "spaces around =", "<MIDICURVEBLOCK progname=\"Old\"   1  =  \"0.25\"/>", 0.25f, "Old" },
        { "tab and line breaks", "<MIDICURVEBLOCK\n\tprogname=\"Old\"\r\n1\t=\"0.75\"/>", 0.75f, "Old" },
        { "names after other numbers", "<MIDICURVEBLOCK 0=\"0.1\" 1=\"0.2\" 102=\"1\" uiWidth=\"500\"/>", 0.2f, "Default" },
        { "a number inside a value is left", "<MIDICURVEBLOCK progname=\"x1\" 1=\"0.5\"/>", 0.5f, "x1" },
        { "nine digits are a name that is no parameter's", "<MIDICURVEBLOCK 000000001=\"0.5\"/>", untouched, "Default" },
        { "ten digits are refused", "<MIDICURVEBLOCK progname=\"New\" 0000000001=\"0.5\"/>", untouched, "Program 6" },
        { "a digit after no space is refused", "<MIDICURVEBLOCK progname=\"New\"1=\"0.5\"/>", untouched, "Program 6" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto curve = afterProgram (c.text);
        EXPECT_FLOAT_EQ (curve->getParameter (1), c.parameter1);
        EXPECT_EQ (curve->getProgramName (5), c.name);
    }
}

TEST (LegacyProgramText, HugeNamesAndRunsOfSpacesReadInBoundedTime)
{
    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        { "a name of a million digits", "<MIDICURVEBLOCK " + std::string (1000000, '7') + "=\"0.5\"/>" },
        { "a million spaces before a number", "<MIDICURVEBLOCK" + std::string (1000000, ' ') + "1=\"0.5\"/>" },
        { "a million spaces after a number", "<MIDICURVEBLOCK 1" + std::string (1000000, ' ') + "=\"0.5\"/>" },
        { "a million numbers", [] { std::string t = "<MIDICURVEBLOCK"; for (int i = 0; i < 1000000; ++i) t += " 1"; return t + "/>"; }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const bool readable = juce::String (c.what).startsWith ("a million spaces");
        EXPECT_IN_OWN_PROCESS (60, [&c, readable]() -> juce::String
        {
            const auto curve = afterProgram (c.text);
            const float expected = readable ? 0.5f : MidiCurve (juce::File()).getParameter (1);
            if (curve->getParameter (1) != expected)
                return "parameter 1 is " + juce::String (curve->getParameter (1)) + ", " + juce::String (expected) + " expected";
            return {};
        });
    }
}

} // namespace
} // namespace brivota::test
