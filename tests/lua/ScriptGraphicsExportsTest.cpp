// The graphics, image, font, colour, fill and component functions exported for scripts, called
// by a real script in a "LUA Script" block of a real graph through the generated prelude: one
// table of drawings into fresh images whose pixels are worked out by hand, that together call
// every function of these families; fonts, colours and fills; every such function given a null
// object; the limits that keep JUCE from looping or allocating without end; the Graphics of a
// paint, which a script can neither delete nor leave with a layer open; and the custom GUI
// panel, the only component the component functions touch.

#include <thread>

#include "ScriptExportsFixture.h"
#include "support/TestSupport.h"
#include "lua/exports/ScriptExports.h"

namespace brivota::test
{
namespace
{

// Colours are ARGB, 8 bits a channel with alpha on top. none is what a pixel of the cleared image
// reads when nothing was drawn on it.
constexpr juce::uint32 red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff, none = 0;

/** A pixel of the case's image, as JUCE reads it back (not premultiplied), each channel within
    the tolerance. */
struct Pixel
{
    int x, y;
    juce::uint32 argb;
    // 0 asks for an exact match. Blended pixels need room for rounding: half cover may read back
    // as alpha 0x7f or 0x80, so those cases give 2, and the gradient from red to blue gives 8.
    int tolerance = 0;
};

/** Whether any pixel of the area has ink (is not fully transparent). */
struct Ink
{
    // Position and size in pixels; the right and bottom edges are not included, so { 20, 8, 20, 13
    // } covers x 20 to 39 and y 8 to 20.
    juce::Rectangle<int> area;
    // false is the stronger claim: not one pixel of the area may have any alpha.
    bool inked;
};

/** A Lua function of a Graphics `g` drawing into a fresh, clear 40 x 40 ARGB image `img`; what
    it returns (numbers) and the pixels it leaves. */
struct DrawCase
{
    const char* what;
    // Pasted as the body of a function (g, img), so it may use the helpers drawScriptHead
    // declares, and a return must come last. It deletes what it makes, but not g or img, which
    // drawScriptRun looks after.
    const char* body;
    std::vector<Pixel> pixels;
    std::vector<Ink> ink = {};
    // Compared in the order returned, and the count must match too. The runner prints numbers, so
    // a body turns a boolean into 1 or 0 with b.
    std::vector<double> results = {};
};

// A case's place here is its number in the log. Each gets a fresh image and Graphics, so none
// depends on another. The values follow from the geometry: a rectangle of width 10.5 covers half
// of pixel 10, hence 0x80ff0000; origins add up, (10, 10) then (10, 0) make (20, 10), so the clip
// begins at (-20, -10); with checks of 5, pixel (2, 7) is in column 0, row 1, an odd sum, so blue;
// dashes of 5 and 5 leave x = 7 in the gap.
const DrawCase drawCases[] = {
    { "the clip region filled with a colour", "T.Graphics_fillAll2 (g, RED)", { { 0, 0, red }, { 39, 39, red } } },
    { "colours by name; an unknown name is transparent, which fills nothing",
      "T.Graphics_setColour (g, T.Colours_findColourForName ('blue')); T.Graphics_fillRect3 (g, 0, 0, 10, 10)\n"
      "T.Graphics_fillAll2 (g, T.Colours_findColourForName ('no such colour'))", { { 5, 5, blue }, { 20, 20, none } } },
    { "the clip region filled with the current colour",
      "T.Graphics_setColour (g, BLUE); T.Graphics_fillAll (g)", { { 0, 0, blue }, { 39, 39, blue } } },
    { "a rectangle from an int record",
      "T.Graphics_setColour (g, GREEN); T.Graphics_fillRect (g, rc (2, 3, 4, 5))",
      { { 2, 3, green }, { 5, 7, green }, { 6, 3, none }, { 2, 8, none }, { 1, 3, none } } },
    { "a rectangle from a float record",
      "T.Graphics_setColour (g, GREEN); T.Graphics_fillRect2 (g, rf (2, 2, 4, 4))", { { 3, 3, green }, { 6, 6, none } } },
    { "rectangles from ints and from floats, the float one ending half way through a pixel",
      "T.Graphics_setColour (g, RED); T.Graphics_fillRect3 (g, 0, 10, 3, 3); T.Graphics_fillRect4 (g, 0, 0, 10.5, 1)",
      { { 2, 12, red }, { 3, 12, none }, { 9, 0, red }, { 10, 0, 0x80ff0000, 2 }, { 11, 0, none } } },
    { "rounded rectangles leave their corners",
      "T.Graphics_setColour (g, RED); T.Graphics_fillRoundedRectangle (g, 0, 0, 20, 20, 8)\n"
      "T.Graphics_fillRoundedRectangle2 (g, rf (20, 20, 20, 20), 8)",
      { { 0, 0, none }, { 10, 10, red }, { 10, 0, red }, { 20, 20, none }, { 30, 30, red }, { 19, 19, none } } },
    { "a checkerboard starts with the first colour",
      "T.Graphics_fillCheckerBoard (g, rf (0, 0, 20, 20), 5, 5, RED, BLUE)",
      { { 0, 0, red }, { 5, 0, blue }, { 5, 5, red }, { 12, 2, red }, { 2, 7, blue }, { 25, 5, none } } },
    { "outlines of int and float rectangles, drawn inside them",
      "T.Graphics_setColour (g, RED); T.Graphics_drawRect (g, 2, 2, 10, 10, 1); T.Graphics_drawRect2 (g, 20, 2, 10, 10, 2)\n"
      "T.Graphics_drawRect3 (g, rc (2, 20, 10, 10), 1); T.Graphics_drawRect4 (g, rf (20, 20, 10, 10), 2)",
      { { 2, 2, red }, { 11, 11, red }, { 6, 6, none }, { 12, 12, none },
        { 21, 21, red }, { 22, 22, none }, { 29, 5, red },
        { 2, 29, red }, { 6, 25, none }, { 28, 28, red }, { 25, 25, none } } },
    { "outlines of rounded rectangles",
      "T.Graphics_setColour (g, RED); T.Graphics_drawRoundedRectangle (g, 1, 1, 18, 18, 4, 2)\n"
      "T.Graphics_drawRoundedRectangle2 (g, rf (21, 21, 18, 18), 4, 2)",
      { { 10, 1, red }, { 10, 10, none }, { 10, 3, none }, { 30, 39, red }, { 30, 21, red }, { 30, 30, none } } },
    { "filled ellipses, from numbers and from a record",
      "T.Graphics_setColour (g, RED); T.Graphics_fillEllipse (g, 0, 0, 20, 20); T.Graphics_fillEllipse2 (g, rf (20, 20, 20, 20))",
      { { 10, 10, red }, { 0, 0, none }, { 2, 2, none }, { 30, 30, red }, { 21, 21, none } } },
    { "an ellipse's outline",
      "T.Graphics_setColour (g, RED); T.Graphics_drawEllipse (g, 0, 0, 40, 40, 2)",
      { { 20, 0, red }, { 20, 20, none }, { 0, 20, red }, { 2, 2, none } } },
    { "lines one pixel and three pixels thick, from numbers and from records",
      "T.Graphics_setColour (g, RED); T.Graphics_drawLine (g, 0, 5.5, 40, 5.5); T.Graphics_drawLine2 (g, 0, 10.5, 40, 10.5, 3)\n"
      "T.Graphics_drawLine3 (g, ln (0, 20.5, 40, 20.5)); T.Graphics_drawLine4 (g, ln (0, 30.5, 40, 30.5), 3)",
      { { 20, 5, red }, { 20, 4, none }, { 20, 6, none }, { 20, 9, red }, { 20, 11, red }, { 20, 8, none }, { 20, 12, none },
        { 20, 20, red }, { 20, 21, none }, { 20, 29, red }, { 20, 31, red }, { 20, 32, none } } },
    { "a dashed line from the first dash and from the gap",
      "T.Graphics_setColour (g, RED); local d = ffi.new ('float[2]', 5, 5)\n"
      "T.Graphics_drawDashedLine (g, ln (0, 0.5, 40, 0.5), d, 2, 1, 0); T.Graphics_drawDashedLine (g, ln (0, 10.5, 40, 10.5), d, 2, 1, 1)",
      { { 2, 0, red }, { 7, 0, none }, { 12, 0, red }, { 17, 0, none }, { 2, 10, none }, { 7, 10, red }, { 12, 10, none } } },
    { "vertical and horizontal lines",
      "T.Graphics_setColour (g, RED); T.Graphics_drawVerticalLine (g, 5, 2, 10); T.Graphics_drawHorizontalLine (g, 15, 0, 40)",
      { { 5, 2, red }, { 5, 9, red }, { 5, 12, none }, { 6, 5, none }, { 0, 15, red }, { 39, 15, red }, { 0, 14, none } } },
    { "a path filled where the transform moves it",
      "T.Graphics_setColour (g, RED); local p = T.Path_new (); T.Path_addRectangle (p, 0, 0, 5, 5)\n"
      "T.Graphics_fillPath (g, p, tf (1, 0, 10, 0, 1, 10)); T.Path_delete (p)",
      { { 10, 10, red }, { 14, 14, red }, { 2, 2, none }, { 15, 15, none } } },
    { "a path stroked two thick, moved, with curved joints and square ends",
      "T.Graphics_setColour (g, RED); local p = T.Path_new (); T.Path_addRectangle (p, 0, 0, 10, 10)\n"
      "T.Graphics_strokePath (g, p, ffi.new ('tessel_StrokeType', 2, 1, 1), tf (1, 0, 5, 0, 1, 5)); T.Path_delete (p)",
      { { 5, 10, red }, { 4, 10, red }, { 10, 10, none }, { 15, 10, red }, { 2, 10, none } } },
    { "an arrow: shaft and head",
      "T.Graphics_setColour (g, RED); T.Graphics_drawArrow (g, ln (0, 10, 40, 10), 2, 8, 6)",
      { { 5, 10, red }, { 5, 7, none }, { 36, 8, red }, { 36, 11, red }, { 36, 6, none }, { 20, 8, none } } },
    { "a clip rectangle; an empty intersection leaves nothing and answers false",
      "local a = b (T.Graphics_reduceClipRegion (g, 0, 0, 10, 10)); T.Graphics_fillAll2 (g, RED)\n"
      "local x, y, w, h = clip (g); local inter = b (T.Graphics_clipRegionIntersects (g, rc (5, 5, 10, 10)))\n"
      "local apart = b (T.Graphics_clipRegionIntersects (g, rc (20, 20, 5, 5)))\n"
      "local c = b (T.Graphics_reduceClipRegion2 (g, rc (20, 20, 5, 5))); local e = b (T.Graphics_isClipEmpty (g))\n"
      "T.Graphics_fillAll2 (g, BLUE); return a, x, y, w, h, inter, apart, c, e",
      { { 5, 5, red }, { 9, 9, red }, { 15, 15, none }, { 10, 0, none } }, {}, { 1, 0, 0, 10, 10, 1, 0, 0, 1 } },
    { "a clip path, moved",
      "local p = T.Path_new (); T.Path_addEllipse (p, 0, 0, 20, 20)\n"
      "local a = b (T.Graphics_reduceClipRegion4 (g, p, tf (1, 0, 10, 0, 1, 10))); T.Path_delete (p); T.Graphics_fillAll2 (g, RED)\n"
      "return a", { { 20, 20, red }, { 10, 10, none }, { 5, 20, none } }, {}, { 1 } },
    { "a clip by an image's alpha; an invalid image leaves nothing",
      "local m = T.Image_new2 (2, 20, 40, true); local mg = T.Graphics_new (m); T.Graphics_fillAll2 (mg, GREEN); T.Graphics_delete (mg)\n"
      "T.Graphics_saveState (g); local a = b (T.Graphics_reduceClipRegion5 (g, m, tf (1, 0, 10, 0, 1, 0)))\n"
      "T.Graphics_fillAll2 (g, RED); T.Graphics_restoreState (g); T.Image_delete (m)\n"
      "local bad = T.Image_new (); local c = b (T.Graphics_reduceClipRegion5 (g, bad, I)); local v = b (T.Image_isValid (bad))\n"
      "T.Image_delete (bad); T.Graphics_fillAll2 (g, BLUE); return a, c, b (T.Graphics_isClipEmpty (g)), v",
      { { 15, 5, red }, { 29, 35, red }, { 5, 5, none }, { 30, 5, none } }, {}, { 1, 0, 1, 0 } },
    { "a rectangle taken out of the clip region",
      "T.Graphics_excludeClipRegion (g, rc (0, 0, 10, 40)); T.Graphics_fillAll2 (g, RED)", { { 5, 5, none }, { 15, 5, red } } },
    { "the origin moved by a record and by numbers",
      "T.Graphics_setColour (g, RED); T.Graphics_setOrigin (g, pi (10, 10)); T.Graphics_fillRect3 (g, 0, 0, 2, 2)\n"
      "T.Graphics_setOrigin2 (g, 10, 0); T.Graphics_fillRect3 (g, 0, 0, 2, 2); local x, y = clip (g); return x, y",
      { { 10, 10, red }, { 11, 11, red }, { 0, 0, none }, { 20, 10, red }, { 12, 12, none } }, {}, { -20, -10 } },
    { "a transform doubles what follows",
      "T.Graphics_setColour (g, RED); T.Graphics_addTransform (g, tf (2, 0, 0, 0, 2, 0)); T.Graphics_fillRect3 (g, 1, 1, 2, 2)",
      { { 2, 2, red }, { 5, 5, red }, { 1, 1, none }, { 6, 6, none } } },
    { "a saved state comes back; a restore with nothing saved does nothing",
      "T.Graphics_restoreState (g); T.Graphics_saveState (g); T.Graphics_reduceClipRegion (g, 0, 0, 5, 5); T.Graphics_setColour (g, BLUE)\n"
      "T.Graphics_restoreState (g); T.Graphics_restoreState (g); T.Graphics_fillAll (g); local x, y, w, h = clip (g); return w, h",
      { { 0, 0, 0xff000000 }, { 39, 39, 0xff000000 } }, {}, { 40, 40 } },
    { "a transparency layer laid on at half; an end with no layer open does nothing",
      "T.Graphics_endTransparencyLayer (g); T.Graphics_beginTransparencyLayer (g, 0.5); T.Graphics_fillAll2 (g, RED)\n"
      "T.Graphics_endTransparencyLayer (g); T.Graphics_endTransparencyLayer (g)\n"
      "T.Graphics_saveState (g); T.Graphics_endTransparencyLayer (g); T.Graphics_fillRect (g, rc (0, 0, 1, 1)); T.Graphics_restoreState (g)",
      { { 20, 20, 0x80ff0000, 2 }, { 0, 0, 0xff000000 } } },
    { "a layer closed by a restore is dropped",
      "T.Graphics_saveState (g); T.Graphics_beginTransparencyLayer (g, 1); T.Graphics_fillAll2 (g, RED); T.Graphics_restoreState (g)\n"
      "T.Graphics_restoreState (g)", { { 20, 20, none } } },
    { "a gradient fill from red to blue",
      "local gr = T.ColourGradient_new (RED, 0, 0, BLUE, 40, 0, false); T.Graphics_setGradientFill (g, gr); T.ColourGradient_delete (gr)\n"
      "T.Graphics_fillAll (g)", { { 0, 5, red, 8 }, { 39, 5, blue, 8 }, { 20, 5, 0xff80007f, 8 } } },
    { "fill types: a colour at half, above 1, below 0 and not a number; a gradient",
      "local f = T.FillType_new (RED); T.FillType_setOpacity (f, 0.5); T.Graphics_setFillType (g, f); T.Graphics_fillRect3 (g, 0, 0, 10, 10)\n"
      "T.FillType_setOpacity (f, 2); T.Graphics_setFillType (g, f); T.Graphics_fillRect3 (g, 10, 0, 10, 10)\n"
      "T.FillType_setOpacity (f, -1); T.Graphics_setFillType (g, f); T.Graphics_fillRect3 (g, 20, 0, 10, 10)\n"
      "T.FillType_setOpacity (f, 0 / 0); T.Graphics_setFillType (g, f); T.Graphics_fillRect3 (g, 30, 0, 10, 10); T.FillType_delete (f)\n"
      "local gr = T.ColourGradient_new (GREEN, 0, 20, GREEN, 40, 20, false); local f2 = T.FillType_new2 (gr); T.ColourGradient_delete (gr)\n"
      "T.Graphics_setFillType (g, f2); T.FillType_delete (f2); T.Graphics_fillRect3 (g, 0, 20, 40, 20)",
      { { 5, 5, 0x80ff0000, 2 }, { 15, 5, red }, { 25, 5, none }, { 35, 5, none }, { 20, 30, green, 2 } } },
    { "the fill's opacity",
      "T.Graphics_setColour (g, RED); T.Graphics_setOpacity (g, 0.5); T.Graphics_fillAll (g)", { { 10, 10, 0x80ff0000, 2 } } },
    { "a tiled image fill; an invalid image leaves the fill as it was",
      "local m = T.Image_new2 (2, 2, 2, true); local mg = T.Graphics_new (m); T.Graphics_fillAll2 (mg, RED); T.Graphics_fillRect (mg, rc (1, 0, 1, 2))\n"
      "T.Graphics_delete (mg); T.Graphics_setColour (g, BLUE); local bad = T.Image_new (); T.Graphics_setTiledImageFill (g, bad, 0, 0, 1)\n"
      "T.Image_delete (bad); T.Graphics_fillRect3 (g, 0, 20, 40, 20); T.Graphics_setTiledImageFill (g, m, 0, 0, 1); T.Image_delete (m)\n"
      "T.Graphics_fillRect3 (g, 0, 0, 40, 20)",
      { { 0, 0, red }, { 1, 0, 0xff000000 }, { 2, 5, red }, { 3, 5, 0xff000000 }, { 10, 30, blue } } },
    { "an image drawn at a point, and its alpha filled with the current colour",
      "local m = solid (4, 4, RED); T.Graphics_drawImageAt (g, m, 10, 10, false); T.Graphics_setColour (g, GREEN)\n"
      "T.Graphics_drawImageAt (g, m, 20, 20, true); T.Image_delete (m)",
      { { 10, 10, red }, { 13, 13, red }, { 9, 9, none }, { 14, 14, none }, { 21, 21, green }, { 24, 24, none } } },
    { "the part of an image stretched over an area",
      "local m = solid (4, 4, RED); T.Graphics_drawImage (g, m, 0, 0, 20, 20, 0, 0, 2, 2, false); T.Image_delete (m)",
      { { 0, 0, red }, { 19, 19, red }, { 20, 20, none } } },
    { "an image moved by a transform",
      "local m = solid (4, 4, RED); T.Graphics_drawImageTransformed (g, m, tf (1, 0, 5, 0, 1, 0), false); T.Image_delete (m)",
      { { 5, 0, red }, { 8, 3, red }, { 4, 0, none }, { 9, 0, none } } },
    { "an image centred in an area, in proportion",
      "local m = solid (4, 4, RED); T.Graphics_drawImageWithin (g, m, 0, 0, 40, 20, 36, false); T.Image_delete (m)",
      { { 9, 5, none }, { 11, 5, red }, { 29, 19, red }, { 31, 5, none }, { 20, 21, none } } },
    { "low resampling picks pixels; an unknown quality is ignored",
      "local m = T.Image_new2 (2, 2, 1, true); local mg = T.Graphics_new (m); T.Graphics_fillAll2 (mg, RED)\n"
      "T.Graphics_fillRect (mg, rc (1, 0, 1, 1)); T.Graphics_delete (mg)\n"
      "T.Graphics_setImageResamplingQuality (g, 0); T.Graphics_setImageResamplingQuality (g, 7)\n"
      "T.Graphics_drawImage (g, m, 0, 0, 40, 1, 0, 0, 2, 1, false); T.Image_delete (m)",
      { { 19, 0, red }, { 20, 0, 0xff000000 } } },
    { "the default state: a black fill, the clip region kept; no vector device",
      "T.Graphics_setColour (g, RED); T.Graphics_reduceClipRegion (g, 0, 0, 20, 40); T.Graphics_resetToDefaultState (g)\n"
      "T.Graphics_fillAll (g); return b (T.Graphics_isVectorDevice (g))",
      { { 5, 5, 0xff000000 }, { 25, 5, none } }, {}, { 0 } },
    // Text: the glyphs land in the box they are given.
    { "a single line of text, from its start",
      "T.Graphics_setColour (g, RED); T.Graphics_setFont2 (g, 14); T.Graphics_drawSingleLineText (g, 'HH', 20, 20, 1)",
      {}, { { { 20, 8, 20, 13 }, true }, { { 0, 0, 19, 40 }, false }, { { 0, 21, 40, 19 }, false } } },
    { "text wrapped at the width, from the left, the lines a font height apart",
      "T.Graphics_setColour (g, RED); T.Graphics_setFont2 (g, 10); T.Graphics_drawMultiLineText (g, 'H H', 2, 10, 10)",
      {}, { { { 2, 2, 10, 9 }, true }, { { 2, 12, 10, 9 }, true }, { { 13, 0, 27, 40 }, false }, { { 0, 0, 1, 40 }, false } } },
    { "text placed in a box, from numbers and from a record",
      "T.Graphics_setColour (g, RED); T.Graphics_setFont2 (g, 12); T.Graphics_drawText (g, 'H', 0, 0, 20, 20, 36, false)\n"
      "T.Graphics_drawText2 (g, 'H', rc (20, 20, 20, 20), 36, true)",
      {}, { { { 0, 0, 20, 20 }, true }, { { 20, 20, 20, 20 }, true }, { { 20, 0, 20, 20 }, false }, { { 0, 20, 20, 20 }, false } } },
    { "fitted text, from numbers and from a record",
      "T.Graphics_setColour (g, RED); T.Graphics_drawFittedText (g, 'HHHHHHHH', 0, 0, 20, 20, 36, 1, 0.1)\n"
      "T.Graphics_drawFittedText2 (g, 'H', rc (20, 20, 20, 20), 36, 2, 1)",
      {}, { { { 0, 0, 20, 20 }, true }, { { 20, 20, 20, 20 }, true }, { { 20, 0, 20, 20 }, false }, { { 0, 20, 20, 20 }, false } } },
    { "a font set, and the current font copied out",
      "T.Graphics_setColour (g, RED); local f = T.Font_new ('', 30, 1, false); T.Graphics_setFont (g, f); T.Font_delete (f)\n"
      "local c = T.Graphics_getCurrentFont (g); T.Graphics_setFont2 (g, 5); T.Graphics_setFont (g, c); T.Font_delete (c)\n"
      "T.Graphics_drawSingleLineText (g, 'H', 0, 35, 1)",
      {}, { { { 0, 5, 20, 15 }, true } } },
    // Values JUCE would loop on for ever: nothing is drawn.
    { "dashes that would never end, or read outside their array, draw nothing",
      "T.Graphics_setColour (g, RED); local d = ffi.new ('float[2]', 5, 5); local z = ffi.new ('float[2]', 0, 5)\n"
      "local line = ln (0, 0.5, 40, 0.5)\n"
      "T.Graphics_drawDashedLine (g, line, nil, 2, 1, 0); T.Graphics_drawDashedLine (g, line, d, 0, 1, 0)\n"
      "T.Graphics_drawDashedLine (g, line, d, -1, 1, 0); T.Graphics_drawDashedLine (g, line, d, 2, 1, 2)\n"
      "T.Graphics_drawDashedLine (g, line, d, 2, 1, -1); T.Graphics_drawDashedLine (g, line, z, 2, 1, 0)\n"
      "T.Graphics_drawDashedLine (g, ln (0, 0.5, math.huge, 0.5), d, 2, 1, 0)\n"
      "T.Graphics_drawDashedLine (g, line, ffi.new ('float[2]', 0 / 0, 5), 2, 1, 0)\n"
      "T.Graphics_drawDashedLine (g, ln (0, 0.5, 1e7, 0.5), ffi.new ('float[2]', 1, 1), 2, 1, 0)",
      {}, { { { 0, 0, 40, 40 }, false } } },
    { "checkerboards with checks of no size, or an area too far away, draw nothing",
      "T.Graphics_fillCheckerBoard (g, rf (0, 0, 40, 40), 0, 5, RED, BLUE); T.Graphics_fillCheckerBoard (g, rf (0, 0, 40, 40), 5, -1, RED, BLUE)\n"
      "T.Graphics_fillCheckerBoard (g, rf (-3e9, 0, 4e9, 40), 1, 1, RED, BLUE); T.Graphics_fillCheckerBoard (g, rf (0, -1e30, 40, 2e30), 1, 1, RED, BLUE)\n"
      "T.Graphics_fillCheckerBoard (g, rf (0 / 0, 0, 40, 40), 1, 1, RED, BLUE)",
      {}, { { { 0, 0, 40, 40 }, false } } },
    { "a far checkerboard within reach is still drawn",
      "T.Graphics_fillCheckerBoard (g, rf (-1e6, 0, 2e6, 40), 1, 1, RED, BLUE)", { { 0, 0, red }, { 1, 0, blue } } },
};

// Comes first in the chunk, as the bodies and the runner use its locals. C is one RectI shared by
// the clip calls, so clip copies its four fields out at once, after checking that the function
// returned the pointer it was given. solid deletes the Graphics it drew with and leaves the image
// to its caller. cases fills with one function per DrawCase; kept holds the images until release.
const char* const drawScriptHead =
    "local ffi = require ('ffi')\n"
    "local T = require ('include/tessel')\n"
    "local RED, GREEN, BLUE = 0xffff0000, 0xff00ff00, 0xff0000ff\n"
    "local I = ffi.new ('tessel_Transform', 1, 0, 0, 0, 1, 0)\n"
    "local C = ffi.new ('tessel_RectI[1]')\n"
    "local function tf (a, b, c, d, e, f) return ffi.new ('tessel_Transform', a, b, c, d, e, f) end\n"
    "local function rc (x, y, w, h) return ffi.new ('tessel_RectI', x, y, w, h) end\n"
    "local function rf (x, y, w, h) return ffi.new ('tessel_RectF', x, y, w, h) end\n"
    "local function pi (x, y) return ffi.new ('tessel_PointI', x, y) end\n"
    "local function ln (a, b, c, d) return ffi.new ('tessel_LineF', a, b, c, d) end\n"
    "local function b (v) return v and 1 or 0 end\n"
    "local function clip (g) assert (T.Graphics_getClipBounds (C, g) == C); local r = C[0]; return r.x, r.y, r.width, r.height end\n"
    "local function solid (w, h, colour)\n"
    "  local m = T.Image_new2 (2, w, h, true); local mg = T.Graphics_new (m); T.Graphics_fillAll2 (mg, colour); T.Graphics_delete (mg)\n"
    "  return m\n"
    "end\n"
    "local cases, kept = {}, {}\n";

// pcall keeps one failing body from ending the rest, and its Graphics is still deleted. r[1] is
// pcall's verdict, so results start at 2; table.maxn counts past a nil among them, where # might
// not. The address is printed in decimal without its ULL suffix, and the extra brackets drop
// gsub's second value. The clip rectangle case prints its number, the address, then 1 0 0 10 10 1
// 0 0 1. The images stay alive for the C++ side until release.
const char* const drawScriptRun =
    "for i, c in ipairs (cases) do\n"
    "  local img = T.Image_new2 (2, 40, 40, true)\n"
    "  local g = T.Graphics_new (img)\n"
    "  local r = { pcall (c, g, img) }\n"
    "  T.Graphics_delete (g)\n"
    "  kept[i] = img\n"
    "  local parts = { (tostring (ffi.cast ('uintptr_t', img)):gsub ('ULL', '')) }\n"
    "  for k = 2, table.maxn (r) do parts[#parts + 1] = r[1] and string.format ('%.6g', r[k]) or tostring (r[k]) end\n"
    "  print ('case ' .. i .. ':' .. (r[1] and '' or ' error') .. ' ' .. table.concat (parts, ' '))\n"
    "end\n"
    "function release () for _, img in ipairs (kept) do T.Image_delete (img) end; kept = {} end\n";

// panel reads gui_component each time, as a pointer to the component's pointer, so a panel set
// after the compile is seen. sizes and repaints can take another component as an argument instead.
// repaints sets r.x to 99 after its last call: the posted job must have kept its own copy with 5.
// snapshot holds its image in the global shot, which release frees.
const char* const componentScript =
    "local ffi = require ('ffi')\n"
    "local T = require ('include/tessel')\n"
    "local function panel () return ffi.cast ('void**', gui_component)[0] end\n"
    "function sizes (c) c = c or panel (); print ('size ' .. T.Component_getWidth (c) .. ' ' .. T.Component_getHeight (c)) end\n"
    "function repaints (c)\n"
    "  c = c or panel (); T.Component_repaint (c); T.Component_repaint2 (c, 1, 2, 3, 4)\n"
    "  local r = ffi.new ('tessel_RectI', 5, 6, 7, 8); T.Component_repaint3 (c, r); r.x = 99\n"
    "end\n"
    "function snapshot (scale)\n"
    "  local m = T.Component_createComponentSnapshot (panel (), ffi.new ('tessel_RectI', 0, 0, 100, 100), true, scale)\n"
    "  print ('snapshot ' .. (m == nil and 'null' or (tostring (ffi.cast ('uintptr_t', m)):gsub ('ULL', ''))))\n"
    "  shot = m\n"
    "end\n"
    "function release () T.Image_delete (shot); shot = nil end\n";

// The area's right and bottom are exclusive, an empty area has no ink, and JUCE reads a pixel
// outside the image as transparent, so an area beyond the image counts as blank.
bool hasInk (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;
    return false;
}

// Counts a pixel with the faintest alpha too, so 0 means that nothing at all was drawn.
int inkCount (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    return count;
}

// Padded to eight digits, so that 0 reads as 0x00000000 and two colours line up in a message.
juce::String hex (juce::uint32 v) { return "0x" + juce::String::toHexString ((juce::int64) v).paddedLeft ('0', 8); }

bool isNear (juce::uint32 a, juce::uint32 b, int tolerance)
{
    // Compares the four channels one by one, as a difference of the whole numbers would let one
    // channel's error spill into another. The bytes become int before the subtraction so that it
    // can go below zero: 0x7f against 0x80 differs by 1, not by a huge unsigned value.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

/** The names of a family the script text calls ("T.<name> ("). */
bool isCalledIn (const juce::String& text, const juce::String& name) { return text.contains ("T." + name + " ("); }

// The script draws everything while it compiles and prints an address and results for each case;
// the C++ side then reads the pixels straight from those images, which belong to the script until
// release deletes them. The last part checks the cases against the export table itself.
TEST_F (ScriptExportsInAGraph, EveryGraphicsFunctionDrawsThePixelsWorkedOutByHand)
{
    juce::String script (drawScriptHead);
    // Each body becomes the next entry of cases. The newline before end keeps it apart from the
    // body's last word, which may be a returned value.
    for (const auto& c : drawCases)
        script << "cases[#cases + 1] = function (g, img)\n" << c.body << "\nend\n";
    script << drawScriptRun;
    compile (script);
    const auto lines = log();

    int index = 0;
    for (const auto& c : drawCases)
    {
        // The colon keeps 'case 1:' from matching the line of case 10.
        const auto prefix = "case " + juce::String (++index) + ":";
        juce::String found;
        for (const auto& l : lines)
            if (l.startsWith (prefix))
                found = l;
        // Fatal, as are the checks of the image below: going on without a line would turn an empty
        // text into an address.
        ASSERT_TRUE (found.isNotEmpty()) << c.what << "\n" << lines.joinIntoString ("\n");
        ASSERT_FALSE (found.startsWith (prefix + " error")) << c.what << ": " << found;
        auto tokens = juce::StringArray::fromTokens (found.fromFirstOccurrenceOf (":", false, false).trim(), " ", "");
        // The address is read as a signed 64-bit number and cast back through unsigned. It stands
        // for a juce::Image object in this same process, still alive because release has not been
        // called.
        auto* image = reinterpret_cast<const juce::Image*> ((uintptr_t) (juce::uint64) tokens[0].getLargeIntValue());
        ASSERT_NE (image, nullptr) << c.what;
        ASSERT_TRUE (image->isValid()) << c.what;
        // With the address gone, token i is result i.
        tokens.remove (0);

        ASSERT_EQ ((size_t) tokens.size(), c.results.size()) << c.what << ": " << found;
        // An exact comparison works because the expected results are whole numbers of few digits,
        // which %.6g prints in full.
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ (tokens[(int) i].getDoubleValue(), c.results[i]) << c.what << ", result " << i + 1;
        for (const auto& p : c.pixels)
        {
            const auto argb = image->getPixelAt (p.x, p.y).getARGB();
            EXPECT_TRUE (isNear (argb, p.argb, p.tolerance))
                << c.what << ": pixel (" << p.x << ", " << p.y << ") is " << hex (argb) << ", not " << hex (p.argb);
        }
        for (const auto& k : c.ink)
            EXPECT_EQ (hasInk (*image, k.area), k.inked) << c.what << ": ink in " << k.area.toString();
    }
    // From here on the addresses are dead, so reads of the images must come before this.
    EXPECT_TRUE (lua->getHost().call ("release"));

    // Together the cases (and the component tests' script) call every graphics, image, font,
    // colour, fill and component function.
    const juce::String all = juce::String (drawScriptHead) + drawScriptRun + componentScript + [] {
        // Coverage is judged by the text, not by calls made: isCalledIn looks for the name between
        // 'T.' and ' (', so 'T.Graphics_fillRect (' does not count for Graphics_fillRect2. A call
        // written without that space would be missed. componentScript is only searched here; the
        // panel tests run it.
        juce::String bodies;
        for (const auto& c : drawCases)
            bodies << c.body << "\n";
        return bodies;
    }();
    // Going through the table means that a function newly exported in one of these families fails
    // here until a case calls it.
    for (const auto& e : scriptexports::table)
    {
        const juce::String name (e.name);
        for (auto family : { "Graphics_", "Image_", "Font_", "Colours_", "FillType_", "Component_" })
            if (name.startsWith (family))
                EXPECT_TRUE (isCalledIn (all, name)) << name << " is called by no case";
    }
}

// The script hands out addresses and short summaries, and the test reads the fonts behind them as
// juce::Font objects. The globals hinted, plain and copy keep the pointers for release.
TEST_F (ScriptExportsInAGraph, FontsColoursAndImagesAreMadeAsAsked)
{
    // valid answers two digits: whether the image is valid and whether a Graphics could be made
    // for it. The first three calls are accepted, the rest refused: a side of 16384 is taken where
    // 16385 is not, and 8192 x 4096 pixels where 8192 x 8192 are not. The others try formats 0 and
    // 4, a zero and a negative side, and sides whose product overflows an int. Deleting the nil
    // Graphics of a refused image must do nothing.
    compile ("local ffi = require ('ffi')\n"
             "local T = require ('include/tessel')\n"
             "local function addr (p) return (tostring (ffi.cast ('uintptr_t', p)):gsub ('ULL', '')) end\n"
             "hinted = T.Font_new ('Sans', 20, 3, true); plain = T.Font_new ('Sans', 1e9, 0, false)\n"
             "print ('fonts ' .. addr (hinted) .. ' ' .. addr (plain))\n"
             "local img = T.Image_new2 (2, 10, 10, true); local g = T.Graphics_new (img)\n"
             "T.Graphics_setFont (g, hinted); copy = T.Graphics_getCurrentFont (g); T.Graphics_setFont2 (g, 7)\n"
             "print ('copy ' .. addr (copy)); T.Graphics_delete (g); T.Image_delete (img)\n"
             "print (string.format ('colours %08x %08x %08x %08x', T.Colours_findColourForName ('red'),\n"
             "       T.Colours_findColourForName ('LightBlue'), T.Colours_findColourForName ('no such colour'),\n"
             "       T.Colours_findColourForName (nil)))\n"
             "local function valid (...) local m = T.Image_new2 (...); local v = T.Image_isValid (m) and 1 or 0\n"
             "  local g = T.Graphics_new (m); local d = g ~= nil and 1 or 0; T.Graphics_delete (g); T.Image_delete (m); return v .. d end\n"
             "print ('images ' .. valid (1, 1, 1, true) .. ' ' .. valid (3, 16384, 2, false) .. ' ' .. valid (2, 8192, 4096, false) .. ' '\n"
             "       .. valid (0, 4, 4, true) .. ' ' .. valid (4, 4, 4, true) .. ' ' .. valid (2, 0, 4, true) .. ' '\n"
             "       .. valid (2, 4, -4, true) .. ' ' .. valid (2, 16385, 1, true) .. ' ' .. valid (2, 8192, 8192, true) .. ' '\n"
             "       .. valid (2, 2147483647, 2147483647, true))\n"
             "local empty = T.Image_new (); print ('empty ' .. tostring (T.Image_isValid (empty)) .. ' ' .. tostring (T.Graphics_new (empty) == nil)\n"
             "       .. ' ' .. tostring (T.Image_isValid (nil)) .. ' ' .. tostring (T.Graphics_new (nil) == nil)); T.Image_delete (empty)\n"
             "function release () T.Font_delete (hinted); T.Font_delete (plain); T.Font_delete (copy) end\n");
    const auto lines = log();
    // Splits the rest of the first line with that label into its words. A missing line gives an
    // empty array, so each use checks the size before it reads an entry.
    auto pointers = [&] (const juce::String& label) {
        for (const auto& l : lines)
            if (l.startsWith (label + " "))
                return juce::StringArray::fromTokens (l.fromFirstOccurrenceOf (" ", false, false), " ", "");
        return juce::StringArray();
    };
    auto font = [] (const juce::String& address) { return reinterpret_cast<const juce::Font*> ((uintptr_t) (juce::uint64) address.getLargeIntValue()); };

    const auto fonts = pointers ("fonts");
    ASSERT_EQ (fonts.size(), 2) << lines.joinIntoString ("\n");
    const auto* hinted = font (fonts[0]);
    // The last argument of Font_new, true, shows up as this suffix on the typeface name; plain,
    // made with false, has none.
    EXPECT_EQ (hinted->getTypefaceName(), "Sans_hinted_");
    EXPECT_EQ (hinted->getHeight(), 20.0f);
    // Style 3 is the bold bit 1 and the italic bit 2 together; the underline bit is not set.
    EXPECT_TRUE (hinted->isBold());
    EXPECT_TRUE (hinted->isItalic());
    EXPECT_FALSE (hinted->isUnderlined());
    EXPECT_EQ (font (fonts[1])->getTypefaceName(), "Sans");
    // A height of 1e9 was asked for; it is brought down to 10000.
    EXPECT_EQ (font (fonts[1])->getHeight(), 10000.0f);

    // The current font comes out as a copy of its own: later changes to the Graphics leave it.
    const auto copy = pointers ("copy");
    ASSERT_EQ (copy.size(), 1);
    // Another object than the one set, yet with the same values: the script changed the Graphics
    // to height 7 after taking the copy, and the copy must still say 20.
    EXPECT_NE (font (copy[0]), hinted);
    EXPECT_EQ (font (copy[0])->getTypefaceName(), "Sans_hinted_");
    EXPECT_EQ (font (copy[0])->getHeight(), 20.0f);
    EXPECT_TRUE (lua->getHost().call ("release"));

    // The names are found whatever their case; an unknown name and a nil one both give fully
    // transparent.
    expectLogged (lines, "colours ffff0000 ffadd8e6 00000000 00000000");
    // Valid, then whether a Graphics could be made for it.
    expectLogged (lines, "images 11 11 11 00 00 00 00 00 00 00");
    // In order: the empty image is not valid, no Graphics comes from it, nil is not valid either,
    // and no Graphics comes from nil.
    expectLogged (lines, "empty false true false true");
}

/** A Lua argument for one C parameter of the table: the object under test as given, the other
    objects as `others` names them (each a Lua expression, or "nil"), records and numbers made up. */
juce::String argumentFor (const juce::String& parameter, const juce::String& object, const juce::String& objectName,
                          const std::map<juce::String, juce::String>& others)
{
    // A parameter splits at its last space: 'const void* image' gives the type 'const void*' and
    // the name 'image'.
    const auto type = parameter.upToLastOccurrenceOf (" ", false, false).trim();
    const auto name = parameter.fromLastOccurrenceOf (" ", false, false).trim();
    // Checked first, so the object under test wins over an entry of the same name in others.
    if (name == objectName)
        return object;
    // Results that are records are written through a pointer: the star is taken off the type and
    // one zeroed element is made, so 'tessel_RectI*' becomes ffi.new ('tessel_RectI[1]').
    if (name == "result")
        return "ffi.new ('" + type.dropLastCharacters (1) + "[1]')";
    if (type == "const char*")
        return "'H'";
    // Two elements, while an int argument is 1, so a count passed along with it stays within the
    // array.
    if (type == "const float*")
        return "ffi.new ('float[2]', 1, 1)";
    // Comes after the text and float cases, whose types end in a star too. An object that others
    // does not name is passed as nil, which is how the second run gets its null objects.
    if (type.endsWith ("*"))
        return others.count (name) != 0 ? others.at (name) : "nil";
    if (type.startsWith ("tessel_"))
        return "ffi.new ('" + type + "')";
    return type == "bool" ? "true" : type == "int" ? "1" : type == "uint32_t" ? "0xffff0000" : "1.5";
}

/** The neutral answer of a function given no object, as Lua compares it. */
juce::String neutralAnswer (const juce::String& name, const juce::String& result)
{
    // A null Graphics has no clip region to draw in, so that one question is answered yes.
    if (result == "bool")
        return name == "Graphics_isClipEmpty" ? "true" : "false";
    if (result == "int" || result == "uint32_t")
        return "0";
    if (result == "void*")
        return "nil";
    // Empty for the other result types, for which the caller then checks no value.
    return {};
}

/** Calls every function of the families whose first object parameter is named as in `objects`,
    with that object given by `object` and the other objects by `others`; prints "<label>
    <calls> <answers as expected>" and the names that answered otherwise. */
juce::String callEveryFunction (const juce::String& label, const juce::String& object,
                                const std::map<juce::String, juce::String>& others, bool expectNeutral, int& count,
                                std::function<bool (const juce::String& name)> onlyIf = {})
{
    // Colours_ has no entry, as its function takes no object. The second text is the name the
    // family's own object has in the table's parameter lists.
    static const std::map<juce::String, juce::String> objects { { "Graphics_", "graphics" }, { "Image_", "image" },
                                                                 { "Font_", "font" }, { "FillType_", "fillType" },
                                                                 { "Component_", "component" } };
    juce::String lua ("do local calls, good, bad = 0, 0, ''\n");
    for (const auto& e : scriptexports::table)
    {
        const juce::String name (e.name), result (e.result);
        // '(void* graphics, int x)' becomes 'void* graphics' and 'int x'; a bare '(void)' becomes
        // an empty list.
        auto parameters = juce::StringArray::fromTokens (juce::String (e.parameters).removeCharacters ("()"), ",", "");
        parameters.trim();
        parameters.removeString ("void");
        const auto family = std::find_if (objects.begin(), objects.end(), [&] (const auto& o) { return name.startsWith (o.first); });
        if (family == objects.end())
            continue;
        // The object: the family's own, or else the first object the function takes (Graphics_new's image).
        juce::String objectName;
        // The first pointer to an object is taken, then given up if the family's own comes later,
        // so the order of the parameters does not matter. The test for 'void* ' finds 'const void*
        // ' as well.
        for (const auto& p : parameters)
            if (p.contains ("void* ") && (objectName.isEmpty() || p.endsWith (" " + family->second)))
                objectName = p.fromLastOccurrenceOf (" ", false, false);
        // Makers such as Image_new2 have no object to leave out and are passed over, which the
        // caller's count must allow for.
        if (objectName.isEmpty() || (onlyIf && ! onlyIf (name)))
            continue;
        juce::StringArray arguments;
        for (const auto& p : parameters)
            arguments.add (argumentFor (p, object, objectName, others));
        const auto hasResult = parameters[0].endsWith (" result");
        // Unless a branch below asks for more, a call is good once it returns without an error.
        juce::String check = "true";
        // The function must hand back the very pointer it was given, with a record that reads
        // zero.
        if (hasResult)
            check = "r == a[1] and a[1][0].x == 0 and a[1][0].width == 0";
        else if (expectNeutral && neutralAnswer (name, result).isNotEmpty())
            check = "r == " + neutralAnswer (name, result);
        // The arguments go through a table and unpack with a fixed count, because a nil among them
        // could make the table look shorter. Each call sits in a do block of its own: Lua allows
        // 200 locals at a time in a function, which a long table of exports could pass.
        lua << "do local a = { " << arguments.joinIntoString (", ") << " }; local r = T." << name << " (unpack (a, 1, "
            << arguments.size() << "))"
            << "; calls = calls + 1; if " << check << " then good = good + 1 else bad = bad .. ' " << name << "' end end\n";
        ++count;
    }
    // With 90 calls all good this prints the label, 90 and 90; otherwise the names of the failing
    // functions follow, so the exact comparison fails and shows them.
    return lua + "print ('" + label + " ' .. calls .. ' ' .. good .. bad) end\n";
}

// Two generated runs share one script: the first leaves out the object under test, the second
// gives the Graphics and leaves out the other objects it takes.
TEST_F (ScriptExportsInAGraph, EveryFunctionGivenANullObjectDoesNothingAndAnswersNeutrally)
{
    int nullCalls = 0, nullOtherCalls = 0;
    // img stays clear, as the canvas the second run must not mark. The first run's other objects
    // are real ones that could leave ink, such as the image filled with green.
    juce::String script ("local ffi = require ('ffi')\n"
                         "local T = require ('include/tessel')\n"
                         "local img = T.Image_new2 (2, 8, 8, true); local g = T.Graphics_new (img)\n"
                         "local other = T.Image_new2 (2, 8, 8, true); local og = T.Graphics_new (other); T.Graphics_fillAll2 (og, 0xff00ff00); T.Graphics_delete (og)\n"
                         "local p = T.Path_new (); T.Path_addRectangle (p, 0, 0, 8, 8)\n"
                         "local f = T.Font_new ('', 12, 0, false); local gr = T.ColourGradient_new (0xffff0000, 0, 0, 0xff0000ff, 8, 0, false)\n"
                         "local ft = T.FillType_new (0xffff0000)\n");
    // Every function with a null object, the other objects real; then every Graphics function
    // on a real Graphics with the other objects null, which draws nothing.
    script << callEveryFunction ("null", "nil", { { "image", "other" }, { "path", "p" }, { "font", "f" }, { "gradient", "gr" },
                                                  { "fillType", "ft" } }, true, nullCalls)
           << callEveryFunction ("others", "g", {}, false, nullOtherCalls, [] (const juce::String& name) {
                  // Picks the Graphics functions that read another object, which the table shows
                  // as 'const void*'. Graphics_new is left out because its object is an image and
                  // g is none, Graphics_delete because the later calls still need g.
                  const auto* e = std::find_if (std::begin (scriptexports::table), std::end (scriptexports::table),
                                                [&] (const auto& r) { return name == r.name; });
                  return name.startsWith ("Graphics_") && name != "Graphics_new" && name != "Graphics_delete"
                         && juce::String (e->parameters).contains ("const void*");
              })
           << "T.Graphics_delete (g); T.Graphics_delete (nil); T.Image_delete (nil); T.Font_delete (nil); T.FillType_delete (nil)\n"
              "T.Path_delete (p); T.Font_delete (f); T.ColourGradient_delete (gr); T.FillType_delete (ft); T.Image_delete (other)\n"
              "print ('image ' .. (tostring (ffi.cast ('uintptr_t', img)):gsub ('ULL', '')))\n"
              "function release () T.Image_delete (img) end\n";
    compile (script);
    const auto lines = log();

    // Every row of the families but those that take no object (Image_new, Image_new2, Font_new,
    // Colours_findColourForName, FillType_new).
    int rows = 0;
    for (const auto& e : scriptexports::table)
        for (auto family : { "Graphics_", "Image_", "Font_", "Colours_", "FillType_", "Component_" })
            rows += juce::String (e.name).startsWith (family) ? 1 : 0;
    // A new export that takes no object changes the 5.
    EXPECT_EQ (nullCalls, rows - 5);
    // Without this, a filter that matched nothing would pass with 'others 0 0'.
    EXPECT_GT (nullOtherCalls, 10);
    expectLogged (lines, "null " + juce::String (nullCalls) + " " + juce::String (nullCalls));
    expectLogged (lines, "others " + juce::String (nullOtherCalls) + " " + juce::String (nullOtherCalls));

    juce::String address;
    for (const auto& l : lines)
        if (l.startsWith ("image "))
            address = l.fromFirstOccurrenceOf (" ", false, false);
    ASSERT_TRUE (address.isNotEmpty()) << lines.joinIntoString ("\n");
    // The script has deleted g, but img lives until release, so its pixels can be read here.
    EXPECT_EQ (inkCount (*reinterpret_cast<const juce::Image*> ((uintptr_t) (juce::uint64) address.getLargeIntValue())), 0)
        << "a null image, path, font or fill drew something";
    EXPECT_TRUE (lua->getHost().call ("release"));
}

TEST_F (ScriptExportsInAGraph, ThePaintsGraphicsCannotBeDeletedAndWhatTheScriptLeavesOpenIsClosed)
{
    // The function first tries to delete the lent Graphics; the fill after it only works if that
    // did nothing. The saved state, the clip of one pixel and the layer are all left open when it
    // returns.
    compile ("local T = require ('include/tessel')\n"
             "function gui_paint (g)\n"
             "  T.Graphics_delete (g)\n"
             "  T.Graphics_fillAll2 (g, 0xff0000ff)\n"
             "  T.Graphics_saveState (g); T.Graphics_reduceClipRegion (g, 0, 0, 1, 1)\n"
             "  T.Graphics_beginTransparencyLayer (g, 1); T.Graphics_fillAll2 (g, 0xffff0000)\n"
             "end\n");
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    {
        // Nested so that the Graphics is gone before the pixels are read.
        juce::Graphics g (image);
        ASSERT_TRUE (lua->getHost().guiPaint (g));
        // Another paint may lend the same Graphics again.
        ASSERT_TRUE (lua->getHost().guiPaint (g));
        // The layer was laid on and the clip restored: the Graphics is as the paint had it.
        g.fillRect (3, 3, 1, 1);
    }
    // (0, 0) is red, since the clip kept the layer to one pixel; (1, 1) keeps the blue fill. (3,
    // 3) lies outside the script's clip and is black, the default colour, so the clip was undone
    // before the test's own fill.
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), red);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), blue);
    EXPECT_EQ (image.getPixelAt (3, 3).getARGB(), 0xff000000u);

    // Out of a paint, a Graphics the script did not make is not the script's: nothing is done.
    juce::Graphics loose (image);
    // loose is on the stack, so really deleting it would be an invalid free. A layer that began
    // here and stayed open would catch the white fill below instead of the image.
    Graphics_delete (&loose);
    Graphics_beginTransparencyLayer (&loose, 1.0f);
    Graphics_endTransparencyLayer (&loose);
    // An address that is no Graphics at all must be turned away too.
    Graphics_delete (&image);
    loose.fillAll (juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xffffffffu);
}

