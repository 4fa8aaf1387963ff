/*
 * Delays MIDI by giving each held message a key counted from a running origin that the timed and
 * trigger modes share. In each block, processPorts takes the delay count and the mode, then
 * processMidiPorts stages the input and leads to processMidiMessages, which picks one release
 * routine for the whole block. Timed modes advance the origin by the block's samples, trigger
 * modes by the triggers that count, so held messages need no rewriting. Staged port 0 carries the
 * messages, port 1 the triggers.
 */
#include "blocks/midi_transform/MIDIBuffer.h"
#include "framework/DisconnectReset.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

namespace
{
constexpr juce::int64 maxPosition = std::numeric_limits<juce::int32>::max();
}

MIDIBuffer::MIDIBuffer()
    : MidiTransformBlock (getIdentifier(), 2, 1,
                          { "Incoming messages to be delayed", "Trigger", "Delay" }, { "Buffered messages" },
                          { "In", "Trigger", "Delay" }, { "Buffered" })
{
    queue.showDropsOnLabel (*this);
}

MIDIBuffer::~MIDIBuffer() = default;

juce::int64 MIDIBuffer::delayCountOf (double value) noexcept
{
    if (! (value > 0.0)) // negative or not a number
        return 0;
    // The limit is tested before the cast, because converting a double beyond the integer's range
    // is undefined. 2.9 gives 2, infinity gives maxPosition.
    return value >= (double) maxPosition ? maxPosition : (juce::int64) value;
}

juce::int64 MIDIBuffer::delaySamplesOf (int blockMode, juce::int64 count, double sampleRate, int numSamples) noexcept
{
    switch (blockMode)
    {
        case DelayModeProperty::timeMs:
        {
            // 500 ms at 48000 Hz gives 24000 samples.
            const double samples = (double) count / 1000.0 * sampleRate;
            return samples >= (double) maxPosition ? maxPosition : (juce::int64) juce::jmax (0.0, samples);
        }
        case DelayModeProperty::samples:
            return juce::jmin (count, maxPosition);
        case DelayModeProperty::blocks:
            // For a count from delayCountOf both factors stay below 2^31, so the product fits in
            // 64 bits before it is limited. 3 blocks of 256 samples give 768.
            return juce::jmin (count * juce::jmax (0, numSamples), maxPosition);
        default:
            return 0;
    }
}

void MIDIBuffer::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                               const juce::Array<ValueEventBuffer*>& values)
{
    const int numSamples = audio.getNumSamples();
    // Has to come before takeDelayValue, which empties the port it reads.
    updateValuePortActivity (values, juce::jmin (values.size(), getNumValueInputPorts()), numSamples, true);
    takeDelayValue (values, numSamples);
    blockMode = mode.get();

    // The frame: MIDI input activity, staging, processMidiMessages, output activity.
    processMidiPorts (audio, midi);
}

void MIDIBuffer::takeDelayValue (const juce::Array<ValueEventBuffer*>& values, int numSamples) noexcept
{
    if (values.size() > 0 && values.getUnchecked (0) != nullptr)
    {
        auto& port = *values.getUnchecked (0);
        auto& taken = *valuePortBuffers.getUnchecked (0);
        taken.clearQuick();
        ValueEventBuffer::addFrom (taken, port, 0.0, (double) numSamples, 0.0);
        if (taken.getNumEvents() > 0)
            lastValues.set (0, taken.getLastValue (0.0));
        port.clearQuick();
    }

    // Recomputed in every block, so without a new event the last value stays in force.
    delayCount = delayCountOf (lastValues[0]);
}

void MIDIBuffer::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    auto* buffered = midi.size() > 0 ? midi.getUnchecked (0) : nullptr;
    auto out = buffered != nullptr ? MidiBufferTools::OrderedInserter (*buffered) : MidiBufferTools::OrderedInserter();

    // With a count below 1, releaseGroups would push key origin - 1, which its next call discards
    // unsent, so these messages bypass the queue. Groups already held stay there and the origin
    // does not move.
    if (blockMode == DelayModeProperty::trigger && delayCount < 1)
        passThrough (out);
    else if (blockMode == DelayModeProperty::trigger)
        releaseGroups (out, numSamples);
    else if (blockMode == DelayModeProperty::triggerQueued)
        releaseOnePerTrigger (out);
    else
        releaseTimed (buffered, numSamples);

    queue.refreshLabelOnDrops();
}

