#pragma once

#include <juce_core/juce_core.h>

// A loop of the same few operations on numbers side by side, built for the wider instruction
// sets too: the widest the processor has is picked when the program loads.
// Not in a sanitizer build: its run-time is not ready yet when the program's loader picks.
// (clang's loader-time pick never takes an "arch=" build: it asks for AVX-512 by name.)
#if defined(__x86_64__) && defined(__clang__) && ! defined(BRIVOTA_SANITIZED)
 #define BRIVOTA_WIDEST_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#elif defined(__x86_64__) && defined(__GNUC__) && ! defined(BRIVOTA_SANITIZED)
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
    Only the 32 bits a draw hands out are computed, with 32-bit multiplies: twice the lanes
    of 64-bit ones, which most vector units do not even have. The sequence stays the one a
    juce::Random with the same seed gives. */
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

    /** The draw n rows on from a state s = high * 2^16 + low (high: 32 bits, low: 16), bits
        16 to 47 of s * m + i modulo 2^48, is
            high * m0 + low * m1 + i1 + ((low * m2 + i2) >> 16)   modulo 2^32,
        with m0 = m modulo 2^32, m1 = m >> 16, m2 = m modulo 2^16, i1 = i >> 16 and
        i2 = i modulo 2^16 (low * m2 + i2 stays below 2^32). One array per part, by rows. */
    struct RowSteps
    {
        juce::uint32 m0[maxRows], m1[maxRows], m2[maxRows], i1[maxRows], i2[maxRows];
    };

private:
    static constexpr juce::uint64 mask = 0xffffffffffffULL;

    /** Makes the steps of whole rows of this width, unless they are made already. */
    void useWidth (int width) noexcept;

    juce::uint64 state = 0;

    // The state n rows on from s is (s * multiplier[n] + increment[n]) modulo 2^48.
    int rowWidth = 0;
    juce::uint64 multiplier[maxRows + 1] {}, increment[maxRows + 1] {};

    RowSteps steps {};
};

} // namespace brivota
