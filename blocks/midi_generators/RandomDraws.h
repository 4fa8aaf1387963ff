#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** juce::Random's own sequence of numbers, drawn ahead in chunks.

    Each number of juce::Random waits for the one before it (seed = seed * a + 11, modulo
    2^48). Here every number of a chunk is computed straight from the seed at the chunk's
    start, with the multiplier and increment of its distance from there: the numbers of a
    chunk do not wait for each other, which makes thousands of draws per block several times
    cheaper, and the sequence stays the one a juce::Random with the same seed gives. */
class RandomDraws
{
public:
    explicit RandomDraws (juce::int64 seed) noexcept : start ((juce::uint64) seed & mask) { refill(); }

    /** juce::Random::nextInt (maxValue): a number from 0 to maxValue - 1 (maxValue > 0). */
    int operator() (int maxValue) noexcept
    {
        return scale (*take (1), maxValue);
    }

    /** Takes the next count draws (at most a chunk) at once: their raw numbers, which scaled
        (scale) give what operator() would have. */
    const juce::uint32* take (int count) noexcept
    {
        if (used + count > chunk)
        {
            start = stateAfter (used);
            refill();
        }
        const auto* taken = numbers + used;
        used += count;
        return taken;
    }

    /** A raw number as nextInt (maxValue) makes it a number below maxValue. */
    static int scale (juce::uint32 number, int maxValue) noexcept
    {
        return (int) (((juce::uint64) number * (juce::uint64) maxValue) >> 32);
    }

    /** The seed of a juce::Random that has made the draws taken so far. */
    juce::int64 getSeed() const noexcept { return (juce::int64) stateAfter (used); }

    static constexpr int chunk = 512;

private:
    static constexpr juce::uint64 mask = 0xffffffffffffULL;

    /** The state n steps on from s is (s * multiplier[n] + increment[n]) modulo 2^48. */
    struct Jumps
    {
        juce::uint64 multiplier[chunk + 1], increment[chunk + 1];
    };

    static constexpr Jumps makeJumps() noexcept
    {
        Jumps j {};
        j.multiplier[0] = 1;
        j.increment[0] = 0;
        for (int n = 1; n <= chunk; ++n)
        {
            j.multiplier[n] = (j.multiplier[n - 1] * 0x5deece66dULL) & mask;
            j.increment[n] = (j.increment[n - 1] * 0x5deece66dULL + 11) & mask;
        }
        return j;
    }

    static const Jumps jumps;

    juce::uint64 stateAfter (int n) const noexcept
    {
        return (start * jumps.multiplier[n] + jumps.increment[n]) & mask;
    }

    /** The chunk's numbers, all from its start: the loop the processor runs widest. */
    void refill() noexcept;

    juce::uint64 start;
    juce::uint32 numbers[chunk];
    int used = 0;
};

} // namespace brivota
