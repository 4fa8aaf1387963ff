#pragma once

#include <juce_core/juce_core.h>

// A loop of the same few operations on numbers side by side, built for the wider instruction
// sets too: the widest the processor has is picked when the program loads.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
 #define BRIVOTA_WIDEST_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "avx2", "default")))
#else
 #define BRIVOTA_WIDEST_CLONES
#endif

namespace brivota
{

/** juce::Random's own sequence of numbers, drawn many at a time.

    Each number of juce::Random waits for the one before it (seed = seed * a + 11, modulo
    2^48). A run of draws taken here is a table of rows of `width` draws each (one row per
    firing of a generator, say), handed out by column: column c holds draw c of every row.
    Every number of a column is computed straight from the column's first one, with the
    multiplier and increment of its distance from there (a whole row), so the numbers do not
    wait for each other and each column is one loop the processor runs several lanes wide.
    The sequence stays the one a juce::Random with the same seed gives. */
class RandomDraws
{
public:
    explicit RandomDraws (juce::int64 seed = 0) noexcept { setSeed (seed); }

    /** The most rows one take hands out. */
    static constexpr int maxRows = 64;

    /** Goes on from juce::Random's seed. */
    void setSeed (juce::int64 seed) noexcept { state = (juce::uint64) seed & mask; }

    /** The seed of a juce::Random that has made the draws taken so far. */
    juce::int64 getSeed() const noexcept { return (juce::int64) state; }

    /** Takes rows x width draws, row after row (1 <= rows <= maxRows, width >= 1): draw c of
        row r lands at columns[c * columnStride + r], raw; scale() makes of it what
        juce::Random::nextInt would have. */
    void takeColumns (juce::uint32* columns, int columnStride, int rows, int width) noexcept;

    /** A raw number as nextInt (maxValue) makes it a number below maxValue. */
    static int scale (juce::uint32 number, int maxValue) noexcept
    {
        return (int) (((juce::uint64) number * (juce::uint64) maxValue) >> 32);
    }

private:
    static constexpr juce::uint64 mask = 0xffffffffffffULL;

    /** Makes the steps of whole rows of this width, unless they are made already. */
    void useWidth (int width) noexcept;

    juce::uint64 state = 0;

    // The state n rows on from s is (s * multiplier[n] + increment[n]) modulo 2^48.
    int rowWidth = 0;
    juce::uint64 multiplier[maxRows + 1] {}, increment[maxRows + 1] {};
};

} // namespace brivota
