// The preset libraries of MIDI Map and MIDI Store\Recall and the saved scripts of the script
// editors, as their editors read them from the settings (the input is the text of the
// library's setting, tried as each library): whatever it holds, the program's own change to
// the library reads back as it was written, keeping every other entry, and a library that
// cannot be read is left exactly as it was.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include "blocks/midi_transform/MIDIMap.h"
#include "blocks/midi_transform/MIDIRecall.h"
#include "blocks/expression/ScriptCodeEditor.h"
#include "framework/PairLibrary.h"
#include "framework/PresetTables.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

// Gives the scratch settings a constructor without arguments, so that kept() can make them.
struct PresetSettings : ScratchSettings
{
    PresetSettings() : ScratchSettings ("presets") {}
};

juce::ApplicationProperties& settingsInMemory() { return kept<PresetSettings>(); }

// Puts the text in the format's setting, loads it, saves one more preset and loads again. load and
// save return an error text, empty when they succeeded.
template <typename Record>
void readAndChange (const PresetTables::Format<Record>& format, const juce::String& text)
{
    auto& properties = settingsInMemory();
    properties.getUserSettings()->setValue (format.library.key.name, text);

    PresetTables::Table<Record> table;
    if (PresetTables::load (table, &properties, format).isNotEmpty())
        return;   // refused: the editor says so and never writes over it

    // What the editor would store: the records of the first preset read, under a new name.
    juce::Array<Record> records;
    // One step of the iterator is enough. A library without presets leaves records empty, and an
    // empty preset is then what must survive the round trip.
    for (typename PresetTables::Table<Record>::Iterator i (table); i.next();)
    {
        records = i.getValue();
        break;
    }

    if (const auto error = PresetTables::save (table, &properties, format, "fuzzed", records); error.isNotEmpty())
        fail (juce::String (format.owner) + ": a library that was read could not be changed: " + error);

    // A new table, so the comparison sees what the setting holds and not what save left in the
    // first table.
    PresetTables::Table<Record> again;
    if (const auto error = PresetTables::load (again, &properties, format); error.isNotEmpty())
        fail (juce::String (format.owner) + ": the library as written does not read: " + error);
    // Presence is asked separately because records may be empty: a preset that is missing must not
    // pass for an empty one.
    if (! again.contains ("fuzzed") || again["fuzzed"] != records)
        fail (juce::String (format.owner) + ": a preset does not read back as it was written");
}

// Same round trip for name and script pairs, with two more checks: a text that cannot be read must
// survive both a load and an attempted save, and the other scripts must keep their values.
void readAndChangeScripts (const juce::String& text)
{
    const auto& format = ScriptCodeEditor::getLibraryFormat();
    auto& properties = settingsInMemory();
    auto& user = *properties.getUserSettings();
    user.setValue (format.key.name, text);

    // true makes the names ignore case, here and in the arrays below; the look-ups further down
    // depend on it.
    juce::StringPairArray before (true);
    if (! PairLibrary::load (format, &properties, before).wasOk())
    {
        if (user.getValue (format.key.name) != text)
            fail ("saved scripts: an unreadable library was changed by reading it");
        juce::StringPairArray ignored (true);
        // Either sign is a failure: save reporting success, or the setting's text no longer being
        // the input.
        if (PairLibrary::save (format, &properties, "fuzzed", "x", ignored).wasOk() || user.getValue (format.key.name) != text)
            fail ("saved scripts: an unreadable library was written over");
        return;
    }

    // Holds the characters XML gives a meaning, both quote marks, a line break and a tab, all of
    // which have to come back unchanged.
    const juce::String script = "send(raw, rawSize); # <&\"'>\n\ttab";
    juce::StringPairArray after (true);
    const auto saved = PairLibrary::save (format, &properties, "Fuzzed", script, after);
    if (! saved.wasOk())
    {
        // A full library is the one accepted reason to refuse. It is recognised by the wording of
        // the error, so a change to that message has to be made here too.
        if (! saved.error.contains ("is full"))
            fail ("saved scripts: a library that was read could not be changed: " + saved.error);
        return;
    }

    juce::StringPairArray again (true);
    if (! PairLibrary::load (format, &properties, again).wasOk())
        fail ("saved scripts: the library as written does not read");
    // Saved as "Fuzzed" and looked up as "fuzzed": found because the array ignores case.
    if (again["fuzzed"] != script)
        fail ("saved scripts: a script does not read back as it was written");
    for (int n = 0; n < before.size(); ++n)
    {
        const auto& name = before.getAllKeys()[n];
        // Keys and values run in parallel, so n picks one pair. With "arp" and "FUZZED" in the
        // input, "arp" must read back the same, while "FUZZED" counts as the name just saved and
        // is skipped.
        if (! name.equalsIgnoreCase ("fuzzed") && (! again.containsKey (name) || again[name] != before.getAllValues()[n]))
            fail ("saved scripts: saving one script changed another");
    }
}

