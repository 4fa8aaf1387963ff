// The JUCE value types behind the records the exported functions take and give, both ways. One
// copy for every file of exported functions.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "lua/exports/ScriptRecords.h"

namespace brivota::scriptexports
{
inline juce::Point<float> toPoint (tessel_PointF p) noexcept { return { p.x, p.y }; }
inline tessel_PointF toRecord (juce::Point<float> p) noexcept { return { p.x, p.y }; }

inline juce::Rectangle<float> toRectangle (tessel_RectF r) noexcept { return { r.x, r.y, r.width, r.height }; }
inline tessel_RectF toRecord (juce::Rectangle<float> r) noexcept { return { r.getX(), r.getY(), r.getWidth(), r.getHeight() }; }

inline juce::Line<float> toLine (tessel_LineF l) noexcept { return { l.startX, l.startY, l.endX, l.endY }; }
inline tessel_LineF toRecord (juce::Line<float> l) noexcept
{
    return { l.getStartX(), l.getStartY(), l.getEndX(), l.getEndY() };
}

inline juce::AffineTransform toTransform (tessel_Transform t) noexcept
{
    return { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 };
}
inline tessel_Transform toRecord (const juce::AffineTransform& t) noexcept
{
    return { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 };
}
} // namespace brivota::scriptexports
