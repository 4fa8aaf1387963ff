/*
 * Draws a MIDI transfer curve with its movable points and turns mouse gestures into parameter
 * changes on the block. The block's paramValues hold the real state: the mouse handlers write
 * types and coordinates to the block, then refreshPoints copies them back into points, which paint
 * and pointAt read. Points are kept with y running downwards in the unit square, so 1 - y is
 * applied wherever they cross to or from the block. mouseDown fixes dragIndex, dragStart and
 * dragSnapshot, and mouseDrag works from those until mouseUp.
 */
#include "blocks/curve_monitor/MidiEnvelope.h"

#include <cmath>

#include "blocks/curve_monitor/MidiCurve.h"

namespace brivota
{
namespace
{
// The 32 x/y pairs fill indices 0 to 63 and the types follow from 64: point 5 has its x at 10, its
// y at 11 and its type at 69.
constexpr int typeBase = 64;
// One value holds both on/off and kind: above 0.5 means on, strictly between 0.1 and 0.9 means
// control. Change these only together with isActive and isControl.
constexpr float activeCorner = 1.0f, activeControl = 0.75f, inactiveControl = 0.25f, inactiveCorner = 0.0f;

int xIndex (int i) noexcept { return 2 * i; }
int yIndex (int i) noexcept { return 2 * i + 1; }
int typeIndex (int i) noexcept { return typeBase + i; }
} // namespace

//==============================================================================
MidiIndicator::MidiIndicator()
{
    // The indicator covers the whole envelope, so it would otherwise take the mouse events meant
    // for the points.
    setInterceptsMouseClicks (false, false);
}

void MidiIndicator::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float x = (float) lastIn * w / 127.0f;
    // Output 127 lies on the top edge and 0 on the bottom edge, where the stem down from the
    // marker would have no height and is left out.
    const float y = h - h * (float) lastOut / 127.0f;

    g.fillAll (juce::Colours::transparentBlack);
    g.setColour (juce::Colour (0xffb8860b));
    if (lastOut > 0)
        g.fillRect ((float) (int) x, y, 1.0f, h - y);
    g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);
}

//==============================================================================
MidiEnvelope::MidiEnvelope (MidiCurve& b) : block (b)
{
    addAndMakeVisible (indicator);
    refreshPoints (false);
}

bool MidiEnvelope::isActive (int i) const noexcept
{
    return block.paramValues[(size_t) typeIndex (i)] > 0.5f;
}

bool MidiEnvelope::isControl (int i) const noexcept
{
    const float t = block.paramValues[(size_t) typeIndex (i)];
    return t > 0.1f && t < 0.9f;
}

// Rounds to the nearest step and clamps, so a drag outside the area stays within 0 to 1. Pixel 50
// of a side of 254 gives step 25, so 25/127. A side of zero gives 0 instead of a division by zero.
float MidiEnvelope::snap (float pixel, float side) noexcept
{
    if (! (side > 0.0f))
        return 0.0f;
    const int step = juce::roundToInt (pixel / side * 127.0f);
    return (float) juce::jlimit (0, 127, step) / 127.0f;
}

// The test is a square, not a circle, and where points overlap the lowest index wins.
int MidiEnvelope::pointAt (int px, int py) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    for (int i = 0; i < numPoints; ++i)
    {
        if (! isActive (i))
            continue;
        const auto p = points[(size_t) i];
        if (std::abs (w * p.x - (float) px) <= (float) pickDistance && std::abs (h * p.y - (float) py) <= (float) pickDistance)
            return i;
    }
    return -1;
}

void MidiEnvelope::setNotifying (int index, float value)
{
    if (auto* parameter = block.getParameters()[index])
        parameter->setValueNotifyingHost (value);
}

void MidiEnvelope::setCoordinates (int i, float x, float sy)
{
    points[(size_t) i] = { x, sy };
    setNotifying (xIndex (i), x);
    setNotifying (yIndex (i), 1.0f - sy);
}

int MidiEnvelope::addPoint (float px, float py, bool control)
{
    // The end points are switched off and on, never added.
    int i = 1;
    while (i < numPoints - 1 && isActive (i))
        ++i;
    if (i == numPoints - 1)
        return -1;

    // The point must be on before setPointIsControl runs, since that keeps the on/off state it
    // finds: on a point still off it would store an inactive type.
    block.setParameter (typeIndex (i), isControl (i) ? activeControl : activeCorner);
    setPointIsControl (i, control);
    setCoordinates (i, snap (px, (float) getWidth()), snap (py, (float) getHeight()));
    return i;
}

