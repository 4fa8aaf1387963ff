// The path functions exported for scripts: thin wrappers over juce::Path. A null path does
// nothing, and reads as an empty path: the pointers come from a script. Record results come back
// through the first argument, which is returned (null: nothing is done).
#include <cmath>
#include <juce_graphics/juce_graphics.h>

#include "lua/LuaText.h"
#include "lua/exports/ScriptExports.h"
#include "lua/exports/ScriptRecordConversions.h"
#include "lua/exports/ScriptRefusals.h"

using namespace brivota::scriptexports;

namespace
{
// Only casts, with no check: the pointer must be a juce::Path that travelled as void*, and a
// caller that dereferences the result tests for null first. Path_delete needs no test, since
// delete accepts null.
juce::Path* asPath (void* path) noexcept { return static_cast<juce::Path*> (path); }

// Lets the reading functions take a null path without a branch of their own. They share one empty
// path, built on first use, and it is const so that no caller can add points to it.
const juce::Path& pathOrEmpty (const void* path) noexcept
{
    static const juce::Path empty;
    return path != nullptr ? *static_cast<const juce::Path*> (path) : empty;
}

// Runs fill only when there is a record to write to, so a null result skips the JUCE call and the
// conversion as well. Returning the same pointer gives the script the record it passed in.
template <typename Record, typename Fill>
Record* giveRecord (Record* result, Fill&& fill)
{
    if (result != nullptr)
        *result = fill();
    return result;
}

// Lengths and points along a path are measured with curves flattened to this tolerance, pinned
// here rather than left to JUCE's default of the day.
constexpr float measuringTolerance = 0.6f;

// JUCE steps arcs by a fixed angle in float: past some magnitude the step no longer moves the
// angle and the arc never ends, and an enormous span fills memory. 1024 turns either way is more
// than any drawing needs.
constexpr float largestArcAngle = juce::MathConstants<float>::twoPi * 1024.0f;

// Guards the three arc functions. Each angle is tested on its own, not the span between them: 1024
// turns are about 6434 radians, so an arc from 0 to 7000 is refused, while one from -6000 to 6000
// passes and makes about 1910 turns.
bool isDrawableArc (const char* function, float fromRadians, float toRadians)
{
    if (std::isfinite (fromRadians) && std::isfinite (toRadians)
        && std::abs (fromRadians) <= largestArcAngle && std::abs (toRadians) <= largestArcAngle)
        return true;
    refuse (function, "an arc from %g to %g radians (at most 1024 turns either way)", (double) fromRadians, (double) toRadians);
    return false;
}

// Every side or point costs memory: a count from a script must not exhaust it.
constexpr int mostPolygonSides = 1 << 20;

// Guards polygons and stars. The limit is 1048576, itself allowed; 1, 0 and negative counts are
// refused along with anything above it.
bool isDrawableCount (const char* function, int count)
{
    if (count > 1 && count <= mostPolygonSides)
        return true;
    refuse (function, "%d sides or points (2 to %d)", count, mostPolygonSides);
    return false;
}

// One bad coefficient is enough to reject the transform, because each point's x is computed from
// the first three values and its y from the last three.
bool isFinite (const juce::AffineTransform& t) noexcept
{
    for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (v))
            return false;
    return true;
}

} // namespace

//==============================================================================
void* Path_new (void)
{
    // The script owns the new path and must hand it to Path_delete once; nothing here keeps track
    // of it.
    return new juce::Path();
}

void Path_delete (void* path)
{
    // The cast back to juce::Path is what makes the destructor run and free the point storage;
    // deleting a void* would not. The pointer must come from Path_new or
    // Path_createPathWithRoundedCorners, and is dead afterwards.
    delete asPath (path);
}

tessel_RectF* Path_getBounds (tessel_RectF* result, void* path)
{
    return giveRecord (result, [&] { return toRecord (pathOrEmpty (path).getBounds()); });
}

