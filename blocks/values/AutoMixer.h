#pragma once

#include "framework/InternalPlugin.h"

namespace brivota
{

/** The auto mixers: 4, 8 or 16 mono or stereo inputs summed into one output that never
    exceeds full scale. When a block's sum peaks above 1.0 (and above the divisor in use), the
    divisor jumps to that peak from the block's first sample and glides linearly back to 1.0
    over 0.2 seconds of processed samples; the gain over each block ramps from 1/d0 to 1/d1.
    A stereo mixer measures both sides and divides them by one divisor. */
class AutoMixer : public InternalPlugin
{
public:
    ~AutoMixer() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    using InternalPlugin::processMidiPorts;
    void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi) override;

    int getNumInputs() const noexcept { return numInputs; }
    bool isStereo() const noexcept { return stereo; }

    /** The divisor in use now (1.0 at rest). */
    double getDivisor() const noexcept { return divisor.getCurrentValue(); }

    /** The length of the return to 1.0, in samples. */
    int getReturnLength() const noexcept { return returnLength; }

protected:
    AutoMixer (const juce::String& name, int numInputs, bool stereo);

    static juce::PluginDescription describe (const juce::String& name);

private:
    static BusesProperties mixerBuses (int numInputs, bool stereo);

    const int numInputs;
    const bool stereo;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> divisor;
    int returnLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoMixer)
};

#define BRIVOTA_AUTO_MIXER(ClassName, displayName, inputs, isStereo)                                   \
    class ClassName : public AutoMixer                                                                  \
    {                                                                                                   \
    public:                                                                                             \
        ClassName() : AutoMixer (getIdentifier(), inputs, isStereo) {}                                  \
        static juce::String getIdentifier() { return displayName; }                                     \
        static juce::PluginDescription getPluginDescription() { return describe (getIdentifier()); }    \
        juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); } \
    };

BRIVOTA_AUTO_MIXER (AutoMixer4m, "Auto Mixer 4m->1m", 4, false)
BRIVOTA_AUTO_MIXER (AutoMixer4s, "Auto Mixer 4s->1s", 4, true)
BRIVOTA_AUTO_MIXER (AutoMixer8m, "Auto Mixer 8m->1m", 8, false)
BRIVOTA_AUTO_MIXER (AutoMixer8s, "Auto Mixer 8s->1s", 8, true)
BRIVOTA_AUTO_MIXER (AutoMixer16m, "Auto Mixer 16m->1m", 16, false)
BRIVOTA_AUTO_MIXER (AutoMixer16s, "Auto Mixer 16s->1s", 16, true)

#undef BRIVOTA_AUTO_MIXER

} // namespace brivota
