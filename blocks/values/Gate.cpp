/*
 * Passes a value, MIDI or audio signal while its two control values are approximately equal.
 * processPorts takes in the inputs, decides once for the whole block whether it is open, treats
 * the signal by its kind and finally stamps the outputs. A new signal type goes through the port
 * refresh to rebuildPorts.
 */
#include "blocks/values/Gate.h"

#include "blocks/values/PortRebuild.h"
#include "framework/ApproximatelyEqual.h"
#include "framework/DisconnectReset.h"

namespace brivota
{

Gate::Gate()
    : RoutingBlock (getIdentifier(), { 0, 3, 0, 1 }, { "Signal Input", "Control Input 1", "Control Input 2" },
                    { "Output" }, { "SignalIn", "CtrlIn1", "CtrlIn2" }, { "Out" })
{
    setProperty ("SignalType", (int) valuePort, false);

    auto& actions = getCustomActions();
    // The refresh asked for in propertyChanged gets to rebuildPorts through this handler.
    actions.portsHandler = [this] (const juce::String&) { return rebuildPorts(); };
    rebuildPorts();
}

Gate::~Gate() = default;

juce::PluginDescription Gate::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Universal");
}

//==============================================================================
void Gate::propertyChanged (const juce::String& name, const juce::var&)
{
    if (name == "SignalType")
        customActions->refreshPorts ({});
}

void Gate::portDisconnected (int portIndex, bool isInput, int portKind)
{
    disconnectResettingHeldValue (*this, portIndex, isInput, portKind);
}

void Gate::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    addRoutingRows (components, target, nullptr);
}

juce::String Gate::rebuildPorts()
{
    // Read once, so the kind and the port counts made from it agree.
    const int kind = requestedSignalType();
    return rebuildFor (kind, 1, portsOf (kind, 2, 1, 1));
}

//==============================================================================
void Gate::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                         const juce::Array<ValueEventBuffer*>& values)
{
    const Block block { audio, midi, values, audio.getNumSamples() };
    receiveInputs (block);

    // The controls are the last two value inputs, whatever the kind.
    const int kind = getAppliedSignalType();
    // With a value signal three inputs are held and the controls are 1 and 2; with MIDI or audio
    // they are 0 and 1.
    const int held = getNumValueInputsHeld (block);
    const bool isOpen = held < 2 || approximatelyEqual (lastValue (held - 2), lastValue (held - 1));
    open.store (isOpen, std::memory_order_relaxed);

    if (kind == valuePort)
    {
        // With two inputs or fewer, input 0 would be a control and not the signal.
        if (isOpen && held > 2)
            passValues (block, 0, inputEvents (0));
    }
    else if (kind == midiPort)
    {
        // Runs before new MIDI is passed. When closed, -1 matches no output, so notes already sent
        // are ended and do not hang.
        endNotesBesides (block, isOpen ? 0 : -1, [] (int) { return 0; });
        if (isOpen && juce::jmin (block.midi.size(), midiPortBuffers.size(), getNumMidiInputPorts()) > 0)
            passMidi (block, 0, 0, *midiPortBuffers.getUnchecked (0));
    }
    else if (! isOpen)
    {
        // Audio stays in its own buffer: open needs no copy, closed has to silence it.
        audio.clear();
    }

    stampOutputs (block);
}

} // namespace brivota
