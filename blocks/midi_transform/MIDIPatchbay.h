#pragma once

#include "blocks/midi_transform/MidiTransformBlock.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** Routes n MIDI inputs to n outputs through an n x n matrix of on/off switches, each a boolean
    parameter "I<j>O<k>" (identity when new). Inputs are routed in order, and within an input
    the outputs in order, so that at equal positions a lower input comes first. An input
    switched to several outputs is copied to each, one switched to none is dropped. */
class MIDIPatchbay : public MidiTransformBlock
{
public:
    MIDIPatchbay (const juce::String& name, int size);

    int getNumMidiInputPorts() const override  { return size; }
    int getNumMidiOutputPorts() const override { return size; }
    bool hasEditor() const override { return true; }

    /** The switch from input j to output k, both counted from 0. */
    juce::AudioParameterBool& getSwitch (int input, int output) const { return *switches.getUnchecked (input * size + output); }

    /** Every switch in parameter order: input by input, output by output. */
    const juce::Array<juce::AudioParameterBool*>& getSwitches() const noexcept { return switches; }

    const int size;

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    juce::Array<juce::AudioParameterBool*> switches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIPatchbay)
};

/** The switch matrix as toggle buttons, inputs as rows and outputs as columns, with the port
    numbers and chevrons painted along the edges. A timer moves the buttons to the parameters
    without notifying anyone; a click writes its switch with host notification. */
class MIDIPatchbayEditor : public InternalPluginEditor,
                           private juce::Button::Listener,
                           public juce::Timer
{
public:
    /** Where the painted output labels go: the first column's x and the number's baseline below
        the grid. */
    struct Geometry
    {
        int editorSize;
        int firstOutputColumnX;
        int outputNumberBaselineBelowGrid;
    };

    MIDIPatchbayEditor (MIDIPatchbay& block, Geometry geometry);
    ~MIDIPatchbayEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Button i is the switch of parameter i. */
    juce::ToggleButton& getButton (int index) const { return *buttons.getUnchecked (index); }
    int getNumButtons() const noexcept { return buttons.size(); }

    static constexpr int timerIntervalMs = 200;

private:
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    SharedLookAndFeelReference<SimpleToggleButton> simpleLook;
    MIDIPatchbay& patchbay;
    const Geometry geometry;
    const int numInputs, numOutputs;
    juce::OwnedArray<juce::ToggleButton> buttons;
    const juce::Path rightChevron, downChevron;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIPatchbayEditor)
};

/** The right chevron (input side), fitted into a box 2 x size wide and size high at the
    origin, proportions kept, centred. */
juce::Path createPatchbayIconPath1 (float size);

/** The down chevron (output side), fitted likewise. */
juce::Path createPatchbayIconPath2 (float size);

class MIDIPatchbay4 : public MIDIPatchbay
{
public:
    class MIDIPatchbay4Editor : public MIDIPatchbayEditor
    {
    public:
        explicit MIDIPatchbay4Editor (MIDIPatchbay4& block) : MIDIPatchbayEditor (block, { 155, 41, 33 }) {}
    };

    MIDIPatchbay4() : MIDIPatchbay (getIdentifier(), 4) {}
    static juce::String getIdentifier() { return "MIDI Patchbay 4x4"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }
    juce::AudioProcessorEditor* createEditor() override { return new MIDIPatchbay4Editor (*this); }
};

class MIDIPatchbay8 : public MIDIPatchbay
{
public:
    class MIDIPatchbay8Editor : public MIDIPatchbayEditor
    {
    public:
        explicit MIDIPatchbay8Editor (MIDIPatchbay8& block) : MIDIPatchbayEditor (block, { 270, 42, 35 }) {}
    };

    MIDIPatchbay8() : MIDIPatchbay (getIdentifier(), 8) {}
    static juce::String getIdentifier() { return "MIDI Patchbay 8x8"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), true, true, {}); }
    juce::AudioProcessorEditor* createEditor() override { return new MIDIPatchbay8Editor (*this); }
};

} // namespace brivota
