/*
 * Routes one of several value, MIDI or audio inputs to a single output, picked by a control value
 * on value input 0. A property change queues an input count, renews the port order and asks for a
 * port refresh, which comes back through portsHandler to rebuildPorts. That takes the queued count
 * and has the base record the new kind and count for processing, which therefore follows the ports
 * as built and not a property that is ahead of them.
 */
#include "blocks/values/Selector.h"

#include "blocks/values/PortRebuild.h"

namespace brivota
{

Selector::Selector()
    : RoutingBlock (getIdentifier(), { 0, 3, 0, 1 }, { "Ctrl", "Input 1", "Input 2" }, { "Output" },
                    { "Ctrl", "In1", "In2" }, { "Out" })
{
    setProperty ("SignalType", (int) valuePort, false);
    setProperty ("Inputs", 2, false);

    auto& actions = getCustomActions();
    actions.portsHandler = [this] (const juce::String&) { return rebuildPorts(); };

    // Set by hand before the first build, since rebuildPorts returns at once while the pending
    // count is 0.
    pendingInputs = 2;
    updatePortOrder (pendingInputs);
    rebuildPorts();
}

Selector::~Selector() = default;

juce::PluginDescription Selector::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Universal");
}

//==============================================================================
int Selector::currentInputs() const noexcept
{
    // For values the control shares the kind of the inputs and is taken off: 3 value ports mean 2
    // inputs.
    const int kind = requestedSignalType();
    if (kind == valuePort)
        return numValueInputPorts - 1;
    return kind == midiPort ? numMidiInputPorts : numAudioInputPorts;
}

void Selector::propertyChanged (const juce::String& name, const juce::var& v)
{
    if (name == "Inputs")
    {
        const int inputs = limitCount (v);
        // A stored 40 differs from its limited 16, so it is replaced first.
        if (PropertyFollower::toNumber (v) != (double) inputs)
        {
            // Written back whole and in range; the change comes back here with it.
            setProperty ("Inputs", inputs, true);
            return;
        }
        if (inputs != currentInputs())
        {
            pendingInputs = inputs;
            updatePortOrder (inputs);
            customActions->refreshPorts ({});
        }
    }
    else if (name == "SignalType")
    {
        // The last rebuild set the pending count to 0, so even an unchanged count must be queued
        // again for the new kind.
        pendingInputs = limitCount (getProperty ("Inputs", 2));
        updatePortOrder (pendingInputs);
        customActions->refreshPorts ({});
    }
}

void Selector::updatePortOrder (int inputs)
{
    const int kind = requestedSignalType();
    // Value inputs start after the control: two inputs give v.0, v.1, v.2 for values but v.0, m.0,
    // m.1 for MIDI.
    juce::StringArray order { "v.0" };
    for (int i = 1; i <= inputs; ++i)
        order.add (kind == valuePort ? "v." + juce::String (i)
                 : kind == midiPort  ? "m." + juce::String (i - 1)
                                     : "a." + juce::String (i - 1));

    // Processing reads the list for the activity stamps: it changes under its lock, by a swap.
    const juce::ScopedLock sl (getCallbackLock());
    inputPortOrder.swapWith (order);
}

void Selector::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    addRoutingRows (components, target, "Inputs");
}

juce::String Selector::rebuildPorts()
{
    if (pendingInputs <= 0)
        return {};

    const int n = pendingInputs;
    const int kind = requestedSignalType();
    auto names = numbered ({ "Ctrl" }, "Input ", n);
    auto ids = numbered ({ "Ctrl" }, "In", n);

    // Taking the count makes a repeated refresh do nothing until another change queues one.
    pendingInputs = 0;
    return rebuildFor (kind, n, portsOf (kind, 1, n, 1), [&]
    {
        inputPortNames.swapWith (names);
        inputPortIds.swapWith (ids);
        clearSelection();
    });
}

//==============================================================================
void Selector::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                             const juce::Array<ValueEventBuffer*>& values)
{
    const Block block { audio, midi, values, audio.getNumSamples() };
    receiveInputs (block);

    // Kind, count and ports change together under the callback lock, which the graph holds here.
    const int kind = getAppliedSignalType();
    const int n = appliedPaths();
    const int held = getNumValueInputsHeld (block);
    const int picked = takeSelection (block, n);

    if (kind == valuePort)
    {
        // The held ports include the control, so picking input 2 needs 3 of them.
        if (picked > 0 && picked < held)
            passValues (block, 0, inputEvents (picked));
    }
    else if (kind == midiPort)
    {
        // Every input feeds the one output: notes left on another input end there.
        endNotesBesides (block, picked - 1, [] (int) { return 0; });
        const int copies = juce::jmin (block.midi.size(), midiPortBuffers.size(), getNumMidiInputPorts());
        if (picked > 0 && picked <= copies)
            passMidi (block, 0, picked - 1, *midiPortBuffers.getUnchecked (picked - 1));
    }
    else if (picked > 1 && picked <= audio.getNumChannels() && audio.getNumSamples() > 0)
    {
        // Output and input 1 share channel 0, so picks of 0 and 1 need no copy; a pick of 3 copies
        // channel 2 over it.
        audio.copyFrom (0, 0, audio, picked - 1, 0, audio.getNumSamples());
    }

    stampOutputs (block);
}

} // namespace brivota
