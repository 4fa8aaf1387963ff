#pragma once

#include <atomic>
#include <memory>

#include "blocks/midi_generators/ClockTicks.h"
#include "blocks/values/ValueBlock.h"
#include "framework/ShownValue.h"

namespace brivota
{

/** "Clock": an event of value 1 on "ClkOut" at every tick, at the exact position of the tick;
    the period is a tempo and a subdivision, or a frequency, the two kept in step. Free-running
    or locked to the play head's musical position, like the MIDI clock.

    "BPM" and "Freq" set the tempo and the frequency while the graph runs: the period changes
    on the audio thread with the phase kept, the parameters follow on the message thread. */
class Clock : public ValueBlock,
              private juce::AudioProcessorParameter::Listener
{
public:
    class ClockEditor;

    Clock();
    ~Clock() override;

    static juce::String getIdentifier() { return "Clock"; }
    static juce::PluginDescription getPluginDescription()
    {
        return makeBlockDescription (getIdentifier(), false, false, "Events");
    }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** The parameters come back as they were written; the tempo and subdivision then decide
        the period, and a frequency out of step with them is pulled into it. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The tempo, frequency and period a change ends with once the two parameters have pulled
        each other into step (each clamped and stored as its parameter stores it). */
    struct Coupling
    {
        float periodMs, bpm, frequency;
    };

    enum class Changed { tempo, frequency, other };

    /** The coupling after a change of one of them (or of the subdivision: other), from what
        the block holds now. */
    Coupling couple (Coupling now, Changed changed, float subdivision) const noexcept;

    float getPeriodMs() const noexcept { return periodMs.load(); }
    const ClockTicks& getTicks() const noexcept { return ticks; }

    juce::AudioParameterChoice* subdivision = nullptr;
    juce::AudioParameterFloat* frequency = nullptr;
    juce::AudioParameterFloat* bpm = nullptr;
    juce::AudioParameterBool* masterClock = nullptr;
    juce::AudioParameterFloat* numerator = nullptr;
    juce::AudioParameterFloat* denominator = nullptr;

protected:
    void processValues (const Block& block) override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    float currentSubdivision() const noexcept { return ticks.subdivisionValue (subdivision->getIndex()); }
    void applyInput (float value, Changed changed) noexcept;

    /** Sets a parameter from the block itself: its listener call does nothing. */
    void setOwn (juce::AudioParameterFloat& parameter, float value);

    ClockTicks ticks;
    std::atomic<float> periodMs;
    bool coupled = false; // the first change couples whatever the period
    bool settingOwn = false;
    bool restoring = false;

    // The tempo and frequency the inputs asked for, handed to the message thread.
    std::unique_ptr<ShownValue> inputBpm, inputFrequency;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Clock)
};

} // namespace brivota
