#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/PresetLibrary.h"

namespace brivota
{

/** A library of named texts kept under a settings key as one element whose attributes list
    the entries:
    <Root Count="N" key_0="name" val_0="text" key_1=... val_1=... />
    in that order. Names are compared ignoring case.

    Every change reads the library afresh and changes only its own entry, so that editors
    saving at the same time keep each other's entries; an unreadable library is reported and
    never written over (PresetLibrary). Message thread. */
namespace PairLibrary
{
    struct Format
    {
        /** The settings key and its root tag. */
        const settings::XmlKey& key;
        /** The attribute holding the number of entries. */
        const char* countAttribute;
        /** What an entry is called in messages ("SysEx", "script"). */
        const char* entryNoun;
        /** What the library is called in messages ("SysEx library"). */
        const char* libraryNoun;
    };

    /** The entries of a library element: countAttribute of them (a missing attribute reads as
        an empty text); a name equal to an earlier one ignoring case replaces its text. */
    juce::StringPairArray readEntries (const Format&, const juce::XmlElement& library);

    /** Replaces every attribute of the element by the entries, in order. */
    void writeEntries (const Format&, juce::XmlElement& library, const juce::StringPairArray& entries);

    /** Reads the library; entries receives it when it could be read. */
    PresetLibrary::Result load (const Format&, juce::ApplicationProperties* settings, juce::StringPairArray& entries);

    /** Puts the text under the name (an existing entry, ignoring case, keeps its place and its
        stored name) and refills entries from the library written. */
    PresetLibrary::Result save (const Format&, juce::ApplicationProperties* settings, const juce::String& name,
                                const juce::String& text, juce::StringPairArray& entries);

    /** Removes the entry of that name, ignoring case, and refills entries from the library. */
    PresetLibrary::Result remove (const Format&, juce::ApplicationProperties* settings, const juce::String& name,
                                  juce::StringPairArray& entries);

    /** Lists the entries' names in an editor's editable name box (ids 1, 2, ... in order); the
        name shown stays, selecting its item (with the stored name's case) when there is one. */
    void fillNameBox (juce::ComboBox& box, const juce::StringPairArray& entries);
}

} // namespace brivota
