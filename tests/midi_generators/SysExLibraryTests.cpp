// The SysEx library in a real settings file: its exact form, the case rule, and changes that
// read the library afresh so that blocks keep each other's entries.

#include <gtest/gtest.h>

#include "blocks/midi_generators/SysExLibrary.h"
#include "framework/TemporarySettings.h"

namespace brivota::test
{
namespace
{

// Runs the library's load, save and remove on a real settings file. A save or remove reads the
// stored entries, makes its one change, writes them back and leaves the result in the caller's
// array, so that array is an output and not the source of what is written. The tests compare it
// with the saved XML, put on one line without a header so that it can be matched against a
// literal. Failures come back as an error text.
juce::String singleLine (const juce::XmlElement& e)
{
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

class SysExLibraryTest : public ::testing::Test
{
protected:
    TemporarySettings settings;
    // The flag makes key lookups ignore case, so "n7" finds an entry under either spelling.
    juce::StringPairArray entries { true };

    // Gives an empty string when no element is saved, so a comparison fails instead of following a
    // null pointer.
    juce::String savedOnDisk()
    {
        auto xml = settings.savedXml ("SysEx");
        return xml != nullptr ? singleLine (*xml) : juce::String();
    }
};

TEST_F (SysExLibraryTest, EntriesAreAttributesInOrderOnDisk)
{
    ASSERT_TRUE (SysExLibrary::save (&settings.properties, "Reset", "F0 7E 7F 09 01 F7 ", entries).wasOk());
    ASSERT_TRUE (SysExLibrary::save (&settings.properties, "Id", "F0 7E 7F 06 01 F7 \n", entries).wasOk());

    // The line break is stored as a character reference, because an XML reader turns a raw one
    // inside an attribute into a space. The trailing spaces are kept too.
    EXPECT_EQ (savedOnDisk(), "<SavedSysEx SysExCount=\"2\" key_0=\"Reset\" val_0=\"F0 7E 7F 09 01 F7 \" key_1=\"Id\" "
                              "val_1=\"F0 7E 7F 06 01 F7 &#10;\"/>");
    EXPECT_EQ (entries.getAllKeys(), juce::StringArray ({ "Reset", "Id" }));
    EXPECT_EQ (entries["Id"], "F0 7E 7F 06 01 F7 \n");
}

TEST_F (SysExLibraryTest, NamesDifferingInCaseAreOneEntryThatKeepsItsStoredName)
{
    SysExLibrary::save (&settings.properties, "GM On", "F0 7E 7F 09 01 F7 ", entries);
    SysExLibrary::save (&settings.properties, "Other", "F0 01 F7 ", entries);
    // The text changes in place: the entry keeps its first spelling and its position before
    // "Other".
    ASSERT_TRUE (SysExLibrary::save (&settings.properties, "gm ON", "F0 41 F7 ", entries).wasOk());

    EXPECT_EQ (entries.getAllKeys(), juce::StringArray ({ "GM On", "Other" }));
    EXPECT_EQ (entries["GM On"], "F0 41 F7 ");
    EXPECT_EQ (savedOnDisk(), "<SavedSysEx SysExCount=\"2\" key_0=\"GM On\" val_0=\"F0 41 F7 \" key_1=\"Other\" val_1=\"F0 01 F7 \"/>");

    ASSERT_TRUE (SysExLibrary::remove (&settings.properties, "OTHER", entries).wasOk());
    EXPECT_EQ (savedOnDisk(), "<SavedSysEx SysExCount=\"1\" key_0=\"GM On\" val_0=\"F0 41 F7 \"/>");
}

TEST_F (SysExLibraryTest, TwoBlocksKeepEachOthersEntries)
{
    // Each block's copy was read when its editor opened; each saves after the other's save.
    juce::StringPairArray first (true), second (true);
    SysExLibrary::load (&settings.properties, first);
    SysExLibrary::load (&settings.properties, second);

    SysExLibrary::save (&settings.properties, "from first", "F0 01 F7 ", first);
    // This copy was loaded while the library was empty and has never held "from first". Writing
    // the copy itself would drop that entry.
    SysExLibrary::save (&settings.properties, "from second", "F0 02 F7 ", second);
    EXPECT_EQ (second.getAllKeys(), juce::StringArray ({ "from first", "from second" }));

    SysExLibrary::remove (&settings.properties, "from first", first);
    EXPECT_EQ (first.getAllKeys(), juce::StringArray ({ "from second" }));
    EXPECT_EQ (savedOnDisk(), "<SavedSysEx SysExCount=\"1\" key_0=\"from second\" val_0=\"F0 02 F7 \"/>");
}

TEST_F (SysExLibraryTest, ReadingFollowsTheCountAndMissingAttributesReadEmpty)
{
    juce::XmlElement stored ("SavedSysEx");
    // With a count of 3, indexes 0 to 2 are read. Index 0 gives "a" its text, index 1 has no name
    // and becomes "", and index 2 is "A", which matches "a" and replaces its text with an empty
    // one. Two entries remain, and key_3 is ignored.
    stored.setAttribute ("SysExCount", 3);
    stored.setAttribute ("key_0", "a");
    stored.setAttribute ("val_0", "F0 01 F7 ");
    stored.setAttribute ("val_1", "F0 02 F7 ");
    stored.setAttribute ("key_2", "A");   // the same name: replaces the first text
    stored.setAttribute ("key_3", "beyond the count");
    settings.user().setValue ("SysEx", &stored);

    ASSERT_TRUE (SysExLibrary::load (&settings.properties, entries).wasOk());
    EXPECT_EQ (entries.getAllKeys(), juce::StringArray ({ "a", "" }));
    EXPECT_EQ (entries.getAllValues(), juce::StringArray ({ "", "F0 02 F7 " }));

    settings.user().removeValue ("SysEx");
    // Gives the load something to clear, so the size of 0 below can't be left over from an already
    // empty array.
    entries.set ("kept", "F0 F7");
    ASSERT_TRUE (SysExLibrary::load (&settings.properties, entries).wasOk());
    EXPECT_EQ (entries.size(), 0);   // a missing library is an empty one
}

TEST_F (SysExLibraryTest, AnUnreadableLibraryIsReportedAndNeverWrittenOver)
{
    // Three ways to be unreadable: XML that is cut off, a wrong root element, and a document type
    // that declares an entity.
    for (const char* text : { "<SavedSysEx SysExCount=\"1\" key_0=\"a\"", "<OtherRoot/>",
                              "<!DOCTYPE x [<!ENTITY e \"boom\">]><SavedSysEx/>" })
    {
        SCOPED_TRACE (text);
        settings.user().setValue ("SysEx", text);
        // The bad text has to be on disk before the file is copied, or the later comparison would
        // not show whether a change rewrote it.
        ASSERT_TRUE (settings.user().saveIfNeeded());
        const auto before = settings.getFile().loadFileAsString();

        entries.clear();
        entries.set ("mine", "F0 01 F7 ");
        const auto loaded = SysExLibrary::load (&settings.properties, entries);
        EXPECT_TRUE (loaded.error.contains ("cannot be read")) << loaded.error;
        EXPECT_EQ (entries.size(), 1);   // the block keeps what it had

        for (const auto& change : { SysExLibrary::save (&settings.properties, "new", "F0 F7 ", entries),
                                    SysExLibrary::remove (&settings.properties, "a", entries) })
            EXPECT_TRUE (change.error.contains ("cannot be read")) << change.error;

        // Both the value in memory and the file must be unchanged, since a value changed only in
        // memory would reach the disk with a later save.
        EXPECT_EQ (settings.user().getValue ("SysEx"), text);
        EXPECT_EQ (settings.getFile().loadFileAsString(), before);
    }
}

TEST_F (SysExLibraryTest, AFullLibraryRefusesANewNameButStillReplacesTexts)
{
    // Past this the settings file's reader would refuse the element, and the whole file.
    juce::StringPairArray full (true);
    // Fills 254 places directly, and the save below takes the last one. 255 entries need 1 + 2 *
    // 255 = 511 attributes; another would make 513.
    for (int j = 0; j < 254; ++j)
        full.set ("n" + juce::String (j), "F0 F7 ");
    juce::XmlElement stored ("SavedSysEx");
    SysExLibrary::writeEntries (stored, full);
    settings.user().setValue ("SysEx", &stored);
    ASSERT_TRUE (SysExLibrary::save (&settings.properties, "n254", "F0 F7 ", entries).wasOk());
    ASSERT_EQ (entries.size(), 255);

    const auto refused = SysExLibrary::save (&settings.properties, "one more", "F0 F7 ", entries);
    EXPECT_TRUE (refused.error.contains ("full")) << refused.error;
    EXPECT_EQ (entries.size(), 255);
    // Matches the stored "n7", so the library doesn't grow and the full check doesn't apply.
    EXPECT_TRUE (SysExLibrary::save (&settings.properties, "N7", "F0 07 F7 ", entries).wasOk());
    EXPECT_EQ (entries["n7"], "F0 07 F7 ");

    // The file as written reads back whole.
    settings.properties.closeFiles();
    // With the files closed, the next use opens them anew, so the load reads what was written and
    // not values held in memory.
    settings.properties.setStorageParameters (SettingsFile::makeOptions (settings.folder));
    ASSERT_TRUE (SysExLibrary::load (&settings.properties, entries).wasOk());
    EXPECT_EQ (entries.size(), 255);
}

TEST_F (SysExLibraryTest, AFailedWriteIsReported)
{
    // Nothing is stored yet, so reading succeeds as an empty library and the error must come from
    // the write.
    settings.preventWriting();
    const auto saved = SysExLibrary::save (&settings.properties, "a", "F0 F7 ", entries);
    EXPECT_TRUE (saved.error.contains ("could not be written")) << saved.error;
}

TEST (SysExLibraryWithoutSettings, DoesNothing)
{
    juce::StringPairArray entries (true);
    entries.set ("kept", "F0 F7 ");
    EXPECT_TRUE (SysExLibrary::save (nullptr, "a", "F0 F7 ", entries).wasOk());
    EXPECT_TRUE (SysExLibrary::load (nullptr, entries).wasOk());
    // The load must not treat absent settings as an empty library, which would clear the array,
    // and the save must not add "a".
    EXPECT_EQ (entries.size(), 1);
}

} // namespace
} // namespace brivota::test
