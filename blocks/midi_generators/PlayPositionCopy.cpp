/*
 * Turns a play head's report into a plain Position and passes it on through separate atomics
 * guarded by one count. write() changes the count before and after storing the fields; read()
 * keeps its copy only if the count was even and the same on both sides. The count is loaded and
 * stored in separate steps, so calls to write() must not overlap.
 */
#include "blocks/midi_generators/PlayPositionCopy.h"

#include <thread>

namespace brivota
{

PlayPositionCopy::Position PlayPositionCopy::Position::from (const juce::AudioPlayHead::PositionInfo& info) noexcept
{
    Position p;
    // An absent tempo falls back to the default p was just built with, 120.
    p.bpm = info.getBpm().orFallback (p.bpm);
    if (const auto signature = info.getTimeSignature())
    {
        p.timeSigNumerator = signature->numerator;
        p.timeSigDenominator = signature->denominator;
    }
    p.timeInSamples = info.getTimeInSamples().orFallback (0);
    p.timeInSeconds = info.getTimeInSeconds().orFallback (0.0);
    p.ppqPosition = info.getPpqPosition().orFallback (0.0);
    p.ppqPositionOfLastBarStart = info.getPpqPositionOfLastBarStart().orFallback (0.0);
    p.isPlaying = info.getIsPlaying();
    return p;
}

void PlayPositionCopy::write (const Position& p, bool isValid) noexcept
{
    const auto s = sequence.load (std::memory_order_relaxed);
    // Odd from here until the last store: a count of 4 becomes 5, then 6.
    sequence.store (s + 1, std::memory_order_relaxed);
    // Keeps the field stores behind the odd count: a reader that picks up a new field value cannot
    // then find the old count at its second look.
    std::atomic_thread_fence (std::memory_order_release);

    bpm.store (p.bpm, std::memory_order_relaxed);
    numerator.store (p.timeSigNumerator, std::memory_order_relaxed);
    denominator.store (p.timeSigDenominator, std::memory_order_relaxed);
    samples.store (p.timeInSamples, std::memory_order_relaxed);
    seconds.store (p.timeInSeconds, std::memory_order_relaxed);
    ppq.store (p.ppqPosition, std::memory_order_relaxed);
    barStart.store (p.ppqPositionOfLastBarStart, std::memory_order_relaxed);
    playing.store (p.isPlaying, std::memory_order_relaxed);
    valid.store (isValid, std::memory_order_relaxed);

    // Release pairs with the acquire load in read(): whoever sees this even count sees the fields
    // stored before it. Wrapping round to 0 keeps the count even.
    sequence.store (s + 2, std::memory_order_release);
}

bool PlayPositionCopy::read (Position& p) const noexcept
{
    // Attempts 0 to 64 retry at once, later ones yield first.
    for (int attempt = 0;; ++attempt)
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) == 0)
        {
            // Filled locally, since the fields may mix two writes until the count is checked
            // again.
            Position copy;
            const bool any = valid.load (std::memory_order_relaxed);
            copy.bpm = bpm.load (std::memory_order_relaxed);
            copy.timeSigNumerator = numerator.load (std::memory_order_relaxed);
            copy.timeSigDenominator = denominator.load (std::memory_order_relaxed);
            copy.timeInSamples = samples.load (std::memory_order_relaxed);
            copy.timeInSeconds = seconds.load (std::memory_order_relaxed);
            copy.ppqPosition = ppq.load (std::memory_order_relaxed);
            copy.ppqPositionOfLastBarStart = barStart.load (std::memory_order_relaxed);
            copy.isPlaying = playing.load (std::memory_order_relaxed);

            // Stops the field loads from slipping past the second look at the count.
            std::atomic_thread_fence (std::memory_order_acquire);
            if (sequence.load (std::memory_order_relaxed) == before)
            {
                // Judged only now, when the flag is known to belong to the same write as the
                // fields.
                if (! any)
                    return false;
                p = copy;
                return true;
            }
        }

        // The writer is in the middle of a block's copy (or was pre-empted there).
        if (attempt > 64)
            std::this_thread::yield();
    }
}

} // namespace brivota
