#include <X11/Xlib.h>

namespace brivota::test
{

namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

// As in the program, where JUCE's application object does this: Xlib is used from several
// threads, and an X error (a hosted editor destroying its window after the window it sat in
// went) is not the end of the process.
void prepareXlibAsTheProgramDoes()
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
}

void movePointerTo (int x, int y)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        const auto screen = DefaultScreen (display);
        XWarpPointer (display, None, RootWindow (display, screen), 0, 0, 0, 0,
                      x < 0 ? DisplayWidth (display, screen) - 1 : x,
                      y < 0 ? DisplayHeight (display, screen) - 1 : y);
        XSync (display, False);
        XCloseDisplay (display);
    }
}

void parkPointer()
{
    movePointerTo (-1, -1);
}

} // namespace brivota::test
