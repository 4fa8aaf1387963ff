#include "blocks/midi_generators/RandomDraws.h"

#include <type_traits>

namespace brivota
{

namespace
{
constexpr juce::uint64 lcgMultiplier = 0x5deece66dULL, lcgIncrement = 11;

/** Column after column of rows draws each, from the state before the first column. */
template <typename Rows>
inline void fillColumnsOf (juce::uint32* __restrict columns, int columnStride, Rows rows, int width, juce::uint64 state,
                           const RandomDraws::RowSteps& steps, juce::uint64 mask) noexcept
{
    for (int c = 0; c < width; ++c)
    {
        state = (state * lcgMultiplier + lcgIncrement) & mask;
        const auto high = (juce::uint32) (state >> 16), low = (juce::uint32) (state & 0xFFFF);
        auto* __restrict const column = columns + c * columnStride;
        for (int r = 0; r < (int) rows; ++r)
            column[r] = high * steps.m0[r] + low * steps.m1[r] + steps.i1[r] + ((low * steps.m2[r] + steps.i2[r]) >> 16);
    }
}

// The numbers of a column do not depend on each other: the inner loop runs several lanes at
// a time, in whole vectors and without a count to check for a full take.
BRIVOTA_WIDEST_CLONES
void fillColumns (juce::uint32* columns, int columnStride, int rows, int width, juce::uint64 state,
                  const RandomDraws::RowSteps& steps, juce::uint64 mask) noexcept
{
    if (rows == RandomDraws::maxRows)
        fillColumnsOf (columns, columnStride, std::integral_constant<int, RandomDraws::maxRows>(), width, state, steps, mask);
    else
        fillColumnsOf (columns, columnStride, rows, width, state, steps, mask);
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
    for (int n = 0; n < maxRows; ++n)
    {
        steps.m0[n] = (juce::uint32) multiplier[n];
        steps.m1[n] = (juce::uint32) (multiplier[n] >> 16);
        steps.m2[n] = (juce::uint32) (multiplier[n] & 0xFFFF);
        steps.i1[n] = (juce::uint32) (increment[n] >> 16);
        steps.i2[n] = (juce::uint32) (increment[n] & 0xFFFF);
    }
    rowWidth = width;
}

void RandomDraws::takeColumns (juce::uint32* columns, int columnStride, int rows, int width) noexcept
{
    jassert (rows >= 1 && rows <= maxRows && width >= 1);
    useWidth (width);
    fillColumns (columns, columnStride, rows, width, state, steps, mask);
    state = (state * multiplier[rows] + increment[rows]) & mask;
}

} // namespace brivota
