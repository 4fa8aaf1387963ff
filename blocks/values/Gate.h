#pragma once

#include "blocks/values/RoutingBlock.h"

namespace brivota
{

/** "Conditional Gate": passes "SignalIn" to "Out" for a whole processing block while the last
    values of its two controls, "CtrlIn1" and "CtrlIn2", are approximately equal at the block's
    end; closed, audio is silenced and value and MIDI events of the block are dropped. An
    unwired control reads 0, so a new gate is open. Closing in MIDI mode ends the notes the
    gate let through, on the first sample. */
class Gate : public RoutingBlock
{
public:
    Gate();
    ~Gate() override;

    static juce::String getIdentifier() { return "Conditional Gate"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void portDisconnected (int portIndex, bool isInput, int portKind) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    using ValueBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** The ports for the current kind; message thread. Returns "". */
    juce::String rebuildPorts();

    /** Whether the last processing block was open. */
    bool isOpen() const noexcept { return open.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> open { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gate)
};

} // namespace brivota
