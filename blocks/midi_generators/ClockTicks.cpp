#include "blocks/midi_generators/ClockTicks.h"

namespace brivota
{

juce::StringArray ClockTicks::getSubdivisionChoices()
{
    // Made on each call: a static would outlive JUCE's leak detector at exit.
    return { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1", "24 PPQ", "Custom" };
}

float ClockTicks::subdivisionValue (int index) const noexcept
{
    static constexpr float fixed[customIndex] { 0.015625f, 0.03125f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f,
                                                1.0f / 96.0f };
    const int i = juce::jlimit (0, customIndex, index);
    return i == customIndex ? custom.load (std::memory_order_relaxed) : fixed[i];
}

void ClockTicks::prepare (double rate, float periodMs) noexcept
{
    // A period asked for meanwhile is kept: it is in ms, and is taken up at the new rate.
    sampleRate = rate;
    setRate (periodMs);
}

void ClockTicks::setRate (float periodMs) noexcept
{
    periodMsNow = periodMs;
    samplesPerTick = (double) periodMs * sampleRate / 1000.0;
    // A period of 0 or NaN (a state restored before the rate is known, a damaged one) would
    // place ticks forever: never less than a sample.
    if (! (samplesPerTick >= 1.0) || ! std::isfinite (samplesPerTick))
        samplesPerTick = std::isinf (samplesPerTick) ? 1.0e15 : 1.0;
}

void ClockTicks::requestPeriod (float periodMs, double restartAt) noexcept
{
    requestedRestart.store (restartAt);
    requestedPeriod.store (periodMs);
}

void ClockTicks::takeRequests() noexcept
{
    const float period = requestedPeriod.exchange (std::numeric_limits<float>::quiet_NaN());
    if (period != period)
        return;

    const double restartAt = requestedRestart.exchange (-1.0);
    if (restartAt < 0.0)
    {
        setPeriodKeepingPhase (period);
        return;
    }

    setRate (period);
    tickRemainder = restartAt * samplesPerTick;
}

void ClockTicks::setPeriodKeepingPhase (float periodMs) noexcept
{
    const double before = samplesPerTick;
    setRate (periodMs);
    tickRemainder = juce::jlimit (0.0, samplesPerTick, tickRemainder * samplesPerTick / before);
}

bool ClockTicks::readPlayingPosition (juce::AudioPlayHead* playHead, Position& position)
{
    if (playHead == nullptr)
        return false;

    const auto info = playHead->getPosition();
    if (! info.hasValue() || ! info->getIsPlaying())
        return false;

    const auto ppq = info->getPpqPosition();
    const auto bpm = info->getBpm();
    if (! ppq.hasValue() || ! bpm.hasValue())
        return false;

    position.ppq = *ppq;
    position.bpm = *bpm;
    const auto time = info->getTimeInSamples();
    position.hasTime = time.hasValue();
    position.timeInSamples = time.orFallback (0);
    return true;
}

double TapTempo::tap (double nowMs, double currentBpm) noexcept
{
    const double interval = nowMs - lastTapMs;
    const bool counts = hasTapped && interval > 0.0 && interval < 6000.0;
    lastTapMs = nowMs;
    hasTapped = true;
    return counts ? currentBpm * 0.8 + 12000.0 / interval : currentBpm;
}

} // namespace brivota
