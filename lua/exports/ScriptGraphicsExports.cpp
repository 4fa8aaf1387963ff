// The Graphics functions exported for scripts: thin wrappers over juce::Graphics, for the
// Graphics of gui_paint and those Graphics_new makes. A null Graphics, image, font, fill,
// gradient or path does nothing and reads as 0: the pointers come from a script. Counts and
// sizes on which JUCE would loop without end, and integer coordinates outside JUCE's range, are
// refused (ScriptRefusals).
#include <cmath>
#include <juce_graphics/juce_graphics.h>

#include "lua/LuaText.h"
#include "lua/exports/ScriptExports.h"
#include "lua/exports/ScriptGraphicsContexts.h"
#include "lua/exports/ScriptRecordConversions.h"
#include "lua/exports/ScriptRefusals.h"

using namespace brivota::scriptexports;

namespace
{
// An unchecked cast: the pointer must be one that left this code as a juce::Graphics*, from
// Graphics_new or from a paint. Null passes through unchanged, so callers test for it before they
// use the result.
juce::Graphics* asGraphics (void* graphics) noexcept { return static_cast<juce::Graphics*> (graphics); }
const juce::Image* asImage (const void* image) noexcept { return static_cast<const juce::Image*> (image); }
const juce::Path* asPath (const void* path) noexcept { return static_cast<const juce::Path*> (path); }

// Text to draw is converted by textFromLatin1, unlike the file paths of the script exports, which
// are read as UTF-8. The two conversions are not interchangeable.
juce::String text (const char* t) { return brivota::textFromLatin1 (t); }

// The null test must come first, as isValid is called through the pointer. A script can hold an
// image that is not null and still has no pixels: ImageFileFormat_loadFrom2 returns one for a file
// it cannot decode.
bool isValidImage (const void* image) noexcept { return image != nullptr && asImage (image)->isValid(); }

// Callers put this after their null tests and before the JUCE call, so a null Graphics is skipped
// before its coordinates are looked at. The name passed in is that of the exported function, so a
// refusal points to the call the script made.
bool fit (const char* function, std::initializer_list<int> values) { return areCoordinates (function, values); }
// A rectangle is judged by its four numbers, with width and height under the same rule as x and y.
bool fit (const char* function, tessel_RectI r) { return areCoordinates (function, { r.x, r.y, r.width, r.height }); }

// Every dash is drawn, in or out of the clip region: a long line of tiny dashes would keep
// the caller for ever.
constexpr double mostDashes = 262144.0;

bool areDrawableDashes (juce::Line<float> line, const float* dashLengths, int numDashLengths, int startIndex)
{
    constexpr const char* function = "Graphics_drawDashedLine";
    if (dashLengths == nullptr)
        return false;
    // The start is an index into dashLengths, so with 3 lengths only 0 to 2 will do. Refusing an
    // empty list here also means that the loop below runs at least once and the cycle it sums is
    // not zero.
    if (numDashLengths <= 0 || startIndex < 0 || startIndex >= numDashLengths)
    {
        refuse (function, "dash %d of %d", startIndex, numDashLengths);
        return false;
    }
    // Summed in double: floats added up in an int's worth of steps cannot overflow it. As each
    // length is finite and above zero, the division further down has a finite, positive divisor.
    double cycle = 0.0;
    for (int i = 0; i < numDashLengths; ++i)
    {
        // A dash that does not move the line on would be drawn for ever.
        if (! std::isfinite (dashLengths[i]) || dashLengths[i] <= 0.0f)
        {
            refuse (function, "dash %d has a length of %g", i, (double) dashLengths[i]);
            return false;
        }
        cycle += dashLengths[i];
    }
    // Coordinates that are infinite or NaN, or so far apart that the float length overflows, show
    // up here as a length that is not finite.
    const auto length = (double) line.getLength();
    // The isfinite test is needed beside the limit: a NaN compares false with mostDashes and would
    // pass as a short line. The division is in double and comes before the multiplication, so no
    // int product can overflow.
    if (! std::isfinite (length) || length / cycle * numDashLengths > mostDashes)
    {
        refuse (function, "more than %.0f dashes", mostDashes);
        return false;
    }
    return true;
}

// JUCE counts the checks from the area's start to the clip region in an int, then steps in
// float: too far a start overflows the count and the steps stop moving.
constexpr double furthestCheck = 1073741824.0;

// The answer depends on the clip region and transform that g has at this moment, so it must be
// asked right before the drawing it allows and not kept for later.
bool isDrawableCheckerBoard (const juce::Graphics& g, juce::Rectangle<float> area, int checkWidth, int checkHeight)
{
    constexpr const char* function = "Graphics_fillCheckerBoard";
    // Tested before anything else because the distances below are divided by these sizes.
    if (checkWidth <= 0 || checkHeight <= 0)
    {
        refuse (function, "checks of %d x %d", checkWidth, checkHeight);
        return false;
    }
    // Stops at the first value that is not finite and names it in the refusal. Width and height
    // play no part in the distance test below, so this is where they are checked.
    for (auto v : { area.getX(), area.getY(), area.getWidth(), area.getHeight() })
    {
        if (! std::isfinite (v))
        {
            refuse (function, "an area of %g", (double) v);
            return false;
        }
    }
    const auto clip = g.getClipBounds();
    // The distance is measured in checks, on each axis and in both directions. With the clip at x
    // = 0 and an area starting at x = -2000000000, checks 1 wide give 2000000000 and are refused,
    // while checks 2 wide give 1000000000 and pass. The clip's corner is cast to double because
    // int minus float would be worked out in float and lose the low digits of large values.
    if (std::abs (((double) clip.getX() - area.getX()) / checkWidth) <= furthestCheck
        && std::abs (((double) clip.getY() - area.getY()) / checkHeight) <= furthestCheck)
        return true;
    refuse (function, "an area more than %.0f checks from what is drawn", furthestCheck);
    return false;
}

} // namespace

