#include "blocks/midi_transform/MIDIDelay.h"
#include "blocks/midi_transform/MIDIDelayEditor.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

MIDIDelay::MIDIDelay()
    : MidiTransformBlock (getIdentifier(), 1, { "Input signal" }, { "Delayed signal", "Thru" },
                          { "Input" }, { "Delayed", "Thru" })
{
    auto parameter = std::make_unique<juce::AudioParameterInt> (juce::ParameterID ("delay", 1), "Delay", 1, 2000, 100,
                                                                juce::AudioParameterIntAttributes().withLabel (" ms"));
    delay = parameter.get();
    addHostedParameter (std::move (parameter));

    scheduled.showDropsOnLabel (*this);
}

MIDIDelay::~MIDIDelay() = default;

juce::AudioProcessorEditor* MIDIDelay::createEditor()
{
    return new MIDIDelayEditor (*this);
}

void MIDIDelay::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    const auto start = now;
    now += juce::jmax (0, numSamples);
    release.begin (start, numSamples, midi.size() > 0 ? midi.getUnchecked (0) : nullptr);

    // Read once for the whole block: an edit made while the block runs takes effect from the
    // next block, as it would had it come a moment later.
    const auto delaySamples = (juce::int64) ((double) delay->get() / 1000.0 * getSampleRate());
    const auto& input = *midiPortBuffers.getUnchecked (0);
    for (const auto meta : input)
        release.add (start + meta.samplePosition + delaySamples, meta.data, meta.numBytes);

    if (midi.size() > 1)
    {
        // The thru output is nearly always empty here: the whole input in one copy.
        auto& thruBuffer = *midi.getUnchecked (1);
        if (thruBuffer.data.isEmpty())
        {
            MidiBufferTools::copy (thruBuffer, input);
        }
        else
        {
            MidiBufferTools::OrderedInserter thru (thruBuffer);
            for (const auto meta : input)
                thru.add (meta.data, meta.numBytes, meta.samplePosition);
        }
    }

    scheduled.refreshLabelOnDrops();
}

} // namespace brivota
