/*
 * Pins down the pixel geometry of a block on the canvas: its size, label, icon, outline, clickable
 * area and placement offset, for vertical and horizontal blocks in full and compact view. The
 * tests fill a BlockLayout through layout(), ask it for a result and compare that with numbers
 * worked out by hand. They make no window or component and share no state, so they can run in any
 * order. Outlines are compared as rectangles, which partsOf() gets by splitting a path at its
 * sub-paths; rounded corners are probed with single points instead.
 */
#include <gtest/gtest.h>

#include "editor/BlockLayout.h"

using namespace brivota;

namespace
{
// Sets total by hand to ins + outs, because BlockLayout holds it as a field of its own beside the
// two counts. Icon and edit button default to present, so a case names them only where they
// matter.
BlockLayout layout (bool horizontal, bool compact, int ins, int outs, bool icon = true, bool edit = true)
{
    BlockLayout l;
    l.horizontal = horizontal;
    l.compact = compact;
    l.ins = ins;
    l.outs = outs;
    l.total = ins + outs;
    l.hasIcon = icon;
    l.hasEditButton = edit;
    return l;
}

// Rounds outwards to whole pixels: bounds ending at a fraction count the pixel they touch.
juce::Rectangle<int> boundsOf (const juce::Path& p) { return p.getBounds().getSmallestIntegerContainer(); }

// The separate rectangles of a path made of closed sub-paths, in the order they were added.
std::vector<juce::Rectangle<int>> partsOf (const juce::Path& p)
{
    std::vector<juce::Rectangle<int>> parts;
    juce::Path current;
    for (juce::Path::Iterator i (p); i.next();)
    {
        // A new start ends the sub-path gathered so far. The isEmpty() check lets the very first
        // start through; without it an empty rectangle would lead the list.
        if (i.elementType == juce::Path::Iterator::startNewSubPath && ! current.isEmpty())
        {
            parts.push_back (boundsOf (current));
            current.clear();
        }
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: current.startNewSubPath (i.x1, i.y1); break;
            case juce::Path::Iterator::lineTo: current.lineTo (i.x1, i.y1); break;
            case juce::Path::Iterator::quadraticTo: current.quadraticTo (i.x1, i.y1, i.x2, i.y2); break;
            case juce::Path::Iterator::cubicTo: current.cubicTo (i.x1, i.y1, i.x2, i.y2, i.x3, i.y3); break;
            case juce::Path::Iterator::closePath: current.closeSubPath(); break;
            default: break;
        }
    }
    // No start follows the last sub-path, so it is still waiting in current. An empty path skips
    // this and gives no parts, which is what the portless compact outline expects of its body.
    if (! current.isEmpty())
        parts.push_back (boundsOf (current));
    return parts;
}

using Rects = std::vector<juce::Rectangle<int>>;
}

// The width is the larger of what the ports and the label need. The label's share stops at 300,
// but the ports may go past it: 13 ports need 20 * 13 + 28 = 288, so a long label brings 300,
// while 14 ports need 308 and get it. The least width is 32, reached when no ports and a label of
// -10 both ask for 28.
TEST (BlockLayout, SizesOfTheFourLayouts)
{
    struct Case { const char* what; BlockLayout l; int labelWidth, w, h; };
    // In the horizontal full rows the label adds 4, plus 14 for a side with ports: 40 gives 44,
    // 100 gives 118 and 200 with both sides gives 232. The height there is 15 per row plus 15,
    // with at least one row, so 3 inputs give 60. In compact view it is 12 plus 6 per row, but at
    // least 17, or 31 with an icon: 5 outputs give 42.
    const Case cases[] = {
        // vertical full: 94 tall; 20 per port + 28; label + 38 up to 300
        { "3 ports, short label", layout (false, false, 1, 2), 20, 88, 94 },
        { "no ports", layout (false, false, 0, 0), 0, 38, 94 },
        { "no ports, no label", layout (false, false, 0, 0), -10, 32, 94 },
        { "long label is capped", layout (false, false, 2, 2), 900, 300, 94 },
        { "13 ports, long label", layout (false, false, 6, 7), 900, 300, 94 },
        { "14 ports go past 300", layout (false, false, 7, 7), 900, 308, 94 },
        { "label wins", layout (false, false, 1, 1), 100, 138, 94 },
        // vertical compact: 24 tall; 6 per port + 2; label + 10
        { "compact, ports win", layout (false, true, 4, 4), 20, 50, 24 },
        { "compact, label wins", layout (false, true, 4, 4), 70, 80, 24 },
        { "compact, minimum", layout (false, true, 0, 1), 5, 32, 24 },
        { "compact, capped", layout (false, true, 1, 1), 400, 300, 24 },
        // horizontal full: 78 per side with ports; height from the larger side
        { "3 in 1 out", layout (true, false, 3, 1), 20, 156, 60 },
        { "no ports", layout (true, false, 0, 0), 40, 44, 30 },
        { "inputs only, label wins", layout (true, false, 1, 0), 100, 118, 30 },
        { "outputs only, label capped", layout (true, false, 0, 2), 400, 300, 45 },
        { "both sides, label", layout (true, false, 1, 1), 200, 232, 30 },
        // horizontal compact: icon 20 + 13 per side; label + 9 / 2 + 7
        { "compact with icon", layout (true, true, 1, 1, true), 10, 46, 31 },
        { "compact without icon", layout (true, true, 1, 1, false), 10, 26, 18 },
        { "compact, label wins", layout (true, true, 1, 1, true), 60, 76, 31 },
        { "compact, no ports, no icon", layout (true, true, 0, 0, false), 30, 32, 17 },
        { "compact, 5 outputs", layout (true, true, 0, 5, true), 10, 33, 42 },
    };

    for (auto& c : cases)
    {
        // The 0 and false keep the block's current width out of the result; KeepWidthNeverShrinks
        // covers those two arguments.
        const auto size = c.l.getSize (c.labelWidth, 0, false);
        EXPECT_EQ (size.x, c.w) << c.what;
        EXPECT_EQ (size.y, c.h) << c.what;
    }
}

