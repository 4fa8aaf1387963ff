#pragma once

#include <atomic>

#include "blocks/values/ValueBlock.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** "Audio->Value": samples its mono audio input ("In") into value events on "Out": every
    sample ("Audio rate"), one sample every trunc(sample rate / "Rate") samples on a grid kept
    across blocks ("Custom rate"), or one sample per event on "Trig", spread evenly from the
    block's start ("Triggered", the default). An Alt click sends the last sampled value
    again, also while the audio input has no wire (which stops the sampling). */
class AudioToValue : public ValueBlock
{
public:
    enum Mode
    {
        audioRate = 0,
        customRate = 1,
        triggered = 2
    };

    AudioToValue();
    ~AudioToValue() override;

    static juce::String getIdentifier() { return "Audio->Value"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void portConnected (int portIndex, bool isInput, int portKind) override;
    void portDisconnected (int portIndex, bool isInput, int portKind) override;
    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** Samples between two "Custom rate" sample points: trunc(sampleRate / rate) when that is
        an integer of at least 1 (and within int), else 1. */
    static int intervalFor (double sampleRate, double rate) noexcept;

    double getLastSampled() const noexcept { return lastSampled; }

protected:
    void processValues (const Block& block) override;

private:
    void sample (const Block& block, const float* x);
    int currentMode() const noexcept;

    PropertyFollower mode { *this, "Mode" };
    std::atomic<double> rate { 25.0 };

    // A change of "Mode" or "Rate" (message thread) asks the audio thread to restart the grid.
    std::atomic<bool> restartGrid { false };
    int countdown = 0;
    double lastSampled = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioToValue)
};

} // namespace brivota
