/*
 * Converts between the numbered attributes of a library element and a string pair array, and
 * leaves reading and storing the element to PresetLibrary. Saving and deleting pass it a callback
 * that decodes the element, edits one entry and encodes all of them again. The caller's entries
 * are then refilled from the library in the result, not from the edited copy.
 */
#include "framework/PairLibrary.h"

namespace brivota::PairLibrary
{

namespace
{
// The settings file's reader refuses an element with more attributes than its limit, and
// with it the whole file: a library never grows beyond what one element can hold.
constexpr int maxEntries = (XmlLimits {}.maxAttributesPerElement - 1) / 2;

PresetLibrary::Format presetFormat (const Format& format)
{
    return { format.key, "", "" };
}

// Without a library in the result, the caller's entries stay as they were.
void fillFrom (const Format& format, const PresetLibrary::Result& result, juce::StringPairArray& entries)
{
    if (result.library != nullptr)
        entries = readEntries (format, *result.library);
}
} // namespace

juce::StringPairArray readEntries (const Format& format, const juce::XmlElement& library)
{
    // Keys ignore case: after "Lead", a later "LEAD" replaces the text but the name stays "Lead".
    juce::StringPairArray entries (true);
    // The count comes from the stored element: a negative one reads as no entries, and a huge one
    // is cut so that the loop stays bounded.
    const int count = juce::jlimit (0, maxEntries + 1, library.getIntAttribute (format.countAttribute));
    for (int j = 0; j < count; ++j)
    {
        const auto index = juce::String (j);
        entries.set (library.getStringAttribute ("key_" + index), library.getStringAttribute ("val_" + index));
    }
    return entries;
}

void writeEntries (const Format& format, juce::XmlElement& library, const juce::StringPairArray& entries)
{
    // Without this, going from three entries to two would leave key_2 and val_2 behind, taking up
    // room under the attribute limit.
    library.removeAllAttributes();
    library.setAttribute (format.countAttribute, entries.size());
    for (int j = 0; j < entries.size(); ++j)
    {
        library.setAttribute ("key_" + juce::String (j), entries.getAllKeys()[j]);
        library.setAttribute ("val_" + juce::String (j), entries.getAllValues()[j]);
    }
}

PresetLibrary::Result load (const Format& format, juce::ApplicationProperties* settings, juce::StringPairArray& entries)
{
    auto result = PresetLibrary (settings, presetFormat (format)).read();
    fillFrom (format, result, entries);
    return result;
}

PresetLibrary::Result save (const Format& format, juce::ApplicationProperties* settings, const juce::String& name,
                            const juce::String& text, juce::StringPairArray& entries)
{
    PresetLibrary library (settings, presetFormat (format));
    // Set inside the callback, so that a refusal for lack of room can be told apart after change()
    // returns.
    bool full = false;
    auto result = library.change ([&] (juce::XmlElement& element)
    {
        auto stored = readEntries (format, element);
        // Only a new name needs room: an existing entry can still be overwritten in a full
        // library. The assignment in the return notes the refusal and yields false, with the
        // element untouched.
        if (! stored.containsKey (name) && stored.size() >= maxEntries)
            return ! (full = true);
        stored.set (name, text);
        writeEntries (format, element, stored);
        return true;
    }, juce::String ("The ") + format.entryNoun + " \"" + name + "\"");
    fillFrom (format, result, entries);
    // Done after the refill, so a refused save can still bring the caller's entries up to date;
    // the message replaces any error already in the result.
    if (full)
        result.error = juce::String ("The ") + format.libraryNoun + " is full: it holds " + juce::String (maxEntries)
                     + " entries, the most the settings file keeps. \"" + name + "\" was not saved; delete an entry first.";
    return result;
}

PresetLibrary::Result remove (const Format& format, juce::ApplicationProperties* settings, const juce::String& name,
                              juce::StringPairArray& entries)
{
    PresetLibrary library (settings, presetFormat (format));
    auto result = library.change ([&] (juce::XmlElement& element)
    {
        auto stored = readEntries (format, element);
        // An unknown name leaves the element as it is and does not rewrite it.
        if (! stored.containsKey (name))
            return false;
        stored.remove (juce::StringRef (name));
        writeEntries (format, element, stored);
        return true;
    }, juce::String ("Deleting the ") + format.entryNoun + " \"" + name + "\"");
    fillFrom (format, result, entries);
    return result;
}

void fillNameBox (juce::ComboBox& box, const juce::StringPairArray& entries)
{
    // Taken before the list is rebuilt, to be matched or put back below.
    const auto text = box.getText();
    box.clear (juce::dontSendNotification);
    const auto names = entries.getAllKeys();
    for (int j = 0; j < names.size(); ++j)
        box.addItem (names[j], j + 1);

    // Ignores case as the library does: "lead" typed with "Lead" stored at index 2 selects
    // identifier 3 and shows "Lead". A name not in the library stays as typed.
    const int index = text.isNotEmpty() ? names.indexOf (text, true) : -1;
    if (index >= 0)
        box.setSelectedId (index + 1, juce::dontSendNotification);
    else
        box.setText (text, juce::dontSendNotification);
}

} // namespace brivota::PairLibrary
