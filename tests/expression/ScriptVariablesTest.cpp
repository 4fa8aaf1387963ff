// The script editors' variable view: its lines as the scripts' variables give them, the
// published copy the view reads, and the saved-scripts library in a real settings file.

#include <gtest/gtest.h>

#include "blocks/expression/ScriptCodeEditor.h"
#include "framework/PairLibrary.h"
#include "framework/TemporarySettings.h"

namespace brivota::test
{
namespace
{

// Checks how script variables are turned into text and how named scripts are kept in a settings
// file. The view tests fill a ScriptVariables by hand and compare its text, with no script
// running. The library tests save, load and remove through PairLibrary, which brings the caller's
// list up to date along with the stored XML, and then compare both. Each of them works on the
// fixture's own temporary settings.
TEST (ScriptVariablesTest, NumbersShowInTheirFormats)
{
    // Hex drops the fraction, shows at least two digits and gives negatives as 32-bit two's
    // complement. Decimal keeps six significant digits, so 1234567 becomes 1.23457e+06.
    struct Row { double v; const char* hex; const char* decimal; };
    const Row rows[] = {
        { 144, "0x90", "144" }, { 5, "0x05", "5" }, { -1, "0xFFFFFFFF", "-1" }, { 2.5, "0x02", "2.5" },
        { 0.5, "0x00", "0.5" }, { 1234567, "0x12D687", "1.23457e+06" }, { 0, "0x00", "0" },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (ScriptVariables::hex (r.v), r.hex) << r.v;
        EXPECT_EQ (ScriptVariables::decimal (r.v), r.decimal) << r.v;
    }
    // The value is beyond 32 bits, whose limit is 4294967295, and must keep all its digits; a
    // negative one gives 0.
    EXPECT_EQ (ScriptVariables::unsignedDecimal (123456789012.0), "123456789012");
    EXPECT_EQ (ScriptVariables::unsignedDecimal (-3), "0");
}

TEST (ScriptVariablesTest, TheViewHasItsLinesExactly)
{
    ScriptVariables v;
    v.status = 0x90; v.data1 = 60; v.data2 = 100; v.time = 1500;
    v.a = -1; v.b = 2.5; v.bpm = 120; v.bar = 2; v.beat = 1.5;
    const juce::uint8 sysEx[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
    v.rawSize = 6;
    for (int n = 0; n < 6; ++n)
        v.raw[(size_t) n] = sysEx[n];
    std::strcpy (v.str.data(), "hello");
    // Copying the characters does not set the lengths, so both are given here.
    v.strLength = v.fullStrLength = 5;

    const juce::String expected =
        "status:  0x90 (144)\n"
        "data1:   0x3C (60)\n"
        "data2:   0x64 (100)\n"
        "time:    1500\n"
        "\n"
        "a:       -1 (0xFFFFFFFF)\n"
        "b:       2.5 (0x02)\n"
        "c:       0 (0x00)\n"
        "i:       0 (0x00)\n"
        "j:       0 (0x00)\n"
        "k:       0 (0x00)\n"
        "x:       0 (0x00)\n"
        "y:       0 (0x00)\n"
        "z:       0 (0x00)\n"
        "\n"
        "str:     hello\n"
        "\n"
        "bpm:     120\n"
        "bar:     2\n"
        "beat     1.5\n"
        "\n"
        "rawSize: 6\n"
        "raw:     F0 7E 7F 09 01 F7 ";
    EXPECT_EQ (v.formatView (true), expected);
    // Without the message part the view starts at the time line: status, data1 and data2 are left
    // out, the rest is identical.
    EXPECT_EQ (v.formatView (false), expected.fromFirstOccurrenceOf ("data2:   0x64 (100)\n", false, false));
}

//==============================================================================
class SavedScriptsTest : public ::testing::Test
{
protected:
    TemporarySettings settings;
    const PairLibrary::Format& format = ScriptCodeEditor::getLibraryFormat();

    // Gives an empty string when nothing is stored, so a comparison fails with a message instead
    // of reading through a null pointer.
    juce::String savedOnDisk()
    {
        auto xml = settings.savedXml ("Expressions");
        return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
    }
};

// Names match without regard to case. Saving "Arp" replaces the value of "arp" but keeps its first
// spelling and place, so the count stays 2.
TEST_F (SavedScriptsTest, ScriptsAreKeptAsCountAndPairsAndArpReplacesArp)
{
    juce::StringPairArray list (true);
    ASSERT_TRUE (PairLibrary::save (format, &settings.properties, "arp", "send(1);", list).wasOk());
    ASSERT_TRUE (PairLibrary::save (format, &settings.properties, "fix", "x", list).wasOk());
    ASSERT_TRUE (PairLibrary::save (format, &settings.properties, "Arp", "send(2);", list).wasOk());
    EXPECT_EQ (list.getAllKeys(), juce::StringArray ({ "arp", "fix" }));
    EXPECT_EQ (savedOnDisk(), "<SavedExpressions ExpressionsCount=\"2\" key_0=\"arp\" val_0=\"send(2);\" key_1=\"fix\" val_1=\"x\"/>");
}

// Both lists start empty and go stale in turn. The second saves "two" without having seen "one",
// then removes "one" while the first still lists it. Saving "three" from the first must neither
// lose "two" nor bring "one" back, so a save has to start from what is stored and not from the
// caller's list.
TEST_F (SavedScriptsTest, TwoEditorsKeepEachOthersSaves)
{
    juce::StringPairArray first (true), second (true);
    PairLibrary::load (format, &settings.properties, first);
    PairLibrary::load (format, &settings.properties, second);
    PairLibrary::save (format, &settings.properties, "one", "1", first);
    PairLibrary::save (format, &settings.properties, "two", "2", second);
    PairLibrary::remove (format, &settings.properties, "ONE", second);
    PairLibrary::save (format, &settings.properties, "three", "3", first);
    EXPECT_EQ (first.getAllKeys(), juce::StringArray ({ "two", "three" }));
    EXPECT_EQ (savedOnDisk(), "<SavedExpressions ExpressionsCount=\"2\" key_0=\"two\" val_0=\"2\" key_1=\"three\" val_1=\"3\"/>");
}

TEST_F (SavedScriptsTest, AnUnreadableLibraryIsReportedAndNeverWrittenOver)
{
    // The element is never closed, so it does not parse as XML.
    settings.user().setValue ("Expressions", "<SavedExpressions ExpressionsCount=\"1\" key_0=\"a\"");
    settings.user().saveIfNeeded();
    juce::StringPairArray list (true);
    list.set ("kept", "1");
    const auto load = PairLibrary::load (format, &settings.properties, list);
    EXPECT_FALSE (load.wasOk());
    // A failed load leaves the caller's list as it was.
    EXPECT_EQ (list.getAllKeys(), juce::StringArray ({ "kept" }));
    const auto save = PairLibrary::save (format, &settings.properties, "b", "2", list);
    EXPECT_FALSE (save.wasOk());
    // The broken text must still be there, as a save that started from an empty library would
    // destroy what a user might yet recover.
    EXPECT_EQ (settings.user().getValue ("Expressions"), "<SavedExpressions ExpressionsCount=\"1\" key_0=\"a\"");
}

TEST_F (SavedScriptsTest, AFailedWriteIsReported)
{
    juce::StringPairArray list (true);
    settings.preventWriting();
    const auto result = PairLibrary::save (format, &settings.properties, "a", "1", list);
    EXPECT_FALSE (result.wasOk());
    // The message names the kind of entry and its key, so the user can tell which save was lost.
    EXPECT_TRUE (result.error.contains ("script \"a\"")) << result.error;
}

} // namespace
} // namespace brivota::test
