#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** A fixed-size queue of raw MIDI messages between senders and one real-time reader.

    Storage is reserved up front; pushing and popping never allocate. Senders on different
    threads are serialised by a spin lock they only share with each other; the reader takes no
    lock. Each message is stored as a 32-bit size followed by its bytes.
*/
class MidiMessageQueue
{
public:
    /** capacityBytes counts the 4-byte size header of every message. */
    explicit MidiMessageQueue (int capacityBytes);

    /** Appends the message; false (and nothing stored) when it is empty or does not fit. */
    bool push (const juce::uint8* data, int numBytes) noexcept;

    /** Appends one message made of a fixed-size prefix (a time stamp, say) followed by the
        bytes, without copying them together first. The reader sees one message of
        prefixBytes + numBytes bytes; peek() reads the prefix back. */
    bool push (const void* prefix, int prefixBytes, const juce::uint8* data, int numBytes) noexcept;

    /** What a message of numBytes takes of the capacity. */
    static constexpr int costOf (int numBytes) noexcept { return headerSize + numBytes; }

    /** Room left, in the units of costOf. A sender sees this room or more until it pushes. */
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

    //==============================================================================
    // Reader side: one thread only.

    /** Size of the oldest message, 0 when the queue is empty. */
    int nextSize() const noexcept;

    /** Copies the oldest message (nextSize() bytes) into dest and removes it. */
    void pop (juce::uint8* dest) noexcept;

    /** Copies the oldest message without its first skipBytes (a prefix already peeked at)
        into dest and removes it. */
    void pop (juce::uint8* dest, int skipBytes) noexcept;

    /** Copies the first numBytes of the oldest message (no more than it has) into dest and
        leaves it queued; returns how many were copied. */
    int peek (juce::uint8* dest, int numBytes) const noexcept;

    /** Removes the oldest message unread. */
    void discard() noexcept;

    /** Removes every message. Reader side. */
    void clear() noexcept;

    int getCapacity() const noexcept { return capacity; }

private:
    static constexpr int headerSize = (int) sizeof (juce::uint32);

    void copyOut (int start, juce::uint8* dest, int numBytes) const noexcept;

    const int capacity;
    juce::HeapBlock<juce::uint8> storage;
    juce::AbstractFifo fifo;
    juce::SpinLock writerLock;

    JUCE_DECLARE_NON_COPYABLE (MidiMessageQueue)
};

} // namespace brivota