void MIDIBuffer::releaseTimed (juce::MidiBuffer* out, int numSamples) noexcept
{
    // The delay goes into a message's key on arrival, so a later change of delay leaves held
    // messages as they are.
    const auto delaySamples = delaySamplesOf (blockMode, delayCount, getSampleRate(), numSamples);

    timed.begin (origin, numSamples, out);
    for (const auto meta : *midiPortBuffers.getUnchecked (0))
        timed.add (origin + juce::jmin ((juce::int64) meta.samplePosition + delaySamples, maxPosition),
                   meta.data, meta.numBytes);

    // Moved only after the adds, whose keys count from the start of this block.
    origin += juce::jmax (0, numSamples);
}

void MIDIBuffer::releaseGroups (MidiBufferTools::OrderedInserter& out, int numSamples) noexcept
{
    // The k-th trigger of the block releases slot k, k samples after itself (within the block).
    int k = 0, cursor = 0;
    for (const auto trigger : *midiPortBuffers.getUnchecked (1))
    {
        // With origin 10 and triggers at samples 5 and 20, slot 10 leaves at sample 5 and slot 11
        // at sample 21.
        const auto slot = origin + k;
        const int position = juce::jmin (trigger.samplePosition + k, numSamples - 1);

        // Relies on keys ascending from the front. Keys below the slot are passed over and then
        // removed without being sent.
        while (cursor < queue.size() && queue.getKey (cursor) < slot)
            ++cursor;
        for (; cursor < queue.size() && queue.getKey (cursor) == slot; ++cursor)
            out.add (queue.getData (cursor), queue.getNumBytes (cursor), position);
        ++k;
    }

    // After a trigger the cursor is already past these keys, so this acts only in a block without
    // triggers, where it discards keys below the origin.
    while (cursor < queue.size() && queue.getKey (cursor) < origin + k)
        ++cursor;
    queue.removeFront (cursor);
    // Moved before the pushes, so a group waits for triggers of later blocks only. With the origin
    // now 10 and a count of 3 the key is 12, which the third trigger reaches.
    origin += k;

    // The block's messages form one group, released by the delay count's trigger in a later block.
    for (const auto meta : *midiPortBuffers.getUnchecked (0))
        queue.push (origin + delayCount - 1, meta.data, meta.numBytes);
}

void MIDIBuffer::releaseOnePerTrigger (MidiBufferTools::OrderedInserter& out) noexcept
{
    // Each message takes the slot after those held, so triggers of this block can release it.
    for (const auto meta : *midiPortBuffers.getUnchecked (0))
        queue.push (origin + queue.size(), meta.data, meta.numBytes);

    int numReleased = 0;
    // Releases by place in the queue, not by key. As the input is already queued, a message at
    // sample 100 can leave on a trigger at sample 20.
    for (const auto trigger : *midiPortBuffers.getUnchecked (1))
    {
        // Surplus triggers are not saved up for later messages.
        if (numReleased >= queue.size())
            break;
        out.add (queue.getData (numReleased), queue.getNumBytes (numReleased), trigger.samplePosition);
        ++numReleased;
    }

    // The released messages leave the queue, the others move up as many slots.
    queue.removeFront (numReleased);
    origin += numReleased;
}

void MIDIBuffer::passThrough (MidiBufferTools::OrderedInserter& out) noexcept
{
    for (const auto meta : *midiPortBuffers.getUnchecked (0))
        if (queue.admit (meta.data, meta.numBytes))
            out.add (meta.data, meta.numBytes, meta.samplePosition);
}

void MIDIBuffer::portDisconnected (int portIndex, bool isInput, int portKind)
{
    disconnectResettingLastValue (*this, portIndex, isInput, portKind);
}

void MIDIBuffer::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    mode.addPropertyRow (components, target);
}

} // namespace brivota
