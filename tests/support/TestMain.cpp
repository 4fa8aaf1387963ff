#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota::test
{
void prepareXlibAsTheProgramDoes();
}

// The main thread is the message thread: tests pump the loop with pumpMessages/pumpUntil.
int main (int argc, char** argv)
{
    brivota::test::prepareXlibAsTheProgramDoes();
    ::testing::InitGoogleMock (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    // Run what tests posted last, so nothing leaks into the shutdown.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return result;
}
