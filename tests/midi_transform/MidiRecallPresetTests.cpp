/*
 * Exercises the static preset functions of MIDIRecall, which keep an in-memory table and an XML
 * library stored under one settings key in step. The tests save, load or delete through the
 * fixture's table and temporary settings, then compare three things: the returned problem text,
 * the table's names and records, and what the settings hold. Saving and deleting change the table
 * even when the library cannot be read. With null settings the table is the only store.
 */
#include <gtest/gtest.h>

#include "BlockStateHelpers.h"
#include "MidiRecallTestRecords.h"
#include "framework/TemporarySettings.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
constexpr const char* key = "SAVEDMIDIRECALLPRESETS";

// Names come back in stored order, unsorted, so comparisons also check the order of the presets. A
// null library gives an empty list, which shows up as a failed comparison rather than a crash.
juce::StringArray presetNames (const juce::XmlElement* library)
{
    juce::StringArray names;
    if (library != nullptr)
        for (auto* preset : library->getChildIterator())
            names.add (preset->getStringAttribute ("PresetName"));
    return names;
}

// Sorted, case-sensitively, so that expectations do not depend on the order in which the table
// hands out its names.
juce::StringArray tableNames (const MIDIRecall::PresetTable& table)
{
    auto names = PresetTables::namesOf (table);
    names.sort (false);
    return names;
}

/** A preset table and the settings file its library lives in. */
class MidiRecallPresets : public ::testing::Test
{
protected:
    juce::ApplicationProperties* props() { return &settings.properties; }

    // The text is stored as it is, without passing through an XML parser, so a test can also plant
    // a malformed library. A failed ASSERT here leaves only this helper; the calling test runs on.
    void storeLibrary (const juce::String& value)
    {
        settings.user().setValue (key, value);
        ASSERT_TRUE (settings.user().saveIfNeeded());
    }

    TemporarySettings settings;
    MIDIRecall::PresetTable table { MIDIRecall::presetTableSlots };
};
} // namespace

TEST_F (MidiRecallPresets, ThePresetFileKeepsSysExBeforeActive)
{
    // One record of each type, with the SysEx one switched off, so that both values of "active"
    // reach the file.
    const juce::Array<Recall> records { controlChange (3, 7, 100), sysExRecord ("f0 7e 7f f7", false), programChange (1, 9) };
    EXPECT_EQ (MIDIRecall::savePreset (table, props(), "Desk", records), "");

    const auto saved = settings.savedXml (key);
    ASSERT_NE (saved, nullptr);
    // An exact text comparison: attribute order counts, channels stay numbered from 1, and every
    // record carries all six attributes, with 0 for the numeric fields its type does not use.
    EXPECT_EQ (saved->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<MIDIRECALLPRESETS><Preset PresetName=\"Desk\">"
               "<Recall type=\"0\" channel=\"3\" number=\"7\" value=\"100\" sysEx=\"\" active=\"1\"/>"
               "<Recall type=\"2\" channel=\"0\" number=\"0\" value=\"0\" sysEx=\"f0 7e 7f f7\" active=\"0\"/>"
               "<Recall type=\"1\" channel=\"1\" number=\"9\" value=\"0\" sysEx=\"\" active=\"1\"/>"
               "</Preset></MIDIRECALLPRESETS>");

    // Read back by another session, from the file.
    MIDIRecall::PresetTable other { MIDIRecall::presetTableSlots };
    // A separate properties object on the same folder has to read the file, so the values the
    // fixture still holds in memory cannot hide a failed write.
    juce::ApplicationProperties again;
    again.setStorageParameters (SettingsFile::makeOptions (settings.folder));
    EXPECT_EQ (MIDIRecall::loadPresets (other, &again), "");
    again.closeFiles();
    ASSERT_TRUE (other.contains ("Desk"));
    EXPECT_EQ (other["Desk"], records);
}

