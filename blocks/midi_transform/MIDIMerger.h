#pragma once

#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Joins n MIDI inputs into one output, in the port buffers directly.

    Input 1's events stay where they are; those of input k follow k - 1 samples later, but
    never later than the last sample of the block: an event pushed past the end would be
    dropped downstream, and a lost note-off is a stuck note. */
class MIDIMerger : public MidiTransformBlock
{
public:
    MIDIMerger (const juce::String& name, int numInputs);

    int getNumMidiInputPorts() const override  { return numInputs; }
    int getNumMidiOutputPorts() const override { return 1; }

protected:
    bool stagesMidiInputs() const override { return false; }
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    const int numInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIMerger)
};

class MIDIMerger2 : public MIDIMerger
{
public:
    MIDIMerger2() : MIDIMerger (getIdentifier(), 2) {}
    static juce::String getIdentifier() { return "MIDI Merger 2x1"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }
};

class MIDIMerger4 : public MIDIMerger
{
public:
    MIDIMerger4() : MIDIMerger (getIdentifier(), 4) {}
    static juce::String getIdentifier() { return "MIDI Merger 4x1"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }
};

class MIDIMerger8 : public MIDIMerger
{
public:
    MIDIMerger8() : MIDIMerger (getIdentifier(), 8) {}
    static juce::String getIdentifier() { return "MIDI Merger 8x1"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }
};

} // namespace brivota
