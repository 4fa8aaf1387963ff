/*
 * Passes one input on to one of several outputs, chosen by the control value, for value, MIDI or
 * audio signals. A changed property sets pendingOutputs and the port order, then asks for new
 * ports; the ports handler runs rebuildPorts, which puts the new kind, count and names in place.
 * Processing works only with the applied kind and count, never with the requested ones, so it
 * keeps to the old layout until the rebuild is done.
 */
#include "blocks/values/Distributor.h"

#include "blocks/values/PortRebuild.h"
#include "framework/DisconnectReset.h"

namespace brivota
{

namespace
{
juce::String portCode (int kind, int index)
{
    // Every kind other than value and MIDI gets an audio code.
    return InternalPlugin::makePortCode (index, kind == InternalPlugin::valuePort || kind == InternalPlugin::midiPort
                                                    ? kind : InternalPlugin::audioPort);
}
} // namespace

Distributor::Distributor()
    : RoutingBlock (getIdentifier(), { 0, 2, 0, 2 }, { "Ctrl", "Input" }, { "Output 1", "Output 2" },
                    { "Ctrl", "In" }, { "Out1", "Out2" })
{
    setProperty ("SignalType", (int) valuePort, false);
    setProperty ("Outputs", 2, false);

    auto& actions = getCustomActions();
    actions.portsHandler = [this] (const juce::String&) { return rebuildPorts(); };

    // Must be set before rebuildPorts, which takes 0 to mean that nothing is waiting.
    pendingOutputs = 2;
    updateInputOrder();
    updateOutputOrder (pendingOutputs);
    rebuildPorts();
}

Distributor::~Distributor() = default;

juce::PluginDescription Distributor::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Universal");
}

//==============================================================================
int Distributor::currentOutputs() const noexcept
{
    // Goes by the requested kind, as the ports of each kind are counted separately.
    const int kind = requestedSignalType();
    if (kind == valuePort)
        return numValueOutputPorts;
    return kind == midiPort ? numMidiOutputPorts : numAudioOutputPorts;
}

void Distributor::propertyChanged (const juce::String& name, const juce::var& v)
{
    if (name == "Outputs")
    {
        const int outputs = limitCount (v);
        // Only a whole number out of range is written back: a fraction in range stays as typed.
        const double number = PropertyFollower::toNumber (v);
        // NaN fails both comparisons and so counts as out of range. The upper bound is exclusive
        // at maxPaths + 1, which leaves a fraction just above maxPaths as typed.
        const bool inRange = number >= 1.0 && number < (double) maxPaths + 1.0;
        if (! inRange)
        {
            // The notification comes back here with the limited number, which is in range, and
            // that second call asks for the ports; going on after it would do the work twice.
            setProperty ("Outputs", outputs, true);
            return;
        }
        if (outputs != currentOutputs())
        {
            pendingOutputs = outputs;
            updateOutputOrder (outputs);
            customActions->refreshPorts ({});
        }
    }
    else if (name == "SignalType")
    {
        // A new kind needs new ports even when the count stays, so the count is read again:
        // rebuildPorts has set pendingOutputs back to 0 since the last change.
        pendingOutputs = limitCount (getProperty ("Outputs", 2));
        updateInputOrder();
        updateOutputOrder (pendingOutputs);
        customActions->refreshPorts ({});
    }
}

void Distributor::updateInputOrder()
{
    // The control always takes value port 0. A value signal therefore comes in on value port 1,
    // while MIDI and audio start at 0 of their own kind.
    juce::StringArray order { "v.0", portCode (requestedSignalType(), requestedSignalType() == valuePort ? 1 : 0) };
    // The list is declared before the lock, so the old strings swapped into it are freed only
    // after the lock is released.
    const juce::ScopedLock sl (getCallbackLock());
    inputPortOrder.swapWith (order);
}

void Distributor::updateOutputOrder (int outputs)
{
    juce::StringArray order;
    for (int i = 0; i < outputs; ++i)
        order.add (portCode (requestedSignalType(), i));

    // Processing reads the lists for the activity stamps: they change under its lock, by a swap.
    const juce::ScopedLock sl (getCallbackLock());
    outputPortOrder.swapWith (order);
}

void Distributor::portDisconnected (int portIndex, bool isInput, int portKind)
{
    disconnectResettingHeldValue (*this, portIndex, isInput, portKind);
}

void Distributor::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    addRoutingRows (components, target, "Outputs");
}

juce::String Distributor::rebuildPorts()
{
    // A refresh without a change waiting leaves the ports alone and returns an empty string.
    if (pendingOutputs <= 0)
        return {};

    const int n = pendingOutputs;
    const int kind = requestedSignalType();
    // Built ahead, so that the step handed to rebuildFor only has to swap them in.
    auto names = numbered ({}, "Output ", n);
    auto ids = numbered ({}, "Out", n);

    pendingOutputs = 0;
    // The step captures locals by reference and so must run before rebuildFor returns. It also
    // clears the selection, which was made among the old outputs.
    return rebuildFor (kind, n, portsOf (kind, 1, 1, n), [&]
    {
        outputPortNames.swapWith (names);
        outputPortIds.swapWith (ids);
        clearSelection();
    });
}

//==============================================================================
void Distributor::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                const juce::Array<ValueEventBuffer*>& values)
{
    const Block block { audio, midi, values, audio.getNumSamples() };
    receiveInputs (block);

    // Kind, count and ports change together under the callback lock, which the graph holds here.
    const int kind = getAppliedSignalType();
    const int n = appliedPaths();
    const int held = getNumValueInputsHeld (block);
    // Counts from 1, with 0 for no selection, hence the picked - 1 wherever a path index is
    // needed.
    const int picked = takeSelection (block, n);

    if (kind == valuePort)
    {
        // Input 1 may be read only when the block holds both value inputs, the control and the
        // signal.
        if (picked > 0 && held > 1)
            passValues (block, picked - 1, inputEvents (1));
    }
    else if (kind == midiPort)
    {
        // Runs before any new MIDI is passed and also when nothing is picked, so notes begun on an
        // output that is no longer selected do not hang. Path and output index are the same here.
        endNotesBesides (block, picked - 1, [] (int path) { return path; });
        // The smallest of the three counts guards the access to the first input buffer below.
        const int copies = juce::jmin (block.midi.size(), midiPortBuffers.size(), getNumMidiInputPorts());
        if (picked > 0 && copies > 0)
            passMidi (block, picked - 1, picked - 1, *midiPortBuffers.getUnchecked (0));
    }
    else
    {
        const int numSamples = audio.getNumSamples();
        const int channels = juce::jmin (audio.getNumChannels(), n);
        // Output 1 shares channel 0 with the input; the others carry only what is moved there.
        for (int c = 1; c < channels; ++c)
            if (c != picked - 1)
                audio.clear (c, 0, numSamples);
        // Output 1 needs no move, as its channel already holds the input. For output 3 the loop
        // has cleared channel 1; channel 0 is now copied to channel 2 and then cleared, and the
        // reverse order would copy silence.
        if (picked > 1 && picked <= channels && numSamples > 0)
        {
            audio.copyFrom (picked - 1, 0, audio, 0, 0, numSamples);
            audio.clear (0, 0, numSamples);
        }
    }

    // Comes last, once the outputs hold what this block sends.
    stampOutputs (block);
}

} // namespace brivota