void MidiEnvelope::setPointIsControl (int i, bool control)
{
    const bool active = isActive (i);
    block.setParameter (typeIndex (i), control ? (active ? activeControl : inactiveControl)
                                               : (active ? activeCorner : inactiveCorner));
}

void MidiEnvelope::deletePoint (int i)
{
    // Only the type changes; the coordinates stay in the block. Ending as an inactive corner
    // leaves no control flag behind, and an index from 1 to 30 is free for addPoint again.
    block.setParameter (typeIndex (i), isControl (i) ? inactiveControl : inactiveCorner);
    block.setParameter (typeIndex (i), inactiveCorner);
}

void MidiEnvelope::refreshPoints (bool repaintNow)
{
    for (int i = 0; i < numPoints; ++i)
        points[(size_t) i] = { block.paramValues[(size_t) xIndex (i)], 1.0f - block.paramValues[(size_t) yIndex (i)] };
    if (repaintNow)
        repaint();
}

//==============================================================================
void MidiEnvelope::resized()
{
    indicator.setBounds (getLocalBounds());
    refreshPoints (false);
}

void MidiEnvelope::mouseMove (const juce::MouseEvent& e)
{
    hoverIndex = pointAt (e.x, e.y);
    repaint();
}

void MidiEnvelope::mouseDown (const juce::MouseEvent& e)
{
    const auto mouse = e.getPosition().toFloat();
    const auto& mods = e.mods;
    // Looked up before a point is added, so a press that adds one leaves dragIndex at -1 and a
    // plain drag does not carry the new point along.
    dragIndex = pointAt (e.x, e.y);
    // The whole snapshot, whatever the press does: a Ctrl-drag after it must never move the
    // curve back to where an earlier drag began.
    dragSnapshot = points;

    if (dragIndex < 0)
    {
        dragStart = mouse;
        if (mods.isRightButtonDown())
            addPoint (mouse.x, mouse.y, false);
        else if (mods.isMiddleButtonDown() || mods.isAltDown())
            addPoint (mouse.x, mouse.y, true);
    }
    else
    {
        const int d = dragIndex;
        const auto p = points[(size_t) d];
        // The anchor is the point itself, not the pixel pressed up to 8 away from it, so the Ctrl
        // axis lock measures from the point's true position.
        dragStart = { (float) getWidth() * p.x, (float) getHeight() * p.y };

        if (mods.isRightButtonDown())
            deletePoint (d);
        else if (mods.isMiddleButtonDown() || mods.isAltDown())
        {
            if (d >= 1 && d <= numPoints - 2)
                setPointIsControl (d, ! isControl (d));
        }
        else if (mods.isShiftDown())
        {
            // Puts the point on the diagonal where output equals input: the block's y becomes the
            // point's x.
            points[(size_t) d].y = 1.0f - p.x;
            setNotifying (yIndex (d), p.x);
        }
    }

    refreshPoints (true);
}

void MidiEnvelope::mouseDrag (const juce::MouseEvent& e)
{
    const auto mouse = e.getPosition().toFloat();
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool ctrl = e.mods.isCtrlDown();

    bool verticalOnly = false, horizontalOnly = false;
    if (ctrl)
    {
        const float dx = mouse.x - (float) juce::roundToInt (dragStart.x);
        const float dy = mouse.y - (float) juce::roundToInt (dragStart.y);
        // Ctrl locks the drag to the axis with the larger movement so far; a tie counts as
        // horizontal. It is decided anew at every event, so the lock can change during one drag.
        verticalOnly = std::abs (dx) < std::abs (dy);
        horizontalOnly = ! verticalOnly;
    }

    if (dragIndex >= 0)
    {
        const int d = dragIndex;
        const auto start = dragSnapshot[(size_t) d];
        // The end points keep x at 0 and 1 whatever the mouse does. For y, Shift wins over the
        // Ctrl lock and follows the x just chosen.
        const float x = d == 0 ? 0.0f : d == numPoints - 1 ? 1.0f : verticalOnly ? start.x : snap (mouse.x, w);
        setNotifying (xIndex (d), x);
        const float sy = e.mods.isShiftDown() ? 1.0f - x : horizontalOnly ? start.y : snap (mouse.y, h);
        setNotifying (yIndex (d), 1.0f - sy);
    }
    else if (ctrl)
    {
        // Moves the whole curve, inactive points included, from the snapshot and not from the
        // current points, so neither rounding nor clamping at an edge builds up. With h = 254, a
        // point at sy 64/127 is at pixel 128; 20 pixels down gives 148, so sy 74/127 and a block y
        // of 53/127.
        for (int i = 0; i < numPoints; ++i)
        {
            const auto start = dragSnapshot[(size_t) i];
            if (verticalOnly)
                setCoordinates (i, start.x, snap (h * start.y + mouse.y - dragStart.y, h));
            else
                setCoordinates (i, snap (w * start.x + mouse.x - dragStart.x, w), start.y);
        }
    }

    refreshPoints (true);
}

