#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

#include "framework/WindowPlacement.h"

#if BRIVOTA_SANITIZED
#include <dlfcn.h>
#endif

namespace brivota::test
{
void prepareXlibAsTheProgramDoes();
}

namespace
{
/** A test program still running after BRIVOTA_HANG_REPORT_SECONDS (CTest sets it a little
    under its timeout) prints the stacks of all its threads through gdb, when installed: a hang
    on a loaded machine then shows where it waits, not only which test it was. */
void startHangReport()
{
    const char* text = std::getenv ("BRIVOTA_HANG_REPORT_SECONDS");
    const int seconds = text != nullptr ? std::atoi (text) : 0;
    if (seconds <= 0)
        return;

    // gdb runs as our child; where ptrace is limited to ancestors, it needs our leave.
    prctl (PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    std::thread ([seconds]
    {
        std::this_thread::sleep_for (std::chrono::seconds (seconds));
        std::fprintf (stderr, "\n*** still running after %d s; the stacks of every thread follow ***\n", seconds);
        std::fflush (stderr);
        const auto command = "gdb -p " + std::to_string (getpid())
                           + " -batch -nx -ex 'thread apply all bt' 1>&2 2>/dev/null";
        [[maybe_unused]] const int ignored = std::system (command.c_str());
        std::fprintf (stderr, "*** end of the stacks ***\n");
        std::fflush (stderr);
    }).detach();
}
} // namespace

// The main thread is the message thread: tests pump the loop with pumpMessages/pumpUntil.
int main (int argc, char** argv)
{
   #if BRIVOTA_SANITIZED
    // JUCE loads the X11 libraries itself and unloads them at shut-down, before the leak check
    // runs: what they still held then looks leaked, from nowhere. Kept loaded, it is not.
    for (auto* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                           "libXrender.so.1", "libXrandr.so.2" })
        dlopen (library, RTLD_LAZY | RTLD_NODELETE);
   #endif

    startHangReport();
    brivota::test::prepareXlibAsTheProgramDoes();
    ::testing::InitGoogleMock (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    // Run what tests posted last, so nothing leaks into the shutdown.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    brivota::WindowPlacement::endDesktopAnimations();
    return result;
}
