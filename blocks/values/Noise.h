#pragma once

#include "framework/InternalPlugin.h"

namespace brivota
{

/** "Noise": white noise, uniform in [-1, 1), on one mono audio output. Each block has its own
    generator, seeded from the clock, so two blocks never play the same sequence. */
class Noise : public InternalPlugin
{
public:
    Noise();

    static juce::String getIdentifier() { return "Noise"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    using InternalPlugin::processMidiPorts;
    void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi) override;

    /** Test hook: the next samples follow this seed. Before processing starts. */
    void setSeed (juce::int64 seed) { random.setSeed (seed); }

private:
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Noise)
};

} // namespace brivota
