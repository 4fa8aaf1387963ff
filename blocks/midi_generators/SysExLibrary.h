#pragma once

#include "framework/PairLibrary.h"

namespace brivota
{

/** The user's library of named SysEx texts, kept under "SysEx" in the settings in the form of
    PairLibrary: <SavedSysEx SysExCount="N" key_0="name" val_0="F0 .. F7 " ... />. */
namespace SysExLibrary
{
    const PresetLibrary::Format& getFormat();

    /** The entries of a library element: "SysExCount" of them (a missing attribute reads as
        an empty text); a name equal to an earlier one ignoring case replaces its text. */
    juce::StringPairArray readEntries (const juce::XmlElement& library);

    /** Replaces every attribute of the element by the entries, in order. */
    void writeEntries (juce::XmlElement& library, const juce::StringPairArray& entries);

    /** Reads the library; entries receives it when it could be read. */
    PresetLibrary::Result load (juce::ApplicationProperties* settings, juce::StringPairArray& entries);

    /** Puts the text under the name (an existing entry, ignoring case, keeps its place and its
        stored name) and refills entries from the library written. */
    PresetLibrary::Result save (juce::ApplicationProperties* settings, const juce::String& name, const juce::String& text,
                                juce::StringPairArray& entries);

    /** Removes the entry of that name, ignoring case, and refills entries from the library. */
    PresetLibrary::Result remove (juce::ApplicationProperties* settings, const juce::String& name,
                                  juce::StringPairArray& entries);
}

} // namespace brivota
