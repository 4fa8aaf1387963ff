#pragma once

#include <functional>
#include <memory>

#include <juce_data_structures/juce_data_structures.h>

#include "framework/SafeXml.h"
#include "framework/SettingsKeys.h"

namespace brivota
{

/** A library of named presets kept as one XML element under a key of the user settings: the
    key's root element with one child per preset, each child naming its preset by an attribute.

    Several editors (of several blocks) share one library, so nothing here works from a copy:
    every change reads the library afresh, changes only the one preset it is about and writes
    the result back, leaving every other child exactly as it was found. A library that cannot
    be read (text the safe reader refuses, another root) is never written over: the change is
    refused and the text stays for the user to mend or remove. A settings file that cannot be
    written is reported as such; JUCE writes it through a temporary file and a rename, so the
    file on disk stays whole either way.

    Message thread (the settings object is JUCE's, which is not for other threads). */
class PresetLibrary
{
public:
    struct Format
    {
        /** The settings key and the library's root tag. */
        const settings::XmlKey& key;
        /** The tag of a preset written by store. */
        const char* entryTag;
        /** The attribute that holds a preset's name. */
        const char* nameAttribute;
    };

    /** What a read or a change found. */
    struct Result
    {
        /** The library as read (after the change, for a change); null when it could not be
            read or there are no settings. */
        std::unique_ptr<juce::XmlElement> library;
        /** What went wrong, for the user; empty when all went well. */
        juce::String error;
        /** The library was the caller's kept copy, not read again. */
        bool wasKept = false;

        bool wasOk() const noexcept { return error.isEmpty(); }
    };

    /** The library as a caller keeps it between its changes, with the stored text it stands
        for: a change finding that text still stored works on this copy instead of reading the
        text again (a large library takes far longer to read than to change). Whatever another
        editor stored since makes the change read afresh, as always. */
    struct Kept
    {
        juce::String text;
        std::unique_ptr<juce::XmlElement> library;
    };

    /** Without settings every operation does nothing and reports nothing. */
    PresetLibrary (juce::ApplicationProperties* settings, const Format& format);

    bool hasSettings() const noexcept { return settings != nullptr; }

    /** Reads the library; a missing key or an empty value is an empty library. */
    Result read() const;

    /** Reads the library as read() does, with the same checks and messages, without building
        it: visitor is given what lies inside the root (texts directly in the root, which read()
        drops, excepted). Returns whether the library was read (an empty one too); false
        without settings, or with the reason in error when it cannot be read, in which case
        what visitor was given is to be thrown away. */
    bool visit (XmlVisitor& visitor, juce::String& error) const;

    /** Puts the preset under its name: the first child of that name is replaced in place (and
        any further child of that name removed), else the preset is appended. Its name
        attribute is set to name. */
    Result store (const juce::String& name, std::unique_ptr<juce::XmlElement> preset, Kept* kept = nullptr);

    /** Removes every child of that name; a library without one is left untouched. */
    Result remove (const juce::String& name, Kept* kept = nullptr);

    /** Gives the library of a read or a change (when there is one) to kept, with the text
        now stored for it; kept is emptied otherwise. A library holding text elements is not
        kept: read again, its text would not be the same. Returns whether it was kept. */
    bool keep (Result& result, Kept& kept) const;

    /** The general change, for libraries kept in another form than one child per preset:
        the library is read afresh, edit changes it in place and tells whether it changed
        anything, and only then is it written back. `what` names the change in a failed
        write's message ("The preset \"x\""). An unreadable library is never given to edit. */
    Result change (const std::function<bool (juce::XmlElement& library)>& edit, const juce::String& what,
                   Kept* kept = nullptr);

    /** The name of a preset as the library stores it. */
    juce::String getName (const juce::XmlElement& preset) const { return preset.getStringAttribute (format.nameAttribute); }

private:
    Result write (std::unique_ptr<juce::XmlElement> library, const juce::String& what);
    /** The kept library when its text is still the stored one (taken out of kept), else the
        library read afresh; kept is empty afterwards either way. */
    Result readOrTake (Kept* kept) const;
    juce::String describeUnreadable (const juce::String& why) const;

    juce::ApplicationProperties* const settings;
    const Format format;
};

} // namespace brivota
