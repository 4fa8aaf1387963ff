// The SysEx library as an editor reads it from the settings (the input is the text of the
// setting): whatever it holds, it is either refused or read, and then one saved entry reads back
// as it was written with every other entry kept.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include "blocks/midi_generators/SysExLibrary.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

struct SysExSettings : ScratchSettings
{
    SysExSettings() : ScratchSettings ("sysex") {}
};

juce::ApplicationProperties& settingsInMemory() { return kept<SysExSettings>(); }

juce::String libraryText (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    auto& properties = settingsInMemory();
    properties.getUserSettings()->removeValue ("SysEx");
    juce::StringPairArray kept (true);
    for (const auto& [name, text] : entries)
        SysExLibrary::save (&properties, name, text, kept);
    return properties.getUserSettings()->getValue ("SysEx");
}

void writeSeeds (Seeds& seeds)
{
    seeds.add ("two.xml", libraryText ({ { "GM On", "F0 7E 7F 09 01 F7 " }, { "Id", "F0 7E 7F 06 01 F7 \nF0 41 F7 " } }));
    seeds.add ("empty-name.xml", libraryText ({ { "", "" }, { "x", "F7" } }));
}

void run (const std::uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);
    const int length = (int) juce::jmin (size, (std::size_t) 1 << 20);
    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return;

    auto& properties = settingsInMemory();
    properties.getUserSettings()->setValue ("SysEx", juce::String::fromUTF8 (bytes, length));

    juce::StringPairArray before (true);
    if (SysExLibrary::load (&properties, before).error.isNotEmpty())
        return;   // refused: reported, never written over

    juce::StringPairArray after (true);
    const auto saved = SysExLibrary::save (&properties, "fuzzed", "F0 01 F7 ", after);
    if (saved.error.isNotEmpty() && ! saved.error.contains ("full"))
        fail ("a library that was read could not be changed: " + saved.error);

    juce::StringPairArray again (true);
    if (const auto error = SysExLibrary::load (&properties, again).error; error.isNotEmpty())
        fail ("the library as written does not read: " + error);
    if (again != after)
        fail ("the library read back differs from the one written");
    if (saved.error.isEmpty() && again["fuzzed"] != "F0 01 F7 ")
        fail ("the saved entry does not read back");

    // Every other entry stays, with its text.
    for (int j = 0; j < before.size(); ++j)
    {
        const auto name = before.getAllKeys()[j];
        if (! name.equalsIgnoreCase ("fuzzed") && (! again.containsKey (name) || again[name] != before.getAllValues()[j]))
            fail ("a save lost the entry \"" + name + "\"");
    }
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
