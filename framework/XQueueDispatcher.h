#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** Makes the message loop handle every event the X server sent as soon as Xlib has it.

    JUCE's message loop on Linux reads X events only when the X connection's socket becomes
    readable (it sleeps in poll() on it, or a VST3 host's run loop does). But any Xlib call that
    waits for the server (XSync, XGetWindowAttributes, XQueryPointer, the check for finished
    shared-memory pictures JUCE's repaints make, and so on) reads whatever arrived before its
    answer into Xlib's own queue: the socket is then empty and those events wait there, unread,
    until the server sends something more, which on a desktop is the user's next pointer move.
    A double-click that should open a window, a click on a menu title, the X server's request to
    repaint what a closed window uncovered: each could wait seconds.

    While one of these exists, every event that enters Xlib's queue on JUCE's connection (Xlib
    converts each arriving event through a per-type function, which this wraps) wakes the
    message loop through a file descriptor of its own, registered with the loop (and so with a
    VST3 host's run loop too), and the loop then hands Xlib's queue to JUCE's own X event
    handler. An event the loop read itself wakes it once more, for nothing.

    The holders share one installation: the first installs it (when there is a display), the
    last removes it. Made on the message thread; one deleted elsewhere (a host deleting a
    plug-in's editor on a thread of its own) is released on the message thread. */
class XQueueDispatcher
{
public:
    XQueueDispatcher();
    ~XQueueDispatcher();

    /** Whether the events Xlib queues on JUCE's connection are dispatched (false without a
        display). */
    static bool isInstalled() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (XQueueDispatcher)
};

} // namespace brivota
