#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if BRIVOTA_SANITIZED
#include <dlfcn.h>
#endif

namespace brivota::test
{
void prepareXlibAsTheProgramDoes();
}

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

    brivota::test::prepareXlibAsTheProgramDoes();
    ::testing::InitGoogleMock (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    // Run what tests posted last, so nothing leaks into the shutdown.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return result;
}
