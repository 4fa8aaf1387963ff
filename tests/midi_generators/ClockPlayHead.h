#pragma once

#include "engine/FullAudioProcessorPlayer.h"

namespace brivota::test
{

/** A play head that moves on as the device player does after each block it renders while
    playing, for graphs rendered block by block in tests. */
struct ClockPlayHead : juce::AudioPlayHead
{
    ClockPlayHead()
    {
        record.bpm = 120.0;
        record.timeSigNumerator = 4;
        record.timeSigDenominator = 4;
        record.isPlaying = true;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setBpm (record.bpm);
        info.setTimeSignature (TimeSignature { record.timeSigNumerator, record.timeSigDenominator });
        info.setTimeInSamples (record.timeInSamples);
        info.setTimeInSeconds (record.timeInSeconds);
        if (hasPpq)
            info.setPpqPosition (record.ppqPosition);
        if (hasBarStart)
            info.setPpqPositionOfLastBarStart (record.ppqPositionOfLastBarStart);
        info.setIsPlaying (record.isPlaying);
        return info;
    }

    /** After a rendered block of n samples. */
    void advance (int n)
    {
        if (record.isPlaying)
            FullAudioProcessorPlayer::advancePosition (record, n, sampleRate);
    }

    /** Moves to a sample time, the position following it at the current tempo. */
    void jumpTo (juce::int64 samples)
    {
        record.timeInSamples = samples;
        record.timeInSeconds = (double) samples / sampleRate;
        record.ppqPosition = (double) samples * record.bpm / (60.0 * sampleRate);
    }

    CurrentPositionInfo record;
    double sampleRate = 48000.0;
    bool hasPosition = true, hasPpq = true, hasBarStart = false;
};

} // namespace brivota::test
