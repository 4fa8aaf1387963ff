#pragma once

#include <array>

#include "blocks/midi_transform/MidiTransformBlock.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** Passes the channel messages of the channels switched on, unchanged; system messages are
    dropped. Parameters "Channel1" to "Channel16" are the switches (all on when new). */
class MIDIChFilter : public MidiTransformBlock
{
public:
    class MIDIChFilterEditor;

    MIDIChFilter();

    static juce::String getIdentifier() { return "MIDI Ch Filter"; }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** Pass switch of channel 1 to 16. */
    juce::AudioParameterBool& getSwitch (int channel) const { return *switches[(size_t) (channel - 1)]; }

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    std::array<juce::AudioParameterBool*, 16> switches {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIChFilter)
};

/** A row of sixteen toggle buttons, one per channel switch. */
class MIDIChFilter::MIDIChFilterEditor : public InternalPluginEditor,
                                         private juce::Button::Listener,
                                         private juce::Timer
{
public:
    explicit MIDIChFilterEditor (MIDIChFilter& block);
    ~MIDIChFilterEditor() override;

    juce::ToggleButton& getButton (int channel) { return *buttons[channel - 1]; }

private:
    void buttonClicked (juce::Button*) override;

    /** Buttons that differ from their switch follow it without notifying. */
    void timerCallback() override;

    SharedLookAndFeelReference<VerticalToggleButton> verticalLook;
    MIDIChFilter& block;
    juce::OwnedArray<juce::ToggleButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIChFilterEditor)
};

} // namespace brivota
