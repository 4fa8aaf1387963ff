#pragma once

#include "blocks/values/ValueBlock.h"

namespace brivota
{

/** "Gain": multiplies its mono audio by the last value that reached "Gain", over the whole
    block that value arrived in, with no smoothing. The factor is 0 until the first value, so a
    new block is silent; the audio passes untouched unless both audio ports have a wire. */
class Gain : public ValueBlock
{
public:
    Gain();

    static juce::String getIdentifier() { return "Gain"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void portConnected (int portIndex, bool isInput, int portKind) override;
    void portDisconnected (int portIndex, bool isInput, int portKind) override;

    double getFactor() const noexcept { return lastValue (0); }

protected:
    void processValues (const Block& block) override;

private:
    void updateAudioInUse();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gain)
};

} // namespace brivota
