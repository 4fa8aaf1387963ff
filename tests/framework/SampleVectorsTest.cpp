/*
 * Checks the SampleVectors multiply and fill routines through one shared driver that takes the
 * operation and, per sample, the expected result. The driver runs the operation on a guarded
 * buffer for each combination of length and start, and a last test covers negative lengths and
 * NaN.
 */
#include <cmath>
#include <limits>
#include <vector>
#include <gtest/gtest.h>

#include "framework/SampleVectors.h"

using namespace brivota;

namespace
{
/** Lengths around the vector steps, each at an aligned and an unaligned start, with a guard
    sample on either side that must stay untouched. */
template <typename Apply, typename Expect>
void checkEveryLengthAndOffset (Apply&& apply, Expect&& expect)
{
    for (int n : { 0, 1, 3, 7, 8, 9, 15, 16, 17, 24, 31, 33, 100, 512, 513 })
        for (int offset : { 0, 1, 3 })
        {
            SCOPED_TRACE (testing::Message() << "n " << n << " offset " << offset);
            const float guard = 12345.0f;
            // The guards sit directly around the samples: n 8 with offset 3 gives 13 floats,
            // samples at 4 to 11 and guards at 3 and 12.
            std::vector<float> data ((size_t) (n + offset + 2), guard);
            float* samples = data.data() + offset + 1;
            for (int i = 0; i < n; ++i)
                samples[i] = (float) (i % 11) - 4.5f;

            apply (samples, n);

            EXPECT_EQ (samples[-1], guard);
            EXPECT_EQ (samples[n], guard);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (samples[i], expect ((float) (i % 11) - 4.5f)) << i;
        }
}
} // namespace

TEST (SampleVectors, MultiplyScalesEverySampleAndNothingElse)
{
    checkEveryLengthAndOffset ([] (float* s, int n) { SampleVectors::multiply (s, -0.75f, n); },
                               [] (float x) { return x * -0.75f; });
}

TEST (SampleVectors, FillSetsEverySampleAndNothingElse)
{
    checkEveryLengthAndOffset ([] (float* s, int n) { SampleVectors::fill (s, 0.25f, n); },
                               [] (float) { return 0.25f; });
}

TEST (SampleVectors, ANegativeLengthDoesNothingAndANaNInputStaysNaNTimesZero)
{
    float x[2] = { 1.0f, std::numeric_limits<float>::quiet_NaN() };
    SampleVectors::multiply (x, 2.0f, -4);
    SampleVectors::fill (x, 2.0f, -4);
    EXPECT_EQ (x[0], 1.0f);

    // Zero times NaN is NaN, so a zero factor must really multiply and not just clear the samples.
    SampleVectors::multiply (x, 0.0f, 2);
    EXPECT_EQ (x[0], 0.0f);
    EXPECT_TRUE (std::isnan (x[1]));
}
