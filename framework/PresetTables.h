#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "framework/PresetLibrary.h"
#include "framework/ProblemReport.h"
#include "framework/XmlChildren.h"

namespace brivota
{

/** A block's named lists of records (its presets), kept in step with its preset library.

    The table is what the block's editor lists; the library (PresetLibrary) is what the user's
    settings keep. Every change goes through the library read afresh and the table is then
    filled from what was written, so that presets other blocks saved meanwhile show too. With a
    library that cannot be read or written, or without settings, the table alone changes, for
    as long as the block lives, and the user is told why. Message thread. */
namespace PresetTables
{
    template <typename Record>
    using Table = juce::HashMap<juce::String, juce::Array<Record>>;

    /** How a kind of block keeps its records in its library. */
    template <typename Record>
    struct Format
    {
        /** Who keeps the presets, for the log ("MIDI Map"). */
        const char* owner;
        PresetLibrary::Format library;
        /** The tag of a record written into a preset (any tag is read). */
        const char* recordTag;
        /** Reads a record from an element, with the defaults of the stored form. */
        Record (*read) (const juce::XmlElement&);
        /** Writes a record's attributes in the library's order. */
        void (*write) (const Record&, juce::XmlElement&);
        /** What about a list of records the user should know, a line each; empty when nothing. */
        juce::StringArray (*describe) (const juce::Array<Record>&);
    };

    /** The records of one preset element, its children of any tag in order. */
    template <typename Record>
    juce::Array<Record> readRecords (const juce::XmlElement& parent, const Format<Record>& format)
    {
        juce::Array<Record> records;
        for (auto* child : parent.getChildIterator())
            records.add (format.read (*child));
        return records;
    }

    /** The records a block state keeps in its first "CurrentPreset" child; none without one. */
    template <typename Record>
    juce::Array<Record> readCurrentPreset (const juce::XmlElement& state, const Format<Record>& format)
    {
        if (auto* current = state.getChildByName ("CurrentPreset"))
            return readRecords (*current, format);
        return {};
    }

    /** One element of that tag per record, written by write. */
    template <typename Record, typename Write>
    std::vector<std::unique_ptr<juce::XmlElement>> writeRecords (const juce::Array<Record>& records, const char* tag, Write&& write)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> elements;
        elements.reserve ((size_t) records.size());
        for (const auto& r : records)
        {
            elements.push_back (std::make_unique<juce::XmlElement> (tag));
            write (r, *elements.back());
        }
        return elements;
    }

    /** Adds the "CurrentPreset" child of a block state: one element of that tag per record,
        written by write (the block state's attribute order may differ from the library's). */
    template <typename Record, typename Write>
    void writeCurrentPreset (juce::XmlElement& state, const juce::Array<Record>& records, const char* tag, Write&& write)
    {
        auto* current = state.createNewChildElement ("CurrentPreset");
        XmlChildren::appendAll (*current, writeRecords (records, tag, write));
    }

    /** Empties the table and fills it from a library element: every child a preset named by
        its name attribute, a later one replacing an earlier one of the same name. Returns
        what describe finds, each line led by the preset's name. */
    template <typename Record>
    juce::StringArray fill (Table<Record>& table, const juce::XmlElement& library, const Format<Record>& format)
    {
        juce::StringArray problems;
        table.clear();

        for (auto* preset : library.getChildIterator())
        {
            const auto name = preset->getStringAttribute (format.library.nameAttribute);
            auto records = readRecords (*preset, format);
            for (const auto& p : format.describe (records))
                problems.add ("preset \"" + name + "\", " + p);
            table.set (name, records);
        }

        return problems;
    }

    /** Reads the library into the table; an unreadable library leaves the table as it was.
        Returns what the user must be told (empty when all went well); what describe finds
        goes to the log. */
    template <typename Record>
    juce::String load (Table<Record>& table, juce::ApplicationProperties* settings, const Format<Record>& format)
    {
        const PresetLibrary library (settings, format.library);
        const auto read = library.read();
        if (read.library != nullptr)
            logProblems (juce::String (format.owner) + ", preset library", fill (table, *read.library, format));
        return read.error;
    }

    /** Puts the records under the name into the library (that preset only) and the table. */
    template <typename Record>
    juce::String save (Table<Record>& table, juce::ApplicationProperties* settings, const Format<Record>& format,
                       const juce::String& name, const juce::Array<Record>& records)
    {
        PresetLibrary library (settings, format.library);
        auto preset = std::make_unique<juce::XmlElement> (format.library.entryTag);
        XmlChildren::appendAll (*preset, writeRecords (records, format.recordTag, format.write));

        auto result = library.store (name, std::move (preset));
        if (result.library != nullptr)
            fill (table, *result.library, format);
        else
            table.set (name, records);

        return result.error;
    }

    /** Removes the preset from the library and the table. */
    template <typename Record>
    juce::String remove (Table<Record>& table, juce::ApplicationProperties* settings, const Format<Record>& format,
                         const juce::String& name)
    {
        PresetLibrary library (settings, format.library);
        auto result = library.remove (name);
        if (result.library != nullptr)
            fill (table, *result.library, format);
        else
            table.remove (name);

        return result.error;
    }

    /** The table's names in its order, the empty name left out (a box cannot list it). */
    template <typename Preset>
    juce::StringArray namesOf (const juce::HashMap<juce::String, Preset>& table)
    {
        juce::StringArray names;
        for (typename juce::HashMap<juce::String, Preset>::Iterator i (table); i.next();)
            if (i.getKey().isNotEmpty())
                names.add (i.getKey());
        return names;
    }
}

} // namespace brivota
