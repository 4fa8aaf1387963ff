#pragma once

#include <cmath>
#include <limits>

namespace brivota
{

/** Whether two doubles count as equal: their difference is within one epsilon of the larger
    (as signed, so two equal negatives match only when nearly identical) or below the smallest
    normal double. Kept here, not taken from JUCE, whose later versions compare otherwise:
    saved projects must keep their results. NaN equals nothing. */
inline bool approximatelyEqual (double a, double b) noexcept
{
    const double difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::epsilon() * (b > a ? b : a)
        || difference < std::numeric_limits<double>::min();
}

/** The same test in single precision, for values that are stored as floats (parameters): the
    float epsilon of the larger, or below the smallest normal float. */
inline bool approximatelyEqual (float a, float b) noexcept
{
    const float difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::epsilon() * (b > a ? b : a)
        || difference < std::numeric_limits<float>::min();
}

} // namespace brivota
