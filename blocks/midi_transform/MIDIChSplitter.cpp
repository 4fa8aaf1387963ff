/*
 * Distributes one staged MIDI input over up to sixteen outputs by channel, keeping each event's
 * data and sample position. Each output gets its own inserter, so a single pass over the input
 * fills them all.
 */
#include "blocks/midi_transform/MIDIChSplitter.h"

#include "blocks/midi_transform/MidiMessageView.h"

#include <array>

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

    // The staged events come in position order: each output appends them in one pass.
    std::array<MidiBufferTools::OrderedInserter, numChannels> outputs;
    for (int k = 0; k < numOutputs; ++k)
        outputs[(size_t) k] = MidiBufferTools::OrderedInserter (*midi.getUnchecked (k));

    for (const auto meta : *midiPortBuffers.getUnchecked (0))
    {
        const MidiMessageView view (meta);
        // Fewer buffers than channels may be supplied: with 4 outputs, a message on channel 7 is
        // dropped instead of indexing an inserter without a buffer.
        if (view.isChannelMessage() && view.getChannel() <= numOutputs)
            outputs[(size_t) (view.getChannel() - 1)].addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }
}

} // namespace brivota
