#include "blocks/values/Noise.h"

namespace brivota
{

Noise::Noise()
    : InternalPlugin (getIdentifier(), {}, { "Output" }, {}, { "Output" },
                      BusesProperties().withOutput ("Output", juce::AudioChannelSet::mono(), true))
{
    numAudioOutputPorts = 1;

    // Each seeding mixes in the clock, the object's address and a process-wide seed that the
    // previous seeding changed; twice, so blocks made within one clock tick still differ.
    random.setSeedRandomly();
    random.setSeedRandomly();
}

juce::PluginDescription Noise::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "DSP");
}

void Noise::processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&)
{
    const int n = audio.getNumSamples();
    if (audio.getNumChannels() < 1 || n <= 0)
        return;

    audio.setNotClear();
    auto* out = audio.getWritePointer (0);
    for (int i = 0; i < n; ++i)
        out[i] = 2.0f * random.nextFloat() - 1.0f;
}

} // namespace brivota