tessel_RectF* Path_getBoundsTransformed (tessel_RectF* result, void* path, tessel_Transform transform)
{
    // The transform affects only the rectangle returned; the path keeps its points.
    return giveRecord (result, [&] { return toRecord (pathOrEmpty (path).getBoundsTransformed (toTransform (transform))); });
}

bool Path_contains (void* path, float x, float y, float tolerance)
{
    // What counts as inside depends on the winding rule chosen with Path_setUsingNonZeroWinding.
    // The tolerance is the script's own here and in Path_intersectsLine, not measuringTolerance.
    return pathOrEmpty (path).contains (x, y, tolerance);
}

bool Path_contains2 (void* path, tessel_PointF point, float tolerance)
{
    return pathOrEmpty (path).contains (toPoint (point), tolerance);
}

bool Path_intersectsLine (void* path, tessel_LineF line, float tolerance)
{
    return pathOrEmpty (path).intersectsLine (toLine (line), tolerance);
}

tessel_LineF* Path_getClippedLine (tessel_LineF* result, void* path, tessel_LineF line, bool keepSectionOutsidePath)
{
    return giveRecord (result, [&] { return toRecord (pathOrEmpty (path).getClippedLine (toLine (line), keepSectionOutsidePath)); });
}

float Path_getLength (void* path, tessel_Transform transform)
{
    // The transform is applied before measuring: a straight path of 100 units under a scale of 2
    // measures 200. Curves are summed as chords, so their length comes out slightly low, never
    // high.
    return pathOrEmpty (path).getLength (toTransform (transform), measuringTolerance);
}

tessel_PointF* Path_getPointAlongPath (tessel_PointF* result, void* path, float distanceFromStart, tessel_Transform transform)
{
    return giveRecord (result, [&] {
        // The distance is counted in transformed units with the same tolerance as Path_getLength.
        // Half of that length, passed with the same transform, therefore gives the middle of the
        // path.
        return toRecord (pathOrEmpty (path).getPointAlongPath (distanceFromStart, toTransform (transform), measuringTolerance));
    });
}

float Path_getNearestPoint (void* path, tessel_PointF target, tessel_PointF* pointOnPath, tessel_Transform transform)
{
    // JUCE leaves the point alone for an empty path: so does a null path.
    auto nearest = pointOnPath != nullptr ? toPoint (*pointOnPath) : juce::Point<float>();
    // The return value is the distance along the path to the nearest point, not the distance from
    // the target. For a line from (0, 0) to (10, 0) and the target (4, 3), the point is (4, 0) and
    // the result 4, not 3. It can go straight into Path_getPointAlongPath with the same transform.
    const auto distance = pathOrEmpty (path).getNearestPoint (toPoint (target), nearest, toTransform (transform), measuringTolerance);
    // A script that wants only the distance may pass null for the point.
    if (pointOnPath != nullptr)
        *pointOnPath = toRecord (nearest);
    return distance;
}

void Path_clear (void* path)
{
    if (path != nullptr)
        asPath (path)->clear();
}

void Path_startNewSubPath (void* path, float x, float y)
{
    // The new sub-path leaves the previous one open; only Path_closeSubPath draws the line back to
    // its start.
    if (path != nullptr)
        asPath (path)->startNewSubPath (x, y);
}

void Path_startNewSubPath2 (void* path, tessel_PointF start)
{
    if (path != nullptr)
        asPath (path)->startNewSubPath (toPoint (start));
}

void Path_closeSubPath (void* path)
{
    if (path != nullptr)
        asPath (path)->closeSubPath();
}

void Path_lineTo (void* path, float x, float y)
{
    // On an empty path JUCE first starts a sub-path at the origin, here and for the curves, so a
    // shape that begins elsewhere needs Path_startNewSubPath before its first segment.
    if (path != nullptr)
        asPath (path)->lineTo (x, y);
}

