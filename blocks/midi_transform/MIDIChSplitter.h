#pragma once

#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Sends each channel message, unchanged, to the output of its channel ("Ch1" to "Ch16");
    system messages are dropped. */
class MIDIChSplitter : public MidiTransformBlock
{
public:
    static constexpr int numChannels = 16;

    MIDIChSplitter();

    static juce::String getIdentifier() { return "MIDI Ch Splitter"; }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return numChannels; }

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIChSplitter)
};

} // namespace brivota
