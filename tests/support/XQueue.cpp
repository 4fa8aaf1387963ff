// JUCE's X connection and its declarations of Xlib come with its headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/TestSupport.h"

#include <poll.h>

namespace brivota::test
{

int queueCloseRequestInXlib (juce::Component& window)
{
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
        return -1;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    // What the window manager sends when the user clicks the close button of its frame, but
    // sent by the program itself: an event without a mask goes to the window's own client.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    // The round trip, as any Xlib call that waits for an answer: the event comes before the
    // answer and is read with it.
    XSync (display, False);

    pollfd socket { ConnectionNumber (display), POLLIN, 0 };
    if (::poll (&socket, 1, 0) != 0)
        return -1;
    return XEventsQueued (display, QueuedAlready);
}

} // namespace brivota::test
