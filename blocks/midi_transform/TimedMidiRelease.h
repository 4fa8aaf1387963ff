#pragma once

#include "blocks/midi_transform/ScheduledMidiQueue.h"

namespace brivota
{

/** One processing block of a delay line kept in a ScheduledMidiQueue whose keys are sample
    times: what was queued for a time inside the block leaves, together with the new messages
    whose time falls inside it, in time order; later messages are queued. At equal times the
    messages queued in earlier blocks go first. Never allocates while the messages of a block
    fit the buffers' reserve (they keep what they grew to). */
class TimedMidiRelease
{
public:
    explicit TimedMidiRelease (ScheduledMidiQueue& queue);

    /** Starts a block of numSamples samples whose first sample has the time start, taking the
        messages due in it out of the queue. */
    void begin (juce::int64 start, int numSamples) noexcept;

    /** A new message for the given time: it leaves in this block when its time falls inside
        it (if the note reserve allows), else it is queued (if it fits). */
    void add (juce::int64 time, const juce::uint8* data, int numBytes) noexcept;

    /** Adds the messages leaving in this block to the output at their positions, after any
        event the output holds before the block. The output may be null. */
    void finish (juce::MidiBuffer* output) noexcept;

private:
    ScheduledMidiQueue& queue;
    juce::int64 blockStart = 0, blockEnd = 0;
    int blockLength = 0, lastImmediate = 0;

    juce::MidiBuffer due, immediate, scratch;

    JUCE_DECLARE_NON_COPYABLE (TimedMidiRelease)
};

} // namespace brivota
