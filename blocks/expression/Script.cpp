/*
 * Hosts a ScriptEnvironment in a value block with one MIDI output. In each audio block, process()
 * takes the value inputs, opens a Run on the script, updates the play position and lets
 * runEvaluations() call the script through a lambda. The script reads the inputs straight from the
 * base class's inputValues cells, so they must be taken before the run starts. The state holds the
 * script's text beside what the base class saves, and restoring it compiles that text.
 */
#include "blocks/expression/Script.h"
#include "blocks/expression/ScriptEditor.h"

#include "framework/ValueIntake.h"

namespace brivota
{

const char* const Script::defaultText = "in1+in2+in3+in4+in5+in6+in7+in8";

namespace
{
} // namespace

// The script gets the address of inputValues[1], so in1 reads inputValues[1] and in8 reads
// inputValues[8]; cell 0 has no name in the script.
Script::Script (GlobalVariableStore* s)
    : ValueExpressionBlock ("Script", 0, { "MIDI Output", "Value Output" }, { "MIDIOut", "ValueOut" }),
      script (s, inputValues + 1)
{
    numMidiOutputPorts = 1;
    // Compiled here, so that a new block works without a restored state or an open editor.
    script.compileScript (defaultText);
}

Script::~Script() = default;

juce::PluginDescription Script::getPluginDescription()
{
    return makeBlockDescription ("Script", true, false, "Events");
}

void Script::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);
    xml.setAttribute (scriptTextAttribute, script.getText());
    copyXmlToBinary (xml, destData);
}

// A state without the script attribute falls back to the present text, which is then compiled
// again. A restored text that does not compile is still stored, with the error flag set.
void Script::setStateInformation (const void* data, int sizeInBytes)
{
    // Another block's state, or none at all, changes neither the text nor the error flag.
    if (auto xml = restoreState (data, sizeInBytes, false))
        script.compileScript (xml->getStringAttribute (scriptTextAttribute, script.getText()));
}

// One body for both sample types, since a virtual function cannot be a template; the two
// processPorts() overloads only forward to it.
template <typename Sample>
void Script::process (juce::AudioBuffer<Sample>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                      const juce::Array<ValueEventBuffer*>& values) noexcept
{
    const int numSamples = audio.getNumSamples();
    takeValueInputs (*this, values, numSamples);

    {
        // The inner scope ends the Run before the port activity is updated from the same MIDI
        // buffers. With no MIDI buffer the Run gets a null pointer.
        ScriptEnvironment::Run run (script, midi.isEmpty() ? nullptr : midi.getUnchecked (0));
        script.updatePlayPosition (getPlayHead());
        // With an error, or no program, recalculations wait for a script that compiles.
        if (run.canRun())
            runEvaluations (values, numSamples, [&] (double& result) { return run.evaluate (0, result); });
    }

    updateMidiPortActivity (midi, juce::jmin (1, midi.size()), numSamples, false);
    updateValuePortActivity (values, juce::jmin (1, values.size()), numSamples, false);
}

void Script::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                           const juce::Array<ValueEventBuffer*>& values)
{
    process (audio, midi, values);
}

void Script::processPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                           const juce::Array<ValueEventBuffer*>& values)
{
    process (audio, midi, values);
}

juce::AudioProcessorEditor* Script::createEditor()
{
    return new ScriptEditor (*this);
}

} // namespace brivota
