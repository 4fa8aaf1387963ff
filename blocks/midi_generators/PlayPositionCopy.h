#pragma once

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

namespace brivota
{

/** The play head's position as one block read it, handed from the audio thread to the message
    thread without a lock: a sequence count that the writer makes odd while it writes. A reader
    that sees the count change (or odd) reads again, so it never gets half of one block and half
    of the next. One writer; any number of readers. */
class PlayPositionCopy
{
public:
    /** What the display needs of a position. Fields the play head leaves out keep the values of
        a fresh juce::AudioPlayHead::CurrentPositionInfo (120 bpm, 4/4, all times 0). */
    struct Position
    {
        double bpm = 120.0;
        int timeSigNumerator = 4, timeSigDenominator = 4;
        juce::int64 timeInSamples = 0;
        double timeInSeconds = 0.0, ppqPosition = 0.0, ppqPositionOfLastBarStart = 0.0;
        bool isPlaying = false;

        static Position from (const juce::AudioPlayHead::PositionInfo& info) noexcept;
    };

    /** Audio thread: stores what the play head gave; valid is false when it gave no position. */
    void write (const Position& position, bool valid = true) noexcept;

    /** Any thread: the last position written, whole; false (and the argument untouched) when
        none was written yet or the last was not valid. */
    bool read (Position& position) const noexcept;

private:
    std::atomic<juce::uint32> sequence { 0 };
    std::atomic<bool> valid { false };
    std::atomic<double> bpm { 120.0 };
    std::atomic<int> numerator { 4 }, denominator { 4 };
    std::atomic<juce::int64> samples { 0 };
    std::atomic<double> seconds { 0.0 }, ppq { 0.0 }, barStart { 0.0 };
    std::atomic<bool> playing { false };
};

} // namespace brivota