//==============================================================================
/** Records the repaints a component asks for, and on which thread. */
struct RepaintLog
{
    std::vector<juce::Rectangle<int>> areas;
    int wholes = 0;
    // Once set it stays set, so one repaint on the wrong thread still shows at the end.
    bool offMessageThread = false;
};

// JUCE tells a component's cached image about its repaints, which makes it a place to listen
// without a window. Returning false ends the repaint there.
class RecordingCache : public juce::CachedComponentImage
{
public:
    // The log is held by reference and must outlive the component, so the tests declare it before
    // the panel.
    explicit RecordingCache (RepaintLog& l) : log (l) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { note(); ++log.wholes; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { note(); log.areas.push_back (area); return false; }
    void releaseResources() override {}

private:
    void note() { log.offMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread(); }
    RepaintLog& log;
};

class RedPanel : public juce::Component
{
public:
    explicit RedPanel (RepaintLog& log)
    {
        // Visibility matters, as JUCE drops the repaints of a hidden component. The component owns
        // the cache and deletes it. The set-up can cause repaints of its own, hence the reset
        // after it.
        setSize (30, 20);
        setVisible (true);
        setCachedComponentImage (new RecordingCache (log));
        // Only what scripts ask for from here on.
        log = {};
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
};

juce::String lastLine (const juce::StringArray& lines, const juce::String& label)
{
    // Searched from the end, because the log keeps growing and earlier calls left lines with the
    // same label.
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith (label + " "))
            return lines[i];
    return {};
}

TEST_F (ScriptExportsInAGraph, TheGuiPanelIsReadDirectlyAndRepaintedOnTheMessageThread)
{
    compile (componentScript);
    auto& host = lua->getHost();
    RepaintLog repaints;
    RedPanel panel (repaints);
    host.setGuiPanel (&panel);

    ASSERT_TRUE (host.call ("sizes"));
    EXPECT_EQ (lastLine (log(), "size"), "size 30 20");

    // Posted: nothing until the message loop runs the jobs, then the areas as asked.
    ASSERT_TRUE (host.call ("repaints"));
    EXPECT_EQ (repaints.wholes, 0);
    EXPECT_TRUE (repaints.areas.empty());
    pumpMessages (50);
    EXPECT_EQ (repaints.wholes, 1);
    ASSERT_EQ (repaints.areas.size(), 2u);
    EXPECT_EQ (repaints.areas[0], juce::Rectangle<int> (1, 2, 3, 4));
    // 5 and not 99: the area was copied when the script asked, before it changed r.x.
    EXPECT_EQ (repaints.areas[1], juce::Rectangle<int> (5, 6, 7, 8));

    // From another thread too; the job still runs on the message thread.
    std::thread ([] { Component_repaint2 (nullptr, 0, 0, 1, 1); }).join();
    // The width is read straight away on the other thread, while the repaint waits for the pump.
    // Each thread is joined, so its job is posted before the messages run.
    std::thread ([&panel] { Component_repaint2 (&panel, 9, 9, 1, 1); EXPECT_EQ (Component_getWidth (&panel), 30); }).join();
    pumpMessages (50);
    // Two from before and one new: the null component added none.
    ASSERT_EQ (repaints.areas.size(), 3u);
    EXPECT_EQ (repaints.areas[2], juce::Rectangle<int> (9, 9, 1, 1));
    EXPECT_FALSE (repaints.offMessageThread);

    // A snapshot, painted as the panel paints, on the message thread only.
    ASSERT_TRUE (host.call ("snapshot", { 1.0 }));
    const auto shot = lastLine (log(), "snapshot").fromFirstOccurrenceOf (" ", false, false);
    ASSERT_NE (shot, "null");
    const auto* image = reinterpret_cast<const juce::Image*> ((uintptr_t) (juce::uint64) shot.getLargeIntValue());
    // The script asked for 100 x 100; the snapshot is cut to the panel's 30 x 20.
    EXPECT_EQ (image->getBounds(), juce::Rectangle<int> (0, 0, 30, 20));
    EXPECT_EQ (image->getPixelAt (29, 19).getARGB(), red);
    // Frees the image before the calls below overwrite shot.
    ASSERT_TRUE (host.call ("release"));
    // Scales that give no pixels or, at 1000, would need an image of 30000 x 20000.
    for (double scale : { 0.0, -1.0, 1000.0 })
    {
        ASSERT_TRUE (host.call ("snapshot", { scale }));
        EXPECT_EQ (lastLine (log(), "snapshot"), "snapshot null") << scale;
    }
    // Starts as something other than null, so the check proves that the call itself answered null.
    void* offThread = &panel;
    std::thread ([&] { offThread = Component_createComponentSnapshot (&panel, { 0, 0, 10, 10 }, true, 1.0f); }).join();
    EXPECT_EQ (offThread, nullptr);

    // Withdrawn before panel goes out of scope, as the host outlives it.
    host.setGuiPanel (nullptr);
}

TEST_F (ScriptExportsInAGraph, AComponentNotHandedToScriptsOrGoneIsNotTouched)
{
    compile (componentScript);
    auto& host = lua->getHost();

    // Never handed over, or no longer: reads as 0, repaints nothing.
    RepaintLog strangerLog;
    RedPanel stranger (strangerLog);
    // The address is given as an argument, in place of the panel the script would look up.
    ASSERT_TRUE (host.call ("sizes", { static_cast<void*> (&stranger) }));
    EXPECT_EQ (lastLine (log(), "size"), "size 0 0");
    host.setGuiPanel (&stranger);
    // Having been the panel once is not enough: after this the same address is refused again.
    host.setGuiPanel (nullptr);
    ASSERT_TRUE (host.call ("sizes", { static_cast<void*> (&stranger) }));
    EXPECT_EQ (lastLine (log(), "size"), "size 0 0");
    ASSERT_TRUE (host.call ("repaints", { static_cast<void*> (&stranger) }));
    EXPECT_EQ (Component_createComponentSnapshot (&stranger, { 0, 0, 10, 10 }, true, 1.0f), nullptr);
    // Gives a wrongly posted repaint the chance to run; without it the zeros below would prove
    // nothing.
    pumpMessages (50);
    EXPECT_EQ (strangerLog.wholes, 0);
    EXPECT_TRUE (strangerLog.areas.empty());

    // Deleted after the repaint was asked for, before the job ran: the job leaves it alone.
    RepaintLog goneLog;
    auto gone = std::make_unique<RedPanel> (goneLog);
    host.setGuiPanel (gone.get());
    ASSERT_TRUE (host.call ("repaints"));
    // Deleted while still set as the panel and with its repaints queued; no setGuiPanel (nullptr)
    // comes first, so the host has to notice by itself.
    gone.reset();
    EXPECT_EQ (host.getGuiPanel(), nullptr);
    pumpMessages (50);
    EXPECT_EQ (goneLog.wholes, 0);
    EXPECT_TRUE (goneLog.areas.empty());
}

} // namespace
} // namespace brivota::test
