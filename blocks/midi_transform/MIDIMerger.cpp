#include "blocks/midi_transform/MIDIMerger.h"

namespace brivota
{

MIDIMerger::MIDIMerger (const juce::String& n, int inputs)
    : MidiTransformBlock (n, inputs, makeNumberedNames ("In Port ", inputs), { "Merged signal" }, makeNumberedNames ("In", inputs), { "Out" }),
      numInputs (inputs)
{
}

void MIDIMerger::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    const int n = numPortsIn (midi, numInputs);
    if (n < 2)
        return;

    // Takes the events of inputs 2 to n inside the block out of their port buffers.
    stageMidiInputs (midi, numSamples, 1, n - 1);

    auto& merged = *midi.getUnchecked (0);
    for (int k = 1; k < n; ++k)
        for (const auto meta : *midiPortBuffers.getUnchecked (k))
            merged.addEvent (meta.data, meta.numBytes, juce::jmin (meta.samplePosition + k, numSamples - 1));
}

} // namespace brivota