void MidiEnvelope::mouseUp (const juce::MouseEvent&)
{
    dragIndex = -1;
    repaint();
}

void MidiEnvelope::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int i = pointAt (e.x, e.y);
    if (i >= 0)
        deletePoint (i);
    else
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        const float mx = (float) e.x;
        // With Shift the click's height is replaced by the diagonal's. In an area of 400 by 200, a
        // click at x 100 gives py 150; these snap to x 32/127 and sy 95/127, so y is 32/127 too.
        const float py = e.mods.isShiftDown() && w > 0.0f ? (w - mx) * h / w : (float) e.y;
        addPoint (mx, py, false);
    }
    refreshPoints (true);
}

//==============================================================================
void MidiEnvelope::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float wf = (float) w, hf = (float) h;
    g.fillAll (juce::Colour (0xff555555));

    for (int i = 1; i < 127; ++i)
    {
        if (i == 64)
        {
            g.setColour (juce::Colour (0xff8a2be2));
            // The two factors are 63/127 and 64/127: the centre lines stand for value 64 on both
            // axes, placed as the other grid lines are.
            g.fillRect (0, (int) (hf * 0.496063f), w, 1);
            g.fillRect ((int) (wf * 0.503937f), 0, 1, h);
        }
        else if (i % 16 == 0)
        {
            g.setColour (juce::Colour (0xffd3d3d3));
            g.fillRect (0, (int) ((float) (127 - i) / 127.0f * hf), w, 1);
            g.fillRect ((int) ((float) i / 127.0f * wf), 0, 1, h);
        }
    }

    // A copy, because applyTransform changes the path in place. Scaling comes before stroking, so
    // the line is 2 pixels thick whatever the shape of the area.
    auto path = block.curvePath;
    path.applyTransform (juce::AffineTransform::scale (wf, hf));
    g.setColour (juce::Colours::black);
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    for (int i = 0; i < numPoints; ++i)
    {
        if (! isActive (i))
            continue;
        const auto p = points[(size_t) i];
        const int bx = (int) (wf * p.x), by = (int) (hf * p.y);
        const juce::Rectangle<float> r ((float) bx - 4.0f, (float) by - 4.0f, 8.0f, 8.0f);

        g.setColour (juce::Colours::white);
        g.fillEllipse (r);

        // The dragged point is tested first, so it keeps its own look while it is also the hovered
        // one.
        if (i == dragIndex)
        {
            g.setColour (juce::Colour (0xffff0000));
            g.fillRect (0, by, w, 1);
            g.fillRect (bx, 0, 1, h);
            g.setColour (juce::Colours::black);
            g.fillEllipse (r);
            g.setColour (juce::Colour (0xffff0000));
            g.drawRect (r, 2.0f);
        }
        else if (i == hoverIndex)
        {
            g.setColour (juce::Colour (0xff008000));
            g.fillRect (0, by, w, 1);
            g.fillRect (bx, 0, 1, h);
            g.fillEllipse (r);
        }
        else
        {
            g.setColour (juce::Colours::black);
            g.drawRect (r, i == 0 || i == numPoints - 1 ? 3.0f : 1.0f);
        }

        if (isControl (i))
        {
            g.setColour (juce::Colour (0xff0000ff));
            g.drawRect ((float) bx - 8.0f, (float) by - 8.0f, 16.0f, 16.0f, 1.0f);
        }
    }
}

} // namespace brivota
