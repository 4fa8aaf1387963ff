/*
 * Works out the size, label place, icon place, outline and hit area of a canvas block from its pin
 * counts, label width and view flags. Nothing is kept between calls: getSize gives the width and
 * height that the other methods are then passed. In horizontal layouts a side with pins gives up a
 * margin of 14 pixels in full view or 7 in compact view, and the label, outline and placement
 * rules all repeat those numbers, so they must change together.
 */
#include "editor/BlockLayout.h"

namespace brivota
{

namespace
{
    constexpr float cornerSize = 4.0f;

    enum Corners { topLeft = 1, topRight = 2, bottomLeft = 4, bottomRight = 8 };

    void addRounded (juce::Path& p, float x, float y, float w, float h, int corners)
    {
        p.addRoundedRectangle (x, y, w, h, cornerSize, cornerSize,
                               (corners & topLeft) != 0, (corners & topRight) != 0,
                               (corners & bottomLeft) != 0, (corners & bottomRight) != 0);
    }

    void addRectangle (juce::Path& p, int x, int y, int w, int h)
    {
        p.addRectangle ((float) x, (float) y, (float) w, (float) h);
    }
}

juce::Point<int> BlockLayout::getSize (int tw, int currentWidth, bool keepWidth) const noexcept
{
    const bool hasIns = ins > 0, hasOuts = outs > 0;
    const int m = juce::jmax (ins, outs);
    int w = 0, h = 0;

    if (! horizontal && ! compact)
    {
        // The 300 limit caps only the label's share; pins may push the block wider. Three pins and
        // a 60 pixel label give max (32, 88, 98) = 98, while 14 pins give 308.
        w = juce::jmax (32, 20 * total + 28, juce::jmin (tw + 38, maximumWidth));
        h = 94;
    }
    else if (! horizontal)
    {
        w = juce::jmax (32, 6 * total + 2, juce::jmin (tw + 10, maximumWidth));
        h = 24;
    }
    else if (! compact)
    {
        w = juce::jmax ((hasIns ? 78 : 0) + (hasOuts ? 78 : 0),
                        juce::jmin ((hasIns ? 18 : 4) + (hasOuts ? 14 : 0) + tw, maximumWidth));
        // The side with more pins sets the height: 3 pins need 15 * 4 = 60.
        h = juce::jmax (30, 15 * (m + 1));
    }
    else
    {
        w = juce::jmax ((hasIcon ? 20 : 0) + (hasIns ? 13 : 0) + (hasOuts ? 13 : 0),
                        juce::jmin ((hasIns ? 9 : 2) + (hasOuts ? 7 : 0) + tw, maximumWidth));
        h = juce::jmax (hasIcon ? 31 : 17, 6 * (m + 2));
    }

    if (keepWidth)
        w = juce::jmax (w, currentWidth);
    return { w, h };
}

juce::Rectangle<int> BlockLayout::getLabelBounds (int w) const noexcept
{
    const int side = compact ? 7 : 14;
    const int li = ins > 0 ? side : 0, ri = outs > 0 ? side : 0;

    if (! horizontal)
        return compact ? juce::Rectangle<int> (2, 2, w - 4, 10) : juce::Rectangle<int> (30, 2, w - 32, 13);
    return compact ? juce::Rectangle<int> (li, 0, w - ri - li, 10) : juce::Rectangle<int> (li + 2, 0, w - ri - li - 2, 13);
}

juce::Justification BlockLayout::getLabelJustification() const noexcept
{
    return compact ? juce::Justification::horizontallyCentred : juce::Justification::bottomLeft;
}

juce::Rectangle<int> BlockLayout::getCompactIconBounds (int w, int h) const noexcept
{
    // The icon is centred in what remains below the top 11 pixels and between the pin margins.
    // With pins on both sides, a 46 by 31 block leaves 32 by 20, which puts the icon at (15, 13).
    const int top = juce::jmin (h, 11);
    const int left = ins > 0 ? juce::jmin (w, 7) : 0;
    int r = w - left;
    if (outs > 0)
        r -= juce::jmin (r, 7);
    return { (r - 16) / 2 + left, (h - top - 16) / 2 + top, 16, 16 };
}

void BlockLayout::buildOutline (int W, int H, juce::Path& frame, juce::Path& body) const
{
    frame.clear();
    body.clear();
    const bool hasIns = ins > 0, hasOuts = outs > 0;

    if (! horizontal && ! compact)
    {
        addRounded (frame, 29.0f, 1.0f, (float) (W - 30), 68.0f, topRight);
        addRounded (frame, 1.0f, 1.0f, 28.0f, 27.0f, topLeft);
        if (! hasEditButton)
            addRounded (body, 1.0f, 56.0f, 27.0f, 27.0f, bottomLeft);
        addRounded (body, 29.0f, 70.0f, (float) (W - 30), 13.0f, bottomRight);
    }
    else if (! horizontal)
    {
        // The frame gets two thirds of the height and the body one third. For H = 24, c is 13, so
        // the frame ends at 14 and the body runs from 14 to 19.
        const float c = 2.0f * ((float) H - 3.0f) / 3.0f - 1.0f;
        addRounded (frame, 1.0f, 1.0f, (float) (W - 2), c, topLeft | topRight);
        addRounded (body, 1.0f, c + 1.0f, (float) (W - 2), ((float) H - 3.0f) / 3.0f - 2.0f, bottomLeft | bottomRight);
    }
    else
    {
        const int side = compact ? 7 : 14;
        const int li = hasIns ? side : 0, ri = hasOuts ? side : 0;
        const int band = compact ? 15 : 26;
        // A band is the pin margin plus the coloured bar: 14 + 12 in full view, 7 + 8 in compact
        // view. The lower frame starts where the bar ends, so the two never overlap.
        const int lb = hasIns ? band : 0, rb = hasOuts ? band : 0;
        const int top = compact ? 10 : 14;  // height of the label strip
        const int below = top + 1;

        addRectangle (frame, li, 0, W - ri - li, top);
        addRectangle (frame, lb, below, W - rb - lb, H - below - 1);

        if (compact)
        {
            if (hasIns)  addRectangle (body, 7, below, 8, H - below - 1);
            if (hasOuts) addRectangle (body, W - 15, below, 8, H - below - 1);
        }
        else
        {
            if (hasIns)  addRectangle (body, 14, below, 12, H - below - 1);
            if (hasOuts) addRectangle (body, W - 26, below, 12, H - below - 1);
        }
    }
}

bool BlockLayout::hitsBody (int x, int y, int W, int H) const noexcept
{
    if (horizontal)
    {
        const int li = ins > 0 ? 14 : 0, ri = outs > 0 ? 14 : 0;
        return x >= li && x < W - ri && y >= 0 && y < H;
    }
    // The bottom 10 rows do not count as the block in vertical view.
    return y >= 0 && y < H - 10 && x < W;
}

juce::Point<int> BlockLayout::getPlacementOffset() const noexcept
{
    // With inputs, the outline starts about 14 pixels right of the stored position in each layout:
    // full horizontal has offset 0 and margin 14, compact horizontal 7 and 7, vertical 14 and no
    // margin. Switching views therefore does not shift the block sideways.
    if (horizontal)
        return { compact && ins > 0 ? 7 : 0, 0 };
    return { ins > 0 ? 14 : 0, 0 };
}

} // namespace brivota
