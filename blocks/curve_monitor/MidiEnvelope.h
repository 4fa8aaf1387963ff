#pragma once

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

class MidiCurve;

/** The marker of the last mapped message over the curve: input along, output up. Takes no
    mouse clicks. */
class MidiIndicator : public juce::Component
{
public:
    MidiIndicator();
    void paint (juce::Graphics&) override;

    int lastIn = -1, lastOut = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiIndicator)
};

/** The curve area of the MIDI Curve's editor: shows the block's curve and its 32 points and
    lets the mouse add, delete, move and shape them.

    Coordinates of a point are (x, sy) in the unit square of the area, sy = 1 - y (0 at the
    top), snapped to 1/127. Types go to the block with setParameter, coordinates with
    setValueNotifyingHost. Everything here runs on the message thread and reads only what the
    block keeps there (its parameters and its path), never under the callback lock. */
class MidiEnvelope : public juce::Component
{
public:
    static constexpr int numPoints = 32;
    /** How close, in pixels along each axis, the mouse must be to take a point. */
    static constexpr int pickDistance = 8;

    explicit MidiEnvelope (MidiCurve& block);

    /** The first active point (0 to 31) within pickDistance of the pixel, else -1. */
    int pointAt (int px, int py) const;
    /** Switches on the first inactive point of 1 to 30 at the pixel; its index, or -1 when all
        of them are active. */
    int addPoint (float px, float py, bool control);
    /** Makes the point a control point or a corner, keeping it on or off. */
    void setPointIsControl (int i, bool control);
    /** Reloads the points from the block's parameters. */
    void refreshPoints (bool repaintNow);

    /** A pixel coordinate along a side of that many pixels as the nearest 1/127 step of 0..1. */
    static float snap (float pixel, float side) noexcept;

    juce::Point<float> getPoint (int i) const noexcept { return points[(size_t) i]; }
    int getDragIndex() const noexcept { return dragIndex; }
    int getHoverIndex() const noexcept { return hoverIndex; }
    MidiIndicator& getIndicator() noexcept { return indicator; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    bool isActive (int i) const noexcept;
    bool isControl (int i) const noexcept;
    void deletePoint (int i);
    void setNotifying (int index, float value);
    void setCoordinates (int i, float x, float sy);

    MidiCurve& block;
    std::array<juce::Point<float>, numPoints> points {}, dragSnapshot {};
    int dragIndex = -1, hoverIndex = -1;
    juce::Point<float> dragStart;
    MidiIndicator indicator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiEnvelope)
};

} // namespace brivota
