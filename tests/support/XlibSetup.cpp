/*
 * Small calls to the X server that let tests see and steer it from outside JUCE. Apart from the
 * error set-up and sendCloseRequestThrough, which works on its caller's connection, each function
 * opens a connection of its own, does one thing and closes it, so no state is kept between calls.
 * Window ids come in and go out as uintptr_t or void*, which keeps Xlib's types out of the
 * callers' sight. Where a change or an event is sent, XSync waits until the server has processed
 * it before the connection goes.
 */
#include <cstdint>
#include <initializer_list>
#include <X11/Xlib.h>
#include <X11/Xatom.h>

namespace brivota::test
{

namespace
{
// Xlib ignores the value returned. Its default handler would end the process; with this one a
// request on a window that has gone shows up only as a zero status from the call that made it, so
// callers have to look at that status.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

// As in the program, where JUCE's application object does this: Xlib is used from several
// threads, and an X error (a hosted editor destroying its window after the window it sat in
// went) is not the end of the process.
void prepareXlibAsTheProgramDoes()
{
    // Has to come before any other Xlib call of the process, or the locking it sets up is not
    // there for connections already open.
    XInitThreads();
    XSetErrorHandler (ignoreXError);
}

// A negative coordinate stands for the last pixel of that axis and is replaced in the caller's
// variable: on a screen 1280 wide, x = -1 comes back as 1279. windowUnder is 0 when the pointer
// ends up over the bare root. When no display opens, nothing is written.
bool warpPointer (int& x, int& y, uintptr_t& windowUnder)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto screen = DefaultScreen (display);
    x = x < 0 ? DisplayWidth (display, screen) - 1 : x;
    y = y < 0 ? DisplayHeight (display, screen) - 1 : y;
    // With no source window and the root as destination, x and y are absolute screen positions.
    // The query below waits for an answer on the same connection, so the server has carried out
    // the move before it reports what lies under the pointer.
    XWarpPointer (display, None, RootWindow (display, screen), 0, 0, 0, 0, x, y);

    // The innermost window under the pointer: the one the X server tells of the move.
    windowUnder = 0;
    Window window = RootWindow (display, screen), root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    while (XQueryPointer (display, window, &root, &child, &rootX, &rootY, &winX, &winY, &mask) && child != None)
        window = child;
    if (window != RootWindow (display, screen))
        windowUnder = (uintptr_t) window;
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

// True also when the pointer is over a child of the window, as the walk down meets the window
// first and stops there. The root itself never matches: the comparison comes after the first step
// down.
bool isPointerInside (uintptr_t window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto screen = DefaultScreen (display);
    // Down from the root through the windows under the pointer: the frame, the window, its children.
    bool inside = false;
    Window under = RootWindow (display, screen), root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    while (! inside && XQueryPointer (display, under, &root, &child, &rootX, &rootY, &winX, &winY, &mask) && child != None)
    {
        under = child;
        inside = (uintptr_t) under == window;
    }
    XCloseDisplay (display);
    return inside;
}

// The size is without the border. For a window the server does not know, width and height become 0
// and the result is false; without a display they stay as they were.
bool serverWindowSize (uintptr_t window, int& width, int& height)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    const bool known = XGetGeometry (display, (Window) window, &root, &x, &y, &w, &h, &border, &depth) != 0;
    width = (int) w;
    height = (int) h;
    XCloseDisplay (display);
    return known;
}

// Both must hold, as the two can differ for a while: the window manager's property names the
// active window, while the server decides where keys go.
bool isActiveAndFocused (uintptr_t window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto root = RootWindow (display, DefaultScreen (display));

    // The window manager's own idea of the focused client: the one its key bindings act on.
    Window active = 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (display, root, XInternAtom (display, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                            &type, &format, &items, &left, &data) == Success && data != nullptr)
    {
        // Xlib hands out format 32 items as longs, eight bytes each on 64-bit systems, hence the
        // read through unsigned long rather than a 32-bit type.
        if (type == XA_WINDOW && format == 32 && items == 1)
            active = (Window) *reinterpret_cast<unsigned long*> (data);
        XFree (data);
    }

    // The server's keyboard focus: the window or one of its children.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (display, &focus, &revert);
    bool focused = false;
    // Climbs from the focus window through its parents until it meets the window or the root. No
    // focus (0) and PointerRoot are special values and not windows, so they end the loop before
    // XQueryTree is asked about them.
    for (Window w = focus; w != 0 && w != root && w != PointerRoot && ! focused;)
    {
        focused = w == (Window) window;
        Window parentRoot = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (! XQueryTree (display, w, &parentRoot, &parent, &children, &count))
            break;
        // Only the parent is wanted, but XQueryTree allocates the child list as well, and it has
        // to be freed on every step.
        if (children != nullptr)
            XFree (children);
        w = parent;
    }
    XCloseDisplay (display);
    return focused && active == (Window) window;
}

void sendIgnoredEvent (uintptr_t window)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window) window;
        event.xclient.message_type = XInternAtom (display, "BRIVOTA_TEST_WAKE", False);
        event.xclient.format = 32;
        // An empty event mask sends the event to the client that created the window, whatever
        // events it has selected.
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
        XSync (display, False);
        XCloseDisplay (display);
    }
}

void sendCloseRequestThrough (void* xDisplay, void* nativeWindowHandle)
{
    // What the window manager sends when the user clicks the close button of its frame; an
    // event without a mask goes to the window's own client.
    auto* display = static_cast<Display*> (xDisplay);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) reinterpret_cast<uintptr_t> (nativeWindowHandle);
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    // When the caller's connection is the one that owns the window, the event returns on it, and
    // this round trip reads it into Xlib's queue. queueCloseRequestInXlib relies on that.
    XSync (display, False);
}

void sendCloseRequest (void* nativeWindowHandle)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        sendCloseRequestThrough (display, nativeWindowHandle);
        XCloseDisplay (display);
    }
}

bool resizeEmbeddedWindow (uintptr_t xembedHostWindow)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window embedded = 0;
    if (XQueryTree (display, (Window) xembedHostWindow, &root, &parent, &children, &count) && children != nullptr)
    {
        // XQueryTree lists children from the bottom of the stack up, so this is the lowest one.
        if (count > 0)
            embedded = children[0];
        XFree (children);
    }
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    const bool known = embedded != 0 && XGetGeometry (display, embedded, &root, &x, &y, &w, &h, &border, &depth) != 0;
    // Even heights shrink and odd ones grow, so repeated calls swing between two sizes instead of
    // drifting: 300 becomes 299, then 300 again. A height of 1 becomes 2, never 0, and the size
    // differs each time, without which no configure event would follow.
    if (known)
        XResizeWindow (display, embedded, w, h > 1 && h % 2 == 0 ? h - 1 : h + 1);
    XSync (display, False);
    XCloseDisplay (display);
    return known;
}

void sendKeyPress (void* nativeWindowHandle, unsigned long keySymbol)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XEvent event {};
        event.xkey.window = (Window) reinterpret_cast<uintptr_t> (nativeWindowHandle);
        event.xkey.root = RootWindow (display, DefaultScreen (display));
        event.xkey.same_screen = True;
        // The modifier state stays 0, so a symbol that needs Shift arrives as its plain key.
        event.xkey.keycode = XKeysymToKeycode (display, (KeySym) keySymbol);
        for (const int type : { KeyPress, KeyRelease })
        {
            event.xkey.type = type;
            XSendEvent (display, event.xkey.window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
        XSync (display, False);
        XCloseDisplay (display);
    }
}

} // namespace brivota::test
