/*
 * Measures a case at two sizes and fails the test when the time grows too fast. expectLinearGrowth
 * plays two roles: in the test's own run it starts a child for each size, and in a child,
 * recognised by the size variable, it runs the case and prints a tagged time. The parent reads
 * that time back from the child's output, so both sides must use the same tag.
 */
#include "support/LinearGrowth.h"

#include <gtest/gtest.h>
#include <ctime>
#include <sys/resource.h>

#include "support/IsolatedRun.h"
#include "support/TestSupport.h"

namespace brivota::test
{

namespace
{
constexpr const char* sizeVariable = "BRIVOTA_GROWTH_SIZE";
constexpr const char* timeTag = "growth case ms: ";
// In milliseconds, the least time the smaller size counts as.
constexpr double quickest = 20.0;
#if BRIVOTA_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
} // namespace

namespace
{
double processorMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}
} // namespace

double processorMillisecondsOf (const std::function<void()>& f)
{
    const auto started = processorMilliseconds();
    f();
    return processorMilliseconds() - started;
}

void limitAddressSpace ([[maybe_unused]] std::size_t bytes)
{
   #if ! BRIVOTA_SANITIZED
    // Soft and hard limit are both set, so an unprivileged process cannot raise it again.
    const rlimit memory { (rlim_t) bytes, (rlim_t) bytes };
    setrlimit (RLIMIT_AS, &memory);
   #endif
}

void expectLinearGrowth (int smallSize, int largeSize, int boundSeconds, const std::function<GrowthCase (int)>& runCase,
                         double allowance)
{
    // This check must come first: a child that went on to the code below would start children of
    // its own.
    if (const auto size = environmentValue (sizeVariable); size.isNotEmpty())
    {
        const auto result = runCase (size.getIntValue());
        std::printf ("%s%.3f\n", timeTag, result.milliseconds);
        std::fflush (stdout);
        EXPECT_TRUE (result.problem.isEmpty()) << "at " << size << ": " << result.problem;
        return;
    }

    if constexpr (sanitized)
    {
        // A checked build's times tell nothing about growth, and its large cases took minutes:
        // the case runs once, small, here, for what it checks besides its time.
        const auto size = juce::jmax (1, smallSize / 10);
        const auto result = runCase (size);
        EXPECT_TRUE (result.problem.isEmpty()) << "at " << size << ": " << result.problem;
        return;
    }

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name joined by a dot are what the child's gtest filter needs to select this
    // same test.
    const auto name = juce::String (test->test_suite_name()) + "." + test->name();

    double times[2] {};
    const int sizes[2] { smallSize, largeSize };
    for (int i = 0; i < 2; ++i)
    {
        const auto run = runTestInChildProcess (name, sizeVariable, juce::String (sizes[i]), boundSeconds * 1000);
        const auto tagged = run.output.fromLastOccurrenceOf (timeTag, false, false);
        // A missing tag counts as failure too, since its time would otherwise read as 0 and pass.
        if (! run.passed || tagged.isEmpty())
        {
            ADD_FAILURE() << "size " << sizes[i] << ": " << run.ending << "\n" << run.output.getLastCharacters (4000);
            return;
        }
        times[i] = tagged.getDoubleValue();
    }

    const double ratio = times[1] / juce::jmax (quickest, times[0]);
    // Sizes 1000 and 10000 with allowance 3.5 allow a ratio of 35: times of 5 and 600 ms give 600
    // / 20 = 30 and pass. Multiplying by the double first avoids integer division of the sizes.
    const double allowed = allowance * largeSize / smallSize;
    EXPECT_LE (ratio, allowed) << sizes[0] << " took " << times[0] << " ms, " << sizes[1] << " took " << times[1] << " ms";
    std::printf ("%d took %.0f ms, %d took %.0f ms\n", sizes[0], times[0], sizes[1], times[1]);
}

} // namespace brivota::test
