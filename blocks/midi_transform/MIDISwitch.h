#pragma once

#include "blocks/midi_transform/ChannelMessagePattern.h"
#include "blocks/midi_transform/ChannelPatternControls.h"
#include "blocks/midi_transform/MidiTransformBlock.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** Switches a MIDI stream between two routes under the control of the messages on its last
    input, "Control". Only the last Control message of a processing block decides: matching
    pattern A selects route 1, pattern B route 2, both toggles. The decision applies to the
    whole block, and Control messages never reach an output. The route in force is runtime
    state only, so a restored block starts on route 1. */
class MIDISwitch : public MidiTransformBlock
{
public:
    MIDISwitch (const juce::String& name, int numInputs, int numOutputs,
                const juce::StringArray& inputNames, const juce::StringArray& outputNames,
                const juce::StringArray& inputIds, const juce::StringArray& outputIds);

    int getNumMidiInputPorts() const override  { return numInputs; }
    int getNumMidiOutputPorts() const override { return numOutputs; }
    bool hasEditor() const override { return true; }

    static juce::PluginDescription describe (const juce::String& name)
    {
        return makeBlockDescription (name, true, true, "MIDI Logic");
    }

    /** 0 for route 1 (output 1 or input 1), 1 for route 2. Audio thread. */
    int getSelectedRoute() const noexcept { return selectedRoute; }

    ChannelMessagePattern patternA { *this, "A" };
    ChannelMessagePattern patternB { *this, "B" };

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

    /** Sends the staged messages along the route just decided. */
    virtual void routeMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) = 0;

    int selectedRoute = 0;

private:
    const int numInputs, numOutputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDISwitch)
};

/** The editor of both switch blocks: one column of pattern controls per pattern, under its
    title. */
class MIDISwitchEditor : public InternalPluginEditor,
                         public juce::Timer
{
public:
    MIDISwitchEditor (MIDISwitch& block, const juce::String& titleA, const juce::String& titleB);
    ~MIDISwitchEditor() override;

    void resized() override;

    juce::Label titleA, titleB;
    ChannelPatternControls controlsA, controlsB;

    static constexpr int timerIntervalMs = 200;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDISwitchEditor)
};

/** "Switch 1->2": sends "In" to output 1 or output 2. */
class Switch1_2 : public MIDISwitch
{
public:
    class Switch1_2Editor : public MIDISwitchEditor
    {
    public:
        explicit Switch1_2Editor (Switch1_2& block) : MIDISwitchEditor (block, "Out 1 switch", "Out 2 switch") {}
    };

    Switch1_2();

    static juce::String getIdentifier() { return "Switch 1->2"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    juce::AudioProcessorEditor* createEditor() override { return new Switch1_2Editor (*this); }

protected:
    void routeMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;
};

/** "Switch 2->1": passes "In1" or "In2" to the output and drops the other. */
class Switch2_1 : public MIDISwitch
{
public:
    class Switch2_1Editor : public MIDISwitchEditor
    {
    public:
        explicit Switch2_1Editor (Switch2_1& block) : MIDISwitchEditor (block, "In 1 switch", "In 2 switch") {}
    };

    Switch2_1();

    static juce::String getIdentifier() { return "Switch 2->1"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    juce::AudioProcessorEditor* createEditor() override { return new Switch2_1Editor (*this); }

protected:
    void routeMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;
};

} // namespace brivota
