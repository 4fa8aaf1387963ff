/*
 * Checks the curve maths by itself, then MidiCurve's lookup table against it. A flat array of
 * values is sorted into points, made into a path, flattened into segments and evaluated, with
 * inputs and outputs from 0 to 1 and a negative result where the path has no output. Point i keeps
 * its x at 2 * i, its y at 2 * i + 1 and its type at 64 + i. The shape cases are written on the 0
 * to 127 scale and converted on the way in and out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "blocks/curve_monitor/CurveShape.h"
#include "blocks/curve_monitor/MidiCurve.h"

namespace brivota::test
{
namespace
{
using namespace CurveShape;

// A point's type is a number in the same array: 0 switches the point off, 1 makes it a corner the
// path passes through, and 0.75 a control point that bends the path towards itself.
constexpr float inactive = 0.0f, corner = 1.0f, control = 0.75f;

/** Points given as (x, y, type) on the 0..127 scale; every other point inactive on the
    diagonal as the reset curve leaves it. */
struct Curve
{
    Curve (std::initializer_list<std::tuple<int, float, float, float>> points)
    {
        resetValues (values);
        // The reset curve has points 0, 1 and 31 switched on, so their types are cleared as well;
        // a case has to list its own end points to have them active.
        for (int i = 0; i < numPoints; ++i)
            values[64 + i] = inactive;
        for (auto [i, x, y, type] : points)
        {
            values[2 * i] = x / 127.0f;
            values[2 * i + 1] = y / 127.0f;
            values[64 + i] = type;
        }
        // Has to come last: the segments are worked out once from the values and do not follow
        // later changes to them.
        segments = flatten (curvePath (sortedPoints (values)), 1.0f / 16383.0f);
    }

    /** The output on the 0..127 scale, or -1. */
    float at (float in) const
    {
        // Tested before scaling, which would turn -1 into -127; the cases can then compare a
        // missing output exactly.
        const float v = evaluate (segments, in / 127.0f);
        return v < 0.0f ? -1.0f : v * 127.0f;
    }

    float values[numPointValues];
    std::vector<Segment> segments;
};

float quadratic (float a, float b, float c, float t) { return (1 - t) * (1 - t) * a + 2 * (1 - t) * t * b + t * t * c; }

float cubic (float a, float b, float c, float d, float t)
{
    const float u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}
} // namespace

TEST (CurveShape, TheResetCurveMapsEveryValueToItself)
{
    float values[numPointValues];
    resetValues (values);
    const auto segments = flatten (curvePath (sortedPoints (values)), 1.0f / 127.0f);
    // toDataValue gives whole numbers, so exact equality holds despite small float errors along
    // the path.
    for (int in = 0; in < 128; ++in)
        EXPECT_EQ (toDataValue (evaluate (segments, (float) in * (1.0f / 127.0f)), 127), in) << in;

    // The inactive points lie on the diagonal where the editor would switch them on.
    const int expected[] = { 8, 12, 16, 20, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61, 66, 70, 74, 78, 82, 86, 90, 94, 98, 102, 107, 111, 115, 119, 123 };
    for (int i = 2; i <= 30; ++i)
    {
        EXPECT_EQ (juce::roundToInt (values[2 * i] * 127.0f), expected[i - 2]) << i;
        EXPECT_EQ (values[2 * i], values[2 * i + 1]);
        EXPECT_EQ (values[64 + i], 0.0f);
    }
    // Point 1 sits at 64, out of line with the sequence above, and is the one active point between
    // the two ends.
    EXPECT_EQ (values[2], 64.0f / 127.0f);
    EXPECT_EQ (values[64], 1.0f);
    EXPECT_EQ (values[65], 1.0f);
    EXPECT_EQ (values[95], 1.0f);
}