// With the flag set the current width is a lower limit: 150 stays, but 50 gives way to the needed
// 88. Without the flag it has no effect.
TEST (BlockLayout, KeepWidthNeverShrinks)
{
    const auto l = layout (false, false, 1, 2);
    EXPECT_EQ (l.getSize (20, 150, true).x, 150);
    EXPECT_EQ (l.getSize (20, 50, true).x, 88);
    EXPECT_EQ (l.getSize (20, 150, false).x, 88);
}

// All bounds are for a block 100 wide. In horizontal full view a side with ports takes 14 and the
// left edge 2 more, so both sides leave x = 16 and 100 - 16 - 14 = 70. In compact view a side
// takes 7 with no extra 2: 100 - 7 - 7 = 86.
TEST (BlockLayout, LabelPlaceAndFont)
{
    struct Case { const char* what; BlockLayout l; juce::Rectangle<int> bounds; juce::Justification j; float font; };
    const Case cases[] = {
        { "vertical full", layout (false, false, 1, 1), { 30, 2, 68, 13 }, juce::Justification (17), 13.0f },
        { "vertical compact", layout (false, true, 1, 1), { 2, 2, 96, 10 }, juce::Justification (4), 10.0f },
        { "horizontal full, both sides", layout (true, false, 1, 1), { 16, 0, 70, 13 }, juce::Justification (17), 13.0f },
        { "horizontal full, inputs only", layout (true, false, 1, 0), { 16, 0, 84, 13 }, juce::Justification (17), 13.0f },
        { "horizontal full, no ports", layout (true, false, 0, 0), { 2, 0, 98, 13 }, juce::Justification (17), 13.0f },
        { "horizontal compact, both sides", layout (true, true, 1, 1), { 7, 0, 86, 10 }, juce::Justification (4), 10.0f },
        { "horizontal compact, outputs only", layout (true, true, 0, 1), { 0, 0, 93, 10 }, juce::Justification (4), 10.0f },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (c.l.getLabelBounds (100), c.bounds) << c.what;
        EXPECT_EQ (c.l.getLabelJustification().getFlags(), c.j.getFlags()) << c.what;
        EXPECT_EQ (c.l.getFontHeight(), c.font) << c.what;
    }
}

TEST (BlockLayout, CompactIconSitsBetweenTheSides)
{
    // w 46, h 31, both sides: left 7, r = 39 - 7 = 32; x = (32 - 16) / 2 + 7, y = (31 - 11 - 16) / 2 + 11
    EXPECT_EQ (layout (true, true, 1, 1).getCompactIconBounds (46, 31), juce::Rectangle<int> (15, 13, 16, 16));
    // Only the right side is taken off: 46 - 7 = 39, and (39 - 16) / 2 = 11 in whole numbers.
    EXPECT_EQ (layout (true, true, 0, 1).getCompactIconBounds (46, 31), juce::Rectangle<int> (11, 13, 16, 16));
    // No sides at all: x = (40 - 16) / 2 = 12, and the taller block gives y = (42 - 11 - 16) / 2 +
    // 11 = 18.
    EXPECT_EQ (layout (true, true, 0, 0).getCompactIconBounds (40, 42), juce::Rectangle<int> (12, 18, 16, 16));
}

