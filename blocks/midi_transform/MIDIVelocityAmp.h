#pragma once

#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Rescales note velocities in two steps: the range 0-127 mapped linearly onto the set range
    (a minimum above the maximum inverts it), then multiplied by the set factor. Note-offs and
    zero velocities are rescaled only when their switches are on; every message leaves on the
    one output. */
class MIDIVelocityAmp : public MidiTransformBlock
{
public:
    class MIDIVelocityAmpEditor;

    MIDIVelocityAmp();

    static juce::String getIdentifier() { return "MIDI Velocity Amplifier"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The new velocity: lo + velocity (hi - lo) / 127 to the nearest integer, then times the
        factor, rounded with ties to even; both steps limited to 0-127. */
    static int rescale (int velocity, int lo, int hi, float factor) noexcept;

    juce::AudioParameterInt* rangeMin = nullptr;
    juce::AudioParameterInt* rangeMax = nullptr;
    juce::AudioParameterFloat* velocityAmp = nullptr;
    juce::AudioParameterBool* includeNoteOffs = nullptr;
    juce::AudioParameterBool* includeZeros = nullptr;

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIVelocityAmp)
};

} // namespace brivota