TEST_F (MidiRecallPresets, SavingAgainReplacesAndDeletingRemovesFromTheFile)
{
    EXPECT_EQ (MIDIRecall::savePreset (table, props(), "A", { controlChange (1, 1, 1) }), "");
    EXPECT_EQ (MIDIRecall::savePreset (table, props(), "B", { controlChange (1, 2, 2) }), "");
    EXPECT_EQ (MIDIRecall::savePreset (table, props(), "A", { programChange (2, 2), programChange (3, 3) }), "");

    // The second save of "A" neither adds another element nor moves it behind "B".
    EXPECT_EQ (presetNames (settings.savedXml (key).get()), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (table["A"], juce::Array<Recall> ({ programChange (2, 2), programChange (3, 3) }));

    EXPECT_EQ (MIDIRecall::deletePreset (table, props(), "A"), "");
    EXPECT_EQ (presetNames (settings.savedXml (key).get()), juce::StringArray ({ "B" }));
    EXPECT_EQ (tableNames (table), juce::StringArray ({ "B" }));

    // A name that is not there changes nothing.
    EXPECT_EQ (MIDIRecall::deletePreset (table, props(), "C"), "");
    EXPECT_EQ (presetNames (settings.savedXml (key).get()), juce::StringArray ({ "B" }));
}

TEST_F (MidiRecallPresets, LibraryRecordsOfAnyNameWithTheirDefaults)
{
    // Must exist before the load, whose report it collects.
    LogCapture log;
    storeLibrary ("<MIDIRECALLPRESETS>"
                  "<Preset PresetName=\"A\"><Recall type=\"0\" channel=\"2\" number=\"3\" value=\"4\"/></Preset>"
                  "<Other PresetName=\"B\"><X type=\"2\" sysEx=\"f0 01 f7\"/><Recall type=\"0\" channel=\"99\"/></Other>"
                  "<Preset PresetName=\"A\"><Recall type=\"1\" channel=\"1\" number=\"7\" active=\"0\"/></Preset>"
                  "</MIDIRECALLPRESETS>");

    EXPECT_EQ (MIDIRecall::loadPresets (table, props()), "");
    EXPECT_EQ (tableNames (table), juce::StringArray ({ "A", "B" }));
    // The later "A" replaces the earlier; a missing "active" is on.
    EXPECT_EQ (table["A"], juce::Array<Recall> ({ programChange (1, 7, false) }));
    // The tags "Other" and "X" are accepted because only the attributes count. In the second
    // record the missing number and value become 0, and channel 99 is loaded unchanged rather than
    // clamped or dropped.
    EXPECT_EQ (table["B"], juce::Array<Recall> ({ sysExRecord ("f0 01 f7"), controlChange (99, 0, 0) }));

    // The record that sends nothing is reported.
    ASSERT_EQ (log.lines.size(), 1);
    // Records are counted from 1 within their preset, so the second child of "B" is record 2.
    EXPECT_TRUE (log.lines[0].contains ("preset \"B\", record 2: channel 99 is outside 1 to 16")) << log.lines[0];
}

TEST_F (MidiRecallPresets, TwoBlocksKeepEachOthersPresets)
{
    MIDIRecall first, second;
    first.appProperties = second.appProperties = props();

    // Both editors opened on an empty library; each then saves its own.
    EXPECT_EQ (MIDIRecall::loadPresets (first.presets, props()), "");
    EXPECT_EQ (MIDIRecall::loadPresets (second.presets, props()), "");
    EXPECT_EQ (MIDIRecall::savePreset (first.presets, props(), "first's", { controlChange (1, 1, 1) }), "");
    // This table was loaded before "first's" was saved. Writing it out alone would lose that
    // preset, so the save has to build on the stored library, and it brings the table up to date
    // as well.
    EXPECT_EQ (MIDIRecall::savePreset (second.presets, props(), "second's", { controlChange (2, 2, 2) }), "");

    EXPECT_EQ (presetNames (settings.savedXml (key).get()), juce::StringArray ({ "first's", "second's" }));
    EXPECT_EQ (tableNames (second.presets), juce::StringArray ({ "first's", "second's" }));

    EXPECT_EQ (MIDIRecall::deletePreset (first.presets, props(), "first's"), "");
    EXPECT_EQ (presetNames (settings.savedXml (key).get()), juce::StringArray ({ "second's" }));
    // The first block never loaded or saved "second's"; its table got it from the library during
    // the delete.
    EXPECT_EQ (tableNames (first.presets), juce::StringArray ({ "second's" }));

    // The MIDI Map library next to it is another key, untouched.
    EXPECT_EQ (settings.savedXml ("SAVEDMIDIMAPPRESETS"), nullptr);
}

TEST_F (MidiRecallPresets, AnUnreadableLibraryIsReportedAndNeverWrittenOver)
{
    // Three ways to fail: an element that is never closed, well-formed XML with another root tag,
    // and plain text.
    for (const juce::String bad : { "<MIDIRECALLPRESETS><Preset PresetName=\"Kept\">", "<MIDIMAPPRESETS/>", "not XML at all" })
    {
        SCOPED_TRACE (bad);
        storeLibrary (bad);
        const auto fileBefore = settings.getFile().loadFileAsString();

        // The table is shared by all passes of the loop, so "New" from the previous pass has to go
        // first.
        table.clear();
        table.set ("Earlier", { controlChange (1, 1, 1) });
        const auto problem = MIDIRecall::loadPresets (table, props());
        EXPECT_TRUE (problem.contains (key)) << problem;
        EXPECT_TRUE (problem.contains ("cannot be read")) << problem;
        // A failed load leaves the table's earlier contents in place instead of emptying it.
        EXPECT_EQ (tableNames (table), juce::StringArray ({ "Earlier" }));

        // Save and Delete work on the table for this session and say why not in the file.
        EXPECT_TRUE (MIDIRecall::savePreset (table, props(), "New", { programChange (1, 1) }).contains ("cannot be read"));
        EXPECT_TRUE (MIDIRecall::deletePreset (table, props(), "Earlier").contains ("cannot be read"));
        // Both calls returned a problem, yet "New" was added and "Earlier" removed.
        EXPECT_EQ (tableNames (table), juce::StringArray ({ "New" }));

        // The value in memory is checked as well as the file, since a changed value would reach
        // the disk with the next write.
        EXPECT_EQ (settings.user().getValue (key), bad);
        EXPECT_EQ (settings.getFile().loadFileAsString(), fileBefore);
    }
}

TEST_F (MidiRecallPresets, AFailedWriteIsReportedAndWithoutSettingsTheTableAloneWorks)
{
    settings.preventWriting();
    // The text differs from the "cannot be read" of a bad library, so the two failures can be told
    // apart.
    const auto problem = MIDIRecall::savePreset (table, props(), "Lost?", { controlChange (1, 1, 1) });
    EXPECT_TRUE (problem.contains ("could not be written")) << problem;
    EXPECT_TRUE (table.contains ("Lost?"));

    MIDIRecall::PresetTable alone { MIDIRecall::presetTableSlots };
    EXPECT_EQ (MIDIRecall::loadPresets (alone, nullptr), "");
    EXPECT_EQ (MIDIRecall::savePreset (alone, nullptr, "Here", { controlChange (1, 1, 1) }), "");
    EXPECT_TRUE (alone.contains ("Here"));
    EXPECT_EQ (MIDIRecall::deletePreset (alone, nullptr, "Here"), "");
    EXPECT_FALSE (alone.contains ("Here"));
}
