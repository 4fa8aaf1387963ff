#include "blocks/midi_generators/RandomDraws.h"

namespace brivota
{

namespace
{
constexpr juce::uint64 lcgMultiplier = 0x5deece66dULL, lcgIncrement = 11;

// The numbers of a column do not depend on each other: with 64-bit vector multiplies (or
// their emulation by 32-bit ones) the inner loop runs several lanes at a time.
BRIVOTA_WIDEST_CLONES
void fillColumns (juce::uint32* columns, int columnStride, int rows, int width, juce::uint64 state,
                  const juce::uint64* multiplier, const juce::uint64* increment, juce::uint64 mask) noexcept
{
    for (int c = 0; c < width; ++c)
    {
        state = (state * lcgMultiplier + lcgIncrement) & mask;
        auto* const column = columns + c * columnStride;
        for (int r = 0; r < rows; ++r)
            column[r] = (juce::uint32) (((state * multiplier[r] + increment[r]) & mask) >> 16);
    }
}
} // namespace

void RandomDraws::useWidth (int width) noexcept
{
    if (width == rowWidth)
        return;

    // One row's step, then the steps of 0 to maxRows rows.
    juce::uint64 rowMultiplier = 1, rowIncrement = 0;
    for (int i = 0; i < width; ++i)
    {
        rowMultiplier = (rowMultiplier * lcgMultiplier) & mask;
        rowIncrement = (rowIncrement * lcgMultiplier + lcgIncrement) & mask;
    }
    multiplier[0] = 1;
    increment[0] = 0;
    for (int n = 1; n <= maxRows; ++n)
    {
        multiplier[n] = (multiplier[n - 1] * rowMultiplier) & mask;
        increment[n] = (increment[n - 1] * rowMultiplier + rowIncrement) & mask;
    }
    rowWidth = width;
}

void RandomDraws::takeColumns (juce::uint32* columns, int columnStride, int rows, int width) noexcept
{
    jassert (rows >= 1 && rows <= maxRows && width >= 1);
    useWidth (width);
    fillColumns (columns, columnStride, rows, width, state, multiplier, increment, mask);
    state = (state * multiplier[rows] + increment[rows]) & mask;
}

} // namespace brivota
