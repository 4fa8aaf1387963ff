#pragma once

#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

namespace brivota
{

/** MIDI buffer operations for the audio thread that reuse the buffers' storage.

    juce::MidiBuffer's own copy reallocates, its range removal shrinks the storage (so the next
    block allocates it again) and adding events one by one rescans the buffer for each. These
    work on the raw event records instead, and never fill a buffer beyond the usual reserve
    (reservedBytes, or what it already holds when that is more): an event that does not fit is
    dropped and counted (getNumDroppedEvents). Buffers reserved with reserve() therefore never
    allocate here, however dense the MIDI. */
namespace MidiBufferTools
{
    /** The events every buffer on the render path has room for in one block. */
    constexpr int reservedEvents = 4096;

    /** Bytes for that many messages of up to six bytes with their record headers (a panic,
        2064 three-byte messages, fits too). */
    constexpr int reservedBytes = reservedEvents * 12;

    /** What each event takes in a buffer besides its message bytes (position and size). */
    constexpr int recordHeaderBytes = 6;

    /** An event's record in a buffer's storage: a 32-bit position, a 16-bit message size, then
        the message bytes. */
    inline int recordPosition (const juce::uint8* record) noexcept { return juce::readUnaligned<juce::int32> (record); }
    inline int recordMessageSize (const juce::uint8* record) noexcept
    {
        return (int) juce::readUnaligned<juce::uint16> (record + sizeof (juce::int32));
    }
    /** The whole record: header and message. */
    inline int recordLength (const juce::uint8* record) noexcept { return recordHeaderBytes + recordMessageSize (record); }
    inline void setRecordPosition (juce::uint8* record, int position) noexcept { juce::writeUnaligned<juce::int32> (record, position); }
    /** Writes a record's header; its message bytes go right after it. */
    inline void writeRecordHeader (juce::uint8* record, int position, int messageSize) noexcept
    {
        setRecordPosition (record, position);
        juce::writeUnaligned<juce::uint16> (record + sizeof (juce::int32), (juce::uint16) messageSize);
    }

    /** How many events of messageBytes bytes each the reserve holds: 5461 three-byte messages,
        8192 one-byte ones. */
    constexpr int eventsInReserve (int messageBytes) noexcept
    {
        return reservedBytes / (recordHeaderBytes + (messageBytes > 0 ? messageBytes : 1));
    }

    /** Events dropped so far because a buffer was full, by every thread. */
    juce::int64 getNumDroppedEvents() noexcept;
    void countDroppedEvents (int numEvents) noexcept;

    /** Reserves the usual room (reservedBytes) in a buffer; not for the audio thread. */
    void reserve (juce::MidiBuffer& buffer);

    /** Makes the target a copy of the source, as far as the target's storage goes. */
    void copy (juce::MidiBuffer& target, const juce::MidiBuffer& source) noexcept;

    /** Adds the source's events at positions 0 to numSamples - 1 into the target, in one pass;
        at equal positions the target's own events come first. The result is built in the
        scratch and swapped in. */
    void merge (juce::MidiBuffer& target, const juce::MidiBuffer& source, int numSamples,
                juce::MidiBuffer& scratch) noexcept;

    /** Adds at most maxEvents of the source's events, from the byte offset start on and
        without those at negative positions, into the target as merge does; returns the offset
        after the last event taken (the source's size once it is all taken). */
    int mergeFrom (juce::MidiBuffer& target, const juce::MidiBuffer& source, int start, int maxEvents,
                   juce::MidiBuffer& scratch) noexcept;

    /** Room for mergeMany's position counts; not for the audio thread. */
    void reservePositionCounts (std::vector<int>& counts, int numSamples);

    /** Adds the events at positions 0 to numSamples - 1 of every source into the target, in
        time linear in the events merged: at equal positions the target's events come first,
        then each source's in the order of the sources (as adding them one after the other
        would). counts needs numSamples + 2 entries (reservePositionCounts). */
    void mergeMany (juce::MidiBuffer& target, const juce::MidiBuffer* const* sources, int numSources,
                    int numSamples, juce::MidiBuffer& scratch, std::vector<int>& counts) noexcept;

    /** Removes the events at positions start to start + numSamples - 1. */
    void removeRange (juce::MidiBuffer& buffer, int start, int numSamples, juce::MidiBuffer& scratch) noexcept;

