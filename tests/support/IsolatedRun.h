#pragma once

#include <juce_core/juce_core.h>

namespace brivota::test
{

/** How one test ran in a process of its own. */
struct IsolatedRun
{
    bool finished = false;   ///< ended by itself within the time given (not killed)
    bool passed = false;     ///< and exited with 0 after gtest passed its one test
    juce::String output;     ///< what it printed (standard output and error)
    juce::String ending;     ///< how it ended: exit code, signal, or killed
};

/** Runs one test of this test program again, alone, in a child process with one more
    environment variable; waits for it until it ends or the time (scaled by waitLimit) runs out,
    then kills it. A test that crashes or freezes there fails only what its run checks. */
IsolatedRun runTestInChildProcess (const juce::String& testName, const juce::String& variable, const juce::String& value,
                                   int timeoutMilliseconds);

/** The value of the environment variable, empty when unset. */
juce::String environmentValue (const char* variable);

} // namespace brivota::test