//==============================================================================
void* Graphics_new (const void* image)
{
    // The Graphics is registered with ScriptGraphicsContexts, which owns it until Graphics_delete.
    // The result is null for a null or invalid image, and also when no drawing context can be made
    // for it.
    return isValidImage (image) ? ScriptGraphicsContexts::create (*asImage (image)) : nullptr;
}

void Graphics_delete (void* graphics)
{
    // Null needs no test, as the pointer is only looked up and not dereferenced. The result is
    // ignored on purpose: a Graphics lent for a paint, or one already deleted, is not found as an
    // owned one and nothing happens.
    ScriptGraphicsContexts::destroy (graphics);
}

void Graphics_setColour (void* graphics, uint32_t colour)
{
    // The number is read as alpha, red, green, blue from the top byte down: 0xff0000ff is opaque
    // blue, and 0x000000ff is fully transparent.
    if (graphics != nullptr)
        asGraphics (graphics)->setColour (juce::Colour (colour));
}

void Graphics_setOpacity (void* graphics, float opacity)
{
    if (graphics != nullptr)
        asGraphics (graphics)->setOpacity (opacity);
}

void Graphics_setGradientFill (void* graphics, const void* gradient)
{
    if (graphics != nullptr && gradient != nullptr)
        asGraphics (graphics)->setGradientFill (*static_cast<const juce::ColourGradient*> (gradient));
}

void Graphics_setTiledImageFill (void* graphics, const void* image, int anchorX, int anchorY, float opacity)
{
    // JUCE would render a tiled fill from an image without pixels.
    if (graphics != nullptr && isValidImage (image) && fit ("Graphics_setTiledImageFill", { anchorX, anchorY }))
        asGraphics (graphics)->setTiledImageFill (*asImage (image), anchorX, anchorY, opacity);
}

void Graphics_setFillType (void* graphics, const void* fillType)
{
    if (graphics == nullptr || fillType == nullptr)
        return;
    const auto& fill = *static_cast<const juce::FillType*> (fillType);
    // Only a tiled fill needs an image with pixels. A colour or gradient fill has an invalid image
    // member as a matter of course, so testing the image alone would reject those too. When the
    // fill is skipped, the previous one stays in use.
    if (! fill.isTiledImage() || fill.image.isValid())
        asGraphics (graphics)->setFillType (fill);
}

