/*
 * Checks how MIDI Map presets move between a block's preset table and the library stored as XML in
 * the settings file. Each test gets its own temporary settings and an empty table, calls load,
 * save or delete, then looks at both the table and the file. An empty returned string means
 * success; otherwise it holds the text that describes the problem. The table changes even when the
 * file cannot, so the two are checked separately.
 */
#include <gtest/gtest.h>

#include "MidiMapTestRules.h"
#include "framework/TemporarySettings.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
juce::String text (const juce::XmlElement& e)
{
    // One line without an XML header, so whole elements can be compared as strings; this also
    // fixes the order of the attributes.
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

juce::StringArray namesOf (MIDIMap::PresetTable& table)
{
    juce::StringArray names;
    for (MIDIMap::PresetTable::Iterator i (table); i.next();)
        names.add (i.getKey());
    // Sorted because the table's iteration order does not follow the order of saving; expected
    // lists must therefore be alphabetical.
    names.sort (false);
    return names;
}

class MidiMapPresets : public ::testing::Test
{
protected:
    juce::ApplicationProperties* props() { return &settings.properties; }

    void storeLibrary (const juce::String& value)
    {
        settings.user().setValue ("SAVEDMIDIMAPPRESETS", value);
        // ASSERT leaves only this helper, not the test that called it; the test carries on with
        // its own checks.
        ASSERT_TRUE (settings.user().saveIfNeeded());
    }

    TemporarySettings settings;
    MIDIMap::PresetTable table { MIDIMap::presetTableSlots };
};
} // namespace

// Takes one library through saving, reading, replacing and deleting. The expected text shows that
// attributes are written even when they hold defaults, such as sourceC 0 and destT 240 in the
// pattern rule, and that library rules are stored as Recall elements.
TEST_F (MidiMapPresets, SavedLoadedAndDeletedInTheSettingsFile)
{
    const juce::Array<Mapping> rules { typeRule (0x90, 60, 0xc0, 6), patternRule ("B* 07 **", "B0 0B **", false) };

    EXPECT_EQ (MIDIMap::savePreset (table, props(), "Piano", rules), "");
    auto saved = settings.savedXml ("SAVEDMIDIMAPPRESETS");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (text (*saved),
               "<MIDIMAPPRESETS><Preset PresetName=\"Piano\">"
               "<Recall sourceC=\"60\" destC=\"6\" sourceT=\"144\" destT=\"192\" sourceData=\"\" destData=\"\" "
               "sourceMappingType=\"0\" destMappingType=\"0\" stopIfMapped=\"1\"/>"
               "<Recall sourceC=\"0\" destC=\"0\" sourceT=\"0\" destT=\"240\" sourceData=\"B* 07 **\" destData=\"B0 0B **\" "
               "sourceMappingType=\"1\" destMappingType=\"1\" stopIfMapped=\"0\"/>"
               "</Preset></MIDIMAPPRESETS>");

    // Another session reads it back.
    MIDIMap::PresetTable other { MIDIMap::presetTableSlots };
    // A second properties object on the same folder has to read the file, so values held in memory
    // by the first cannot make this pass.
    juce::ApplicationProperties again;
    again.setStorageParameters (SettingsFile::makeOptions (settings.folder));
    EXPECT_EQ (MIDIMap::loadPresets (other, &again), "");
    again.closeFiles();
    ASSERT_TRUE (other.contains ("Piano"));
    EXPECT_EQ (other["Piano"], rules);

    // Saving under the same name replaces the preset.
    EXPECT_EQ (MIDIMap::savePreset (table, props(), "Piano", { rules[0] }), "");
    EXPECT_EQ (MIDIMap::savePreset (table, props(), "Organ", { rules[1] }), "");
    EXPECT_EQ (namesOf (table), juce::StringArray ({ "Organ", "Piano" }));
    EXPECT_EQ (table["Piano"].size(), 1);
    EXPECT_EQ (settings.savedXml ("SAVEDMIDIMAPPRESETS")->getNumChildElements(), 2);

    EXPECT_EQ (MIDIMap::deletePreset (table, props(), "Piano"), "");
    EXPECT_EQ (namesOf (table), juce::StringArray ({ "Organ" }));
    saved = settings.savedXml ("SAVEDMIDIMAPPRESETS");
    ASSERT_EQ (saved->getNumChildElements(), 1);
    EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("PresetName"), "Organ");
}

