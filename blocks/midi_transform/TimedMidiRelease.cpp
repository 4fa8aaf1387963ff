#include "blocks/midi_transform/TimedMidiRelease.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

TimedMidiRelease::TimedMidiRelease (ScheduledMidiQueue& q) : queue (q)
{
    for (auto* b : { &due, &immediate, &scratch })
        b->ensureSize (ScheduledMidiQueue::blockReserveBytes);
}

void TimedMidiRelease::begin (juce::int64 start, int numSamples) noexcept
{
    blockStart = start;
    blockLength = juce::jmax (0, numSamples);
    blockEnd = start + blockLength;
    lastImmediate = 0;
    immediate.clear();
    due.clear();

    int numDue = 0;
    while (numDue < queue.size() && queue.getKey (numDue) < blockEnd)
    {
        const auto position = juce::jmax ((juce::int64) 0, queue.getKey (numDue) - blockStart);
        MidiBufferTools::append (due, queue.getData (numDue), queue.getNumBytes (numDue), (int) position);
        ++numDue;
    }
    queue.removeFront (numDue);
}

void TimedMidiRelease::add (juce::int64 time, const juce::uint8* data, int numBytes) noexcept
{
    if (time >= blockEnd)
    {
        queue.push (time, data, numBytes);
        return;
    }

    if (! queue.admit (data, numBytes))
        return;

    const int position = (int) juce::jmax ((juce::int64) 0, time - blockStart);
    if (position >= lastImmediate)
    {
        MidiBufferTools::append (immediate, data, numBytes, position);
        lastImmediate = position;
    }
    else
    {
        immediate.addEvent (data, numBytes, position); // the delay shrank within the block
    }
}

void TimedMidiRelease::finish (juce::MidiBuffer* output) noexcept
{
    MidiBufferTools::merge (due, immediate, blockLength, scratch);
    if (output != nullptr)
        MidiBufferTools::addInBlock (*output, due, blockLength, scratch);
}

} // namespace brivota
