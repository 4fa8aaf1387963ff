#pragma once

#include <array>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

#include "framework/DropCounter.h"

namespace brivota
{

/** MIDI messages held back by a block, in order of a 64-bit key (a release time or a slot
    number), messages of equal keys in their order of arrival.

    All storage is reserved at construction, so the audio thread never allocates here:
    65,536 messages, and 256 KiB more for the bytes of messages longer than four bytes (SysEx).
    A message that does not fit is refused and counted.

    Note-offs keep a reserve: a note-on is taken only while room remains for one note-off of
    every note (channel and key) that has a note-on out and no note-off yet, so that note-off
    always fits. The reserve holds at most one slot per note, 2,048 in all.

    Messages usually arrive in key order and are appended; an earlier key (a shortened delay)
    is gathered with the others of its batch and merged in once, moving the shorter side of the
    queue. Audio thread only, apart from the dropped count. */
class ScheduledMidiQueue
{
public:
    static constexpr int capacity = 65536;
    static constexpr int longMessageBytes = 262144;
    static constexpr int inlineBytes = 4;

    ScheduledMidiQueue();

    /** Queues a message after every message of an equal or lower key. False, and counted, when
        it does not fit. */
    bool push (juce::int64 key, const juce::uint8* data, int numBytes) noexcept;

    /** For a message that leaves at once instead of being queued: keeps the note reserve. A
        note-on whose note-off could not be queued any more is refused (and counted). */
    bool admit (const juce::uint8* data, int numBytes) noexcept;

    /** Messages held, those of a batch not merged yet included. */
    int size() const noexcept { return count + numStaged; }
    bool isEmpty() const noexcept { return size() == 0; }

    /** The i-th message in key order. */
    juce::int64 getKey (int i) noexcept        { settle(); return at (i).key; }
    const juce::uint8* getData (int i) noexcept { settle(); return dataOf (at (i)); }
    int getNumBytes (int i) noexcept          { settle(); return (int) at (i).numBytes; }

    /** Removes the first n messages in key order. */
    void removeFront (int n) noexcept;

    /** Messages refused since construction; readable on any thread. */
    juce::uint32 getNumDropped() const noexcept { return dropped.get(); }

    /** Gives the block a label that shows how many messages were refused. Message thread. */
    void showDropsOnLabel (InternalPlugin& block) { dropped.showOnLabel (block); }

    /** Asks for a label refresh when messages were refused since the last call. */
    void refreshLabelOnDrops() noexcept { dropped.refreshLabel(); }

    /** Slots kept for note-offs. */
    int getNumReserved() const noexcept { return reserved; }

private:
    struct Entry
    {
        juce::int64 key;
        juce::uint32 numBytes;
        juce::uint8 bytes[inlineBytes]; // the message, or the offset of its bytes in the store
    };

    static constexpr int stagingCapacity = 1024;
    static constexpr int numNotes = 16 * 128;

    Entry& at (int i) noexcept { return ring[(size_t) ((head + i) & (capacity - 1))]; }
    const juce::uint8* dataOf (const Entry& e) const noexcept;

    /** Whether the message may take a slot (queued) or only needs its note-off's (admitted). */
    bool hasRoomFor (const juce::uint8* data, int numBytes, bool queued) const noexcept;
    void noteTaken (const juce::uint8* data, int numBytes) noexcept;
    bool refuse() noexcept;

    void settle() noexcept { if (numStaged > 0) mergeStaged(); }
    void mergeStaged() noexcept;
    void stage (const Entry& e) noexcept;
    int upperBound (juce::int64 key) noexcept;

    int allocateBytes (int numBytes) noexcept;
    void releaseBytes (const Entry& e) noexcept;

    std::vector<Entry> ring;
    int head = 0, count = 0;

    std::vector<Entry> staged;
    int numStaged = 0;

    // Store of long messages: chunks in order of arrival, each a header (chunk length times two,
    // plus 1 once released) and the bytes; a header of 0 sends the reader back to the start.
    std::vector<juce::uint8> store;
    int storeHead = 0, storeTail = 0, numChunks = 0;

    std::array<bool, numNotes> notePending {};
    int reserved = 0;

    DropCounter dropped;

    JUCE_DECLARE_NON_COPYABLE (ScheduledMidiQueue)
};

} // namespace brivota
