/*
 * Sets up the port blocks of a macro's boundary and reports activity on their pins. The shared
 * base constructor gives them all the same port names, while the buffer counts and buses passed up
 * decide the signal kind: one MIDI buffer, one value buffer, or a mono bus each way. The
 * processing methods only read their buffers, since the signal is already in place.
 */
#include "blocks/values/MacroPortBlocks.h"

namespace brivota
{

MacroPortBlock::MacroPortBlock (const juce::String& n, int numMidiBuffers, int numValueBuffers,
                                const BusesProperties& buses)
    : InternalPlugin (n, numMidiBuffers, numValueBuffers, { "In Port" }, { "Out Port" }, { "In" }, { "Out" }, buses)
{
}

// One flag fills both MIDI fields, because a port block has MIDI on both sides or on neither.
juce::PluginDescription MacroPortBlock::describe (const juce::String& blockName, bool isMidi)
{
    return makeBlockDescription (blockName, isMidi, isMidi, "Macro");
}

//==============================================================================
MacroMidiPortBlock::MacroMidiPortBlock (const juce::String& n) : MacroPortBlock (n, 1, 0) {}

void MacroMidiPortBlock::processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    // Both pins read the one shared buffer; the events themselves stay where they are.
    const int numSamples = audio.getNumSamples();
    // Caps the count at the single port and gives 0 when no buffer was passed, so an empty array
    // is not indexed.
    const int numPorts = juce::jmin (1, midi.size());
    updateMidiPortActivity (midi, numPorts, numSamples, true);
    updateMidiPortActivity (midi, numPorts, numSamples, false);
}

//==============================================================================
MacroAudioPortBlock::MacroAudioPortBlock (const juce::String& n)
    : MacroPortBlock (n, 0, 0,
                      BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::mono(), true))
{
}

//==============================================================================
MacroValuePortBlock::MacroValuePortBlock (const juce::String& n) : MacroPortBlock (n, 0, 1) {}

// Writing to the buffer here would change what the output port delivers, as both ports share it.
void MacroValuePortBlock::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                                        const juce::Array<ValueEventBuffer*>& values)
{
    const int numSamples = audio.getNumSamples();
    const int numPorts = juce::jmin (1, values.size());
    updateValuePortActivity (values, numPorts, numSamples, true);
    updateValuePortActivity (values, numPorts, numSamples, false);
}

} // namespace brivota