void Path_lineTo2 (void* path, tessel_PointF end)
{
    if (path != nullptr)
        asPath (path)->lineTo (toPoint (end));
}

void Path_quadraticTo (void* path, float controlX, float controlY, float endX, float endY)
{
    if (path != nullptr)
        asPath (path)->quadraticTo (controlX, controlY, endX, endY);
}

void Path_quadraticTo2 (void* path, tessel_PointF control, tessel_PointF end)
{
    if (path != nullptr)
        asPath (path)->quadraticTo (toPoint (control), toPoint (end));
}

void Path_cubicTo (void* path, float control1X, float control1Y, float control2X, float control2Y, float endX, float endY)
{
    if (path != nullptr)
        asPath (path)->cubicTo (control1X, control1Y, control2X, control2Y, endX, endY);
}

void Path_cubicTo2 (void* path, tessel_PointF control1, tessel_PointF control2, tessel_PointF end)
{
    if (path != nullptr)
        asPath (path)->cubicTo (toPoint (control1), toPoint (control2), toPoint (end));
}

tessel_PointF* Path_getCurrentPosition (tessel_PointF* result, void* path)
{
    return giveRecord (result, [&] { return toRecord (pathOrEmpty (path).getCurrentPosition()); });
}

void Path_addRectangle (void* path, float x, float y, float width, float height)
{
    // The rectangle is a closed sub-path of its own and is not joined to the line drawn so far.
    if (path != nullptr)
        asPath (path)->addRectangle (x, y, width, height);
}

void Path_addRectangle2 (void* path, tessel_RectF rectangle)
{
    if (path != nullptr)
        asPath (path)->addRectangle (toRectangle (rectangle));
}

void Path_addRoundedRectangle2 (void* path, float x, float y, float width, float height, float cornerSize)
{
    if (path != nullptr)
        asPath (path)->addRoundedRectangle (x, y, width, height, cornerSize);
}

void Path_addRoundedRectangle3 (void* path, float x, float y, float width, float height, float cornerSizeX, float cornerSizeY)
{
    // JUCE limits each corner size to half the side it lies on: a width of 10 with a cornerSizeX
    // of 8 is drawn with 5.
    if (path != nullptr)
        asPath (path)->addRoundedRectangle (x, y, width, height, cornerSizeX, cornerSizeY);
}

void Path_addRoundedRectangle4 (void* path, float x, float y, float width, float height, float cornerSizeX, float cornerSizeY,
                                bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight)
{
    // A corner whose flag is false stays square; the corner sizes apply to the others.
    if (path != nullptr)
        asPath (path)->addRoundedRectangle (x, y, width, height, cornerSizeX, cornerSizeY,
                                            curveTopLeft, curveTopRight, curveBottomLeft, curveBottomRight);
}

void Path_addRoundedRectangle5 (void* path, tessel_RectF rectangle, float cornerSizeX, float cornerSizeY)
{
    if (path != nullptr)
        asPath (path)->addRoundedRectangle (toRectangle (rectangle), cornerSizeX, cornerSizeY);
}

void Path_addRoundedRectangle6 (void* path, tessel_RectF rectangle, float cornerSize)
{
    if (path != nullptr)
        asPath (path)->addRoundedRectangle (toRectangle (rectangle), cornerSize);
}

void Path_addTriangle (void* path, float x1, float y1, float x2, float y2, float x3, float y3)
{
    if (path != nullptr)
        asPath (path)->addTriangle (x1, y1, x2, y2, x3, y3);
}

void Path_addQuadrilateral (void* path, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4)
{
    if (path != nullptr)
        asPath (path)->addQuadrilateral (x1, y1, x2, y2, x3, y3, x4, y4);
}

void Path_addEllipse (void* path, float x, float y, float width, float height)
{
    if (path != nullptr)
        asPath (path)->addEllipse (x, y, width, height);
}

