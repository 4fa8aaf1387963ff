#pragma once

#include "engine/MidiBackend.h"
#include "engine/MidiMessageQueue.h"

#include <atomic>
#include <vector>

namespace brivota
{

/** The messages waiting for an output port that is written one cycle of frames at a time (a
    JACK MIDI port), each sent either for a frame of the port's clock or as soon as possible.

    Senders push from any thread without blocking or allocating (the audio thread among them).
    Once per cycle the port's process callback takes what is due:
    - a message timed inside the cycle goes at its frame; one whose frame has passed (a cycle
      the server skipped) goes at the cycle's start;
    - an untimed message, or one timed on another run of the clock or implausibly far ahead,
      goes as early as possible but never before a message sent ahead of it;
    - a message timed for a later cycle waits, and everything sent after it waits with it;
    - the cycle is written in frame order, messages at one frame in the order they were sent;
    - what the port has no room for goes first in the next cycle; a message too big for an
      empty port is dropped and counted, so that it cannot hold up the rest.

    Storage is reserved at construction: the reader never allocates either.
*/
class FrameTimedMidiQueue
{
public:
    explicit FrameTimedMidiQueue (int capacityBytes);

    /** What a message of numBytes takes of the capacity. */
    static constexpr int costOf (int numBytes) noexcept { return MidiMessageQueue::costOf (stampBytes + numBytes); }

    /** Queues the message for the frame, or as soon as possible when when is null (or of
        epoch 0, which no clock runs in); false (and counted) when it does not fit. Any thread. */
    bool push (const juce::uint8* data, int numBytes, const MidiFrameStamp* when) noexcept;

    /** The port's side of one message. */
    class Port
    {
    public:
        enum class Result { written, noRoom, neverFits };
        virtual ~Port() = default;

        /** Puts the message at the offset into the cycle; offsets come in order. */
        virtual Result write (int offset, const juce::uint8* data, int numBytes) noexcept = 0;
    };

    /** Reader, once per cycle: writes what is due in the cycle that starts at cycleStart and
        lasts numFrames, in the clock run of cycleStart's epoch. Returns how many it wrote. */
    int writeCycle (MidiFrameStamp cycleStart, int numFrames, Port& port) noexcept;

    /** Forgets every message, counting none. Reader side. */
    void clear() noexcept;

    /** Messages waiting: queued, or taken but not yet written. Reader side. */
    int getNumWaiting() const noexcept;

    /** Messages refused by push (queue full) and dropped by writeCycle (too big for the port). */
    juce::uint64 getNumRefused() const noexcept { return refused.load (std::memory_order_relaxed); }
    juce::uint64 getNumTooBig() const noexcept  { return tooBig.load (std::memory_order_relaxed); }

    /** A message timed further than this many cycles ahead counts as untimed. */
    static constexpr int maxCyclesAhead = 4;

private:
    // Epoch 0 is no run of any clock: untimed.
    struct Stamp
    {
        juce::uint32 frame;
        juce::uint32 epoch;
    };
    static constexpr int stampBytes = (int) sizeof (Stamp);

    struct Taken
    {
        int offset, start, numBytes;
    };

    bool takeDue (MidiFrameStamp cycleStart, int numFrames) noexcept;
    template <typename Less>
    void insertionSort (Less less) noexcept;
    void sortTaken() noexcept;
    void keepUnwritten (size_t firstUnwritten) noexcept;

    MidiMessageQueue queue;
    std::atomic<juce::uint64> numPushed { 0 };
    juce::uint64 numPopped = 0;

    // Messages taken out of the queue for the current cycle, or carried from the last one.
    juce::HeapBlock<juce::uint8> takenBytes;
    int takenBytesUsed = 0;
    std::vector<Taken> taken;

    std::atomic<juce::uint64> refused { 0 }, tooBig { 0 };

    JUCE_DECLARE_NON_COPYABLE (FrameTimedMidiQueue)
};

} // namespace brivota
