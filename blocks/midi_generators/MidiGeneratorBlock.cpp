/*
 * Runs the processing call of blocks that make their own MIDI: messages go into the collector's
 * queue, then the queue is drained into an output. Derived blocks can replace generate, or the
 * whole generate-and-drain step.
 */
#include "blocks/midi_generators/MidiGeneratorBlock.h"

namespace brivota
{

MidiGeneratorBlock::MidiGeneratorBlock (const juce::String& n, int numMidiBuffers,
                                        const juce::StringArray& inNames, const juce::StringArray& outNames,
                                        const juce::StringArray& inIds, const juce::StringArray& outIds,
                                        int handOverBytes)
    : MidiTransformBlock (n, numMidiBuffers, inNames, outNames, inIds, outIds),
      StampedMidiCollector (handOverBytes)
{
}

void MidiGeneratorBlock::prepareToPlay (double sampleRate, int blockSize)
{
    MidiTransformBlock::prepareToPlay (sampleRate, blockSize);
    resetCollector (sampleRate);
}

void MidiGeneratorBlock::projectLoaded()
{
    if (sendsOnLoad())
        sendOnLoadPending.store (true);
}

void MidiGeneratorBlock::generate (int)
{
    if (midiPortBuffers.isEmpty())
        return;

    // One call carries the whole count: three events at the input ask for three triggers at once,
    // and none skips the call.
    if (const int triggers = midiPortBuffers.getUnchecked (0)->getNumEvents())
        queueTriggeredMessages (triggers);
}

void MidiGeneratorBlock::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    const ProcessingScope processing (*this);

    // A drain fills output 0 as far as a buffer of the render path goes.
    const int held = ! midi.isEmpty() && midi.getUnchecked (0) != nullptr ? midi.getUnchecked (0)->data.size() : 0;
    // With a reserve of 1000 bytes, 300 held would leave 700; 1500 held would leave 0, never a
    // negative room.
    outputRoom = juce::jmax (MidiBufferTools::reservedBytes, held) - held;

    // exchange reads and clears the flag in one step, so several loads before this call still
    // queue one send.
    if (sendOnLoadPending.exchange (false))
        queueTriggeredMessages (1);

    generateAndDrain (midi, numSamples);
}

void MidiGeneratorBlock::generateAndDrain (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    generate (numSamples);
    drainInto (midi, 0, numSamples);
}

void MidiGeneratorBlock::drainInto (const juce::Array<juce::MidiBuffer*>& midi, int output, int numSamples) noexcept
{
    // With no such output the queue is not touched, so its messages stay in it.
    if (output < midi.size() && midi.getUnchecked (output) != nullptr)
        removeNextBlockOfMessages (*midi.getUnchecked (output), numSamples);
}

} // namespace brivota
