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
    // Sent by the program itself on JUCE's own connection; the round trip, as any Xlib call
    // that waits for an answer, reads the event with the answer.
    sendCloseRequestThrough (display, peer->getNativeHandle());

    pollfd socket { ConnectionNumber (display), POLLIN, 0 };
    if (::poll (&socket, 1, 0) != 0)
        return -1;
    return XEventsQueued (display, QueuedAlready);
}

} // namespace brivota::test
