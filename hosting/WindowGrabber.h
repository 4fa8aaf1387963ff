#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brivota
{

/** Pictures of native windows that are on screen, taken over a connection of our own to the X
    server, so any thread may ask. A window that is not mapped, not wholly on the screen or
    gone gives an invalid image (JUCE's own snapshot crashes on those). */
namespace WindowGrabber
{
    /** The window's pixels (opaque ARGB) at its size in physical pixels, rescaled by 1 / scale
        to the size the toolkit uses; invalid when the window cannot be read. */
    juce::Image grab (void* nativeWindowHandle, double scale = 1.0);

    /** Has the X server keep the window's own pixels while other windows cover it (Composite
        redirection), so a grab shows the window and not what lies over it. Message thread;
        false when the server cannot. */
    bool keepContentsWhenCovered (void* nativeWindowHandle);
}

} // namespace brivota
