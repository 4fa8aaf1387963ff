/*
 * Copies MIDI from inputs to outputs as a square matrix of boolean parameters says, and draws that
 * matrix as a grid of buttons. One running index, input by input, ties parameter, button and grid
 * cell together, so the constructor, getSwitch, resized and both editor callbacks must agree on
 * it. Clicks write to the parameters and the timer reads them back, so the parameters hold the
 * state that counts.
 */
#include "blocks/midi_transform/MIDIPatchbay.h"

#include "framework/CustomLookAndFeel.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

MIDIPatchbay::MIDIPatchbay (const juce::String& n, int numPorts)
    : MidiTransformBlock (n, numPorts, makeNumberedNames ("In Port ", numPorts), makeNumberedNames ("Out Port ", numPorts),
                          makeNumberedNames ("In", numPorts), makeNumberedNames ("Out", numPorts)),
      size (numPorts)
{
    for (int j = 1; j <= size; ++j)
    {
        for (int k = 1; k <= size; ++k)
        {
            // The loop order must match getSwitch: with size 4, "I2O3" is added as element 6, and
            // getSwitch (1, 2) reads 1 * 4 + 2 = 6.
            const auto id = "I" + juce::String (j) + "O" + juce::String (k);
            auto parameter = std::make_unique<juce::AudioParameterBool> (id, id, j == k);
            // The raw pointer is taken before the move, which leaves the unique_ptr empty.
            switches.add (parameter.get());
            addHostedParameter (std::move (parameter));
        }
    }
}

void MIDIPatchbay::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    const int n = numPortsIn (midi, size);

    for (int j = 0; j < n; ++j)
    {
        // Events are read from the working copy because the buffers in midi are the destinations;
        // otherwise writing output 2 could change what input 2 still has to deliver.
        const auto& staged = *midiPortBuffers.getUnchecked (j);
        if (staged.isEmpty())
            continue;

        for (int k = 0; k < n; ++k)
            if (getSwitch (j, k).get())
                MidiBufferTools::merge (*midi.getUnchecked (k), staged, numSamples, midiScratch);
    }
}

//==============================================================================
namespace
{
juce::Path outline (std::initializer_list<juce::Point<float>> points, float size)
{
    juce::Path path;
    path.setUsingNonZeroWinding (true);
    // The list must hold at least one point, as the first is read without a check.
    path.startNewSubPath (*points.begin());
    for (auto p = points.begin() + 1; p != points.end(); ++p)
        path.lineTo (*p);
    path.closeSubPath();
    path.applyTransform (path.getTransformToScaleToFit (0.0f, 0.0f, 2.0f * size, size, true, juce::Justification::centred));
    return path;
}

void fillInto (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> box)
{
    // Proportions are not kept here: the right chevron, 16 by 24 in its source points, is
    // stretched to the 5 by 16 box that paint passes.
    g.fillPath (path, path.getTransformToScaleToFit (box, false));
}
} // namespace

juce::Path createPatchbayIconPath1 (float size)
{
    return outline ({ { 4.122f, 24.0f }, { 0.0f, 20.0f }, { 8.0f, 12.0f }, { 0.0f, 4.0f }, { 4.122f, 0.0f }, { 16.0f, 12.0f } }, size);
}

juce::Path createPatchbayIconPath2 (float size)
{
    return outline ({ { 0.0f, 4.122f }, { 4.0f, 0.0f }, { 12.0f, 8.0f }, { 20.0f, 0.0f }, { 24.0f, 4.122f }, { 12.0f, 16.0f } }, size);
}

//==============================================================================
MIDIPatchbayEditor::MIDIPatchbayEditor (MIDIPatchbay& block, Geometry g)
    : InternalPluginEditor (block),
      patchbay (block),
      geometry (g),
      numInputs (block.getNumMidiInputPorts()),
      numOutputs (block.getNumMidiOutputPorts()),
      rightChevron (createPatchbayIconPath1 (1.0f)),
      downChevron (createPatchbayIconPath2 (1.0f))
{
    // The buttons draw as plain switches.
    setLookAndFeel (simpleLook.get());

    // Buttons are added in parameter order, since the click and timer callbacks find the parameter
    // by the button's index.
    for (int i = 0; i < block.getSwitches().size(); ++i)
    {
        auto* button = buttons.add (new juce::ToggleButton());
        button->setToggleState (block.getSwitches().getUnchecked (i)->get(), juce::dontSendNotification);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setSize (geometry.editorSize, geometry.editorSize);
    startTimer (timerIntervalMs);
}

MIDIPatchbayEditor::~MIDIPatchbayEditor()
{
    stopTimer();
    // The component must let go of the look-and-feel before simpleLook, a member, is destroyed
    // ahead of the base class.
    setLookAndFeel (nullptr);
}

// In the 4x4 grid, button 5 is column 1, row 1, and so sits at x = 35 + 29 = 64, y = 5 + 29 = 34.
void MIDIPatchbayEditor::resized()
{
    // Pitch 29 with 30-pixel buttons: neighbours share their edge pixel.
    for (int i = 0; i < buttons.size(); ++i)
        buttons.getUnchecked (i)->setBounds (35 + 29 * (i % numOutputs), 5 + 29 * (i / numOutputs), 30, 30);
}

void MIDIPatchbayEditor::paint (juce::Graphics& g)
{
    InternalPluginEditor::paint (g);

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);

    // For four inputs this is 116, which puts the 4x4 editor's output numbers at baseline 116 + 33
    // = 149, inside its height of 155.
    const int belowGrid = 29 * numInputs;
    for (int k = 1; k <= numOutputs; ++k)
    {
        const int c = geometry.firstOutputColumnX + 29 * (k - 1);
        g.drawSingleLineText (juce::String (k), c + 4, belowGrid + geometry.outputNumberBaselineBelowGrid);
        fillInto (g, downChevron, { (float) c, (float) (belowGrid + 9), 16.0f, 5.0f });
        fillInto (g, downChevron, { (float) c, (float) (belowGrid + 13), 16.0f, 5.0f });
    }

    for (int j = 1; j <= numInputs; ++j)
    {
        const int y = 29 * (j - 1);
        g.drawSingleLineText (juce::String (j), 5, 24 + y);
        fillInto (g, rightChevron, { 21.0f, (float) (12 + y), 5.0f, 16.0f });
        fillInto (g, rightChevron, { 25.0f, (float) (12 + y), 5.0f, 16.0f });
    }
}

void MIDIPatchbayEditor::buttonClicked (juce::Button* button)
{
    const int index = buttons.indexOf (static_cast<juce::ToggleButton*> (button));
    if (index < 0)
        return;

    auto& parameter = *patchbay.getSwitches().getUnchecked (index);
    // A toggle button flips before it reports the click, so this is already the wanted state.
    const bool on = button->getToggleState();
    if (on != parameter.get())
        parameter.setValueNotifyingHost (on ? 1.0f : 0.0f);
}

void MIDIPatchbayEditor::timerCallback()
{
    // Automation, preset loads and undo move the buttons; nothing goes back to the host.
    for (int i = 0; i < buttons.size(); ++i)
    {
        const bool on = patchbay.getSwitches().getUnchecked (i)->get();
        auto& button = *buttons.getUnchecked (i);
        if (button.getToggleState() != on)
            button.setToggleState (on, juce::dontSendNotification);
    }
}

} // namespace brivota
