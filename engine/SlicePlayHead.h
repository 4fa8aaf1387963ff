#pragma once

#include <cmath>
#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

/** The play head a slice of a longer device block sees: the device block's position moved on
    by the samples rendered before the slice, as the player moves it on after a whole block
    while it plays. Without it every slice would read the block's start and repeat what the
    first one placed. */
class SlicePlayHead : public juce::AudioPlayHead
{
public:
    SlicePlayHead (juce::AudioPlayHead* inner, int offsetSamples, double sampleRate) noexcept
        : playHead (inner), offset (offsetSamples), rate (sampleRate)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        auto info = playHead->getPosition();
        if (! info.hasValue() || ! info->getIsPlaying() || offset == 0)
            return info;

        if (const auto time = info->getTimeInSamples())
            info->setTimeInSamples (*time + offset);
        if (rate > 0.0)
        {
            if (const auto seconds = info->getTimeInSeconds())
                info->setTimeInSeconds (*seconds + offset / rate);
            const auto ppq = info->getPpqPosition();
            const auto bpm = info->getBpm();
            if (ppq && bpm)
            {
                const double moved = *ppq + offset * *bpm / (rate * 60.0);
                info->setPpqPosition (moved);
                if (const auto signature = info->getTimeSignature())
                {
                    const double bar = (double) juce::jmax (1, signature->numerator)
                                     / (double) juce::jmax (1, signature->denominator) * 4.0;
                    info->setPpqPositionOfLastBarStart (bar * std::trunc (moved / bar));
                }
            }
        }
        return info;
    }

    bool canControlTransport() override { return playHead->canControlTransport(); }
    void transportPlay (bool shouldStartPlaying) override { playHead->transportPlay (shouldStartPlaying); }
    void transportRecord (bool shouldStartRecording) override { playHead->transportRecord (shouldStartRecording); }
    void transportRewind() override { playHead->transportRewind(); }

private:
    juce::AudioPlayHead* const playHead;
    const int offset;
    const double rate;
};

} // namespace brivota
