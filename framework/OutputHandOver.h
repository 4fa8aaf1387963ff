#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

#include "framework/HandOverQueue.h"
#include "framework/ValueEventBuffer.h"

namespace brivota
{

/** Values for a block's value output that the message thread produces (its editor, the canvas,
    a new wire), handed to the audio thread in order.

    The message thread queues them; at the start of its next block the audio thread writes them
    to the output before anything the block emits itself. Output events follow each other at
    positions 0, 1, 2 ... and stack on the block's last sample once it is reached, so that no
    receiver drops them.

    Nothing waits and nothing is allocated. When the queue is full (no block has run for a
    while: a long drag without an audio device, a graph rebuild) a value waits behind it in a
    slot of its own, and each later value takes the place of the one waiting there until a block
    has taken it: what is dropped is dropped from the middle, what is kept keeps its order, and
    the latest value always reaches the output. A full output likewise takes the newest value in
    place of its last one. Every value dropped is counted. */
class OutputHandOver
{
public:
    static constexpr int defaultSlots = 1024;

    explicit OutputHandOver (int slots = defaultSlots) : queue (slots) {}

    /** Message thread (one writer): queues the value; false when it took the place of one not
        yet sent. */
    bool push (double value) noexcept
    {
        // While a value waits behind the queue, later ones must not pass it in the queue.
        if (waiting.load (std::memory_order_acquire) == none && queue.push (value))
            return true;

        if (waiting.exchange (toBits (value), std::memory_order_acq_rel) == none)
            return true;

        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    /** Audio thread: appends every value handed over now to the output, in order. */
    void drainInto (ValueEventBuffer& output, int numSamples) noexcept
    {
        // A value behind the queue is newer than all in it; while it waits nothing is queued.
        const bool behind = waiting.load (std::memory_order_acquire) != none;
        queue.popAll ([&] (double value) { emit (output, value, numSamples); });
        if (behind)
            emit (output, fromBits (waiting.exchange (none, std::memory_order_acq_rel)), numSamples);
    }

    /** Audio thread: forgets what is handed over (a bypassed block sends nothing). */
    void discardQueued() noexcept
    {
        const bool behind = waiting.load (std::memory_order_acquire) != none;
        queue.popAll ([] (double) {});
        if (behind)
            waiting.exchange (none, std::memory_order_acq_rel);
    }

    /** Audio thread: appends one value after the output's events; on a full output it takes the
        place of the last one. */
    void emit (ValueEventBuffer& output, double value, int numSamples) noexcept
    {
        if (output.appendWithin (value, numSamples))
            return;

        dropped.fetch_add (1, std::memory_order_relaxed);
        // Events are (position, value) pairs: the last value is the last double.
        if (const int last = output.size() - 1; last > 0 && last % 2 == 1)
            output.setUnchecked (last, value);
    }

    /** Values lost so far to a full queue or a full output. */
    int getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

    int getFreeSpace() const noexcept { return queue.getFreeSpace(); }
    int getCapacity() const noexcept  { return queue.getCapacity(); }

private:
    // The empty slot is one NaN's bit pattern; a value with those bits is sent as another NaN.
    static constexpr std::uint64_t none = 0x7ff4b1d0b1d0b1d0ull;

    static std::uint64_t toBits (double value) noexcept
    {
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits != none ? bits : toBits (std::numeric_limits<double>::quiet_NaN());
    }

    static double fromBits (std::uint64_t bits) noexcept
    {
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    HandOverQueue<double> queue;
    std::atomic<std::uint64_t> waiting { none };
    std::atomic<int> dropped { 0 };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (OutputHandOver)
};

} // namespace brivota
