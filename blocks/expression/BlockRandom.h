#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

namespace brivota
{

/** A block's own random numbers from 0 to 32767 (the C library's rand() range), so that blocks
    never reseed or share one generator. Every block starts from a seed of its own; only the
    block's processing thread draws. */
class BlockRandom
{
public:
    static constexpr int maximum = 32767;

    BlockRandom() : BlockRandom ((std::uint32_t) juce::Random().nextInt()) {}
    explicit BlockRandom (std::uint32_t seed) noexcept : state (seed) {}

    int next() noexcept
    {
        // The classic linear congruential step; the high bits are the better ones.
        state = state * 1103515245u + 12345u;
        return (int) ((state >> 16) & (std::uint32_t) maximum);
    }

private:
    std::uint32_t state;
};

} // namespace brivota
