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
// The settings file's reader refuses an element with more attributes than its limit, and
// with it the whole file: the library never grows beyond what one element can hold.
constexpr int maxEntries = (XmlLimits {}.maxAttributesPerElement - 1) / 2;

void fillFrom (const PresetLibrary::Result& result, juce::StringPairArray& entries)
{
    if (result.library != nullptr)
        entries = readEntries (*result.library);
}
} // namespace

const PresetLibrary::Format& getFormat()
{
    static const PresetLibrary::Format format { settings::sysExLibrary, "", "" };
    return format;
}

juce::StringPairArray readEntries (const juce::XmlElement& library)
{
    juce::StringPairArray entries (true);
    const int count = juce::jlimit (0, maxEntries + 1, library.getIntAttribute ("SysExCount"));
    for (int j = 0; j < count; ++j)
    {
        const auto index = juce::String (j);
        entries.set (library.getStringAttribute ("key_" + index), library.getStringAttribute ("val_" + index));
    }
    return entries;
}

void writeEntries (juce::XmlElement& library, const juce::StringPairArray& entries)
{
    library.removeAllAttributes();
    library.setAttribute ("SysExCount", entries.size());
    for (int j = 0; j < entries.size(); ++j)
    {
        library.setAttribute ("key_" + juce::String (j), entries.getAllKeys()[j]);
        library.setAttribute ("val_" + juce::String (j), entries.getAllValues()[j]);
    }
}

PresetLibrary::Result load (juce::ApplicationProperties* settings, juce::StringPairArray& entries)
{
    auto result = PresetLibrary (settings, getFormat()).read();
    fillFrom (result, entries);
    return result;
}

PresetLibrary::Result save (juce::ApplicationProperties* settings, const juce::String& name, const juce::String& text,
                            juce::StringPairArray& entries)
{
    PresetLibrary library (settings, getFormat());
    bool full = false;
    auto result = library.change ([&] (juce::XmlElement& element)
    {
        auto stored = readEntries (element);
        if (! stored.containsKey (name) && stored.size() >= maxEntries)
            return ! (full = true);
        stored.set (name, text);
        writeEntries (element, stored);
        return true;
    }, "The SysEx \"" + name + "\"");
    fillFrom (result, entries);
    if (full)
        result.error = "The SysEx library is full: it holds " + juce::String (maxEntries)
                     + " entries, the most the settings file keeps. \"" + name + "\" was not saved; delete an entry first.";
    return result;
}

PresetLibrary::Result remove (juce::ApplicationProperties* settings, const juce::String& name, juce::StringPairArray& entries)
{
    PresetLibrary library (settings, getFormat());
    auto result = library.change ([&] (juce::XmlElement& element)
    {
        auto stored = readEntries (element);
        if (! stored.containsKey (name))
            return false;
        stored.remove (juce::StringRef (name));
        writeEntries (element, stored);
        return true;
    }, "Deleting the SysEx \"" + name + "\"");
    fillFrom (result, entries);
    return result;
}

} // namespace SysExLibrary
} // namespace brivota
