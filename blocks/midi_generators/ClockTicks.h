#pragma once

#include <atomic>
#include <cmath>
#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

/** Where the ticks of a clock fall in a processing block, for the MIDI clock and the value
    clock alike.

    A tick lasts a subdivision of the whole note (`subdivisionValues`). Free-running, the ticks
    follow the block's own period and carry their phase from block to block (`tickRemainder`);
    locked to the play head, one tick falls on every whole tick index of the musical position
    that lies in the block.

    The tick state belongs to the audio thread. Other threads change it only by asking: a new
    period or a restart is taken up at the start of the next block (takeRequests). */
class ClockTicks
{
public:
    static constexpr int numSubdivisions = 9;
    static constexpr int customIndex = 8;
    static constexpr int defaultSubdivision = 4; // "1/4"

    /** "1/64" to "1", "24 PPQ", "Custom". */
    static juce::StringArray getSubdivisionChoices();

    /** The "Custom" tick length in whole notes for a numerator and a denominator. */
    static float customSubdivision (float numerator, float denominator) noexcept
    {
        return juce::jmax (numerator, 1.0f) / juce::jmax (denominator, 0.125f);
    }

    /** The length of a tick in ms: computed in double, kept in single precision. */
    static float periodMs (double bpm, float subdivision) noexcept
    {
        return (float) (60000.0 / bpm * (double) subdivision * 4.0);
    }

    /** The tick length of a choice index (clamped to the table), in whole notes. */
    float subdivisionValue (int index) const noexcept;

    /** Any thread: the "Custom" entry. */
    void setCustomSubdivision (float value) noexcept { custom.store (value, std::memory_order_relaxed); }

    //==============================================================================
    /** Sets the rate and the period; keeps the phase. Not while the audio thread processes. */
    void prepare (double sampleRate, float periodMs) noexcept;

    /** Any thread: from the next block the period is this. With restartAt >= 0 the free-running
        train restarts, its next tick that many periods after the block start (0: at the start,
        1: a period later); otherwise the remaining part of the current period is rescaled. */
    void requestPeriod (float periodMs, double restartAt) noexcept;

    /** Audio thread, at the start of a block: takes up what was asked. */
    void takeRequests() noexcept;

    /** Audio thread: a new period now, what remains of the current one rescaled to it (so a
        period that changes in every block still ticks). */
    void setPeriodKeepingPhase (float periodMs) noexcept;

    float getPeriodMs() const noexcept { return periodMsNow; }
    double getSamplesPerTick() const noexcept { return samplesPerTick; }
    double getTickRemainder() const noexcept { return tickRemainder; }
    double getLastTickPosition() const noexcept { return lastTickPosition; }

    //==============================================================================
    /** Free-running ticks of a block of numSamples: emit (position) for each, at the exact
        fractional position in [0, numSamples); the phase carries on. */
    template <typename Emit>
    void placeFreeRunning (int numSamples, Emit&& emit) noexcept
    {
        double position = tickRemainder;
        const auto n = (double) numSamples;
        while (position < n)
        {
            emit (position);
            position += samplesPerTick;
        }
        tickRemainder = position - n;
    }

    /** What the play head says about the block start, for master placement. */
    struct Position
    {
        double ppq = 0, bpm = 0;
        juce::int64 timeInSamples = 0;
        bool hasTime = false;
    };

    /** Reads the play head once: false (nothing to place) without one, without a position or
        a musical position and tempo, or while it is not playing. */
    static bool readPlayingPosition (juce::AudioPlayHead* playHead, Position& position);

    /** Master placement: emit (position) at each whole tick index in the block, the exact
        position clamped to the block start. A boundary passed without a tick (the play
        position jumped forward, or came back to the middle of a tick when jumps are cleared)
        gets its tick at 0. With clearOnJump, a start that does not follow the last block's end
        in samples counts as a jump. */
    template <typename Emit>
    void placeMaster (const Position& at, float subdivision, double sampleRate, int numSamples, bool clearOnJump,
                      Emit&& emit) noexcept
    {
        if (clearOnJump && at.hasTime)
        {
            if (hasExpectedTime && at.timeInSamples != expectedTime)
                lastTickPosition = 0;
            hasExpectedTime = true;
            expectedTime = at.timeInSamples + numSamples;
        }

        const double f = at.ppq / (double) subdivision * 0.25;
        const double l = at.bpm / (double) subdivision * 0.25 / (sampleRate * 60.0) * numSamples;
        // Past 2^52 a tick index has no room for its fraction: the loop below would not advance.
        if (! (l > 0.0) || ! std::isfinite (l) || ! (std::abs (f) < 4.0e15))
            return;

        const double end = f + l;
        const double first = std::trunc (f);
        const bool firstMissed = first > std::trunc (lastTickPosition);
        const auto n = (double) numSamples;

        // At most one tick per sample, whatever the tempo a host reports.
        int passes = 0;
        for (double m = first; m < end && passes <= numSamples; m += 1.0, ++passes)
            if (passes > 0 || m == f || firstMissed)
                emit (juce::jmax (0.0, (m - f) / l * n));

        lastTickPosition = f + (double) (passes - 1);
    }

private:
    void setRate (float periodMs) noexcept;

    std::atomic<float> custom { 1.0f };

    double sampleRate = 0;
    float periodMsNow = 500.0f;
    double samplesPerTick = 1.0;
    double tickRemainder = 0;
    double lastTickPosition = 0;
    bool hasExpectedTime = false;
    juce::int64 expectedTime = 0;

    // Asked by other threads: a period (NaN when none is waiting) and where a restart puts
    // the next tick (negative: keep the phase).
    std::atomic<float> requestedPeriod { std::numeric_limits<float>::quiet_NaN() };
    std::atomic<double> requestedRestart { -1.0 };
};

/** Tap tempo: each tap within 6 s of the one before moves the tempo a fifth of the way to the
    tapped tempo. */
class TapTempo
{
public:
    /** The tempo after a tap at nowMs (a millisecond counter), or the current one when the tap
        only records its time: the first one, or one after a pause of 6 s or more. */
    double tap (double nowMs, double currentBpm) noexcept;

private:
    double lastTapMs = 0;
    bool hasTapped = false;
};

} // namespace brivota
