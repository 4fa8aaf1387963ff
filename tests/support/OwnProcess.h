#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace brivota::test
{

/** Runs a case in the process EXPECT_IN_OWN_PROCESS started for it and ends that process:
    with status 0 when the case returned an empty text, else with the text on standard error
    and status 1. The process is stopped (SIGALRM) when the case takes longer than the bound,
    which the sanitizers' build scales like every other wait. */
[[noreturn]] void runCaseAndExit (int boundSeconds, const std::function<juce::String()>& runCase);

} // namespace brivota::test

/** Runs the case (the callable after the bound, returning what went wrong, empty when nothing did) in a process of
    its own that may take at most boundSeconds: the test program is started again for this test
    (GoogleTest's "threadsafe" death tests), runs it up to this point and then the case. A crash,
    a case that outlasts its bound or one that reports a problem fails the test, with what the
    process printed. Bounds are generous: they catch a hang or a quadratic blow-up, not speed. */
#define EXPECT_IN_OWN_PROCESS(boundSeconds, ...)                                                                          \
    do                                                                                                                      \
    {                                                                                                                       \
        GTEST_FLAG_SET (death_test_style, "threadsafe");                                                                    \
        EXPECT_EXIT (::brivota::test::runCaseAndExit ((boundSeconds), (__VA_ARGS__)), ::testing::ExitedWithCode (0), ""); \
    } while (false)
