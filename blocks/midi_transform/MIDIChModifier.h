#pragma once

#include <array>

#include "blocks/midi_transform/MidiTransformBlock.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** Moves every channel message to the channel chosen for its source channel; system messages
    are dropped. Parameters "Channel1" to "Channel16" hold the targets (identity when new). */
class MIDIChModifier : public MidiTransformBlock
{
public:
    class MIDIChModifierEditor;

    MIDIChModifier();

    static juce::String getIdentifier() { return "MIDI Ch Remap"; }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Target channel parameter of source channel 1 to 16. */
    juce::AudioParameterInt& getTarget (int sourceChannel) const { return *targets[(size_t) (sourceChannel - 1)]; }

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    std::array<juce::AudioParameterInt*, 16> targets {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIChModifier)
};

/** Sixteen sliders, one per source channel, each writing its channel's target. */
class MIDIChModifier::MIDIChModifierEditor : public InternalPluginEditor,
                                             private juce::Slider::Listener,
                                             private juce::Timer
{
public:
    explicit MIDIChModifierEditor (MIDIChModifier& block);
    ~MIDIChModifierEditor() override;

    Slider& getSlider (int sourceChannel) { return *sliders[sourceChannel - 1]; }
    juce::Label& getLabel (int sourceChannel) { return *labels[sourceChannel - 1]; }

private:
    /** Sliders that differ from their parameter follow it without notifying. */
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;

    SharedLookAndFeelReference<VerticalToggleButton> verticalLook;
    MIDIChModifier& block;
    juce::OwnedArray<Slider> sliders;
    juce::OwnedArray<juce::Label> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIChModifierEditor)
};

} // namespace brivota