    /** Moves the events at positions start to start + numSamples - 1 to the end of the
        destination, in one pass; the others stay in the buffer. */
    void extractRange (juce::MidiBuffer& buffer, juce::MidiBuffer& destination, int start, int numSamples,
                       juce::MidiBuffer& scratch) noexcept;

    /** Adds delta to every position, limited to maxPosition; the order stays. */
    void shiftPositions (juce::MidiBuffer& buffer, int delta, int maxPosition) noexcept;

    /** How many of the bytes juce::MidiBuffer::addEvent stores: the length the first byte
        implies (a channel message's standard length, a SysEx up to its first 0xF7, a meta
        event by its length field), never more than numBytes; 0 when the first byte is not a
        status byte, so nothing is stored. */
    int addEventLength (const juce::uint8* bytes, int numBytes) noexcept;

    /** Sends a run of records (record starts, in position order) to the targets their masks
        name (bit k: targets[k], among `live`): to a target in `appendable` (empty before the
        first run) each record is appended, all of the run's in one resize and one pass over
        the records whatever the number of targets; to the others each after the events
        already there at a position up to its own. Grows a target when it must, as
        OrderedInserter does. */
    void appendRouted (juce::MidiBuffer* const* targets, juce::uint32 live, juce::uint32 appendable,
                       const juce::uint8* const* records, const juce::uint32* masks, int numRecords) noexcept;

    /** Sends every event of the source, in order, to the targets that maskOf (event) names
        (bit k: targets[k]; null targets are skipped): each target's share is written in one
        pass per few hundred events instead of one add at a time. The source must not be among
        the targets; at most 32 targets. */
    template <typename MaskOf>
    void routeEvents (const juce::MidiBuffer& source, juce::MidiBuffer* const* targets, int numTargets, MaskOf&& maskOf) noexcept
    {
        constexpr int chunk = 256;
        const juce::uint8* records[chunk];
        juce::uint32 masks[chunk];
        juce::uint32 live = 0, appendable = 0;
        numTargets = juce::jmin (numTargets, 32);
        for (int k = 0; k < numTargets; ++k)
        {
            if (targets[k] == nullptr)
                continue;
            live |= 1u << k;
            if (targets[k]->data.isEmpty())
                appendable |= 1u << k;
        }

        int n = 0;
        for (const auto meta : source)
        {
            records[n] = meta.data - recordHeaderBytes;
            masks[n] = maskOf (meta);
            if (++n == chunk)
            {
                appendRouted (targets, live, appendable, records, masks, n);
                n = 0;
            }
        }
        if (n > 0)
            appendRouted (targets, live, appendable, records, masks, n);
    }

    /** Adds events to one buffer, each after every event already there at a position up to its
        own, as juce::MidiBuffer::addEvent orders them. Events added in ascending position order
        cost one pass over the buffer in all: each search starts where the previous one ended.
        The message bytes are stored exactly as given, whatever their first byte or length
        (addEvent drops a message that starts with a data byte and trims one longer than its
        status implies). Between two adds the buffer must not change by other means. Unlike
        the operations above it grows the buffer when it must: blocks that release held
        messages rely on every add landing. */
    class OrderedInserter
    {
    public:
        OrderedInserter() noexcept = default;
        explicit OrderedInserter (juce::MidiBuffer& target) noexcept : buffer (&target) {}

        /** Returns the stored copy of the bytes, valid until the buffer next changes, or null
            when nothing was added (no buffer, no bytes, or more than 65535 of them).
            The bytes must not lie inside the target buffer. */
        juce::uint8* add (const juce::uint8* bytes, int numBytes, int position) noexcept;

        /** Adds what juce::MidiBuffer::addEvent would store of the bytes (addEventLength of
            them; nothing when they start with a data byte), in the same order, without its
            rescan from the buffer's start. */
        juce::uint8* addEvent (const juce::uint8* bytes, int numBytes, int position) noexcept
        {
            return add (bytes, addEventLength (bytes, numBytes), position);
        }

    private:
        juce::MidiBuffer* buffer = nullptr;
        int offset = 0; // just past the record added last
        int lastPosition = std::numeric_limits<int>::min();
    };
}

} // namespace brivota