void Path_addArc (void* path, float x, float y, float width, float height, float fromRadians, float toRadians,
                  bool startAsNewSubPath)
{
    // Null is tested first, so a null path is passed over silently and only a real path with bad
    // angles reaches the log. Angles run clockwise from the top: 0 to pi/2 goes from the top to
    // the right-hand side.
    if (path != nullptr && isDrawableArc ("Path_addArc", fromRadians, toRadians))
        asPath (path)->addArc (x, y, width, height, fromRadians, toRadians, startAsNewSubPath);
}

void Path_addCentredArc (void* path, float centreX, float centreY, float radiusX, float radiusY, float rotationOfEllipse,
                         float fromRadians, float toRadians, bool startAsNewSubPath)
{
    // Takes a centre and radii where Path_addArc takes a box: x 0 and width 10 there are centreX 5
    // and radiusX 5 here. The rotation turns the whole ellipse about its centre, apart from the
    // two arc angles.
    if (path != nullptr && isDrawableArc ("Path_addCentredArc", fromRadians, toRadians))
        asPath (path)->addCentredArc (centreX, centreY, radiusX, radiusY, rotationOfEllipse, fromRadians, toRadians,
                                      startAsNewSubPath);
}

void Path_addPieSegment (void* path, float x, float y, float width, float height, float fromRadians, float toRadians,
                         float innerCircleProportionalSize)
{
    // The inner size is a proportion of the outer ellipse: 0 gives a wedge that reaches the
    // centre, 0.5 a ring segment with a hole half as wide.
    if (path != nullptr && isDrawableArc ("Path_addPieSegment", fromRadians, toRadians))
        asPath (path)->addPieSegment (x, y, width, height, fromRadians, toRadians, innerCircleProportionalSize);
}

void Path_addLineSegment (void* path, tessel_LineF line, float lineThickness)
{
    // Adds the outline of a thick line, a closed shape, so it shows when the path is filled; a
    // bare Path_lineTo segment encloses no area.
    if (path != nullptr)
        asPath (path)->addLineSegment (toLine (line), lineThickness);
}

void Path_addArrow (void* path, tessel_LineF line, float lineThickness, float arrowheadWidth, float arrowheadLength)
{
    // The head sits at the end point of the line, so swapping start and end turns the arrow round.
    if (path != nullptr)
        asPath (path)->addArrow (toLine (line), lineThickness, arrowheadWidth, arrowheadLength);
}

void Path_addPolygon (void* path, tessel_PointF centre, int numberOfSides, float radius, float startAngle)
{
    if (path != nullptr && isDrawableCount ("Path_addPolygon", numberOfSides))
        asPath (path)->addPolygon (toPoint (centre), numberOfSides, radius, startAngle);
}

void Path_addStar (void* path, tessel_PointF centre, int numberOfPoints, float innerRadius, float outerRadius, float startAngle)
{
    // The count is of tips, and each tip also brings an inner corner: 5 points make 10 vertices,
    // and the largest count allowed makes 2097152.
    if (path != nullptr && isDrawableCount ("Path_addStar", numberOfPoints))
        asPath (path)->addStar (toPoint (centre), numberOfPoints, innerRadius, outerRadius, startAngle);
}

void Path_addBubble (void* path, tessel_RectF bodyArea, tessel_RectF maximumArea, tessel_PointF arrowTip, float cornerSize,
                     float arrowBaseWidth)
{
    if (path != nullptr)
        asPath (path)->addBubble (toRectangle (bodyArea), toRectangle (maximumArea), toPoint (arrowTip), cornerSize, arrowBaseWidth);
}

// JUCE reads the other path while it appends to this one: a path added to itself would read
// storage its own growth has freed. Adding a copy is the same for any other path.
void Path_addPath (void* path, const void* other)
{
    if (path != nullptr && other != nullptr)
        asPath (path)->addPath (juce::Path (pathOrEmpty (other)));
}

