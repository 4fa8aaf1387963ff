#pragma once

#include "blocks/values/RoutingBlock.h"

namespace brivota
{

/** "Distributor": passes its single input to one of its n outputs ("Outputs", 1..16). The
    value input "Ctrl" picks output 1..n by its last event of the block (else its last value),
    truncated toward zero; any other value passes nothing in Value and MIDI mode and leaves the
    input on output 1 in Audio mode. Unwiring "Ctrl" sets it to 0, which picks nothing.
    Leaving an output in MIDI mode ends the notes sent along it, there, on the first sample. */
class Distributor : public RoutingBlock
{
public:
    Distributor();
    ~Distributor() override;

    static juce::String getIdentifier() { return "Distributor"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void portDisconnected (int portIndex, bool isInput, int portKind) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    using ValueBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** The ports for the pending output count and the current kind; message thread. Returns "". */
    juce::String rebuildPorts();

    /** Outputs the next rebuild builds; 0 when none is pending. */
    int getPendingOutputs() const noexcept { return pendingOutputs; }

    /** The output the last processing block passed (1..n), 0 for none. */
    int getSelection() const noexcept { return selectedPath(); }

private:
    void updateInputOrder();
    void updateOutputOrder (int outputs);
    int currentOutputs() const noexcept;

    int pendingOutputs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Distributor)
};

} // namespace brivota
