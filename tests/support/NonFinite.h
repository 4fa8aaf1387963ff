#pragma once

#include <limits>

// Infinity and not-a-number, for the tests of blocks that compute values. One definition, so that
// test files compiled together share it.
namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
} // namespace
