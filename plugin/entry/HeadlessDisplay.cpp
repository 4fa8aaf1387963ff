// Without a display named in DISPLAY, JUCE's X11 layer opens ":0.0" all the same, and its plug-in
// message thread does so as soon as a host makes an instance: a headless host (a render server)
// would hold a connection to whatever X server runs at :0, and go down with it. The bundle is
// linked with every dlsym of its code and of its JUCE going through here (--wrap=dlsym); JUCE
// looks up XOpenDisplay that way and gets one that opens nothing while DISPLAY is unset or empty.
// JUCE then runs without a screen, as it does when no X server answers.
#include <X11/Xlib.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

// The names the linker's --wrap gives the wrapped function and the real one.
extern "C" void* __real_dlsym (void* handle, const char* name);
extern "C" void* __wrap_dlsym (void* handle, const char* name);

namespace
{
using OpenDisplay = Display* (*) (const char*);
std::atomic<OpenDisplay> xOpenDisplay { nullptr };

Display* openDisplayOnlyWhenOneIsSet (const char* name)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
        return nullptr;
    const auto open = xOpenDisplay.load();
    return open != nullptr ? open (name) : nullptr;
}
} // namespace

void* __wrap_dlsym (void* handle, const char* name)
{
    void* symbol = __real_dlsym (handle, name);
    if (symbol == nullptr || name == nullptr || std::strcmp (name, "XOpenDisplay") != 0)
        return symbol;
    xOpenDisplay.store (reinterpret_cast<OpenDisplay> (symbol));
    return reinterpret_cast<void*> (&openDisplayOnlyWhenOneIsSet);
}
