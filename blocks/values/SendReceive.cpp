#include "blocks/values/SendReceive.h"

#include "blocks/values/PortRebuild.h"

#include "framework/CustomActions.h"
#include "framework/HashName.h"

namespace brivota
{

TeleportBlock::TeleportBlock (const juce::String& n)
    : InternalPlugin (n, 1, 1, { "In Port" }, { "Out Port" }, { "In" }, { "Out" })
{
    // The MIDI and value buffers stay whatever the kind: the block never has to allocate one.
    numMidiInputPorts = 1;
    numMidiOutputPorts = 1;
    setProperty (signalTypeProperty, midiPort, false);

    customActions = std::make_unique<CustomActions> (this);
    customActions->portsHandler = [this] (const juce::String&) { return updatePortsForSignalType(); };
}

TeleportBlock::~TeleportBlock() = default;

juce::PluginDescription TeleportBlock::describe (const juce::String& blockName)
{
    return makeBlockDescription (blockName, false, false, "Teleport");
}

int TeleportBlock::getSignalType()
{
    return (int) getProperty (signalTypeProperty, midiPort);
}

//==============================================================================
void TeleportBlock::portConnected (int portIndex, bool isInput, int portKind)
{
    InternalPlugin::portConnected (portIndex, isInput, portKind);

    // A mutable port's wire is stored on the kind of its other end: that is the kind to adopt.
    // The same kind again leaves the text unchanged, so nothing is rebuilt.
    setProperty (signalTypeProperty, portKind, true);
}

void TeleportBlock::propertyChanged (const juce::String& propertyName, const juce::var&)
{
    if (propertyName.isEmpty() || hashName (propertyName) != hashName (signalTypeProperty))
        return;

    if (customActions != nullptr)
        customActions->refreshPorts ({});
}

juce::String TeleportBlock::updatePortsForSignalType()
{
    // The MIDI and value buffers made at construction serve every kind: none is allocated here.
    const int kind = getSignalType();
    PortSet ports;
    if (kind == midiPort)
        ports.midiInputs = ports.midiOutputs = 1;
    else if (kind == valuePort)
        ports.valueInputs = ports.valueOutputs = 1;
    else
        ports.audioInputs = ports.audioOutputs = 1;

    return rebuildPorts (*this, ports);
}

//==============================================================================
void Send::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                         const juce::Array<ValueEventBuffer*>& values)
{
    // Nothing to move: input and output share one buffer. Only the input pin is shown.
    const int numSamples = audio.getNumSamples();

    if (numMidiInputPorts != 0)
        updateMidiPortActivity (midi, portsHeld (1, midi), numSamples, true);
    else if (numValueInputPorts != 0)
        updateValuePortActivity (values, portsHeld (1, values), numSamples, true);
}

void Receive::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                            const juce::Array<ValueEventBuffer*>& values)
{
    // Only the output pin is shown.
    const int numSamples = audio.getNumSamples();

    if (numMidiInputPorts != 0)
        updateMidiPortActivity (midi, portsHeld (numMidiOutputPorts, midi), numSamples, false);
    else if (numValueInputPorts != 0)
        updateValuePortActivity (values, portsHeld (numValueOutputPorts, values), numSamples, false);
}

} // namespace brivota
