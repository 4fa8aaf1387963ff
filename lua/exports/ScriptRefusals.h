#pragma once
// What the exported functions refuse: sizes, counts, indices and positions past what exists or
// past what JUCE's int arithmetic holds. A refused call does nothing (or gives its empty
// result) and says so in the log of the script that made it, once per function for each run of
// the script.

#include <cstdint>
#include <initializer_list>

namespace brivota::scriptexports
{
/** Writes "<function>: call refused, <reason>" to the calling script's log (printf-style
    reason). Any thread; allocates nothing. Outside a script call, nothing is written. */
void refuse (const char* function, const char* reasonFormat, ...) __attribute__ ((format (printf, 2, 3)));

/** JUCE's range for integer coordinates and sizes: within it, sums of two stay in an int. */
constexpr int largestCoordinate = 0x3fffffff;

constexpr bool isCoordinate (std::int64_t v) noexcept { return v >= -largestCoordinate && v <= largestCoordinate; }

/** Whether every value is within JUCE's coordinate range; refuses the call when not. */
bool areCoordinates (const char* function, std::initializer_list<int> values);
} // namespace brivota::scriptexports