// The rectangles stand in the order buildOutline() adds them, and the comparison depends on it. In
// the full horizontal case with both sides, the left strip runs from 14 to 26, the main frame from
// 26 to 130 and the right strip from 130 to 142, which is 156 - 14. Without an edit button the
// vertical body gains a 27 x 27 square as its first part.
TEST (BlockLayout, OutlinesOfTheFourLayouts)
{
    struct Case { const char* what; BlockLayout l; int w, h; Rects frame, body; };
    const Case cases[] = {
        { "vertical full with edit button", layout (false, false, 1, 2), 88, 94,
          { { 29, 1, 58, 68 }, { 1, 1, 28, 27 } }, { { 29, 70, 58, 13 } } },
        { "vertical full without edit button", layout (false, false, 1, 2, true, false), 88, 94,
          { { 29, 1, 58, 68 }, { 1, 1, 28, 27 } }, { { 1, 56, 27, 27 }, { 29, 70, 58, 13 } } },
        { "vertical compact", layout (false, true, 1, 2), 50, 24,
          { { 1, 1, 48, 13 } }, { { 1, 14, 48, 5 } } },
        { "horizontal full, both sides", layout (true, false, 3, 1), 156, 60,
          { { 14, 0, 128, 14 }, { 26, 15, 104, 44 } }, { { 14, 15, 12, 44 }, { 130, 15, 12, 44 } } },
        { "horizontal full, outputs only", layout (true, false, 0, 1), 100, 30,
          { { 0, 0, 86, 14 }, { 0, 15, 74, 14 } }, { { 74, 15, 12, 14 } } },
        { "horizontal compact, both sides", layout (true, true, 1, 1), 46, 31,
          { { 7, 0, 32, 10 }, { 15, 11, 16, 19 } }, { { 7, 11, 8, 19 }, { 31, 11, 8, 19 } } },
        { "horizontal compact, no ports", layout (true, true, 0, 0), 40, 17,
          { { 0, 0, 40, 10 }, { 0, 11, 40, 5 } }, {} },
    };

    for (auto& c : cases)
    {
        juce::Path frame, body;
        // If buildOutline() only appended, this ellipse would show up as an extra first rectangle.
        frame.addEllipse (0, 0, 5, 5);  // rebuilt from scratch
        c.l.buildOutline (c.w, c.h, frame, body);
        EXPECT_EQ (partsOf (frame), c.frame) << c.what;
        EXPECT_EQ (partsOf (body), c.body) << c.what;
    }
}

TEST (BlockLayout, RoundedCornersOfTheVerticalFullView)
{
    juce::Path frame, body;
    layout (false, false, 1, 2, true, false).buildOutline (88, 94, frame, body);

    // The coloured square under the power button rounds its bottom-left corner only.
    EXPECT_FALSE (body.contains (1.2f, 82.8f));
    EXPECT_TRUE (body.contains (27.8f, 82.8f));
    EXPECT_TRUE (body.contains (1.2f, 56.2f));
    // The big frame rounds its top-right corner only.
    EXPECT_FALSE (frame.contains (86.8f, 1.2f));
    EXPECT_TRUE (frame.contains (29.2f, 1.2f));
}

// The limits are half open: at height 94, y = 83 hits and 84 misses; at width 88, x = 87 hits and
// 88 misses. The side strips count only where there are ports, so x = 0 hits on a portless
// horizontal block.
TEST (BlockLayout, HitAreaLeavesOutTheBottomOfVerticalBlocksAndTheSideStripsOfHorizontalOnes)
{
    struct Case { BlockLayout l; int x, y; bool hit; };
    const Case cases[] = {
        { layout (false, false, 1, 1), 40, 83, true },
        { layout (false, false, 1, 1), 40, 84, false },   // lowest 10 of 94
        { layout (false, false, 1, 1), 87, 10, true },
        { layout (false, false, 1, 1), 88, 10, false },
        { layout (false, true, 1, 1), 10, 13, true },
        { layout (false, true, 1, 1), 10, 14, false },    // lowest 10 of 24
        { layout (true, false, 1, 1), 13, 10, false },
        { layout (true, false, 1, 1), 14, 10, true },
        { layout (true, false, 1, 1), 85, 10, true },
        { layout (true, false, 1, 1), 86, 10, false },    // 100 - 14
        { layout (true, false, 0, 0), 0, 29, true },
        { layout (true, false, 0, 0), 0, 30, false },
        { layout (true, true, 1, 1), 13, 5, false },      // 14 in compact view too
    };

    // The size passed in is fixed here and does not come from getSize(): 100 x 30 for horizontal
    // blocks in both views, 88 wide and 94 or 24 high for vertical ones.
    for (auto& c : cases)
        EXPECT_EQ (c.l.hitsBody (c.x, c.y, c.l.horizontal ? 100 : 88, c.l.horizontal ? 30 : (c.l.compact ? 24 : 94)), c.hit)
            << (c.l.horizontal ? "horizontal " : "vertical ") << (c.l.compact ? "compact " : "full ") << c.x << "," << c.y;
}

// The shift is along x and appears only in cases with an input: 14 in both vertical views, 7 in
// horizontal compact and none in horizontal full.
TEST (BlockLayout, PlacementOffsets)
{
    EXPECT_EQ (layout (false, false, 1, 0).getPlacementOffset(), juce::Point<int> (14, 0));
    EXPECT_EQ (layout (false, true, 1, 0).getPlacementOffset(), juce::Point<int> (14, 0));
    EXPECT_EQ (layout (false, false, 0, 1).getPlacementOffset(), juce::Point<int>());
    EXPECT_EQ (layout (true, true, 1, 0).getPlacementOffset(), juce::Point<int> (7, 0));
    EXPECT_EQ (layout (true, false, 1, 0).getPlacementOffset(), juce::Point<int>());
    EXPECT_EQ (layout (true, true, 0, 1).getPlacementOffset(), juce::Point<int>());
}