void Graphics_setFont (void* graphics, const void* font)
{
    if (graphics != nullptr && font != nullptr)
        asGraphics (graphics)->setFont (*static_cast<const juce::Font*> (font));
}

void Graphics_setFont2 (void* graphics, float newFontHeight)
{
    // Keeps the typeface and style of the current font and changes its height alone.
    if (graphics != nullptr)
        asGraphics (graphics)->setFont (newFontHeight);
}

void* Graphics_getCurrentFont (void* graphics)
{
    // Returns a new Font on the heap that belongs to the caller. It is a separate object, so a
    // later Graphics_setFont does not change it.
    return graphics != nullptr ? new juce::Font (asGraphics (graphics)->getCurrentFont()) : nullptr;
}

void Graphics_drawSingleLineText (void* graphics, const char* t, int startX, int baselineY, int justification)
{
    // The justification decides what startX means: the left end of the text, its right end or its
    // centre. The y coordinate is the baseline, not the top.
    if (graphics != nullptr && fit ("Graphics_drawSingleLineText", { startX, baselineY }))
        asGraphics (graphics)->drawSingleLineText (text (t), startX, baselineY, juce::Justification (justification));
}

void Graphics_drawMultiLineText (void* graphics, const char* t, int startX, int baselineY, int maximumLineWidth)
{
    // The script's signature has no justification or leading, so they are fixed here at left and
    // 0. The line width is an integer that JUCE works with like a coordinate, hence its place in
    // the check.
    if (graphics != nullptr && fit ("Graphics_drawMultiLineText", { startX, baselineY, maximumLineWidth }))
        asGraphics (graphics)->drawMultiLineText (text (t), startX, baselineY, maximumLineWidth, juce::Justification::left, 0.0f);
}

void Graphics_drawText (void* graphics, const char* t, int x, int y, int width, int height, int justification,
                        bool useEllipsesIfTooBig)
{
    // A refused area means that no text is drawn at all, not that it is clipped to what fits.
    // Graphics_drawText2 differs only in taking the area as one record.
    if (graphics != nullptr && fit ("Graphics_drawText", { x, y, width, height }))
        asGraphics (graphics)->drawText (text (t), x, y, width, height, juce::Justification (justification), useEllipsesIfTooBig);
}

void Graphics_drawText2 (void* graphics, const char* t, tessel_RectI area, int justification, bool useEllipsesIfTooBig)
{
    if (graphics != nullptr && fit ("Graphics_drawText2", area))
        asGraphics (graphics)->drawText (text (t), toRectangle (area), juce::Justification (justification), useEllipsesIfTooBig);
}

void Graphics_drawFittedText (void* graphics, const char* t, int x, int y, int width, int height, int justification,
                              int maximumNumberOfLines, float minimumHorizontalScale)
{
    if (graphics != nullptr && fit ("Graphics_drawFittedText", { x, y, width, height }))
        asGraphics (graphics)->drawFittedText (text (t), x, y, width, height, juce::Justification (justification),
                                               maximumNumberOfLines, minimumHorizontalScale);
}

void Graphics_drawFittedText2 (void* graphics, const char* t, tessel_RectI area, int justification,
                               int maximumNumberOfLines, float minimumHorizontalScale)
{
    if (graphics != nullptr && fit ("Graphics_drawFittedText2", area))
        asGraphics (graphics)->drawFittedText (text (t), toRectangle (area), juce::Justification (justification),
                                               maximumNumberOfLines, minimumHorizontalScale);
}

void Graphics_fillAll (void* graphics)
{
    if (graphics != nullptr)
        asGraphics (graphics)->fillAll();
}

void Graphics_fillAll2 (void* graphics, uint32_t colour)
{
    // The colour holds for this fill only. The brush set before stays current, whereas
    // Graphics_fillAll paints with that brush.
    if (graphics != nullptr)
        asGraphics (graphics)->fillAll (juce::Colour (colour));
}