void Path_addPath2 (void* path, const void* other, tessel_Transform transform)
{
    // Only the appended points are transformed; those already in this path stay where they are.
    if (path != nullptr && other != nullptr)
        asPath (path)->addPath (juce::Path (pathOrEmpty (other)), toTransform (transform));
}

void Path_applyTransform (void* path, tessel_Transform transform)
{
    // Rewrites the stored points, so calls add up: a scale of 2 applied twice enlarges the path
    // four times.
    if (path != nullptr)
        asPath (path)->applyTransform (toTransform (transform));
}

void Path_scaleToFit (void* path, float x, float y, float width, float height, bool preserveProportions)
{
    if (path == nullptr)
        return;
    // A path without width or height has no finite stretch: applying one would turn every
    // point into NaN. Such a path is left as it is.
    const auto transform = asPath (path)->getTransformToScaleToFit (x, y, width, height, preserveProportions,
                                                                    juce::Justification::centred);
    // For a flat horizontal line fitted to a height of 50 without keeping proportions, the
    // vertical scale is 50 / 0, which is infinite, and the test fails.
    if (isFinite (transform))
        asPath (path)->applyTransform (transform);
}

tessel_Transform* Path_getTransformToScaleToFit (tessel_Transform* result, void* path, float x, float y, float width,
                                                 float height, bool preserveProportions, int justification)
{
    // Leaves the path unchanged. The justification is a set of JUCE's flag bits and matters only
    // when proportions are kept, since a free stretch fills the area and leaves no room to place
    // anything.
    return giveRecord (result, [&] {
        return toRecord (pathOrEmpty (path).getTransformToScaleToFit (x, y, width, height, preserveProportions,
                                                                      juce::Justification (justification)));
    });
}

tessel_Transform* Path_getTransformToScaleToFit2 (tessel_Transform* result, void* path, tessel_RectF area,
                                                  bool preserveProportions, int justification)
{
    return giveRecord (result, [&] {
        return toRecord (pathOrEmpty (path).getTransformToScaleToFit (toRectangle (area), preserveProportions,
                                                                      juce::Justification (justification)));
    });
}

void* Path_createPathWithRoundedCorners (void* path, float cornerRadius)
{
    // The result is a separate path that the script must release with Path_delete; the source is
    // unchanged. Null gives null, so there is nothing to release.
    return path != nullptr ? new juce::Path (asPath (path)->createPathWithRoundedCorners (cornerRadius)) : nullptr;
}

void Path_setUsingNonZeroWinding (void* path, bool isNonZero)
{
    // Decides how overlaps fill. Where two outlines of the same direction lie one inside the
    // other, the inner area has a winding of 2: filled under the non-zero rule, a hole under the
    // alternating one.
    if (path != nullptr)
        asPath (path)->setUsingNonZeroWinding (isNonZero);
}

bool Path_isUsingNonZeroWinding (void* path)
{
    return path != nullptr && asPath (path)->isUsingNonZeroWinding();
}

void Path_toString (void* path, char* buffer, int bufferSize)
{
    if (path == nullptr || buffer == nullptr)
        return;
    // Must come before the cast to size_t below, which would turn -1 into an enormous size and let
    // the copy run past the buffer.
    if (bufferSize <= 0)
    {
        refuse ("Path_toString", "a buffer of %d bytes", bufferSize);
        return;
    }
    // The size includes the terminating zero: a buffer of 10 bytes gets at most 9 bytes of text.
    // Longer text is cut, so a script that means to restore the path needs a buffer large enough
    // for all of it.
    asPath (path)->toString().copyToUTF8 (buffer, (size_t) bufferSize);
}

void Path_restoreFromString (void* path, const char* text)
{
    // Replaces what the path held rather than adding to it. Path text is plain ASCII, which reads
    // the same as Latin-1 and as the UTF-8 that Path_toString writes.
    if (path != nullptr)
        asPath (path)->restoreFromString (brivota::textFromLatin1 (text));
}
