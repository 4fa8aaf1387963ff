#pragma once

#include "blocks/values/ValueBlock.h"

namespace brivota
{

/** "ADSR": a linear attack-decay-sustain-release envelope started and released by "Gate",
    with its times in ms on "A", "D", "R" and its sustain level on "S". It multiplies the mono
    audio input by the envelope ("AudioOut", channel 0) and sends the envelope itself on
    "EnvOut" (channel 1).

    The level never leaves [0, 1]: each stage ends at the sample that reaches its target (the
    attack at 1, the decay at the sustain level, the release at 0) and the next one starts
    there. It works only while its audio passes through (audio in and out wired) or its
    envelope output is wired; otherwise gate events are dropped and the envelope stands still. */
class ADSR : public ValueBlock
{
public:
    enum State
    {
        idle = 0,
        attack,
        decay,
        sustain,
        release,
        retriggerFade
    };

    ADSR();

    static juce::String getIdentifier() { return "ADSR"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void portConnected (int portIndex, bool isInput, int portKind) override;
    void portDisconnected (int portIndex, bool isInput, int portKind) override;

    /** The envelope as the audio thread left it (for tests and the owner's display). */
    int getState() const noexcept { return state; }
    double getLevel() const noexcept { return level; }

    static constexpr double maxTimeMs = 10000.0;

protected:
    void processValues (const Block& block) override;

private:
    void updateAudioInUse();
    void gateOn (int numSamples) noexcept;
    void gateOff() noexcept;
    void startAttack() noexcept;
    void startDecay() noexcept;
    void enterSustain() noexcept;
    void render (float* audio, float* envelope, int numSamples) noexcept;
    void endOfBlock() noexcept;

    int state = idle;
    double level = 0.0, increment = 0.0;
    double attackMs = 0.0, decayMs = 0.0, sustainLevel = 0.0, releaseMs = 10.0;
    double samplesPerMs = 44.1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR)
};

} // namespace brivota
