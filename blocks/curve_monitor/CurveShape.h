#pragma once

#include <array>
#include <vector>
#include <juce_graphics/juce_graphics.h>

namespace brivota
{

/** The curve of the MIDI Curve block: up to 32 points turned into a path in the upside-down
    unit square (a point (x, y) lies at (x, 1 - y)) and evaluated along its flattened segments.

    Point types: 0 inactive corner, 0.25 inactive control point, 0.75 active control point,
    1 active corner; active above 0.5, a control point between 0.1 and 0.9. */
namespace CurveShape
{
static constexpr int numPoints = 32;
/** x, y of each point (0 to 63), then the 32 point types. */
static constexpr int numPointValues = 96;

struct CurvePoint
{
    float x = 0.0f, y = 0.0f;
    bool isControl = false;
    bool isActive = false;
};

using SortedPoints = std::array<CurvePoint, numPoints>;

struct Segment
{
    float x1, y1, x2, y2;
};

/** The points of the values (numPointValues floats), in the order of round (x × 127), ties to
    even; a point with the key of one already placed goes after it. */
SortedPoints sortedPoints (const float* values);

/** Index of the nearest active point before k (k - 1 down to 1), else 0. */
int previousActivePoint (const SortedPoints& points, int k);

/** Lines to corners, a quadratic through one preceding control point, a cubic through two;
    a line to output 1 at input 1 when the last point is inactive. */
juce::Path curvePath (const SortedPoints& points);

/** The path as straight segments at the tolerance. */
std::vector<Segment> flatten (const juce::Path& path, float tolerance);

/** The output (0..1) at input x, or -1 where no segment lies over x. Walks the segments in
    order; never allocates. */
float evaluate (const Segment* segments, size_t numSegments, float x) noexcept;

inline float evaluate (const std::vector<Segment>& segments, float x) noexcept
{
    return evaluate (segments.data(), segments.size(), x);
}

/** Writes the reset curve into the values: 32 points on the diagonal, of which 0, 1 (at
    64/127) and 31 are active corners. */
void resetValues (float* values);

/** round (v × scale) held to 0..scale; -1 for v below 0 or not a number (no value). */
int toDataValue (float v, int scale) noexcept;
} // namespace CurveShape

} // namespace brivota
