/*
 * Chooses a route from the last message on the control input and sends the staged input messages
 * along it. The base class makes the decision, and each subclass then merges the staged messages
 * into the output its routing calls for. The route persists from block to block until another
 * matching message arrives. The editor shows both patterns side by side and refreshes their
 * controls by timer.
 */
#include "blocks/midi_transform/MIDISwitch.h"

#include "framework/MidiBufferTools.h"

namespace brivota
{

MIDISwitch::MIDISwitch (const juce::String& n, int inputs, int outputs,
                        const juce::StringArray& inNames, const juce::StringArray& outNames,
                        const juce::StringArray& inIds, const juce::StringArray& outIds)
    : MidiTransformBlock (n, inputs, inNames, outNames, inIds, outIds),
      numInputs (inputs), numOutputs (outputs)
{
}

void MIDISwitch::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    // Control is the last input: port 1 of Switch1_2, port 2 of Switch2_1.
    const int control = numInputs - 1;

    // With too few buffers the decision is skipped, and the block is routed as before.
    if (control < midi.size())
    {
        // Only the last Control message of the block counts.
        const juce::uint8* lastData = nullptr;
        int lastSize = 0;
        // Each pass overwrites the last, leaving a pointer into the staged buffer. It stays valid
        // because that buffer is not changed before the match below.
        for (const auto meta : *midiPortBuffers.getUnchecked (control))
        {
            lastData = meta.data;
            lastSize = meta.numBytes;
        }

        if (lastData != nullptr)
        {
            const MidiMessageView message (lastData, lastSize);
            const bool matchA = patternA.matches (message);
            const bool matchB = patternB.matches (message);

            // Tested first, or a message matching both patterns would just select route 1. Here 1
            // - 0 gives 1 and 1 - 1 gives 0. A message matching neither leaves the route alone.
            if (matchA && matchB)
                selectedRoute = 1 - selectedRoute;
            else if (matchA)
                selectedRoute = 0;
            else if (matchB)
                selectedRoute = 1;
        }
    }

    // Comes after the decision, so even events earlier in the block than the Control message take
    // the new route.
    routeMessages (midi, numSamples);
}

//==============================================================================
Switch1_2::Switch1_2()
    : MIDISwitch (getIdentifier(), 2, 2, { "Input signal", "Switching signal" }, { "Output 1", "Output 2" },
                  { "In", "Control" }, { "Out1", "Out2" })
{
}

// The clearing must come before the merge: with route 2 selected the merge writes into that same
// buffer, and its events would be lost.
void Switch1_2::routeMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    // The Control input shares its buffer with output 2: whatever of it was not staged (events
    // outside the block) is consumed too, so that no Control message ever leaves.
    if (midi.size() > 1)
        midi.getUnchecked (1)->clear();

    if (selectedRoute < midi.size())
        MidiBufferTools::merge (*midi.getUnchecked (selectedRoute), *midiPortBuffers.getUnchecked (0), numSamples, midiScratch);
}

Switch2_1::Switch2_1()
    : MIDISwitch (getIdentifier(), 3, 1, { "Input 1", "Input 2", "Switching signal" }, { "Output" },
                  { "In1", "In2", "Control" }, { "Out" })
{
}

// Here the route picks the staged input, while the output is always buffer 0. As the route is only
// 0 or 1, the Control input at port 2 is never passed on.
void Switch2_1::routeMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    // The other input's staged messages are dropped.
    if (selectedRoute < midi.size())
        MidiBufferTools::merge (*midi.getUnchecked (0), *midiPortBuffers.getUnchecked (selectedRoute), numSamples, midiScratch);
}

//==============================================================================
MIDISwitchEditor::MIDISwitchEditor (MIDISwitch& block, const juce::String& textA, const juce::String& textB)
    : InternalPluginEditor (block),
      controlsA (block.patternA, *this, juce::Justification::centredLeft),
      controlsB (block.patternB, *this, juce::Justification::centredLeft)
{
    // The pairs hold pointers to the labels, so the loop sets up the members themselves.
    for (auto [title, text] : { std::pair (&titleA, textA), std::pair (&titleB, textB) })
    {
        title->setText (text, juce::dontSendNotification);
        title->setFont (juce::Font (20.0f, juce::Font::bold));
        addAndMakeVisible (*title);
    }

    setSize (640, 200);
    startTimer (timerIntervalMs);
}

MIDISwitchEditor::~MIDISwitchEditor()
{
    // Stopped before the controls are destroyed, since timerCallback() updates them.
    stopTimer();
}

void MIDISwitchEditor::resized()
{
    // The second column repeats the first 340 pixels to the right, as in 100 to 440. Its title
    // ends at 640, the full width set in the constructor.
    titleA.setBounds (100, 20, 200, 32);
    titleB.setBounds (440, 20, 200, 32);
    controlsA.setBounds ({ { 98, 70, 132, 24 }, { 94, 100, 181, 24 }, { 100, 130, 130, 24 }, { 100, 160, 130, 24 } });
    controlsB.setBounds ({ { 438, 70, 132, 24 }, { 434, 100, 181, 24 }, { 440, 130, 130, 24 }, { 440, 160, 130, 24 } });
}

// Brings the controls in line with parameters that changed outside this editor.
void MIDISwitchEditor::timerCallback()
{
    controlsA.updateFromParameters();
    controlsB.updateFromParameters();
}

} // namespace brivota
