#pragma once

#include "blocks/midi_transform/MidiMessageView.h"
#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Sorts messages by kind onto twelve typed outputs and passes every message on a thirteenth,
    "Thru". A message reaches its typed output only when its channel (system messages have none
    to test) and its data bytes lie in the set ranges; in all-but mode each typed output
    carries everything except the passing messages of its own kind. */
class MIDITypeFilter : public MidiTransformBlock
{
public:
    /** Output index of each kind; the kind is decided in this order, the first match wins. */
    enum Output
    {
        noteOnOutput,
        noteOffOutput,
        channelPressureOutput,
        keyPressureOutput,
        controlChangeOutput,
        programChangeOutput,
        pitchBendOutput,
        sysExOutput,
        realTimeOutput,
        systemCommonOutput,
        machineControlOutput,
        otherOutput,
        thruOutput,
        numOutputs
    };

    class MIDITypeFilterEditor;

    MIDITypeFilter();

    static juce::String getIdentifier() { return "MIDI Filter"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return numOutputs; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The typed output (noteOnOutput to otherOutput) of a message. */
    static Output getKind (const MidiMessageView& message) noexcept;

    /** The channel and data ranges and the mode as read at one moment. */
    struct Settings
    {
        int channelMin, channelMax, data1Min, data1Max, data2Min, data2Max;
        bool allBut;

        /** Whether the message lies in the channel and data ranges. */
        bool passes (const MidiMessageView& message) const noexcept;
    };

    Settings readSettings() const noexcept;

    juce::AudioParameterInt* channelRangeMin = nullptr;
    juce::AudioParameterInt* channelRangeMax = nullptr;
    juce::AudioParameterInt* data1RangeMin = nullptr;
    juce::AudioParameterInt* data1RangeMax = nullptr;
    juce::AudioParameterInt* data2RangeMin = nullptr;
    juce::AudioParameterInt* data2RangeMax = nullptr;
    juce::AudioParameterBool* allButMode = nullptr;

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDITypeFilter)
};

} // namespace brivota
