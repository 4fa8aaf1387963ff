#include "blocks/midi_generators/RandomDraws.h"

namespace brivota
{

const RandomDraws::Jumps RandomDraws::jumps = RandomDraws::makeJumps();

namespace
{
// The numbers of a chunk do not depend on each other: with 64-bit vector multiplies (or
// their emulation by 32-bit ones) the loop runs several lanes at a time. Built for the wider
// instruction sets too, the widest the processor has is picked when the program loads.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
__attribute__ ((target_clones ("arch=x86-64-v4", "avx2", "default")))
#endif
void fillRandomNumbers (juce::uint32* numbers, int count, juce::uint64 start, const juce::uint64* multiplier,
                  const juce::uint64* increment, juce::uint64 mask) noexcept
{
    for (int i = 0; i < count; ++i)
        numbers[i] = (juce::uint32) (((start * multiplier[i] + increment[i]) & mask) >> 16);
}
} // namespace

void RandomDraws::refill() noexcept
{
    fillRandomNumbers (numbers, chunk, start, jumps.multiplier + 1, jumps.increment + 1, mask);
    used = 0;
}

} // namespace brivota
