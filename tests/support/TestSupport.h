#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** Lets test failures print string lists as text. */
inline void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "{ " << strings.joinIntoString (", ") << " }";
}

/** Lets test failures print arrays of numbers and flags as their values. */
inline void PrintTo (const Array<int>& values, std::ostream* os)
{
    StringArray texts;
    for (auto v : values)
        texts.add (String (v));
    PrintTo (texts, os);
}

inline void PrintTo (const Array<bool>& values, std::ostream* os)
{
    StringArray texts;
    for (auto v : values)
        texts.add (v ? "true" : "false");
    PrintTo (texts, os);
}
} // namespace juce

namespace brivota::test
{

/** Runs the message loop for the given time. */
void pumpMessages (int milliseconds);

/** How many times longer than in the plain build a test waits for the program: checked by the
    sanitizers, it runs several times slower, and a wait that only runs out there shows no fault.
    A test still fails when the thing waited for never happens; one that checks nothing happens
    before a delay of the program's own lets that time pass with pumpMessages, never scaled. */
#if BRIVOTA_SANITIZED
constexpr int waitScale = 4;
#else
constexpr int waitScale = 1;
#endif

/** A time limit of a wait for the program, scaled for this build. */
constexpr int waitLimit (int milliseconds) noexcept { return milliseconds * waitScale; }

/** Runs the message loop until the condition holds or the timeout (scaled by waitLimit)
    passes; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000);

/** pumpUntil with the message loop of the program: asleep until something arrives and awake
    the moment it does (pumpUntil's loop looks only every millisecond, so that what other threads
    post finds it later than the program would). The condition is looked at after each message
    and every few milliseconds. */
bool pumpUntilWoken (const std::function<bool()>& condition, int timeoutMilliseconds = 3000);

/** Closes what a test left open: menus, alerts, dialogs. A test that fails with an alert still
    up would otherwise leave it modal over the next test's windows. */
void closeEverythingOpen();

/** Folder for screenshots taken by GUI tests (created on demand). */
juce::File screenshotFolder();

/** Saves an image as PNG into the screenshot folder; returns the file. */
juce::File saveScreenshot (const juce::Image& image, const juce::String& name);

/** Saves what the test X server shows, every window with its frame, into the screenshot
    folder; returns the file, or a default File when it could not be taken. */
juce::File saveRootWindow (const juce::String& name);

/** The share of a screen area (within the window) where the test X server shows something
    other than what the window paints there now: a picture left behind by a window that closed.
    The screen is saved under the name. */
double staleShareOnScreen (juce::Component& window, juce::Rectangle<int> screenArea, const juce::String& screenshot);

/** The component and its children painted into a transparent image of its size, without a
    display. */
juce::Image paintToImage (juce::Component&);

/** Puts a component on the desktop as a window of its own and waits until it shows; returns
    whether it does. */
bool showOnDesktop (juce::Component& window);

/** Moves the test X server's pointer to the bottom-right corner of the screen, where no test
    window is: real pointer events (a window opening under the pointer) then never mix with the
    events a test hands to a window. */
void parkPointer();

/** Moves the test X server's pointer to a point of the screen and waits until the program's
    window there, if any, has had the move (as a user sees the pointer arrive before clicking). */
void movePointerTo (int x, int y);

/** The centre of the part of a component its window shows, in the component's coordinates: a
    window can end up smaller on screen than its content was laid out for (a window manager
    that answered a resize late), and a user clicks what is visible. */
juce::Point<int> visibleCentre (juce::Component& c);

/** Moves the test X server's pointer onto the visible centre of a component as movePointerTo does, and
    again until the server shows the component's own window under it: a window JUCE has just
    shown, moved or resized may not be there on the server yet, and the window beneath then
    gets the pointer (its motion, handled in the middle of a click, takes the press away).
    Returns false when the window never showed there within the timeout. */
bool movePointerOnto (juce::Component& c, int timeoutMilliseconds = 2000);

/** pumpUntil for what the X server tells the window: each round also sends the window an event
    it ignores. Xlib reads events into its queue on any round trip JUCE makes (a paint, a focus
    query), and JUCE reads that queue only when its socket has more to read: a configure or a
    close request can wait there until the next event, which on a desktop the user's next
    motion brings. */
bool pumpUntilDelivered (juce::Component& window, const std::function<bool()>& condition, int timeoutMilliseconds = 3000);

/** Sends the window, over JUCE's own X connection, the close request a window manager sends
    when its close button is clicked, and makes a round trip on that connection, as any Xlib
    call that waits for an answer does: the request is read with the answer into Xlib's queue,
    and the socket has nothing more to read. Returns how many events Xlib's queue then holds;
    -1 without a window on the desktop, or when the socket still had something to read. */
int queueCloseRequestInXlib (juce::Component& window);

/** Waits until the X server has the window at the size the window has here: a resize JUCE
    asked for reaches the window manager only when JUCE's connection flushes, and a resize
    asked for by someone else meanwhile would be undone by it. False when it never did. */
bool waitForServerSize (juce::Component& window, int timeoutMilliseconds = 5000);

/** Waits until a window just put on the desktop keeps the bounds it was given, here and on the X
    server, for a moment, giving them again whenever they change: the window manager's first
    configure of a new window can come after JUCE set its size and shrink it (to 128 x 128 seen
    under load), leaving the window's content outside it. False when it never held. */
bool settleAtBounds (juce::Component& window, juce::Rectangle<int> bounds, int timeoutMilliseconds = 5000);

/** Waits until the window manager names the window as its active one and the X server's
    keyboard focus is in it, both for a moment: the window manager's key bindings (Alt+F4) act
    on the client it has as focused. False when that never held. */
bool waitForActiveWindow (juce::Component& window, int timeoutMilliseconds = 5000);

/** Brings a window on the test X server to the front with the keyboard focus and waits until
    it has held the focus for 100 ms in a row, as the X server, the window manager and JUCE
    itself see it: a pop-up menu closes at once while JUCE has not yet read the focus event
    (it takes the application for inactive). Each round hands the window what Xlib already
    read for it (pumpUntilDelivered): a configure event left there from the window manager's
    earlier work would otherwise arrive with the next click's events and close the menu that
    click opens (JUCE takes it for the title bar being dragged). The window is brought to the
    front only while it does not hold the focus, and asked again every half second: a window
    manager slowed down by a busy machine may hand the focus elsewhere. Returns false when the
    focus never settled. */
bool takeFocus (juce::Component& window);

/** Stops the test X server's window manager for its lifetime, as a busy machine holds it up:
    what the program asks of it meanwhile is answered only once it runs again. Needs the
    window manager of with-display.sh; isStopped() tells whether it was there to stop. */
class WindowManagerStopped
{
public:
    WindowManagerStopped();
    ~WindowManagerStopped();
    bool isStopped() const noexcept { return pid > 0; }

private:
    int pid = 0;
};

/** Runs xdotool on the test X server with the arguments (the real pointer and keys, as a user
    moves and presses them); returns whether it succeeded. */
bool runXdotool (const juce::String& arguments);

/** Runs a tool (xdotool, xwininfo) and returns what it printed, trimmed; empty when it could
    not run, did not finish in time or failed. */
juce::String toolOutput (const juce::StringArray& command, int timeoutMilliseconds = 5000);

/** Asks a window on the test X server to close, as the window manager does when the user
    clicks the close button of its frame. */
void sendCloseRequest (void* nativeWindowHandle);

/** The same through a connection of the caller's (an Xlib Display*), ending with the round trip
    that makes the server handle it. */
void sendCloseRequestThrough (void* xDisplay, void* nativeWindowHandle);

/** Makes the X window embedded in that XEmbed host window (its first child) a pixel taller or
    shorter, as a plug-in sizes its own window while it starts, and waits until the server has
    done it: the embedding side reads the configure event in its next round. False when the
    host window embeds none. */
bool resizeEmbeddedWindow (uintptr_t xembedHostWindow);

/** A key pressed and let go (an X key symbol) in the window, as the server sends them to the
    window with the keyboard focus. */
void sendKeyPress (void* nativeWindowHandle, unsigned long keySymbol);

/** The first component inside c (c included, depth first) of type T that the test accepts. */
template <typename T>
T* findInside (juce::Component& c, const std::function<bool (T&)>& accept = [] (T&) { return true; })
{
    if (auto* t = dynamic_cast<T*> (&c); t != nullptr && accept (*t))
        return t;
    for (auto* child : c.getChildren())
        if (auto* found = findInside<T> (*child, accept))
            return found;
    return nullptr;
}

} // namespace brivota::test
