#pragma once

#include "framework/InternalPlugin.h"

namespace brivota
{

/** The node that stands for a group of blocks on the level above it. It has no ports of its
    own and processes nothing: its inner blocks are ordinary nodes of the same graph.

    The structure editor gives it pins from the macro port blocks inside it by setting the six
    stored port counts (numAudioInputPorts ... numValueOutputPorts) directly, on the message
    thread; its block component opens the inner level instead of an editor. */
class Macro : public InternalPlugin
{
public:
    Macro();

    static juce::String getIdentifier() { return "Macro"; }
    static juce::PluginDescription getPluginDescription() { return makeBlockDescription (getIdentifier(), false, false, "Macro"); }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    using InternalPlugin::processPorts;
    void processPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>&) override {}

    void processPortsBypassed (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>&,
                               const juce::Array<ValueEventBuffer*>&) override {}
    void processPortsBypassed (juce::AudioBuffer<double>&, const juce::Array<juce::MidiBuffer*>&,
                               const juce::Array<ValueEventBuffer*>&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Macro)
};

} // namespace brivota
