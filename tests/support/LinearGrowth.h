#pragma once

#include <cstddef>
#include <functional>
#include <juce_core/juce_core.h>

namespace brivota::test
{

/** What one size of a growth case gave: the processor time of the part that grows with the
    input (processorMillisecondsOf), and what went wrong (empty when nothing did). */
struct GrowthCase
{
    double milliseconds = 0;
    juce::String problem;
};

/** Checks that the case's time grows linearly (or n log n) between two sizes rather than
    faster. The test that calls it is run again for each size in a process of its own with a
    time bound (IsolatedRun), where this call runs the case at that size and reports its time;
    in the test's own run it compares the two: the larger size may take at most three and a
    half times the ratio of the sizes (the processor's caches alone make ten times as much data
    take up to twenty times as long; a quadratic cost takes the ratio itself again, a hundred
    times as long). Times of the smaller size under 20 ms count as 20 ms, so that a case too
    quick to measure passes.
    A child that crashes, outlasts its bound or reports a problem fails the test.
    In a sanitizer's build nothing is timed: the case runs once in the test's own process, at a
    tenth of the smaller size, and only its problem counts.
    A test that calls it belongs to a suite whose name ends in "Growth": CTest runs each such
    test in a process of its own (support/TestBatches.cmake), not one after another in a batch.
    A case whose quadratic part is small beside its linear one at sizes a test can afford (as
    in a Debug build) passes a smaller allowance: the ratio of the sizes times allowance. */
void expectLinearGrowth (int smallSize, int largeSize, int boundSeconds, const std::function<GrowthCase (int size)>& runCase,
                         double allowance = 3.5);

/** The processor time this process spends (in all its threads) while f runs, in
    milliseconds: unlike the time on the clock, it does not grow when other programs keep the
    machine busy. A wait that uses no processor is the time bound's to catch. */
double processorMillisecondsOf (const std::function<void()>& f);

/** Keeps this process within an address space of that many bytes, where no sanitizer
    reserves the address space for itself (for a case in a process of its own). */
void limitAddressSpace (std::size_t bytes);

} // namespace brivota::test
