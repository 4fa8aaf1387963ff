/*
 * Runs one processing block of a MIDI delay line. begin fixes the block's bounds and moves the due
 * part of the queue to the output; add, called after it, writes a message that is due before the
 * block's end and queues a later one.
 */
#include "blocks/midi_transform/TimedMidiRelease.h"

namespace brivota
{

void TimedMidiRelease::begin (juce::int64 start, int numSamples, juce::MidiBuffer* output) noexcept
{
    blockStart = start;
    blockEnd = start + juce::jmax (0, numSamples);

    out = output != nullptr ? MidiBufferTools::OrderedInserter (*output) : MidiBufferTools::OrderedInserter();

    int numDue = 0;
    while (numDue < queue.size() && queue.getKey (numDue) < blockEnd)
    {
        // An overdue key goes to the block's first sample: key 90 in a block starting at 100 gives
        // position 0, not -10.
        const auto position = juce::jmax ((juce::int64) 0, queue.getKey (numDue) - blockStart);
        out.add (queue.getData (numDue), queue.getNumBytes (numDue), (int) position);
        ++numDue;
    }
    queue.removeFront (numDue);
}

void TimedMidiRelease::add (juce::int64 time, const juce::uint8* data, int numBytes) noexcept
{
    // Placed after every event of its time or earlier: the due ones of equal time go first.
    if (time >= blockEnd)
        queue.push (time, data, numBytes);
    else if (queue.admit (data, numBytes))
        out.add (data, numBytes, (int) juce::jmax ((juce::int64) 0, time - blockStart));
}

} // namespace brivota