void Graphics_fillRect (void* graphics, tessel_RectI rectangle)
{
    if (graphics != nullptr && fit ("Graphics_fillRect", rectangle))
        asGraphics (graphics)->fillRect (toRectangle (rectangle));
}

void Graphics_fillRect2 (void* graphics, tessel_RectF rectangle)
{
    // Float coordinates go straight to JUCE, here and in the other float variants: the range check
    // is for integer ones.
    if (graphics != nullptr)
        asGraphics (graphics)->fillRect (toRectangle (rectangle));
}

void Graphics_fillRect3 (void* graphics, int x, int y, int width, int height)
{
    if (graphics != nullptr && fit ("Graphics_fillRect3", { x, y, width, height }))
        asGraphics (graphics)->fillRect (x, y, width, height);
}

void Graphics_fillRect4 (void* graphics, float x, float y, float width, float height)
{
    if (graphics != nullptr)
        asGraphics (graphics)->fillRect (x, y, width, height);
}

void Graphics_fillRoundedRectangle (void* graphics, float x, float y, float width, float height, float cornerSize)
{
    if (graphics != nullptr)
        asGraphics (graphics)->fillRoundedRectangle (x, y, width, height, cornerSize);
}

void Graphics_fillRoundedRectangle2 (void* graphics, tessel_RectF rectangle, float cornerSize)
{
    if (graphics != nullptr)
        asGraphics (graphics)->fillRoundedRectangle (toRectangle (rectangle), cornerSize);
}

void Graphics_fillCheckerBoard (void* graphics, tessel_RectF area, int checkWidth, int checkHeight, uint32_t colour1,
                                uint32_t colour2)
{
    // The null test must precede the checker board test, which asks the Graphics for its clip.
    // Both calls get the same converted area, so what was judged is what is drawn.
    if (graphics != nullptr && isDrawableCheckerBoard (*asGraphics (graphics), toRectangle (area), checkWidth, checkHeight))
        asGraphics (graphics)->fillCheckerBoard (toRectangle (area), (float) checkWidth, (float) checkHeight,
                                                 juce::Colour (colour1), juce::Colour (colour2));
}

void Graphics_drawRect (void* graphics, int x, int y, int width, int height, int lineThickness)
{
    // The thickness is an integer in this variant, so it is checked along with the rectangle;
    // Graphics_drawRect2 takes it as a float.
    if (graphics != nullptr && fit ("Graphics_drawRect", { x, y, width, height, lineThickness }))
        asGraphics (graphics)->drawRect (x, y, width, height, lineThickness);
}

void Graphics_drawRect2 (void* graphics, float x, float y, float width, float height, float lineThickness)
{
    if (graphics != nullptr)
        asGraphics (graphics)->drawRect (x, y, width, height, lineThickness);
}

void Graphics_drawRect3 (void* graphics, tessel_RectI rectangle, int lineThickness)
{
    // Written out number by number because the rectangle form of fit has no room for the
    // thickness.
    if (graphics != nullptr && fit ("Graphics_drawRect3", { rectangle.x, rectangle.y, rectangle.width, rectangle.height, lineThickness }))
        asGraphics (graphics)->drawRect (toRectangle (rectangle), lineThickness);
}

void Graphics_drawRect4 (void* graphics, tessel_RectF rectangle, float lineThickness)
{
    if (graphics != nullptr)
        asGraphics (graphics)->drawRect (toRectangle (rectangle), lineThickness);
}

void Graphics_drawRoundedRectangle (void* graphics, float x, float y, float width, float height, float cornerSize,
                                    float lineThickness)
{
    if (graphics != nullptr)
        asGraphics (graphics)->drawRoundedRectangle (x, y, width, height, cornerSize, lineThickness);
}

void Graphics_drawRoundedRectangle2 (void* graphics, tessel_RectF rectangle, float cornerSize, float lineThickness)
{
    if (graphics != nullptr)
        asGraphics (graphics)->drawRoundedRectangle (toRectangle (rectangle), cornerSize, lineThickness);
}

