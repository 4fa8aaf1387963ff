/*
 * Passes a block's whole input to the output as soon as one message in it matches the pattern, and
 * otherwise adds nothing to the output. The editor shows the same pattern object that processing
 * tests, and its timer refreshes the controls from the parameters.
 */
#include "blocks/midi_transform/MIDIGate.h"

#include "framework/MidiBufferTools.h"

namespace brivota
{

MIDIGate::MIDIGate()
    : MidiTransformBlock (getIdentifier(), 1, { "Input/Gate signal" }, { "Output" }, { "In/Ctrl" }, { "Out" })
{
}

void MIDIGate::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    if (midi.isEmpty())
        return;

    const auto& staged = *midiPortBuffers.getUnchecked (0);
    for (const auto meta : staged)
    {
        if (pattern.matches (MidiMessageView (meta)))
        {
            // The whole staged buffer is merged, so messages before the match pass too. The return
            // has to follow: a second match would merge the block again and double each message.
            MidiBufferTools::merge (*midi.getUnchecked (0), staged, numSamples, midiScratch);
            return;
        }
    }
}

//==============================================================================
MIDIGate::MIDIGateEditor::MIDIGateEditor (MIDIGate& block)
    : InternalPluginEditor (block),
      controls (block.pattern, *this, juce::Justification::centred)
{
    setSize (400, 150);
    startTimer (timerIntervalMs);
}

MIDIGate::MIDIGateEditor::~MIDIGateEditor()
{
    stopTimer();
}

void MIDIGate::MIDIGateEditor::resized()
{
    const int w = getWidth();
    controls.setBounds ({ { 100, 20, 120, 24 }, { 100, 50, w - 110, 24 }, { 100, 80, w - 170, 24 }, { 100, 110, w - 170, 24 } });
}

void MIDIGate::MIDIGateEditor::timerCallback()
{
    controls.updateFromParameters();
}

} // namespace brivota
