/*
 * Copies every incoming message to the output first, then overwrites the velocity byte of the copy
 * where the message qualifies. The velocity itself comes from a pure function of the byte and the
 * settings.
 */
#include "blocks/midi_transform/MIDIVelocityAmp.h"

#include "blocks/midi_transform/MIDIVelocityAmpEditor.h"
#include "blocks/midi_transform/MidiMessageView.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

MIDIVelocityAmp::MIDIVelocityAmp()
    : MidiTransformBlock (getIdentifier(), 1, { "Input signal" }, { "Output signal" }, { "In" }, { "Out" })
{
    // Defaults change nothing: 0 to 127 maps each velocity to itself, and the factor is 1.
    rangeMin = addBlockParameter<juce::AudioParameterInt> ("rangeMin", "Lowest velocity", 0, 127, 0);
    rangeMax = addBlockParameter<juce::AudioParameterInt> ("rangeMax", "Highest velocity", 0, 127, 127);
    velocityAmp = addBlockParameter<juce::AudioParameterFloat> ("velocityAmp", "Velocity multiply factor",
                                                                juce::NormalisableRange<float> (0.0f, 10.0f), 1.0f);
    includeNoteOffs = addBlockParameter<juce::AudioParameterBool> ("includeNoteOffs", "Include Note Off messages", false);
    includeZeros = addBlockParameter<juce::AudioParameterBool> ("includeZeros", "Include messages with 0 velocity", false);
}

juce::AudioProcessorEditor* MIDIVelocityAmp::createEditor()
{
    return new MIDIVelocityAmpEditor (*this);
}

int MIDIVelocityAmp::rescale (int velocity, int lo, int hi, float factor) noexcept
{
    // velocity (hi - lo) / 127 has a fraction of k / 127, never one half: plain rounding in
    // integers gives the exact result, for rising and falling ranges alike.
    const int n = velocity * (hi - lo);
    // Division truncates towards zero, so a negative n is rounded as its mirror image. Velocity 64
    // on 20 to 100 gives n = 5120, step 40 and 60; velocity 100 on 127 to 0 gives step -100 and
    // 27.
    const int step = n >= 0 ? (2 * n + 127) / 254 : -((127 - 2 * n) / 254);
    const int mapped = juce::jlimit (0, 127, lo + step);

    // Capped before rounding: 100 times 10 becomes 127.
    const float scaled = (float) mapped * factor;
    return scaled > 0.0f ? juce::roundToInt (juce::jmin (scaled, 127.0f)) : 0;
}

void MIDIVelocityAmp::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    if (midi.isEmpty())
        return;

    MidiBufferTools::OrderedInserter output (*midi.getUnchecked (0));

    for (const auto meta : *midiPortBuffers.getUnchecked (0))
    {
        const MidiMessageView message (meta);
        auto* sent = output.add (meta.data, meta.numBytes, meta.samplePosition);

        // A note-off with velocity 0 needs both switches on to be rescaled.
        const bool isNote = message.isNoteOn() || (message.isNoteOff() && includeNoteOffs->get());
        if (sent == nullptr || ! isNote || message.getNumBytes() < 3)
            continue;

        const int velocity = message.getVelocity();
        // A zero maps to the range's minimum, say 20. In MIDI a note-on with velocity 0 means
        // release, so rescaling it can turn it into a sounding note.
        if (velocity > 0 || includeZeros->get())
            sent[2] = (juce::uint8) rescale (velocity, rangeMin->get(), rangeMax->get(), velocityAmp->get());
    }
}

} // namespace brivota