void Graphics_fillEllipse (void* graphics, float x, float y, float width, float height)
{
    if (graphics != nullptr)
        asGraphics (graphics)->fillEllipse (x, y, width, height);
}

void Graphics_fillEllipse2 (void* graphics, tessel_RectF area)
{
    if (graphics != nullptr)
        asGraphics (graphics)->fillEllipse (toRectangle (area));
}

void Graphics_drawEllipse (void* graphics, float x, float y, float width, float height, float lineThickness)
{
    if (graphics != nullptr)
        asGraphics (graphics)->drawEllipse (x, y, width, height, lineThickness);
}

void Graphics_drawLine (void* graphics, float startX, float startY, float endX, float endY)
{
    if (graphics != nullptr)
        asGraphics (graphics)->drawLine (startX, startY, endX, endY);
}

void Graphics_drawLine2 (void* graphics, float startX, float startY, float endX, float endY, float lineThickness)
{
    if (graphics != nullptr)
        asGraphics (graphics)->drawLine (startX, startY, endX, endY, lineThickness);
}

void Graphics_drawLine3 (void* graphics, tessel_LineF line)
{
    if (graphics != nullptr)
        asGraphics (graphics)->drawLine (toLine (line));
}

void Graphics_drawLine4 (void* graphics, tessel_LineF line, float lineThickness)
{
    if (graphics != nullptr)
        asGraphics (graphics)->drawLine (toLine (line), lineThickness);
}

void Graphics_drawDashedLine (void* graphics, tessel_LineF line, const float* dashLengths, int numDashLengths,
                              float lineThickness, int dashIndexToStartFrom)
{
    // The check reads numDashLengths floats from dashLengths, and so may the drawing, so the
    // script's array must hold at least that many for the whole call.
    if (graphics != nullptr && areDrawableDashes (toLine (line), dashLengths, numDashLengths, dashIndexToStartFrom))
        asGraphics (graphics)->drawDashedLine (toLine (line), dashLengths, numDashLengths, lineThickness, dashIndexToStartFrom);
}

void Graphics_drawVerticalLine (void* graphics, int x, float top, float bottom)
{
    // Only x is an integer here; top and bottom are floats and are not part of the check.
    if (graphics != nullptr && fit ("Graphics_drawVerticalLine", { x }))
        asGraphics (graphics)->drawVerticalLine (x, top, bottom);
}

void Graphics_drawHorizontalLine (void* graphics, int y, float left, float right)
{
    if (graphics != nullptr && fit ("Graphics_drawHorizontalLine", { y }))
        asGraphics (graphics)->drawHorizontalLine (y, left, right);
}

void Graphics_fillPath (void* graphics, const void* path, tessel_Transform transform)
{
    if (graphics != nullptr && path != nullptr)
        asGraphics (graphics)->fillPath (*asPath (path), toTransform (transform));
}

void Graphics_strokePath (void* graphics, const void* path, tessel_StrokeType strokeType, tessel_Transform transform)
{
    // The transform is applied to the points of the path before they are stroked: a scale of 2
    // doubles the shape but leaves the stroke as thick as strokeType says.
    if (graphics != nullptr && path != nullptr)
        asGraphics (graphics)->strokePath (*asPath (path), toStrokeType (strokeType), toTransform (transform));
}

void Graphics_drawArrow (void* graphics, tessel_LineF line, float lineThickness, float arrowheadWidth, float arrowheadLength)
{
    if (graphics != nullptr)
        asGraphics (graphics)->drawArrow (toLine (line), lineThickness, arrowheadWidth, arrowheadLength);
}

void Graphics_setImageResamplingQuality (void* graphics, int quality)
{
    // JUCE's enum runs from 0 (low) to 2 (high). The range is tested before the cast so that no
    // other number becomes an enum value; one outside it is ignored and the quality stays as it
    // was.
    if (graphics != nullptr && quality >= 0 && quality <= 2)
        asGraphics (graphics)->setImageResamplingQuality (static_cast<juce::Graphics::ResamplingQuality> (quality));
}

