#pragma once

#include "blocks/midi_transform/ChannelMessagePattern.h"
#include "blocks/midi_transform/ChannelPatternControls.h"
#include "blocks/midi_transform/MidiTransformBlock.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** "Gate": one input carries both the signal and the gate control. A processing block passes
    whole, each message once, when any of its messages matches the pattern; otherwise nothing
    passes. The gate keeps nothing from one block to the next. */
class MIDIGate : public MidiTransformBlock
{
public:
    class MIDIGateEditor : public InternalPluginEditor,
                           public juce::Timer
    {
    public:
        explicit MIDIGateEditor (MIDIGate& block);
        ~MIDIGateEditor() override;

        void resized() override;

        ChannelPatternControls controls;

        static constexpr int timerIntervalMs = 200;

    private:
        void timerCallback() override;
    };

    MIDIGate();

    static juce::String getIdentifier() { return "Gate"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, "MIDI Logic"); }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new MIDIGateEditor (*this); }

    ChannelMessagePattern pattern { *this, {} };

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIGate)
};

} // namespace brivota
