#pragma once

#include <functional>

#include <juce_core/juce_core.h>

namespace brivota
{

/** A block's list of records as its editor and its state change it, each record with an
    identity that stays with it while it moves and is never given to another record, so that a
    request made for one record (from a row of the editor) never lands on another.

    After every change the list runs publish with the new list, still under its lock, so that
    what the audio thread gets (a compiled form, see RealtimeSnapshot) follows the changes in
    the order they were made. Any thread but the audio thread. */
template <typename Record>
class IdentifiedList
{
public:
    using Records = juce::Array<Record>;

    explicit IdentifiedList (std::function<void (const Records&)> publishChange)
        : publish (std::move (publishChange))
    {
    }

    Records getAll() const
    {
        const juce::ScopedLock lock (mutex);
        return records;
    }

    int size() const
    {
        const juce::ScopedLock lock (mutex);
        return records.size();
    }

    /** The record at index; a default one past the end. */
    Record get (int index) const
    {
        const juce::ScopedLock lock (mutex);
        return juce::isPositiveAndBelow (index, records.size()) ? records.getReference (index) : Record();
    }

    /** The identity of the record at index; 0 past the end. */
    juce::uint32 getId (int index) const
    {
        const juce::ScopedLock lock (mutex);
        return ids[index];
    }

    /** Where the record of that identity is now; -1 when it is gone. */
    int indexOf (juce::uint32 id) const
    {
        const juce::ScopedLock lock (mutex);
        return id != 0 ? ids.indexOf (id) : -1;
    }

    /** Replaces every record; all get new identities. */
    void setAll (const Records& newRecords)
    {
        const juce::ScopedLock lock (mutex);
        records = newRecords;
        ids.clearQuick();
        for (int i = 0; i < records.size(); ++i)
            ids.add (nextId++);
        publish (records);
    }

    /** Replaces the record at index, or appends when index is past the end. */
    void set (int index, const Record& record)
    {
        const juce::ScopedLock lock (mutex);
        if (juce::isPositiveAndBelow (index, records.size()))
        {
            records.set (index, record);
        }
        else
        {
            records.add (record);
            ids.add (nextId++);
        }
        publish (records);
    }

    void remove (int index)
    {
        const juce::ScopedLock lock (mutex);
        if (! juce::isPositiveAndBelow (index, records.size()))
            return;

        records.remove (index);
        ids.remove (index);
        publish (records);
    }

    /** Swaps two records; nothing when either index is outside the list. */
    void swap (int a, int b)
    {
        const juce::ScopedLock lock (mutex);
        if (a == b || ! juce::isPositiveAndBelow (a, records.size()) || ! juce::isPositiveAndBelow (b, records.size()))
            return;

        records.swap (a, b);
        ids.swap (a, b);
        publish (records);
    }

    /** Lets change edit the records in place and append new ones (never remove or reorder);
        the new ones get new identities. Publishes when change returns true. */
    template <typename Change>
    void edit (Change&& change)
    {
        const juce::ScopedLock lock (mutex);
        const bool changed = change (records);
        jassert (records.size() >= ids.size());
        while (ids.size() < records.size())
            ids.add (nextId++);
        if (changed)
            publish (records);
    }

private:
    juce::CriticalSection mutex;
    Records records;
    juce::Array<juce::uint32> ids;
    juce::uint32 nextId = 1;
    std::function<void (const Records&)> publish;

    JUCE_DECLARE_NON_COPYABLE (IdentifiedList)
};

} // namespace brivota
