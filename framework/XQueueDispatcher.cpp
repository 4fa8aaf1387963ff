// JUCE's X connection and its declarations of Xlib come with its headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "framework/XQueueDispatcher.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #include <X11/Xlibint.h>
 #include <atomic>
 #include <cerrno>
 #include <cstdint>
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

namespace brivota
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
using WireToEvent = Bool (*) (Display*, XEvent*, xEvent*);

// Event types 0 and 1 are errors and replies, never queued; 2 to 127 are the core events and the
// extensions' (bit 7 only marks an event sent by a client).
constexpr int firstEventType = 2, eventTypeCount = 128;

/** What converted each event type before: every conversion still goes through it. Written with
    the display locked, read by Xlib with the display locked; never cleared, as an extension set
    up later may have kept our function as the one it calls in turn. */
WireToEvent earlier[eventTypeCount] {};

/** The file descriptor that wakes the message loop, and whether queued events are to wake it. */
int wakeFd = -1;
std::atomic<bool> waking { false };

/** Xlib's conversion of an event from the server (it runs for each event that enters its queue,
    whichever call read it, on whichever thread) followed by a wake-up of the message loop. */
Bool convertAndWake (Display* display, XEvent* event, xEvent* wire)
{
    const auto convert = earlier[wire->u.u.type & 0x7f];
    const Bool queued = convert != nullptr ? convert (display, event, wire) : False;
    if (queued && waking.load (std::memory_order_relaxed))
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
    }
    return queued;
}

::Display* juceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

class Installation
{
public:
    /** Installs on JUCE's connection; check isInstalled(). */
    Installation()
    {
        display = juceDisplay();
        if (display == nullptr)
            return;
        wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0)
        {
            display = nullptr;
            return;
        }

        {
            // No event is converted meanwhile: Xlib takes the display's lock to do it.
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            for (int type = firstEventType; type < eventTypeCount; ++type)
            {
                // Known before ours is set: without Xlib's thread support (a plug-in's host
                // may not ask for it) the lock above locks nothing.
                const auto before = display->event_vec[type];
                if (before == convertAndWake)
                    continue;
                earlier[type] = before;
                if (const auto replaced = XESetWireToEvent (display, type, convertAndWake); replaced != before)
                    earlier[type] = replaced;
            }
            waking = true;
        }

        juce::LinuxEventLoop::registerFdCallback (wakeFd, [this] (int) { dispatchQueued(); });

        // What Xlib read before this was installed, handed over by the loop (not in the middle
        // of whatever makes the first holder).
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
    }

    ~Installation()
    {
        if (display == nullptr)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (wakeFd);
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            waking = false;
            for (int type = firstEventType; type < eventTypeCount; ++type)
            {
                // A function set after ours (an extension set up since) stays.
                const auto current = XESetWireToEvent (display, type, earlier[type]);
                if (current != convertAndWake)
                    XESetWireToEvent (display, type, current);
            }
        }
        ::close (wakeFd);
        wakeFd = -1;
    }

    bool isInstalled() const noexcept { return display != nullptr; }

private:
    /** Hands what Xlib holds in its queue (or XCB, beneath it, has read from the socket) to
        JUCE's own handler of the X connection: the one the loop calls when the connection's
        socket is readable, which handles events until Xlib has none left. */
    void dispatchQueued()
    {
        std::uint64_t count = 0;
        while (::read (wakeFd, &count, sizeof (count)) < 0 && errno == EINTR)
            ;

        int queued = 0;
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            queued = XEventsQueued (display, QueuedAfterReading);
        }
        if (queued > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
    }

    ::Display* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Installation)
};

int holders = 0;
std::unique_ptr<Installation> installation;
} // namespace
#endif

XQueueDispatcher::XQueueDispatcher()
{
   #if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_THREAD
    if (holders++ == 0)
        installation = std::make_unique<Installation>();
   #endif
}

XQueueDispatcher::~XQueueDispatcher()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto release = []
    {
        if (--holders == 0)
            installation.reset();
    };
    // A host may delete a plug-in's editor on a thread of its own: the installation is the
    // message loop's, which may be using it right now, so it goes where the loop runs.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        juce::MessageManager::callAsync (release);
    else
        release();
   #endif
}

bool XQueueDispatcher::isInstalled() noexcept
{
   #if JUCE_LINUX || JUCE_BSD
    return installation != nullptr && installation->isInstalled();
   #else
    return false;
   #endif
}

} // namespace brivota