void Graphics_drawImageAt (void* graphics, const void* image, int topLeftX, int topLeftY, bool fillAlphaChannelWithCurrentBrush)
{
    // A null test is enough for the image, here and in the other drawImage functions, because JUCE
    // itself draws nothing for an image without pixels. With the last argument true, the image's
    // alpha serves as a mask for the current brush.
    if (graphics != nullptr && image != nullptr && fit ("Graphics_drawImageAt", { topLeftX, topLeftY }))
        asGraphics (graphics)->drawImageAt (*asImage (image), topLeftX, topLeftY, fillAlphaChannelWithCurrentBrush);
}

void Graphics_drawImage (void* graphics, const void* image, int destX, int destY, int destWidth, int destHeight,
                         int sourceX, int sourceY, int sourceWidth, int sourceHeight, bool fillAlphaChannelWithCurrentBrush)
{
    // The source rectangle is checked as well as the destination, and one bad number among the
    // eight refuses the whole call.
    if (graphics != nullptr && image != nullptr
        && fit ("Graphics_drawImage", { destX, destY, destWidth, destHeight, sourceX, sourceY, sourceWidth, sourceHeight }))
        asGraphics (graphics)->drawImage (*asImage (image), destX, destY, destWidth, destHeight, sourceX, sourceY,
                                          sourceWidth, sourceHeight, fillAlphaChannelWithCurrentBrush);
}

void Graphics_drawImageTransformed (void* graphics, const void* image, tessel_Transform transform,
                                    bool fillAlphaChannelWithCurrentBrush)
{
    if (graphics != nullptr && image != nullptr)
        asGraphics (graphics)->drawImageTransformed (*asImage (image), toTransform (transform), fillAlphaChannelWithCurrentBrush);
}

void Graphics_drawImageWithin (void* graphics, const void* image, int destX, int destY, int destWidth, int destHeight,
                               int placement, bool fillAlphaChannelWithCurrentBrush)
{
    if (graphics != nullptr && image != nullptr && fit ("Graphics_drawImageWithin", { destX, destY, destWidth, destHeight }))
        asGraphics (graphics)->drawImageWithin (*asImage (image), destX, destY, destWidth, destHeight,
                                                juce::RectanglePlacement (placement), fillAlphaChannelWithCurrentBrush);
}

tessel_RectI* Graphics_getClipBounds (tessel_RectI* result, void* graphics)
{
    // The caller supplies the record and gets the same pointer back. It is filled in for a null
    // Graphics too, with an empty rectangle, so that the script does not read what was there
    // before.
    if (result != nullptr)
        *result = toRecord (graphics != nullptr ? asGraphics (graphics)->getClipBounds() : juce::Rectangle<int>());
    return result;
}

bool Graphics_clipRegionIntersects (void* graphics, tessel_RectI area)
{
    // A refused area gives false, the same answer as one that lies outside the clip region.
    return graphics != nullptr && fit ("Graphics_clipRegionIntersects", area) && asGraphics (graphics)->clipRegionIntersects (toRectangle (area));
}

bool Graphics_reduceClipRegion (void* graphics, int x, int y, int width, int height)
{
    // False has two meanings. Either the clip region is now empty, or the call was refused and the
    // region is unchanged; Graphics_isClipEmpty tells them apart. The same goes for
    // Graphics_reduceClipRegion2.
    return graphics != nullptr && fit ("Graphics_reduceClipRegion", { x, y, width, height })
           && asGraphics (graphics)->reduceClipRegion (x, y, width, height);
}

bool Graphics_reduceClipRegion2 (void* graphics, tessel_RectI area)
{
    return graphics != nullptr && fit ("Graphics_reduceClipRegion2", area) && asGraphics (graphics)->reduceClipRegion (toRectangle (area));
}

bool Graphics_reduceClipRegion4 (void* graphics, const void* path, tessel_Transform transform)
{
    return graphics != nullptr && path != nullptr && asGraphics (graphics)->reduceClipRegion (*asPath (path), toTransform (transform));
}

