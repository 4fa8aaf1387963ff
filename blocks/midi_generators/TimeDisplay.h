#pragma once

#include "blocks/midi_generators/PlayPositionCopy.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

/** Shows where the play head stands: bars, beats, sixteenths and hundredths; hours to
    milliseconds; samples; tempo and time signature. No ports: each processing block it copies
    the play head's position, which its editor reads and formats every 66 ms. */
class TimeDisplay : public InternalPlugin
{
public:
    class TimeDisplayEditor;

    TimeDisplay();
    ~TimeDisplay() override;

    static juce::String getIdentifier() { return "Time Display"; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool prefersCompactView() const override { return true; }

    using InternalPlugin::processMidiPorts;
    void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi) override;
    void processMidiPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi) override;

    /** The last position a processing block copied; false before the first, or while the play
        head gives none. */
    bool readPosition (PlayPositionCopy::Position& position) const noexcept { return copy.read (position); }

    /** The five texts of the display. */
    struct Texts
    {
        juce::String bars, seconds, samples, tempo, timeSignature;
    };

    /** A time signature part of 0 or less counts as 4; a number that is not finite counts as 0. */
    static Texts format (const PlayPositionCopy::Position& position);

private:
    void copyPosition (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept;

    PlayPositionCopy copy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeDisplay)
};

} // namespace brivota
