/*
 * Turns raw point values into a drawable path and reads outputs back from it. Values go through
 * sortedPoints to curvePath, then flatten, then evaluate, and toDataValue makes the result a MIDI
 * number. Heights are flipped on entering the path and flipped back in evaluate, so the two must
 * change together. Nothing is kept between calls.
 */
#include "blocks/curve_monitor/CurveShape.h"

#include <cmath>

namespace brivota::CurveShape
{
namespace
{
// An x of 0.5 gives 63.5 and so the key 64, under the default floating-point rounding mode.
int keyOf (float x) noexcept
{
    // Ties to even, as the points have always been ordered.
    return (int) std::nearbyint ((double) x * 127.0);
}

bool isActiveType (float t) noexcept { return t > 0.5f; }
bool isControlType (float t) noexcept { return t > 0.1f && t < 0.9f; }
} // namespace

SortedPoints sortedPoints (const float* values)
{
    SortedPoints sorted;
    int count = 0;
    for (int i = 0; i < numPoints; ++i)
    {
        const float t = values[64 + i];
        const CurvePoint p { values[2 * i], values[2 * i + 1], isControlType (t), isActiveType (t) };
        const int key = keyOf (p.x);

        // Insertion after every point with the same key or a smaller one.
        int at = count;
        while (at > 0 && keyOf (sorted[(size_t) at - 1].x) > key)
            --at;
        for (int j = count; j > at; --j)
            sorted[(size_t) j] = sorted[(size_t) j - 1];
        sorted[(size_t) at] = p;
        ++count;
    }
    return sorted;
}

int previousActivePoint (const SortedPoints& points, int k)
{
    for (int i = k - 1; i >= 1; --i)
        if (points[(size_t) i].isActive)
            return i;
    return 0;
}

juce::Path curvePath (const SortedPoints& points)
{
    juce::Path path;
    const auto& first = points[0];
    // An inactive first point starts the curve at output 0, which is height 1 in the flipped
    // square.
    const float startY = first.isActive ? 1.0f - first.y : 1.0f;
    path.startNewSubPath (0.0f, startY);
    path.lineTo (0.0f, startY);

    for (int k = 1; k < numPoints; ++k)
    {
        const auto& corner = points[(size_t) k];
        // An active control point draws nothing by itself: the next active corner finds it by
        // looking back.
        if (! corner.isActive || corner.isControl)
            continue;

        const int d = previousActivePoint (points, k);
        const auto& before = points[(size_t) d];
        if (! before.isControl)
        {
            path.lineTo (corner.x, 1.0f - corner.y);
            continue;
        }

        // The two nearest control points count: with active ones at 5, 6 and 7 before a corner at
        // 8, the cubic uses 6 and 7.
        const auto& earlier = points[(size_t) previousActivePoint (points, d)];
        if (earlier.isControl)
            path.cubicTo (earlier.x, 1.0f - earlier.y, before.x, 1.0f - before.y, corner.x, 1.0f - corner.y);
        else
            path.quadraticTo (before.x, 1.0f - before.y, corner.x, 1.0f - corner.y);
    }

    if (! points[numPoints - 1].isActive)
        path.lineTo (1.0f, 0.0f);

    return path;
}

std::vector<Segment> flatten (const juce::Path& path, float tolerance)
{
    std::vector<Segment> segments;
    juce::PathFlatteningIterator it (path, juce::AffineTransform(), tolerance);
    while (it.next())
        segments.push_back ({ it.x1, it.y1, it.x2, it.y2 });
    return segments;
}

float evaluate (const Segment* segments, size_t numSegments, float x) noexcept
{
    for (size_t i = 0; i < numSegments; ++i)
    {
        const auto& s = segments[i];
        // Answers a vertical segment at x before the slope below would divide by zero.
        if (x == s.x1)
            return 1.0f - s.y1;
        if (x <= s.x2)
        {
            const double g = ((double) s.y2 - s.y1) / ((double) s.x2 - s.x1);
            return (float) (1.0 - ((double) s.y1 - g * s.x1 + g * x));
        }
    }
    return -1.0f;
}

void resetValues (float* values)
{
    const float step = 1.0f / 127.0f;
    for (int i = 0; i < numPoints; ++i)
    {
        const float v = (float) std::nearbyint ((float) i * 127.0f / 31.0f) * step;
        values[2 * i] = values[2 * i + 1] = v;
        values[64 + i] = 0.0f;
    }
    values[64] = values[65] = values[95] = 1.0f;
    // Its key of 64 sorts point 1 between points 15 (key 61) and 16 (key 66).
    values[2] = values[3] = 64.0f / 127.0f;
}

int toDataValue (float v, int scale) noexcept
{
    // Written as a negation because every comparison with a NaN is false.
    if (! (v >= 0.0f))
        return -1;
    return juce::jlimit (0, scale, juce::roundToInt ((double) v * scale));
}

} // namespace brivota::CurveShape
