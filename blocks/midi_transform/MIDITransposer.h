#pragma once

#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Sends each incoming note message to twelve outputs, one per interval from a minor second
    (output 1) to an octave (output 12), up or down; the note number wraps modulo 128. Every
    other message is dropped. */
class MIDITransposer : public MidiTransformBlock
{
public:
    static constexpr int numIntervals = 12;

    /** direction: +1 upwards, -1 downwards. */
    MIDITransposer (const juce::String& name, int direction);

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return numIntervals; }

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    const int direction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDITransposer)
};

class MIDITransposerUp : public MIDITransposer
{
public:
    MIDITransposerUp() : MIDITransposer (getIdentifier(), 1) {}
    static juce::String getIdentifier() { return "MIDI Transposer Up"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }
};

class MIDITransposerDown : public MIDITransposer
{
public:
    MIDITransposerDown() : MIDITransposer (getIdentifier(), -1) {}
    static juce::String getIdentifier() { return "MIDI Transposer Down"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }
};

} // namespace brivota
