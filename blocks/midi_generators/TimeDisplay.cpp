#include "blocks/midi_generators/TimeDisplay.h"

#include <cmath>

#include "blocks/midi_generators/TimeDisplayEditor.h"

namespace brivota
{

TimeDisplay::TimeDisplay()
    : InternalPlugin (getIdentifier(), {}, {}, {}, {})
{
}

TimeDisplay::~TimeDisplay() = default;

juce::AudioProcessorEditor* TimeDisplay::createEditor()
{
    return new TimeDisplayEditor (*this);
}

void TimeDisplay::processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    copyPosition (midi, audio.getNumSamples());
}

void TimeDisplay::processMidiPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi)
{
    copyPosition (midi, audio.getNumSamples());
}

void TimeDisplay::copyPosition (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept
{
    updateMidiPortActivity (midi, 0, numSamples, true);

    // Without a play head the copy keeps what it had.
    if (auto* playHead = getPlayHead())
    {
        const auto info = playHead->getPosition();
        copy.write (info.hasValue() ? PlayPositionCopy::Position::from (*info) : PlayPositionCopy::Position(),
                    info.hasValue());
    }

    updateMidiPortActivity (midi, 0, numSamples, false);
}

namespace
{
double finite (double x) noexcept { return std::isfinite (x) ? x : 0.0; }

// trunc into an int, inside the int range.
juce::int64 truncated (double x) noexcept
{
    return (juce::int64) juce::jlimit (-2147483648.0, 2147483647.0, std::trunc (finite (x)));
}

// Zero-padded to the width; a negative number keeps its minus in front of the padded digits.
juce::String padded (juce::int64 value, int width)
{
    const auto magnitude = value < 0 ? (juce::uint64) 0 - (juce::uint64) value : (juce::uint64) value;
    const auto digits = juce::String (magnitude).paddedLeft ('0', width);
    return value < 0 ? "-" + digits : digits;
}
} // namespace

TimeDisplay::Texts TimeDisplay::format (const PlayPositionCopy::Position& p)
{
    // A play head that reports no signature (0) must not make the arithmetic divide by zero.
    const int num = p.timeSigNumerator > 0 ? p.timeSigNumerator : 4;
    const int den = p.timeSigDenominator > 0 ? p.timeSigDenominator : 4;
    const double ppq = finite (p.ppqPosition);
    const double barStart = finite (p.ppqPositionOfLastBarStart);

    const double qpb = num * 4.0 / den;
    const double bars = ppq / qpb;
    const auto bar = truncated (bars + 1.0);
    const double frac = barStart > 0.0 ? (ppq - barStart) / qpb : bars - std::floor (bars);
    const double beatLength = 1.0 / num;
    const auto beat = truncated ((double) truncated (frac / beatLength) * beatLength * num + 1.0);
    const double sixteenths = num * 16.0 / den * frac;
    const auto perBeat = juce::jmax ((juce::int64) 1, (juce::int64) (16 / den));
    const auto i = truncated (sixteenths) % perBeat;
    const auto sixteenth = i + 1;
    const auto hundredths = truncated ((sixteenths - (double) (beat - 1) * (16.0 / den) - (double) i) * 100.0);

    Texts t;
    t.bars = padded (bar, 5) + "." + padded (beat, 2) + "." + padded (sixteenth, 2) + "." + padded (hundredths, 2);

    // A time before zero shows as the same clock with a minus in front.
    const double s = finite (p.timeInSeconds);
    const double a = std::abs (s);
    const auto hours = truncated (a / 3600.0);
    const auto minutes = truncated ((a - 3600.0 * (double) hours) / 60.0);
    const auto secs = truncated (a - 3600.0 * (double) hours - 60.0 * (double) minutes);
    const auto ms = truncated ((a - 3600.0 * (double) hours - 60.0 * (double) minutes - (double) secs) * 1000.0);
    t.seconds = (s < 0.0 ? "-" : "") + padded (hours, 2) + ":" + padded (minutes, 2) + ":" + padded (secs, 2) + "." + padded (ms, 3);

    // The whole 64-bit count: no wrap after 2^31 samples.
    t.samples = padded (p.timeInSamples, 10);
    t.tempo = juce::String (truncated (p.bpm)) + " BPM";
    t.timeSignature = juce::String (num) + " / " + juce::String (den);
    return t;
}

} // namespace brivota
