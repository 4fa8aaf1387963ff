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

} // namespace brivota::test