// Each table is a copy of the library as it was when loaded. The second block saves after the
// first without loading again, so a save that wrote only its own table would drop "from first".
// The merged names in both tables show that save and delete also bring the caller's table up to
// date.
TEST_F (MidiMapPresets, TwoBlocksKeepEachOthersPresets)
{
    MIDIMap first, second;
    first.appProperties = second.appProperties = props();

    // Both editors open on the same (empty) library, then each saves its own preset.
    EXPECT_EQ (MIDIMap::loadPresets (first.presets, props()), "");
    EXPECT_EQ (MIDIMap::loadPresets (second.presets, props()), "");
    EXPECT_EQ (MIDIMap::savePreset (first.presets, props(), "from first", { typeToFiltered (0x90, 1) }), "");
    EXPECT_EQ (MIDIMap::savePreset (second.presets, props(), "from second", { typeToFiltered (0x90, 2) }), "");

    auto saved = settings.savedXml ("SAVEDMIDIMAPPRESETS");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getNumChildElements(), 2);
    EXPECT_EQ (namesOf (second.presets), juce::StringArray ({ "from first", "from second" }));

    // The first block deletes its preset without taking the second's with it.
    EXPECT_EQ (MIDIMap::deletePreset (first.presets, props(), "from first"), "");
    saved = settings.savedXml ("SAVEDMIDIMAPPRESETS");
    ASSERT_EQ (saved->getNumChildElements(), 1);
    EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("PresetName"), "from second");
    EXPECT_EQ (namesOf (first.presets), juce::StringArray ({ "from second" }));
}

// PresetName identifies a preset and the element names are ignored. A repeated name replaces the
// whole preset instead of adding to it: the first "A" has two rules, yet one is left. The empty X
// element still makes a rule, a controller source going to "Filtered".
TEST_F (MidiMapPresets, LibraryRulesOfAnyElementNameWithTheirDefaults)
{
    storeLibrary ("<MIDIMAPPRESETS>"
                  "<Preset PresetName=\"A\"><Mapping sourceT=\"144\" sourceC=\"3\" destC=\"0\"/><Recall destC=\"5\"/></Preset>"
                  "<Whatever PresetName=\"B\"><X/></Whatever>"
                  "<Preset PresetName=\"A\"><Recall sourceT=\"160\"/></Preset>"
                  "</MIDIMAPPRESETS>");

    EXPECT_EQ (MIDIMap::loadPresets (table, props()), "");
    EXPECT_EQ (namesOf (table), juce::StringArray ({ "A", "B" }));

    // The later "A" replaces the earlier one.
    ASSERT_EQ (table["A"].size(), 1);
    EXPECT_EQ (table["A"][0].sourceT, 160);

    ASSERT_EQ (table["B"].size(), 1);
    const auto rule = table["B"][0];
    EXPECT_EQ (rule.sourceT, 0xb0);
    EXPECT_EQ (rule.destT, 0xf0);
    EXPECT_EQ (rule.destMappingType, MIDIMap::filteredDestination);
    EXPECT_TRUE (rule.stopIfMapped);
}

TEST_F (MidiMapPresets, ABadLibraryIsReportedAndNothingIsLost)
{
    const juce::String bad = "<MIDIMAPPRESETS><Preset PresetName=\"Kept\"><Recall/></Preset>";   // unclosed
    storeLibrary (bad);
    // The file's text is kept to show that neither the failed load nor the later save and delete
    // write to it.
    const auto fileBefore = settings.getFile().loadFileAsString();

    table.set ("Earlier", { typeToFiltered (0x90, 1) });
    const auto problem = MIDIMap::loadPresets (table, props());
    EXPECT_TRUE (problem.contains ("SAVEDMIDIMAPPRESETS")) << problem;
    EXPECT_TRUE (problem.contains ("cannot be read")) << problem;
    EXPECT_EQ (namesOf (table), juce::StringArray ({ "Earlier" }));

    // Save and Delete change the table for this session only and say so.
    EXPECT_FALSE (MIDIMap::savePreset (table, props(), "New", { typeToFiltered (0x90, 2) }).isEmpty());
    // "Kept" exists only in the unreadable text, not in the table, and the deletion is still
    // reported.
    EXPECT_FALSE (MIDIMap::deletePreset (table, props(), "Kept").isEmpty());
    EXPECT_EQ (namesOf (table), juce::StringArray ({ "Earlier", "New" }));

    EXPECT_EQ (settings.user().getValue ("SAVEDMIDIMAPPRESETS"), bad);
    EXPECT_EQ (settings.getFile().loadFileAsString(), fileBefore);
}

// The message names the preset, and the preset stays usable in the table although it never reached
// the file.
TEST_F (MidiMapPresets, AFailedSettingsWriteIsReported)
{
    settings.preventWriting();
    const auto problem = MIDIMap::savePreset (table, props(), "Lost?", { typeToFiltered (0x90, 1) });
    EXPECT_TRUE (problem.contains ("could not be written")) << problem;
    EXPECT_TRUE (problem.contains ("\"Lost?\"")) << problem;
    EXPECT_TRUE (table.contains ("Lost?"));
}

// Null properties mean there is nowhere to store presets, which is no error: the calls return an
// empty string and no library appears in the settings.
TEST_F (MidiMapPresets, WithoutSettingsTheTableAloneWorks)
{
    EXPECT_EQ (MIDIMap::loadPresets (table, nullptr), "");
    EXPECT_EQ (MIDIMap::savePreset (table, nullptr, "Only here", { typeToFiltered (0x90, 1) }), "");
    EXPECT_TRUE (table.contains ("Only here"));
    EXPECT_EQ (MIDIMap::deletePreset (table, nullptr, "Only here"), "");
    EXPECT_FALSE (table.contains ("Only here"));
    EXPECT_EQ (settings.savedXml ("SAVEDMIDIMAPPRESETS"), nullptr);
}
