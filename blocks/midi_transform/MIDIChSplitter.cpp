#include "blocks/midi_transform/MIDIChSplitter.h"

#include "blocks/midi_transform/MidiMessageView.h"

namespace brivota
{

MIDIChSplitter::MIDIChSplitter()
    : MidiTransformBlock (getIdentifier(), 1, { "Input signal" }, makeNumberedNames ("Channel ", numChannels),
                          { "In" }, makeNumberedNames ("Ch", numChannels))
{
}

void MIDIChSplitter::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    const int numOutputs = numPortsIn (midi, numChannels);

    for (const auto meta : *midiPortBuffers.getUnchecked (0))
    {
        const MidiMessageView view (meta);
        if (view.isChannelMessage() && view.getChannel() <= numOutputs)
            midi.getUnchecked (view.getChannel() - 1)->addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }
}

} // namespace brivota
