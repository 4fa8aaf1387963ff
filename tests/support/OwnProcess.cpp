/*
 * Times one case under an alarm and turns the text it returns into the process's exit status.
 */
#include "OwnProcess.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "TestSupport.h"

namespace brivota::test
{

void runCaseAndExit (int boundSeconds, const std::function<juce::String()>& runCase)
{
    // Never cancelled, so the alarm also covers the printing after the case.
    alarm ((unsigned int) waitLimit (boundSeconds));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto problem = runCase();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    std::fprintf (stderr, "the case took %.0f ms (bound %d s)\n", elapsed, waitLimit (boundSeconds));
    if (problem.isNotEmpty())
        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
    // _Exit flushes no stdio buffers, so text still in them would be lost.
    std::fflush (stderr);
    std::fflush (stdout);
    // Nothing of the test program's own shut-down runs in this process.
    std::_Exit (problem.isEmpty() ? 0 : 1);
}

} // namespace brivota::test
