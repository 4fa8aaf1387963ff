#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/PlainProcessor.h"

namespace brivota::test
{

/** "Tessel Test Instrument": sounds a sine (at 440 Hz until a note picks another pitch) on every
    enabled output channel. Buses: input "Sidechain" and outputs "Main" and "Aux", each mono or
    stereo; every bus but "Main" can be switched off; buses can be added (up to 2 inputs and 4
    outputs) and removed down to one per side.

    Built as a VST3 bundle; tests may also run this class in-process, where JUCE's VST3 host
    does not reach (a hosted VST3 never changes its number of buses). */
class TestInstrument : public PlainProcessor
{
public:
    TestInstrument();

    static constexpr float level = 0.25f;
    static constexpr int maxInputBuses = 2, maxOutputBuses = 4;

    const juce::String getName() const override { return "Tessel Test Instrument"; }
    void prepareToPlay (double sampleRate, int) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    bool acceptsMidi() const override { return true; }

    bool isBusesLayoutSupported (const BusesLayout&) const override;
    bool canAddBus (bool isInput) const override;
    bool canRemoveBus (bool isInput) const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

private:
    juce::AudioParameterFloat* gain = nullptr;
    double sampleRate = 44100.0, phase = 0.0, frequency = 440.0;
};

} // namespace brivota::test
