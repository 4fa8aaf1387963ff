/*
 * Merges the input's events into the buffers of the further outputs.
 */
#include "blocks/midi_transform/MIDISplitter.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

MIDISplitter::MIDISplitter (const juce::String& n, int outputs)
    : MidiTransformBlock (n, 1, { "Input signal" }, makeNumberedNames ("Out Port ", outputs), { "In" }, makeNumberedNames ("Out", outputs)),
      numOutputs (outputs)
{
}

void MIDISplitter::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    const int n = numPortsIn (midi, numOutputs);
    // With fewer than two ports there is no further output to fill.
    if (n < 2)
        return;

    const auto& input = *midi.getUnchecked (0);
    // Starts at 1, because buffer 0 already serves as output 1.
    for (int k = 1; k < n; ++k)
        MidiBufferTools::merge (*midi.getUnchecked (k), input, numSamples, midiScratch);
}

} // namespace brivota
