/*
 * Provides the splitter block and its variants with two, four and eight outputs. The base class
 * does the copying for whatever count it is given; the variants add only that count, a name and a
 * description.
 */
#pragma once

#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Copies one MIDI input to n outputs, in the port buffers directly: output 1 is the input
    itself, outputs 2 to n get its events inside the block. */
class MIDISplitter : public MidiTransformBlock
{
public:
    MIDISplitter (const juce::String& name, int numOutputs);

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return numOutputs; }

protected:
    // Without staging, the input's events stay in port buffer 0, where processMidiMessages() reads
    // them and where they leave again as output 1.
    bool stagesMidiInputs() const override { return false; }
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    // Fixed at construction: the port names, the port count and the copy loop rely on the same
    // number.
    const int numOutputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDISplitter)
};

class MIDISplitter2 : public MIDISplitter
{
public:
    // getIdentifier() is static, so it can be called before the base class is constructed. Block
    // and description thus share one name.
    MIDISplitter2() : MIDISplitter (getIdentifier(), 2) {}
    static juce::String getIdentifier() { return "MIDI Splitter 1x2"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }
};

class MIDISplitter4 : public MIDISplitter
{
public:
    MIDISplitter4() : MIDISplitter (getIdentifier(), 4) {}
    static juce::String getIdentifier() { return "MIDI Splitter 1x4"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }
};

class MIDISplitter8 : public MIDISplitter
{
public:
    MIDISplitter8() : MIDISplitter (getIdentifier(), 8) {}
    static juce::String getIdentifier() { return "MIDI Splitter 1x8"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }
};

} // namespace brivota
