// The path functions exported for scripts, called by a real script in a "LUA Script" block of a
// real graph through the generated prelude: one table of geometric cases, each worked out by
// hand (bounds, containment, lengths, points, transforms), that together call every Path_
// function of the table; a path added to itself; null paths and null result pointers; angles,
// counts and numbers that JUCE would loop on, exhaust memory with, or turn into NaN.

#include <cmath>

#include "ScriptExportsFixture.h"
#include "lua/exports/ScriptExports.h"

namespace brivota::test
{
namespace
{

/** One expected number and how far the result may stray (curves are flattened). */
struct Near
{
    // This constructor has to stay implicit: it lets a plain number in an expected list, such as
    // the 30 in { 1, 2, 30, 40, 140 }, become a Near with the default tolerance of 0.001.
    Near (double v) : value (v) {}
    // Used where a flattened curve only approximates the exact value. The ellipse of half axes 10
    // and 5, for instance, has a perimeter of about pi * (3 * 15 - sqrt (35 * 25)) = 48.44 by
    // Ramanujan's formula, and 0.6 either way is accepted.
    Near (double v, double t) : value (v), tolerance (t) {}
    double value;
    double tolerance = 0.001;
};

/** A Lua function of a fresh path `p` returning numbers, and the numbers geometry predicts. */
struct PathCase
{
    // Appears only in failure messages; the case is matched to its output by its position in the
    // array.
    const char* what;
    // Pasted between "function (p)" and "end", so it must be a complete Lua block whose return
    // comes last. The coverage check also searches this text for "T.<name> (", so calls need the T
    // prefix and the blank before the parenthesis.
    const char* body;
    // One entry per returned value, in the same order. Truth values must go through b () in the
    // body, because the runner formats each result with %.6g outside the pcall and a raw boolean
    // would raise an error that ends the whole script.
    std::vector<Near> expected;
};

// Serves the expected lengths; the bodies use Lua's math.pi. A 100 by 50 rectangle with corners of
// radius 10 keeps straight sides of 80, 80, 30 and 30, and its four corners form one full circle:
// 160 + 60 + 2 * pi * 10 = 282.83.
constexpr double pi = juce::MathConstants<double>::pi;

// The order matters only in that position n is reported as "case n". Transforms are given by row,
// so x' = a * x + b * y + c: tf (2, 0, 10, 0, 2, 20) takes the corner (1, 2) to (2 * 1 + 10, 2 * 2
// + 20) = (12, 24) and 30 by 40 to 60 by 80. The nearest point to (12, 5) on the line through (0,
// 0), (10, 0), (10, 20) is (10, 5), 10 + 5 = 15 along; moved down by 100, the path is nearest at
// (10, 100), 10 along.
const PathCase pathCases[] = {
    { "a new path is empty and uses the non-zero rule",
      "return b (T.Path_isUsingNonZeroWinding (p)), bounds (p)", { 1, 0, 0, 0, 0 } },
    { "a rectangle's bounds and perimeter",
      "T.Path_addRectangle (p, 1, 2, 30, 40); local x, y, w, h = bounds (p); return x, y, w, h, len (p)", { 1, 2, 30, 40, 140 } },
    { "a rectangle from a record", "T.Path_addRectangle2 (p, rc (5, 6, 7, 8)); return bounds (p)", { 5, 6, 7, 8 } },
    { "bounds through a scale and a shift",
      "T.Path_addRectangle (p, 1, 2, 30, 40)\n"
      "assert (T.Path_getBoundsTransformed (R, p, tf (2, 0, 10, 0, 2, 20)) == R)\n"
      "return R[0].x, R[0].y, R[0].width, R[0].height", { 12, 24, 60, 80 } },
    { "points inside and outside, by coordinates and by record",
      "T.Path_addRectangle (p, 0, 0, 10, 10)\n"
      "return inside (p, 5, 5), inside (p, 15, 5), b (T.Path_contains2 (p, pt (9, 9), 1)), b (T.Path_contains2 (p, pt (-1, 9), 1))",
      { 1, 0, 1, 0 } },
    { "a line across and a line beside",
      "T.Path_addRectangle (p, 0, 0, 10, 10)\n"
      "return b (T.Path_intersectsLine (p, ln (-5, 5, 15, 5), 1)), b (T.Path_intersectsLine (p, ln (-5, 20, 15, 20), 1))", { 1, 0 } },
    { "the part of a line inside",
      "T.Path_addRectangle (p, 0, 0, 10, 10)\n"
      "assert (T.Path_getClippedLine (L, p, ln (5, 5, 15, 5), false) == L)\n"
      "return L[0].startX, L[0].startY, L[0].endX, L[0].endY", { 5, 5, 10, 5 } },
    { "the part of a line outside",
      "T.Path_addRectangle (p, 0, 0, 10, 10)\n"
      "T.Path_getClippedLine (L, p, ln (5, 5, 15, 5), true)\n"
      "return L[0].startX, L[0].startY, L[0].endX, L[0].endY", { 10, 5, 15, 5 } },
    { "length as it is and doubled",
      "T.Path_startNewSubPath (p, 0, 0); T.Path_lineTo (p, 10, 0); T.Path_lineTo (p, 10, 20)\n"
      "return len (p), T.Path_getLength (p, tf (2, 0, 0, 0, 2, 0))", { 30, 60 } },
    { "points along the path, doubled and past its end",
      "T.Path_startNewSubPath (p, 0, 0); T.Path_lineTo (p, 10, 0); T.Path_lineTo (p, 10, 20)\n"
      "local x1, y1 = along (p, 15); local x2, y2 = along (p, 15, tf (2, 0, 0, 0, 2, 0)); local x3, y3 = along (p, 100)\n"
      "return x1, y1, x2, y2, x3, y3", { 10, 5, 15, 0, 10, 20 } },
    { "the nearest point and its distance along, with and without a point to fill",
      "T.Path_startNewSubPath (p, 0, 0); T.Path_lineTo (p, 10, 0); T.Path_lineTo (p, 10, 20)\n"
      "local d = T.Path_getNearestPoint (p, pt (12, 5), P, I)\n"
      "local d2 = T.Path_getNearestPoint (p, pt (12, 5), nil, tf (1, 0, 0, 0, 1, 100))\n"
      "return d, P[0].x, P[0].y, d2", { 15, 10, 5, 10 } },
    { "a cleared path",
      "T.Path_addRectangle (p, 1, 2, 3, 4); T.Path_clear (p); local x, y, w, h = bounds (p); return x, y, w, h, len (p)",
      { 0, 0, 0, 0, 0 } },
    { "a closed triangle of lines; the position returns to its start",
      "T.Path_startNewSubPath (p, 0, 0); T.Path_lineTo (p, 10, 0); T.Path_lineTo (p, 0, 10); T.Path_closeSubPath (p)\n"
      "assert (T.Path_getCurrentPosition (P, p) == P)\n"
      "return len (p), inside (p, 2, 2), inside (p, 8, 8), P[0].x, P[0].y", { 20 + 10 * std::sqrt (2.0), 1, 0, 0, 0 } },
    { "a triangle of lines from records; the position follows the last line",
      "T.Path_startNewSubPath2 (p, pt (0, 0)); T.Path_lineTo2 (p, pt (10, 0)); T.Path_lineTo2 (p, pt (0, 10)); T.Path_closeSubPath (p)\n"
      "local l = len (p); T.Path_lineTo2 (p, pt (3, 4)); T.Path_getCurrentPosition (P, p)\n"
      "return l, P[0].x, P[0].y", { 20 + 10 * std::sqrt (2.0), 3, 4 } },
    { "a quadratic: its middle, its length, its control point in the bounds",
      "T.Path_startNewSubPath (p, 0, 0); T.Path_quadraticTo (p, 10, 10, 20, 0)\n"
      "local l = len (p); local x, y = along (p, l / 2); local _, _, w, h = bounds (p)\n"
      "return x, y, w, h, l", { { 10, 0.01 }, { 5, 0.01 }, 20, 10, { 10 * (std::sqrt (2.0) + std::asinh (1.0)), 0.3 } } },
    { "a quadratic from records",
      "T.Path_startNewSubPath (p, 0, 0); T.Path_quadraticTo2 (p, pt (10, 10), pt (20, 0))\n"
      "return along (p, len (p) / 2)", { { 10, 0.01 }, { 5, 0.01 } } },
    { "a cubic: its middle and bounds",
      "T.Path_startNewSubPath (p, 0, 0); T.Path_cubicTo (p, 0, 10, 20, 10, 20, 0)\n"
      "local x, y = along (p, len (p) / 2); local _, _, w, h = bounds (p); return x, y, w, h",
      { { 10, 0.01 }, { 7.5, 0.01 }, 20, 10 } },
    { "a cubic from records",
      "T.Path_startNewSubPath (p, 0, 0); T.Path_cubicTo2 (p, pt (0, 10), pt (20, 10), pt (20, 0))\n"
      "return along (p, len (p) / 2)", { { 10, 0.01 }, { 7.5, 0.01 } } },
    { "round corners: perimeter, corner cut off, inside kept",
      "T.Path_addRoundedRectangle2 (p, 0, 0, 100, 50, 10)\n"
      "local x, y, w, h = bounds (p); return x, y, w, h, len (p), inside (p, 1, 1), inside (p, 10, 10)",
      { 0, 0, 100, 50, { 160 + 60 + 2 * pi * 10, 1.5 }, 0, 1 } },
    { "elliptic corners",
      "T.Path_addRoundedRectangle3 (p, 0, 0, 100, 50, 20, 10); return inside (p, 1, 5), inside (p, 19, 1), inside (p, 50, 25)",
      { 0, 1, 1 } },
    { "only the top-left corner rounded",
      "T.Path_addRoundedRectangle4 (p, 0, 0, 100, 50, 10, 10, true, false, false, false)\n"
      "return inside (p, 1, 1), inside (p, 99, 1), inside (p, 99, 49), inside (p, 1, 49)", { 0, 1, 1, 1 } },
    { "elliptic corners from a record",
      "T.Path_addRoundedRectangle5 (p, rc (0, 0, 100, 50), 20, 10); return inside (p, 1, 5), inside (p, 19, 1)", { 0, 1 } },
    { "round corners from a record",
      "T.Path_addRoundedRectangle6 (p, rc (0, 0, 100, 50), 10); return len (p), inside (p, 1, 1)",
      { { 160 + 60 + 2 * pi * 10, 1.5 }, 0 } },
    { "a triangle",
      "T.Path_addTriangle (p, 0, 0, 10, 0, 0, 10); return len (p), inside (p, 2, 2), inside (p, 8, 8)",
      { 20 + 10 * std::sqrt (2.0), 1, 0 } },
    { "a quadrilateral",
      "T.Path_addQuadrilateral (p, 0, 0, 10, 0, 10, 10, 0, 10); local x, y, w, h = bounds (p); return x, y, w, h, len (p), inside (p, 5, 5)",
      { 0, 0, 10, 10, 40, 1 } },
    { "an ellipse: bounds, centre, corner, perimeter",
      "T.Path_addEllipse (p, 0, 0, 20, 10); local x, y, w, h = bounds (p); return x, y, w, h, inside (p, 10, 5), inside (p, 1, 1), len (p)",
      { 0, 0, 20, 10, 1, 0, { pi * (45 - std::sqrt (35.0 * 25.0)), 0.6 } } },
    { "half a circle clockwise from the top",
      "T.Path_addArc (p, 0, 0, 20, 20, 0, math.pi, true)\n"
      "local sx, sy = along (p, 0); T.Path_getCurrentPosition (P, p); return sx, sy, P[0].x, P[0].y, len (p)",
      { 10, 0, 10, 20, { 10 * pi, 0.3 } } },
    { "a quarter of an ellipse turned a quarter about its centre",
      "T.Path_addCentredArc (p, 10, 10, 10, 5, math.pi / 2, 0, math.pi / 2, true)\n"
      "local sx, sy = along (p, 0); T.Path_getCurrentPosition (P, p); return sx, sy, P[0].x, P[0].y", { 15, 10, 10, 20 } },
    { "a quarter pie",
      "T.Path_addPieSegment (p, 0, 0, 20, 20, 0, math.pi / 2, 0); return inside (p, 15, 5), inside (p, 5, 5), len (p)",
      { 1, 0, { 20 + 5 * pi, 0.3 } } },
    { "a quarter pie hollowed by half",
      "T.Path_addPieSegment (p, 0, 0, 20, 20, 0, math.pi / 2, 0.5); return inside (p, 15, 5), inside (p, 12, 8)", { 1, 0 } },
    { "a line two thick",
      "T.Path_addLineSegment (p, ln (0, 0, 10, 0), 2); local x, y, w, h = bounds (p); return x, y, w, h, inside (p, 5, 0.5), inside (p, 5, 1.5)",
      { 0, -1, 10, 2, 1, 0 } },
    { "an arrow: head as wide as asked, shaft as thick",
      "T.Path_addArrow (p, ln (0, 0, 20, 0), 2, 6, 5); local x, y, w, h = bounds (p)\n"
      "return x, y, w, h, inside (p, 19, 0), inside (p, 5, 0.5), inside (p, 5, 2)", { 0, -3, 20, 6, 1, 1, 0 } },
    { "a square standing on a corner",
      "T.Path_addPolygon (p, pt (0, 0), 4, 10, 0); local x, y, w, h = bounds (p); return x, y, w, h, len (p), inside (p, 0, 0), inside (p, 6, 6)",
      { -10, -10, 20, 20, 40 * std::sqrt (2.0), 1, 0 } },
    { "a four-pointed star",
      "T.Path_addStar (p, pt (0, 0), 4, 2, 10, 0); local x, y, w, h = bounds (p)\n"
      "return x, y, w, h, inside (p, 0, 0), inside (p, 0, -8), inside (p, 3, 3)", { -10, -10, 20, 20, 1, 1, 0 } },
    { "a bubble pointing down",
      "T.Path_addBubble (p, rc (10, 10, 80, 40), rc (0, 0, 100, 100), pt (50, 90), 5, 5); local x, y, w, h = bounds (p)\n"
      "return x, y, w, h, inside (p, 50, 85), inside (p, 50, 30), inside (p, 20, 70)", { 10, 10, 80, 80, 1, 1, 0 } },
    { "another path added, as it is and moved down",
      "T.Path_addRectangle (p, 0, 0, 10, 10); local q = T.Path_new (); T.Path_addRectangle (q, 20, 0, 10, 10)\n"
      "T.Path_addPath (p, q); local x1, y1, w1, h1 = bounds (p)\n"
      "T.Path_addPath2 (p, q, tf (1, 0, 0, 0, 1, 20)); local x2, y2, w2, h2 = bounds (p); local l = len (p); T.Path_delete (q)\n"
      "return x1, y1, w1, h1, x2, y2, w2, h2, l", { 0, 0, 30, 10, 0, 0, 30, 30, 120 } },
    { "a path added to itself, as it is and moved right",
      "T.Path_addRectangle (p, 0, 0, 10, 10); T.Path_addPath (p, p); local l1 = len (p)\n"
      "T.Path_addPath2 (p, p, tf (1, 0, 20, 0, 1, 0)); local x, y, w, h = bounds (p); return l1, len (p), x, y, w, h",
      { 80, 160, 0, 0, 30, 10 } },
    { "a quarter turn applied",
      "T.Path_addRectangle (p, 0, 0, 10, 10); T.Path_applyTransform (p, tf (0, -1, 0, 1, 0, 0)); return bounds (p)", { -10, 0, 10, 10 } },
    { "stretched to fit",
      "T.Path_addRectangle (p, 1, 1, 10, 10); T.Path_scaleToFit (p, 0, 0, 100, 50, false); return bounds (p)", { 0, 0, 100, 50 } },
    { "fitted in proportion, centred",
      "T.Path_addRectangle (p, 1, 1, 10, 10); T.Path_scaleToFit (p, 0, 0, 100, 50, true); return bounds (p)", { 25, 0, 50, 50 } },
    { "a flat path is not stretched into NaN",
      "T.Path_startNewSubPath (p, 0, 5); T.Path_lineTo (p, 10, 5); T.Path_scaleToFit (p, 0, 0, 100, 50, false); return bounds (p)",
      { 0, 5, 10, 0 } },
    { "the transform that fits, in proportion to the left, and stretched",
      "T.Path_addRectangle (p, 0, 0, 10, 10)\n"
      "assert (T.Path_getTransformToScaleToFit (X, p, 0, 0, 100, 50, true, 1) == X); local a = X[0]\n"
      "local l = { a.mat00, a.mat01, a.mat02, a.mat10, a.mat11, a.mat12 }\n"
      "T.Path_getTransformToScaleToFit (X, p, 0, 0, 100, 50, false, 36); a = X[0]\n"
      "return l[1], l[2], l[3], l[4], l[5], l[6], a.mat00, a.mat02, a.mat11, a.mat12",
      { 5, 0, 0, 0, 5, 0, 10, 0, 5, 0 } },
    { "the transform that fits a record's area, in proportion to the right",
      "T.Path_addRectangle (p, 0, 0, 10, 10); T.Path_getTransformToScaleToFit2 (X, p, rc (0, 0, 100, 50), true, 2); local a = X[0]\n"
      "return a.mat00, a.mat01, a.mat02, a.mat10, a.mat11, a.mat12", { 5, 0, 50, 0, 5, 0 } },
    { "a copy with rounded corners, the original untouched",
      "T.Path_startNewSubPath (p, 0, 0); T.Path_lineTo (p, 10, 0); T.Path_lineTo (p, 10, 10); T.Path_lineTo (p, 0, 10); T.Path_closeSubPath (p)\n"
      "local q = T.Path_createPathWithRoundedCorners (p, 2); local r = { inside (q, 0.3, 0.3), inside (p, 0.3, 0.3), len (q), len (p) }\n"
      "T.Path_delete (q); return r[1], r[2], r[3], r[4]", { 0, 1, { 24 + 4 * 3.2465, 0.3 }, 40 } },
    { "the winding rules: a square inside a square",
      "T.Path_addRectangle (p, 0, 0, 10, 10); T.Path_addRectangle (p, 2, 2, 6, 6); local nonZero = inside (p, 5, 5)\n"
      "T.Path_setUsingNonZeroWinding (p, false); local evenOdd = inside (p, 5, 5)\n"
      "return nonZero, evenOdd, b (T.Path_isUsingNonZeroWinding (p)), inside (p, 1, 1)", { 1, 0, 0, 1 } },
    { "the text form carries the shape and the rule",
      "T.Path_addRectangle (p, 5, 6, 7, 8); T.Path_setUsingNonZeroWinding (p, false)\n"
      "local text = ffi.new ('char[256]'); T.Path_toString (p, text, 256)\n"
      "local q = T.Path_new (); T.Path_restoreFromString (q, text); local x, y, w, h = bounds (q)\n"
      "local rule = b (T.Path_isUsingNonZeroWinding (q)); T.Path_delete (q); return x, y, w, h, rule", { 5, 6, 7, 8, 0 } },
    // Values that JUCE would loop on forever, exhaust memory with or turn into NaN points.
    { "arcs whose angles are out of reach add nothing",
      "T.Path_addArc (p, 0, 0, 20, 20, 0, math.huge, true); T.Path_addArc (p, 0, 0, 20, 20, 0, 1e30, true)\n"
      "T.Path_addCentredArc (p, 10, 10, 10, 10, 0, 1e7, 1e7 + 1, true); T.Path_addPieSegment (p, 0, 0, 20, 20, 0 / 0, 1, 0)\n"
      "T.Path_addPieSegment (p, 0, 0, 20, 20, -math.huge, 0, 0.5)\n"
      "return bounds (p)", { 0, 0, 0, 0 } },
    { "an arc of many turns is still drawn",
      "T.Path_addArc (p, 0, 0, 20, 20, 0, 2 * math.pi * 100, true); local x, y, w, h = bounds (p); return x, y, w, h",
      { { 0, 0.01 }, { 0, 0.01 }, { 20, 0.01 }, { 20, 0.01 } } },
    { "polygons and stars of more sides than memory add nothing",
      "T.Path_addPolygon (p, pt (0, 0), 2147483647, 10, 0); T.Path_addStar (p, pt (0, 0), 2147483647, 2, 10, 0)\n"
      "T.Path_addPolygon (p, pt (0, 0), 1, 10, 0); return bounds (p)", { 0, 0, 0, 0 } },
    { "NaN and huge numbers are carried without harm",
      "T.Path_addRectangle (p, 0, 0, 3e38, 3e38)\n"
      "local q = T.Path_new (); T.Path_startNewSubPath (q, 0, 0); T.Path_quadraticTo (q, 3e38, -3e38, 1, 1); len (q)\n"
      "T.Path_clear (q); T.Path_lineTo (q, 0 / 0, 0 / 0); T.Path_applyTransform (q, tf (0 / 0, 0, 0, 0, 1, 0))\n"
      "local x, y = along (q, 0 / 0); T.Path_delete (q)\n"
      "return b (len (p) > 1e38), inside (p, 0 / 0, 1), b (T.Path_contains (p, 1, 1, 0 / 0)), b (x ~= x)", { 1, 0, 1, 1 } },
};

const char* const pathScriptHead =
    "local ffi = require ('ffi')\n"
    "local T = require ('include/tessel')\n"
    "local I = ffi.new ('tessel_Transform', 1, 0, 0, 0, 1, 0)\n"
    "local R, P = ffi.new ('tessel_RectF[1]'), ffi.new ('tessel_PointF[1]')\n"
    "local L, X = ffi.new ('tessel_LineF[1]'), ffi.new ('tessel_Transform[1]')\n"
    "local function pt (x, y) return ffi.new ('tessel_PointF', x, y) end\n"
    "local function rc (x, y, w, h) return ffi.new ('tessel_RectF', x, y, w, h) end\n"
    "local function ln (a, b, c, d) return ffi.new ('tessel_LineF', a, b, c, d) end\n"
    "local function tf (a, b, c, d, e, f) return ffi.new ('tessel_Transform', a, b, c, d, e, f) end\n"
    "local function b (v) return v and 1 or 0 end\n"
    "local function bounds (p) assert (T.Path_getBounds (R, p) == R); local r = R[0]; return r.x, r.y, r.width, r.height end\n"
    "local function along (p, d, t) assert (T.Path_getPointAlongPath (P, p, d, t or I) == P); return P[0].x, P[0].y end\n"
    "local function len (p) return T.Path_getLength (p, I) end\n"
    "local function inside (p, x, y) return b (T.Path_contains (p, x, y, 1)) end\n"
    "local cases = {}\n";

// Gives each case a new path and deletes it even when the body raised an error, because pcall
// catches it and the remaining cases still run. The first value of r is pcall's status, so the
// results start at index 2. Success prints "case 2: 1 2 30 40 140"; a failed assert prints "case
// 2: error" and the message. Six significant digits are enough for the default tolerance:
// 34.142136 is printed as 34.1421.
const char* const pathScriptRun =
    "for i, c in ipairs (cases) do\n"
    "  local p = T.Path_new ()\n"
    "  local r = { pcall (c, p) }\n"
    "  T.Path_delete (p)\n"
    "  local parts = {}\n"
    "  for k = 2, table.maxn (r) do parts[#parts + 1] = r[1] and string.format ('%.6g', r[k]) or tostring (r[k]) end\n"
    "  print ('case ' .. i .. ':' .. (r[1] and '' or ' error') .. ' ' .. table.concat (parts, ' '))\n"
    "end\n";

// Reads back the numbers of a result line. NaN and infinity are recognised by their printed
// spelling and kept as such, so they cannot pass as a finite expected value.
std::vector<double> numbersOf (const juce::String& text)
{
    std::vector<double> numbers;
    // The text after "case 4:" begins with a blank, which yields an empty first token. Keeping it
    // would make " 12 24 60 80" five numbers instead of four and break the size comparison in the
    // test.
    for (const auto& token : juce::StringArray::fromTokens (text, " ", ""))
        if (token.isNotEmpty())
            numbers.push_back (token == "nan" || token == "-nan" ? std::nan ("")
                               : token == "inf" ? HUGE_VAL : token == "-inf" ? -HUGE_VAL : token.getDoubleValue());
    return numbers;
}

// All cases go into a single script that is compiled once; its log is then matched line by line
// with the array. A second pass checks that the cases still cover the export table, so a newly
// exported path function without a case makes this test fail.
TEST_F (ScriptExportsInAGraph, EveryPathFunctionGivesWhatTheGeometryPredicts)
{
    juce::String script (pathScriptHead);
    // Appending at #cases + 1 keeps Lua's numbering equal to the array order. The line break
    // before "end" separates it from the last word of the body, which has none of its own.
    for (const auto& c : pathCases)
        script << "cases[#cases + 1] = function (p)\n" << c.body << "\nend\n";
    // Must follow the cases, since its loop runs as soon as it is reached and sees only the
    // functions already in the table.
    script << pathScriptRun;
    compile (script);
    const auto lines = log();

    int index = 0;
    for (const auto& c : pathCases)
    {
        // The index is raised before use because ipairs counts from 1. The colon is part of the
        // prefix so that "case 1:" does not match the line of case 10.
        const auto prefix = "case " + juce::String (++index) + ":";
        juce::String found;
        // There is no early exit, so the last matching line is taken should there be more than
        // one.
        for (const auto& l : lines)
            if (l.startsWith (prefix))
                found = l;
        // The whole log is shown here because a missing line usually has its reason elsewhere: an
        // error outside the pcall ends the script before the later cases print.
        ASSERT_TRUE (found.isNotEmpty()) << c.what << "\n" << lines.joinIntoString ("\n");
        // Checked before parsing, as the words of an error message would otherwise be read as
        // numbers and reported as a confusing mismatch.
        ASSERT_FALSE (found.startsWith (prefix + " error")) << c.what << ": " << found;
        const auto numbers = numbersOf (found.fromFirstOccurrenceOf (":", false, false));
        // Has to be an ASSERT: the loop below runs over the parsed numbers and uses the same index
        // in the expected list, which would be read past its end if it were shorter.
        ASSERT_EQ (numbers.size(), c.expected.size()) << c.what << ": " << found;
        // A NaN result fails here too, since its distance to the expected value is not within any
        // tolerance. Results are numbered from 1 in the message, as they are in the body's return
        // list.
        for (size_t i = 0; i < numbers.size(); ++i)
            EXPECT_NEAR (numbers[i], c.expected[i].value, c.expected[i].tolerance) << c.what << ", result " << i + 1 << ": " << found;
    }

    // Together the cases call every path function of the table.
    for (const auto& e : scriptexports::table)
    {
        const juce::String name (e.name);
        // Other groups of exports in the table are not this test's concern.
        if (! name.startsWith ("Path_"))
            continue;
        // This is a search of the script text, not a record of calls. The " (" after the name
        // keeps Path_contains2 from counting as Path_contains. Head and runner are searched as
        // well because some functions are called only through the helpers: Path_getBounds, for
        // example, appears in bounds () and in no body.
        const auto called = std::any_of (std::begin (pathCases), std::end (pathCases), [&] (const PathCase& c) {
            return juce::String (c.body).contains ("T." + name + " (");
        }) || juce::String (pathScriptHead).contains ("T." + name + " (") || juce::String (pathScriptRun).contains ("T." + name + " (");
        // An EXPECT rather than an ASSERT, so one run lists all functions that lack a case.
        EXPECT_TRUE (called) << name << " is called by no case";
    }
}

// Covers the calling conventions rather than geometry: the result record is returned as the same
// pointer, and text is cut to the size of the buffer. JUCE's own text for the same rectangle is
// the reference.
TEST_F (ScriptExportsInAGraph, PathsGiveRecordsThroughTheFirstArgumentAndTheirTextIntoASmallBuffer)
{
    juce::Path path;
    path.addRectangle (1.0f, 2.0f, 30.0f, 40.0f);
    const auto text = path.toString();
    // The rectangle's text must be longer than the eight bytes offered below, otherwise nothing
    // would be cut off and the check would prove nothing.
    ASSERT_GT (text.length(), 8);

    // The buffer is filled with 88 beforehand so that an unwritten byte can be told from a written
    // one. ffi.string reads up to the first zero, so the "eight" line also depends on the
    // terminator being in place. The refill before the calls with size 0, a null buffer and a null
    // path lets one print cover all three.
    compile ("local ffi = require ('ffi')\n"
             "local tessel = require ('include/tessel')\n"
             "local p = tessel.Path_new ()\n"
             "tessel.Path_addRectangle (p, 1, 2, 30, 40)\n"
             "local r = ffi.new ('tessel_RectF[1]')\n"
             "local back = tessel.Path_getBounds (r, p)\n"
             "print (string.format ('bounds %g %g %g %g %s', r[0].x, r[0].y, r[0].width, r[0].height, tostring (back == r)))\n"
             "local buffer = ffi.new ('char[16]')\n"
             "ffi.fill (buffer, 16, 88)\n"
             "tessel.Path_toString (p, buffer, 8)\n"
             "print ('eight [' .. ffi.string (buffer) .. '] ' .. buffer[8])\n"
             "ffi.fill (buffer, 16, 88)\n"
             "tessel.Path_toString (p, buffer, 0)\n"
             "tessel.Path_toString (p, nil, 8)\n"
             "tessel.Path_toString (nil, buffer, 8)\n"
             "print ('untouched ' .. buffer[0])\n"
             "local q = tessel.Path_new ()\n"
             "tessel.Path_addRectangle2 (q, ffi.new ('tessel_RectF', 5, 6, 7, 8))\n"
             "local big = ffi.new ('char[256]')\n"
             "tessel.Path_toString (q, big, 256)\n"
             "local copy = tessel.Path_new ()\n"
             "tessel.Path_restoreFromString (copy, big)\n"
             "tessel.Path_getBounds (r, copy)\n"
             "print (string.format ('restored %g %g %g %g', r[0].x, r[0].y, r[0].width, r[0].height))\n"
             "tessel.Path_getBounds (r, nil)\n"
             "print ('null bounds ' .. r[0].width)\n"
             "tessel.Path_delete (p); tessel.Path_delete (q); tessel.Path_delete (copy); tessel.Path_delete (nil)\n");
    const auto lines = log();
    expectLogged (lines, "bounds 1 2 30 40 true");
    // Size 8 counts the terminator: seven characters at indices 0 to 6, the zero at 7, and index 8
    // still holding the 88 of the fill.
    expectLogged (lines, "eight [" + text.substring (0, 7) + "] 88");
    expectLogged (lines, "untouched 88");
    expectLogged (lines, "restored 5 6 7 8");
    // The record held 5, 6, 7, 8 from the restored path just before, so a width of 0 shows that a
    // null path writes an empty rectangle instead of leaving the old one.
    expectLogged (lines, "null bounds 0");
}

/** A Lua argument for one C parameter of the table ("float radius", "tessel_RectF* result"...):
    the path (and any other object or text) as given, records and numbers made up. */
juce::String argumentFor (const juce::String& parameter, const juce::String& path)
{
    // Splitting at the last blank keeps a type of several words whole; "tessel_RectF* result"
    // gives the type "tessel_RectF*" and the name "result".
    const auto type = parameter.upToLastOccurrenceOf (" ", false, false).trim();
    const auto name = parameter.fromLastOccurrenceOf (" ", false, false).trim();
    // The tests by name come before those by type, because a path is a pointer as well and would
    // otherwise always become nil below.
    if (name == "path")
        return path;
    // Dropping the star turns "tessel_RectF*" into ffi.new ('tessel_RectF[1]'), an array of one
    // that can be passed as the pointer.
    if (name == "result")
        return "ffi.new ('" + type.dropLastCharacters (1) + "[1]')";
    // Eight bytes are enough for the made-up sizes, since a number passed along with the buffer is
    // 3 or 1.5.
    if (type == "char*")
        return "ffi.new ('char[8]')";
    // Pointers that are neither the path, the result nor a char* are passed as null, so these
    // calls also exercise missing optional arguments.
    if (type.endsWith ("*"))
        return "nil";
    // Without initialisers ffi.new fills the record with zeros, so rectangles are empty and a
    // transform is all zeros, not the identity.
    if (type.startsWith ("tessel_"))
        return "ffi.new ('" + type + "')";
    return type == "bool" ? "true" : type == "int" ? "3" : "1.5";
}

/** Calls every path function that takes a path with `path` and the result record, if any, at
    `result` ("" for a fresh one); prints "<label> <calls> <answers that were the result record>"
    and the names of the functions that answered otherwise. */
juce::String callEveryPathFunction (const juce::String& label, const juce::String& path, const juce::String& result, int& count)
{
    // The do block keeps the counters local, so the generated text can be pasted twice into one
    // script.
    juce::String lua ("do local calls, good, bad = 0, 0, ''\n");
    for (const auto& e : scriptexports::table)
    {
        const juce::String name (e.name);
        // Turns "(void* path, float x)" into "void* path" and "float x". The trim is needed
        // because the exact comparison below would miss an entry that kept the blank after its
        // comma.
        auto parameters = juce::StringArray::fromTokens (juce::String (e.parameters).removeCharacters ("()"), ",", "");
        parameters.trim();
        // Path_delete is left out because the same path is passed to all the calls; the caller's
        // script deletes it afterwards.
        if (! name.startsWith ("Path_") || name == "Path_delete" || ! parameters.contains ("void* path"))
            continue;
        juce::StringArray arguments;
        for (const auto& p : parameters)
            arguments.add (p.endsWith (" result") && result.isNotEmpty() ? result : argumentFor (p, path));
        // Only a result in first place is recognised, which is where these functions take their
        // record.
        const auto hasResult = parameters[0].endsWith (" result");
        // The explicit count in unpack matters: with nil among the arguments the table's length is
        // unreliable, and { nil, 1.5, nil } has to arrive as three arguments. Keeping the
        // arguments in a also keeps a fresh record alive until it is compared. A null pointer
        // equals nil in LuaJIT, so the comparison holds for a nil result too. Returned paths are
        // deleted here, and functions without a record count as good once they return.
        lua << "do local a = { " << arguments.joinIntoString (", ") << " }; local r = T." << name << " (unpack (a, 1, "
            << arguments.size() << "))" << (juce::String (e.result) == "void*" ? "; T.Path_delete (r)" : "")
            << "; calls = calls + 1; if " << (hasResult ? "r == a[1]" : "true") << " then good = good + 1 else bad = bad .. ' "
            << name << "' end end\n";
        // Counted while the script is generated, so the caller can compare it with what Lua
        // counted while running.
        ++count;
    }
    // When every answer is right the two numbers are equal and no name follows; a wrong answer
    // lowers the second number and appends the function's name.
    return lua + "print ('" + label + " ' .. calls .. ' ' .. good .. bad) end\n";
}

// Runs the generated calls twice, first with a null path and fresh records, then with a real path
// and null records, and finally checks what the reading functions answer for a null path.
TEST_F (ScriptExportsInAGraph, ANullPathDoesNothingAndReadsAsEmptyAndANullResultIsLeftAlone)
{
    int nullCalls = 0, noResultCalls = 0;
    juce::String script (pathScriptHead);
    // P is set to 7, 8 just before the nearest-point call with a null path, so that a write to it
    // would show. The same p serves the whole second round and collects whatever those calls add
    // to it, so nothing here relies on its shape.
    script << "local p = T.Path_new (); T.Path_addRectangle (p, 1, 2, 3, 4)\n"
           << callEveryPathFunction ("null", "nil", "", nullCalls)
           << callEveryPathFunction ("unasked", "p", "nil", noResultCalls)
           << "T.Path_delete (p)\n"
              "P[0].x, P[0].y = 7, 8\n"
              "local d = T.Path_getNearestPoint (nil, pt (1, 1), P, I)\n"
              "print ('empty ' .. table.concat ({ bounds (nil) }, ' ') .. ' ' .. inside (nil, 0, 0) .. ' ' .. len (nil) .. ' '\n"
              "       .. d .. ' ' .. P[0].x .. ' ' .. P[0].y .. ' ' .. b (T.Path_isUsingNonZeroWinding (nil)) .. ' '\n"
              "       .. tostring (T.Path_createPathWithRoundedCorners (nil, 2) == nil))\n";
    compile (script);
    const auto lines = log();

    // Guards against an empty run: if the name or parameter filter matched nothing, "null 0 0"
    // would be expected and printed, and the test would pass without a single call.
    EXPECT_GT (nullCalls, 40);
    // A record result comes back through the first argument; null in, null out.
    expectLogged (lines, "null " + juce::String (nullCalls) + " " + juce::String (nullCalls));
    expectLogged (lines, "unasked " + juce::String (noResultCalls) + " " + juce::String (noResultCalls));
    // In order: four zeros for the bounds, one each for containment, length and nearest distance,
    // the untouched 7 and 8, 0 for the winding rule, where a new path gives 1, and true for the
    // null returned instead of a rounded copy.
    expectLogged (lines, "empty 0 0 0 0 0 0 0 7 8 0 true");
}

} // namespace
} // namespace brivota::test