// Null and an image without pixels both return false but differ in effect: null leaves the clip
// region alone, while the image without pixels empties it, so nothing more is drawn until an
// earlier state is restored.
bool Graphics_reduceClipRegion5 (void* graphics, const void* image, tessel_Transform transform)
{
    if (graphics == nullptr || image == nullptr)
        return false;
    // JUCE would read the alpha of an image without pixels: none is none left.
    if (! asImage (image)->isValid())
        return asGraphics (graphics)->reduceClipRegion (juce::Rectangle<int>());
    return asGraphics (graphics)->reduceClipRegion (*asImage (image), toTransform (transform));
}

void Graphics_excludeClipRegion (void* graphics, tessel_RectI area)
{
    // When the area is refused it stays in the clip region, and later drawing still reaches it.
    if (graphics != nullptr && fit ("Graphics_excludeClipRegion", area))
        asGraphics (graphics)->excludeClipRegion (toRectangle (area));
}

bool Graphics_isClipEmpty (void* graphics)
{
    // A null Graphics counts as having an empty clip, so this is the one query here that answers
    // true for null: a script that skips drawing on an empty clip skips it then as well.
    return graphics == nullptr || asGraphics (graphics)->isClipEmpty();
}

void Graphics_saveState (void* graphics)
{
    // Saves, restores and layers go through ScriptGraphicsContexts and not straight to JUCE,
    // because it records what the script opened. A direct call would leave that record out of step
    // with JUCE's own stack.
    if (graphics != nullptr)
        ScriptGraphicsContexts::saveState (*asGraphics (graphics));
}

void Graphics_restoreState (void* graphics)
{
    // Does nothing when the script has no state open, so it cannot undo a save made by whoever
    // lent the Graphics.
    if (graphics != nullptr)
        ScriptGraphicsContexts::restoreState (*asGraphics (graphics));
}

void Graphics_beginTransparencyLayer (void* graphics, float layerOpacity)
{
    // The layer may be refused for its memory. No state is pushed then, and the drawing that
    // follows goes to whatever was open before.
    if (graphics != nullptr)
        ScriptGraphicsContexts::beginTransparencyLayer (*asGraphics (graphics), layerOpacity);
}

void Graphics_endTransparencyLayer (void* graphics)
{
    // Works only while a layer is the innermost state. After begin, save, end, the end does
    // nothing; the save has to be restored first, and then end lays the layer on.
    if (graphics != nullptr)
        ScriptGraphicsContexts::endTransparencyLayer (*asGraphics (graphics));
}

void Graphics_setOrigin (void* graphics, tessel_PointI newOrigin)
{
    // The origin moves relative to the current one: (10, 10) followed by (5, 0) puts it at (15,
    // 10). Restoring a state saved earlier brings the old one back.
    if (graphics != nullptr && fit ("Graphics_setOrigin", { newOrigin.x, newOrigin.y }))
        asGraphics (graphics)->setOrigin (toPoint (newOrigin));
}

void Graphics_setOrigin2 (void* graphics, int x, int y)
{
    if (graphics != nullptr && fit ("Graphics_setOrigin2", { x, y }))
        asGraphics (graphics)->setOrigin (x, y);
}

void Graphics_addTransform (void* graphics, tessel_Transform transform)
{
    // Combines with the transform already in force instead of replacing it, so calling it twice
    // with a scale of 2 scales by 4.
    if (graphics != nullptr)
        asGraphics (graphics)->addTransform (toTransform (transform));
}

void Graphics_resetToDefaultState (void* graphics)
{
    // Resets the brush, font and resampling quality. The clip region, the origin and the open
    // states are not touched, so ScriptGraphicsContexts has nothing to record.
    if (graphics != nullptr)
        asGraphics (graphics)->resetToDefaultState();
}

bool Graphics_isVectorDevice (void* graphics)
{
    return graphics != nullptr && asGraphics (graphics)->isVectorDevice();
}
