/*
 * Carries events from the port buffers through the working buffers to a derived block and back.
 * Unless the derived class opts out, stageMidiInputs moves the inputs into midiPortBuffers;
 * processMidiMessages then reads those and adds its results to the port buffers, which now serve
 * as outputs. One list of buffers serves both directions, so the order of the steps in
 * processMidiPorts matters.
 */
#include "blocks/midi_transform/MidiTransformBlock.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

MidiTransformBlock::MidiTransformBlock (const juce::String& n, int numMidiBuffers,
                                        const juce::StringArray& inNames, const juce::StringArray& outNames,
                                        const juce::StringArray& inIds, const juce::StringArray& outIds)
    : MidiTransformBlock (n, numMidiBuffers, 0, inNames, outNames, inIds, outIds)
{
}

MidiTransformBlock::MidiTransformBlock (const juce::String& n, int numMidiBuffers, int numValueBuffers,
                                        const juce::StringArray& inNames, const juce::StringArray& outNames,
                                        const juce::StringArray& inIds, const juce::StringArray& outIds)
    : InternalPlugin (n, numMidiBuffers, numValueBuffers, inNames, outNames, inIds, outIds)
{}

juce::StringArray MidiTransformBlock::makeNumberedNames (const juce::String& prefix, int count)
{
    juce::StringArray names;
    for (int i = 1; i <= count; ++i)
        names.add (prefix + juce::String (i));
    return names;
}

void MidiTransformBlock::addOnChannel (MidiBufferTools::OrderedInserter& target, const juce::MidiMessageMetadata& event, int channel) noexcept
{
    // A channel message in a MidiBuffer has at most three bytes: copying them into a local
    // array keeps the audio thread free of allocation.
    juce::uint8 bytes[3] {};
    const int numBytes = juce::jlimit (0, 3, event.numBytes);
    std::copy (event.data, event.data + numBytes, bytes);
    // For channel 5, status 0x93 becomes 0x90 | 0x04 = 0x94. The mask on the channel keeps an
    // out-of-range number from spilling into the kind bits.
    bytes[0] = (juce::uint8) ((bytes[0] & 0xF0) | ((channel - 1) & 0x0F));
    target.addEvent (bytes, numBytes, event.samplePosition);
}

void MidiTransformBlock::processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    const int numSamples = audio.getNumSamples();
    // Input activity has to be read before staging takes the events out of the port buffers.
    updateMidiPortActivity (midi, numPortsIn (midi, getNumMidiInputPorts()), numSamples, true);

    if (stagesMidiInputs())
        stageMidiInputs (midi, numSamples);

    processMidiMessages (midi, numSamples);

    // The same buffers now hold the output: what the block added and what staging left behind.
    updateMidiPortActivity (midi, numPortsIn (midi, getNumMidiOutputPorts()), numSamples, false);
}

void MidiTransformBlock::stageMidiInputs (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept
{
    stageMidiInputs (midi, numSamples, 0, getNumMidiInputPorts());
}

void MidiTransformBlock::stageMidiInputs (const juce::Array<juce::MidiBuffer*>& midi, int numSamples,
                                          int firstInput, int numInputs) noexcept
{
    // The smallest count wins: asked for inputs 0 to 3 with one buffer in the list, the loop
    // stages input 0 alone.
    const int end = juce::jmin (firstInput + numInputs, midi.size(), midiPortBuffers.size());

    for (int i = juce::jmax (0, firstInput); i < end; ++i)
    {
        auto& working = *midiPortBuffers.getUnchecked (i);
        auto* port = midi.getUnchecked (i);
        // Emptied before the test below, so that an input without events does not replay those of
        // the previous block.
        working.data.clearQuick();

        if (port == nullptr || port->data.isEmpty() || numSamples <= 0)
            continue;

        // One pass: the block's events move to the working buffer, the others stay behind.
        MidiBufferTools::extractRange (*port, working, 0, numSamples, midiScratch);
    }
}

} // namespace brivota
