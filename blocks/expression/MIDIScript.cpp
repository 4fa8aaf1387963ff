#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/MIDIScriptEditor.h"

namespace brivota
{

namespace
{
} // namespace

MIDIScript::MIDIScript (GlobalVariableStore* s)
    : MidiTransformBlock ("MIDI Script", 1, { "MIDI/Clock signal" }, { "Output signal" }, { "In" }, { "Out" }),
      script (s, nullptr)
{
    numMidiInputPorts = 1;
    numMidiOutputPorts = 1;
}

MIDIScript::~MIDIScript() = default;

void MIDIScript::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);
    xml.setAttribute (scriptTextAttribute, script.getText());
    copyXmlToBinary (xml, destData);
}

void MIDIScript::setStateInformation (const void* data, int sizeInBytes)
{
    // Another block's state, or none at all, changes neither the text nor the error flag.
    if (auto xml = restoreState (data, sizeInBytes, false))
        script.compileScript (xml->getStringAttribute (scriptTextAttribute, script.getText()));
}

void MIDIScript::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    ScriptEnvironment::Run run (script, midi.isEmpty() ? nullptr : midi.getUnchecked (0));
    script.updatePlayPosition (getPlayHead());
    if (! run.canRun())
        return; // the staged messages are dropped

    for (const auto meta : *midiPortBuffers.getUnchecked (0))
    {
        script.setMessage (meta.data, meta.numBytes);
        double ignored = 0.0;
        if (! run.evaluate (meta.samplePosition, ignored))
            return; // ran away: the error flag silences the block from here on
    }
}

juce::AudioProcessorEditor* MIDIScript::createEditor()
{
    return new MIDIScriptEditor (*this);
}

} // namespace brivota
