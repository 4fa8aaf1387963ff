#include "blocks/midi_transform/MIDIMerger.h"
#include "framework/MidiBufferTools.h"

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

    // Input k + 1 leaves k samples later, never past the block's last sample. The events of
    // inputs 2 to n inside the block are taken out of their port buffers first; an input
    // without events has nothing to stage.
    auto& merged = *midi.getUnchecked (0);
    for (int k = 1; k < n; ++k)
    {
        if (midi.getUnchecked (k)->data.isEmpty())
            continue;

        stageMidiInputs (midi, numSamples, k, 1);
        auto& staged = *midiPortBuffers.getUnchecked (k);
        if (staged.data.isEmpty())
            continue;
        MidiBufferTools::shiftPositions (staged, k, numSamples - 1);
        MidiBufferTools::merge (merged, staged, numSamples, midiScratch);
    }
}

} // namespace brivota
