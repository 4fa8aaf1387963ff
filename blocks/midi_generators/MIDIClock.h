#pragma once

#include <atomic>

#include "blocks/midi_generators/ClockTicks.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

/** Sends MIDI timing clock (0xF8) on "ClkOut" at a tempo and a subdivision of the whole note,
    free-running or locked to the play head's musical position, and MIDI time code on "MTC"
    while the play head plays: a full frame at the first frame boundary, then quarter frames.

    Everything it sends is made on the audio thread while it is processed. */
class MIDIClock : public InternalPlugin,
                  private juce::AudioProcessorParameter::Listener
{
public:
    class MIDIClockEditor;

    MIDIClock();
    ~MIDIClock() override;

    static juce::String getIdentifier() { return "MIDI Clock"; }

    int getNumMidiInputPorts() const override  { return 0; }
    int getNumMidiOutputPorts() const override { return 2; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    using InternalPlugin::processMidiPorts;
    void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi) override;
    void processMidiPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi) override;

    /** The rate code of a "smpteType" index (0, 1, 3) and its frames per second. */
    static int rateCodeOf (int smpteIndex) noexcept { return smpteIndex >= 2 ? 3 : juce::jmax (0, smpteIndex); }
    static int framesPerSecondOf (int rateCode) noexcept { return rateCode == 0 ? 24 : rateCode == 1 ? 25 : 30; }

    /** The period "BPM" and the subdivision give, in ms. */
    float computePeriodMs() const noexcept;

    const ClockTicks& getTicks() const noexcept { return ticks; }

    juce::AudioParameterFloat* bpm = nullptr;
    juce::AudioParameterChoice* subdivision = nullptr;
    juce::AudioParameterBool* masterClock = nullptr;
    juce::AudioParameterChoice* smpteType = nullptr;
    juce::AudioParameterBool* mtcEnabled = nullptr;
    juce::AudioParameterFloat* numerator = nullptr;
    juce::AudioParameterFloat* denominator = nullptr;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    template <typename Sample>
    void processClock (juce::AudioBuffer<Sample>& audio, const juce::Array<juce::MidiBuffer*>& midi);

    void placeTicks (juce::MidiBuffer* out, int numSamples);
    void sendTimeCode (juce::MidiBuffer* out, int numSamples);
    void setFrameRate (int smpteIndex) noexcept;

    ClockTicks ticks;

    // Time code: the frame rate is set from any thread, the rest is the audio thread's.
    std::atomic<int> mtcRateCode { 0 };
    std::atomic<bool> mtcRunning { false };
    int quarterFramePiece = 0;
    int quarterFrameNibbles[8] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIClock)
};

} // namespace brivota