// Makes a seed through the library's own save, so it has the form the program writes: one preset
// with the given records and one with none.
template <typename Record>
juce::String libraryText (const PresetTables::Format<Record>& format, const juce::Array<Record>& records)
{
    auto& properties = settingsInMemory();
    // The setting is shared with earlier seeds and runs, whose text must not find its way into
    // this one.
    properties.getUserSettings()->removeValue (format.library.key.name);
    PresetTables::Table<Record> table;
    PresetTables::save (table, &properties, format, "first", records);
    PresetTables::save (table, &properties, format, "second", juce::Array<Record> {});
    return properties.getUserSettings()->getValue (format.library.key.name);
}

void writeSeeds (Seeds& seeds)
{
    // plain keeps its defaults, custom uses typed-in data on both sides, so the seed shows both
    // kinds of record.
    MIDIMap::Mapping plain, custom;
    custom.sourceMappingType = MIDIMap::customSource;
    custom.sourceData = "90 3C xx";
    custom.destMappingType = MIDIMap::customDestination;
    custom.destData = "80 3C 00";
    seeds.add ("midi-map.xml", libraryText (MIDIMap::getLibraryFormat(), juce::Array<MIDIMap::Mapping> { plain, custom }));

    MIDIRecall::Recall control, sysEx;
    sysEx.type = MIDIRecall::systemExclusive;
    sysEx.sysEx = juce::StringArray { "F0", "7E", "7F", "F7" };
    // Built straight into an element with writeEntries, without passing through the settings.
    juce::XmlElement scripts ("SavedExpressions");
    juce::StringPairArray two (true);
    two.set ("arp", "send(status, data1 + 12, data2);");
    two.set ("fix", "x := 1;\n# comment");
    PairLibrary::writeEntries (ScriptCodeEditor::getLibraryFormat(), scripts, two);
    seeds.add ("saved-scripts.xml", scripts.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    seeds.add ("midi-recall.xml", libraryText (MIDIRecall::getLibraryFormat(), juce::Array<MIDIRecall::Recall> { control, sysEx }));
}

void run (const std::uint8_t* data, std::size_t size)
{
    // A setting's text comes from a settings file the safe reader accepted: valid UTF-8.
    const auto* bytes = reinterpret_cast<const char*> (data);
    // At most 1,048,576 bytes are used, which also fits the int. A cut through the middle of a
    // character leaves invalid UTF-8, and such an input is dropped below.
    const int length = (int) juce::jmin (size, (std::size_t) 1 << 20);
    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return;

    const auto text = juce::String::fromUTF8 (bytes, length);
    // The settings outlive a run; clearing all three libraries keeps a "fuzzed" entry saved for
    // one input away from the next. The two formats differ in type by their record, so the loop
    // goes over their common library part.
    for (auto* format : { &MIDIMap::getLibraryFormat().library, &MIDIRecall::getLibraryFormat().library })
        settingsInMemory().getUserSettings()->removeValue (format->key.name);
    settingsInMemory().getUserSettings()->removeValue (ScriptCodeEditor::getLibraryFormat().key.name);

    // The same text is tried three times, each under its own key, and a refusal by one library
    // does not keep the others from being tried.
    readAndChange (MIDIMap::getLibraryFormat(), text);
    readAndChange (MIDIRecall::getLibraryFormat(), text);
    readAndChangeScripts (text);
    runPostedMessages();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
