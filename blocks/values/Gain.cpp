/*
 * Scales mono audio in place by the latest gain value, once per block. The connection handlers
 * keep audioInUse up to date, and processValues reads it to leave an unwired block's audio alone.
 */
#include "blocks/values/Gain.h"

#include "framework/SampleVectors.h"

namespace brivota
{

Gain::Gain()
    : ValueBlock (getIdentifier(), { 0, 1, 0, 0, 1, 1 }, { "Audio Input", "Gain" }, { "Audio Output" },
                  { "AudioIn", "Gain" }, { "AudioOut" },
                  BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true)
                                   .withOutput ("Output 1", juce::AudioChannelSet::mono(), true))
{
    audioInUse = false;
}

juce::PluginDescription Gain::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Audio");
}

void Gain::portConnected (int portIndex, bool isInput, int portKind)
{
    // The base handler runs first, so that updateAudioInUse judges the connections after the
    // change.
    ValueBlock::portConnected (portIndex, isInput, portKind);
    updateAudioInUse();
}

void Gain::portDisconnected (int portIndex, bool isInput, int portKind)
{
    ValueBlock::portDisconnected (portIndex, isInput, portKind);
    updateAudioInUse();
}

// Condenses two connection lists into one atomic flag, so processing need not read lists that the
// handlers change.
void Gain::updateAudioInUse()
{
    // Position 0 is the audio port on both sides; the value input never counts.
    audioInUse = inputConnected.get (0) && outputConnected.get (0);
}

void Gain::processValues (const Block& block)
{
    const int n = block.numSamples;
    if (n <= 0 || ! audioInUse.load (std::memory_order_relaxed))
        return;

    const auto factor = (float) lastValue (0);
    // Compared after rounding to float, so a gain of 1.00000001 also skips the multiplication.
    if (factor == 1.0f)
        return;
    // 0 silences as applyGain does, marking the buffer clear.
    if (factor == 0.0f)
        block.audio.applyGain (0, n, factor);
    else
        SampleVectors::multiply (block.audio.getWritePointer (0), factor, n);
}

} // namespace brivota
