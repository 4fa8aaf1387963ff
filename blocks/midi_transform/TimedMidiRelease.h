#pragma once

#include "blocks/midi_transform/ScheduledMidiQueue.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

/** One processing block of a delay line kept in a ScheduledMidiQueue whose keys are sample
    times: what was queued for a time inside the block leaves, together with the new messages
    whose time falls inside it, in time order; later messages are queued. At equal times the
    messages queued in earlier blocks go first. Allocates nothing while the output buffer has
    room. */
class TimedMidiRelease
{
public:
    explicit TimedMidiRelease (ScheduledMidiQueue& q) : queue (q) {}

    /** Starts a block of numSamples samples whose first sample has the time start: the messages
        due in it leave the queue for the output (which may be null), after any event the
        output holds before the block. */
    void begin (juce::int64 start, int numSamples, juce::MidiBuffer* output) noexcept;

    /** A new message for the given time: it leaves in this block when its time falls inside
        it (if the note reserve allows), else it is queued (if it fits). */
    void add (juce::int64 time, const juce::uint8* data, int numBytes) noexcept;

private:
    ScheduledMidiQueue& queue;
    juce::int64 blockStart = 0, blockEnd = 0;
    MidiBufferTools::OrderedInserter out;

    JUCE_DECLARE_NON_COPYABLE (TimedMidiRelease)
};

} // namespace brivota
