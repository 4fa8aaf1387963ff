#pragma once

#include "framework/InternalPlugin.h"

namespace brivota
{

/** What Send and Receive share: a pass-through with one input and one output port whose kind
    follows the property "SignalType" (4096 MIDI, 8192 value, anything else audio with one mono
    bus "Input 1" and one "Output 1"). Both ports are mutable: the block adopts the kind of
    whatever is wired to it.

    A Send's output and the input of every Receive with the same label ("displayName" of the
    node, compared exactly) and the same "SignalType" are joined by hidden connections from
    channel "SignalType" to channel "SignalType" (port 0 of that kind); the structure editor
    makes and renews them. Several Sends into one Receive add up as wires into one input do.

    Port-refresh protocol, for the block's component on the canvas (an ActionListener on
    customActions):
    - portConnected stores the wire's kind in "SignalType" with notification; a changed text
      reaches propertyChanged, which calls customActions->refreshPorts ("") and so sends
      "refreshPorts". The ports are never changed inside the property handler.
    - On "refreshPorts" the component takes the stored text (customActions->takePortsText) and
      calls customActions->portsHandler with it (updatePortsForSignalType). The result is
      always empty: no wire is renumbered.
    - updatePortsForSignalType rebuilds counts and buses and ends with postRefreshPorts. On
      "postRefreshPorts" the component rebuilds the pins (a Send shows only its input pin, a
      Receive only its output pin), marks the graph's topology changed (the graph renders the
      new ports only after its rebuild) and re-pairs all Sends and Receives.
    - setStateInformation runs portsHandler ("") itself, so a loaded block has the ports of
      its saved kind without any wire.
    Disconnection never changes the kind, and wires of an earlier kind are left in the graph:
    they carry nothing, since the render only addresses ports the block has. */
class TeleportBlock : public InternalPlugin
{
public:
    static constexpr const char* signalTypeProperty = "SignalType";

    ~TeleportBlock() override;

    bool isPortMutable (int, bool) const override { return true; }
    bool changesPortsWhileWired() const override { return true; }
    bool prefersCompactView() const override { return true; }

    void portConnected (int portIndex, bool isInput, int portKind) override;
    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** The current kind as stored in "SignalType" (4096 when absent). */
    int getSignalType();

    /** Rebuilds ports and buses for "SignalType" and posts "postRefreshPorts"; message thread.
        Returns "" (no port code to renumber). */
    juce::String updatePortsForSignalType();

    /** The description of both blocks: category "Teleport", no MIDI flags. */
    static juce::PluginDescription describe (const juce::String& name);
    juce::PluginDescription getBlockDescription() const override { return describe (name); }

protected:
    explicit TeleportBlock (const juce::String& name);

    /** How many ports of a kind the block may stamp in this call: its count of that kind, but
        never more than the buffers the call was given. The message thread may change the
        counts while the audio thread still renders with the previous render sequence. */
    template <typename Buffer>
    static int portsHeld (int count, const juce::Array<Buffer*>& buffers) noexcept
    {
        return juce::jlimit (0, buffers.size(), count);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TeleportBlock)
};

/** Takes in a signal; lights its input pin. */
class Send : public TeleportBlock
{
public:
    Send() : TeleportBlock (getIdentifier()) {}

    static juce::String getIdentifier() { return "Send"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }

    using TeleportBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;
};

/** Puts out what the Sends of its label and kind take in; lights its output pin. */
class Receive : public TeleportBlock
{
public:
    Receive() : TeleportBlock (getIdentifier()) {}

    static juce::String getIdentifier() { return "Receive"; }
    static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }

    using TeleportBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;
};

} // namespace brivota
