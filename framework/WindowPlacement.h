#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** Window states read back from a project or the settings file, made safe before JUCE's
    restoreWindowStateFromString sees them.

    The state is JUCE's text: an optional "fs", then x, y, width and height, then optionally
    "frame" and the frame's top, left, bottom and right. JUCE keeps only 32 pixels of a restored
    window on screen and reads the numbers into ints without a bound; here the window goes onto
    the screen that holds most of it (the nearest one when none does), keeping its size where it
    fits, and numbers out of any sensible range never reach int arithmetic. */
namespace WindowPlacement
{
    /** The state fitted onto the given screen areas, in JUCE's form; empty when the text holds
        no usable bounds (too few numbers, text instead of one, no width or height) or there
        is no screen. */
    juce::String fitOntoScreens (const juce::String& state, const juce::Array<juce::Rectangle<int>>& screens);

    /** The same onto the user areas of the desktop's displays. */
    juce::String fitOntoScreens (const juce::String& state);

    /** Bounds of a window read back from a file, fitted the same way onto the user areas of the
        desktop's displays; empty when they have no width or height or there is no display. */
    juce::Rectangle<int> fitBoundsOntoScreens (juce::Rectangle<int> bounds);

    /** The user area of the largest of the desktop's displays; empty when there is none. */
    juce::Rectangle<int> largestUserArea();

    /** The user area of the display that holds most of the bounds (the nearest one when none
        does); empty when there is no display. */
    juce::Rectangle<int> userAreaHolding (juce::Rectangle<int> bounds);

    /** Ends every animation of the desktop now (a drag image fading out goes at once). JUCE
        deletes what still animates only after it has closed the X display, which crashed a
        program quitting within a fade: called before JUCE shuts down. Message thread. */
    void endDesktopAnimations();
}

} // namespace brivota