TEST (CurveShape, ShapesFollowTheirPoints)
{
    struct Case
    {
        const char* what;
        Curve curve;
        float in, expected;
    };
    // Control point at (64, 127) between corners (0, 0) and (127, 0): a quadratic whose
    // middle (t = 0.5) is at x 63.75... computed from the Bézier below.
    const float tq = 0.5f, xq = quadratic (0, 64, 127, tq), yq = quadratic (0, 127, 0, tq);
    // At t = 0.5 the quadratic passes through (63.75, 63.5). The cubic has x = 0.375 * 30 + 0.375
    // * 100 + 0.125 * 127 = 64.625 and y = 0.75 * 127 = 95.25.
    const float tc = 0.5f, xc = cubic (0, 30, 100, 127, tc), yc = cubic (0, 127, 127, 0, tc);

    // Halfway along the line from 20 to 100 the output is 60. With the last point off, the line
    // runs from (63.5, 0) to (127, 127), so input 95.25, half of that way, gives 63.5. When the
    // last point is a control point the path ends at the corner before it, at x 64: input 32 still
    // gives 32, but 80 gives -1. Points are joined in order of x, so point 3 at x 10 comes before
    // points 1 and 2.
    const Case cases[] = {
        { "straight line between the ends", Curve { { 0, 0, 20, corner }, { 1, 64, 64, inactive }, { 31, 127, 100, corner } }, 63.5f, 60.0f },
        { "straight line, start", Curve { { 0, 0, 20, corner }, { 1, 64, 64, inactive }, { 31, 127, 100, corner } }, 0.0f, 20.0f },
        { "end line to output 1 after an inactive last point", Curve { { 0, 0, 0, corner }, { 1, 63.5f, 0, corner }, { 31, 127, 0, inactive } }, 95.25f, 63.5f },
        { "quadratic through one control point", Curve { { 0, 0, 0, corner }, { 1, 64, 127, control }, { 31, 127, 0, corner } }, xq, yq },
        { "cubic through two control points", Curve { { 0, 0, 0, corner }, { 1, 30, 127, control }, { 2, 100, 127, control }, { 31, 127, 0, corner } }, xc, yc },
        { "a third control point before them is ignored",
          Curve { { 0, 0, 0, corner }, { 3, 10, 0, control }, { 1, 30, 127, control }, { 2, 100, 127, control }, { 31, 127, 0, corner } }, xc, yc },
        { "nothing past a last control point",
          Curve { { 0, 0, 0, corner }, { 1, 64, 64, corner }, { 31, 127, 20, control } }, 80.0f, -1.0f },
        { "up to the last corner before it", Curve { { 0, 0, 0, corner }, { 1, 64, 64, corner }, { 31, 127, 20, control } }, 32.0f, 32.0f },
        { "an inactive first point starts at output 0", Curve { { 0, 0, 90, inactive }, { 1, 64, 64, corner }, { 31, 127, 127, corner } }, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Curved pieces are read from flattened segments, which only approximate the formula,
        // hence the tolerance.
        const float got = c.curve.at (c.in);
        if (c.expected < 0.0f)
            EXPECT_EQ (got, -1.0f) << c.what;
        else
            EXPECT_NEAR (got, c.expected, 0.05f) << c.what;
    }
}

TEST (CurveShape, PointsAreOrderedByTheirRoundedKeyAndKeepTheirOrderOnTies)
{
    float values[numPointValues];
    resetValues (values);
    values[2 * 5] = 0.5f / 127.0f;   // key 0 (ties to even): after point 0
    values[2 * 6] = 1.5f / 127.0f;   // key 2
    values[2 * 7] = 2.4f / 127.0f;   // key 2, placed after point 6
    const auto sorted = sortedPoints (values);
    EXPECT_EQ (sorted[0].x, 0.0f);
    EXPECT_EQ (sorted[1].x, values[10]);
    EXPECT_EQ (sorted[2].x, values[12]);
    EXPECT_EQ (sorted[3].x, values[14]);
    // Less or equal, because neighbours may share a key, as points 6 and 7 do.
    for (int k = 1; k < numPoints; ++k)
        EXPECT_LE (std::nearbyint (sorted[(size_t) k - 1].x * 127.0), std::nearbyint (sorted[(size_t) k].x * 127.0)) << k;
}

TEST (CurveShape, PreviousActivePointFallsBackToTheFirst)
{
    SortedPoints points {};
    // With only point 3 active, the search from 6 finds it, while the search from 3 looks strictly
    // before it and falls back to 0. Point 0 is itself inactive here, so a result of 0 does not
    // prove that an active point was found.
    points[3].isActive = true;
    EXPECT_EQ (previousActivePoint (points, 6), 3);
    EXPECT_EQ (previousActivePoint (points, 3), 0);
    EXPECT_EQ (previousActivePoint (points, 1), 0);
    EXPECT_EQ (previousActivePoint (points, 0), 0);
}

TEST (CurveShape, DataValuesStayInRange)
{
    EXPECT_EQ (toDataValue (-1.0f, 127), -1);
    EXPECT_EQ (toDataValue (std::nanf (""), 127), -1);
    EXPECT_EQ (toDataValue (1.5f, 127), 127);
    EXPECT_EQ (toDataValue (0.5f, 16383), 8192);
}

TEST (CurveShape, TheBlocksPreparedTableEqualsTheEvaluationOfItsPath)
{
    // A quadratic and a cubic piece: what the audio thread looks up is what evaluateCurve gives.
    MidiCurve curve { juce::File() };
    // Parameters are numbered like the values array: 65 is the type of point 1, and 3 is its y,
    // raised to the top below.
    curve.setParameter (65, 0.75f);   // point 1 a control point
    curve.setParameter (3, 1.0f);
    curve.setParameter (64 + 4, 1.0f);  // point 4 active corner at its reset place
    const auto prepared = MidiCurve::prepare (curve.paramValues.data());
    for (int in = 0; in < 128; ++in)
    {
        const float v = curve.evaluateCurve ((float) in * (1.0f / 127.0f));
        EXPECT_EQ (prepared->table7[(size_t) in], toDataValue (v, 127)) << in;
    }
}

} // namespace brivota::test
