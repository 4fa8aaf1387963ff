// The JUCE value types behind the records the exported functions take and give, both ways. One
// copy for every file of exported functions.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "lua/exports/ScriptRecords.h"

namespace brivota::scriptexports
{
inline juce::Point<float> toPoint (tessel_PointF p) noexcept { return { p.x, p.y }; }
inline tessel_PointF toRecord (juce::Point<float> p) noexcept { return { p.x, p.y }; }

inline juce::Point<int> toPoint (tessel_PointI p) noexcept { return { p.x, p.y }; }
inline tessel_PointI toRecord (juce::Point<int> p) noexcept { return { p.x, p.y }; }

inline juce::Rectangle<int> toRectangle (tessel_RectI r) noexcept { return { r.x, r.y, r.width, r.height }; }
inline tessel_RectI toRecord (juce::Rectangle<int> r) noexcept { return { r.getX(), r.getY(), r.getWidth(), r.getHeight() }; }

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

// Joint 0 mitered, 1 curved, 2 beveled; end cap 0 butt, 1 square, 2 rounded. Other numbers take
// the first of each: the enums must hold one of their values.
inline juce::PathStrokeType toStrokeType (tessel_StrokeType s) noexcept
{
    const auto joint = s.jointStyle == 1 ? juce::PathStrokeType::curved
                     : s.jointStyle == 2 ? juce::PathStrokeType::beveled : juce::PathStrokeType::mitered;
    const auto cap = s.endCapStyle == 1 ? juce::PathStrokeType::square
                   : s.endCapStyle == 2 ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt;
    return { s.thickness, joint, cap };
}
} // namespace brivota::scriptexports
