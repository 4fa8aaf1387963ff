#pragma once

#include "blocks/values/RoutingBlock.h"

namespace brivota
{

/** "Selector": passes one of its n inputs ("Inputs", 1..16) to its single output. The value
    input "Ctrl" picks input 1..n by its last event of the block (else its last value),
    truncated toward zero; any other value passes nothing in Value and MIDI mode and leaves
    input 1 on the output in Audio mode. An unwired "Ctrl" keeps the last selection. Leaving
    an input in MIDI mode ends the notes it let through, on the first sample. */
class Selector : public RoutingBlock
{
public:
    Selector();
    ~Selector() override;

    static juce::String getIdentifier() { return "Selector"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    using ValueBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** The ports for the pending input count and the current kind; message thread. Returns "". */
    juce::String rebuildPorts();

    /** Inputs the next rebuild builds; 0 when none is pending. */
    int getPendingInputs() const noexcept { return pendingInputs; }

    /** The input the last processing block passed (1..n), 0 for none. */
    int getSelection() const noexcept { return selectedPath(); }

private:
    void updatePortOrder (int inputs);
    int currentInputs() const noexcept;

    int pendingInputs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
};

} // namespace brivota
