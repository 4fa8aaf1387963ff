#pragma once

#include <atomic>

#include "blocks/values/ValueBlock.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** "Smoother": turns its input into an audio signal that moves in a straight line to each new
    target, over "TransitionTime" milliseconds (floor (T / 1000 x rate) samples). The input is a
    value input ("InputType" 8192), whose events set targets from their own positions on, or an
    audio input (0), whose every sample does; a target equal to the current one changes
    nothing. A new time makes the output jump to its target; the audio thread applies it at
    its next block, so the smoother is never reset under its feet. */
class SmoothedValue : public ValueBlock
{
public:
    SmoothedValue();
    ~SmoothedValue() override;

    static juce::String getIdentifier() { return "Smoother"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    bool prefersCompactView() const override { return true; }
    bool changesPortsWhileWired() const override { return true; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    using ValueBlock::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Ports for the current "InputType"; message thread. Returns "": no wire moves. */
    juce::String rebuildPorts();

    bool hasAudioInput() const noexcept { return getNumAudioInputPorts() > 0; }

    /** The samples of a transition of `milliseconds` at `sampleRate` (0 for anything odd). */
    static int stepsFor (double milliseconds, double sampleRate) noexcept;

protected:
    void processValues (const Block&) override {}

private:
    void requestReset (double sampleRate) noexcept;

    PropertyFollower inputType { *this, "InputType" };
    PropertyFollower transitionTime { *this, "TransitionTime" };

    // Audio thread only, once processing has started.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother;

    static constexpr int noReset = -1;
    std::atomic<int> pendingSteps { noReset };
    std::atomic<double> lastSampleRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothedValue)
};

} // namespace brivota
