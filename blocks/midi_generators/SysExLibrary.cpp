/*
 * Binds the shared PairLibrary code to one settings entry of named SysEx texts. Reading, writing,
 * loading, saving and removing all pass the same pairFormat, so they agree on the key and the
 * attribute names. The entries are not cached here: the caller holds the array and passes it in.
 */
#include "blocks/midi_generators/SysExLibrary.h"

namespace brivota
{

namespace settings
{
inline constexpr XmlKey sysExLibrary { "SysEx", "SavedSysEx" };
}

namespace SysExLibrary
{

namespace
{
const PairLibrary::Format& pairFormat()
{
    // Built on the first call, which C++ makes thread-safe; later calls return the same object.
    static const PairLibrary::Format format { settings::sysExLibrary, "SysExCount", "SysEx", "SysEx library" };
    return format;
}
} // namespace

const PresetLibrary::Format& getFormat()
{
    // Uses the same key as pairFormat, so both formats refer to the same settings element.
    static const PresetLibrary::Format format { settings::sysExLibrary, "", "" };
    return format;
}

juce::StringPairArray readEntries (const juce::XmlElement& library)
{
    return PairLibrary::readEntries (pairFormat(), library);
}

void writeEntries (juce::XmlElement& library, const juce::StringPairArray& entries)
{
    PairLibrary::writeEntries (pairFormat(), library, entries);
}

PresetLibrary::Result load (juce::ApplicationProperties* settings, juce::StringPairArray& entries)
{
    return PairLibrary::load (pairFormat(), settings, entries);
}

PresetLibrary::Result save (juce::ApplicationProperties* settings, const juce::String& name, const juce::String& text,
                            juce::StringPairArray& entries)
{
    return PairLibrary::save (pairFormat(), settings, name, text, entries);
}

PresetLibrary::Result remove (juce::ApplicationProperties* settings, const juce::String& name, juce::StringPairArray& entries)
{
    return PairLibrary::remove (pairFormat(), settings, name, entries);
}

} // namespace SysExLibrary
} // namespace brivota
