#pragma once

#include <atomic>

#include "framework/HandOverQueue.h"
#include "framework/ValueEventBuffer.h"

namespace brivota
{

/** Values for a block's value output that the message thread produces (its editor, the canvas,
    a new wire), handed to the audio thread in order.

    The message thread queues them; at the start of its next block the audio thread writes them
    to the output before anything the block emits itself. Output events follow each other at
    positions 0, 1, 2 ... and stack on the block's last sample once it is reached, so that no
    receiver drops them. A value that finds the queue or the output full is counted, never
    waited for. */
class OutputHandOver
{
public:
    static constexpr int defaultSlots = 1024;

    explicit OutputHandOver (int slots = defaultSlots) : queue (slots) {}

    /** Message thread (one writer): queues the value; false when the queue is full. */
    bool push (double value) noexcept
    {
        if (queue.push (value))
            return true;
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    /** Audio thread: appends every queued value to the output, in order. */
    void drainInto (ValueEventBuffer& output, int numSamples) noexcept
    {
        queue.popAll ([&] (double value) { emit (output, value, numSamples); });
    }

    /** Audio thread: forgets what is queued (a bypassed block sends nothing). */
    void discardQueued() noexcept
    {
        queue.popAll ([] (double) {});
    }

    /** Audio thread: appends one value after the output's events. */
    void emit (ValueEventBuffer& output, double value, int numSamples) noexcept
    {
        if (! output.appendWithin (value, numSamples))
            dropped.fetch_add (1, std::memory_order_relaxed);
    }

    /** Values lost so far to a full queue or a full output. */
    int getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

    int getFreeSpace() const noexcept { return queue.getFreeSpace(); }
    int getCapacity() const noexcept  { return queue.getCapacity(); }

private:
    HandOverQueue<double> queue;
    std::atomic<int> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (OutputHandOver)
};

} // namespace brivota
