/*
 * Checks the Noise block by sending two of them to separate output channels and reading the
 * rendered audio. SetUp() builds, prepares and settles that graph before each test, so a test only
 * has to render. The samples are judged both by their statistics and, with a known seed, one by
 * one.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "blocks/values/Noise.h"
#include "values/AudioValueGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** Two Noise blocks on device output channels 0 and 1. */
class NoiseGraph : public AudioValueGraph
{
protected:
    void SetUp() override
    {
        addAudioIO();
        firstId = addByName ("Noise");
        secondId = addByName ("Noise");
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs with a
        // missing block.
        ASSERT_NE (firstId, 0u);
        ASSERT_NE (secondId, 0u);
        connect (firstId, 0, audioOut, 0);
        connect (secondId, 0, audioOut, 1);
        prepare();
        settle();
    }

    NodeID firstId {}, secondId {};
};
} // namespace

TEST_F (NoiseGraph, IsMadeByNameWithOneMonoOutputAndNothingElse)
{
    auto instance = createByName ("Noise");
    ASSERT_NE (instance, nullptr);
    auto& block = dynamic_cast<Noise&> (*instance);
    EXPECT_EQ (block.getBlockDescription().category, "DSP");
    EXPECT_EQ (block.getNumAudioOutputPorts(), 1);
    EXPECT_EQ (block.getTotalNumOutputChannels(), 1);
    EXPECT_EQ (block.getNumAudioInputPorts() + block.getNumValueInputPorts() + block.getNumValueOutputPorts()
                   + block.getNumMidiInputPorts() + block.getNumMidiOutputPorts(), 0);
    EXPECT_EQ (block.outputPortIds, (juce::StringArray { "Output" }));
    EXPECT_EQ (block.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (block.customActions, nullptr);
    EXPECT_FALSE (block.hasEditor());
}

TEST_F (NoiseGraph, StaysWithinMinusOneToOneAndTwoBlocksDiffer)
{
    std::vector<float> first, second;
    for (int b = 0; b < 8; ++b)
    {
        render();
        first.insert (first.end(), audio.getReadPointer (0), audio.getReadPointer (0) + 512);
        second.insert (second.end(), audio.getReadPointer (1), audio.getReadPointer (1) + 512);
    }

    double sum = 0.0, squares = 0.0;
    int same = 0;
    for (size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_GE (first[i], -1.0f);
        ASSERT_LT (first[i], 1.0f);
        ASSERT_GE (second[i], -1.0f);
        ASSERT_LT (second[i], 1.0f);
        sum += first[i];
        squares += (double) first[i] * first[i];
        same += first[i] == second[i];
    }
    // Two independent streams may agree on a sample by chance, so a few matches in 4096 are let
    // through. Blocks sharing one sequence would match everywhere.
    EXPECT_LT (same, 4);
    // Uniform over [-1, 1): mean 0, mean square 1/3.
    const double n = (double) first.size();
    // The limits are wide for 4096 samples: the mean typically strays by about 0.009 and the mean
    // square by about 0.005.
    EXPECT_NEAR (sum / n, 0.0, 0.05);
    EXPECT_NEAR (squares / n, 1.0 / 3.0, 0.03);
    EXPECT_NE (std::vector<float> (first.begin(), first.begin() + 512), std::vector<float> (first.begin() + 512, first.begin() + 1024));
}

TEST_F (NoiseGraph, EverySampleIsTwiceADrawLessOne)
{
    // Seeded after SetUp(), so draws made earlier do not matter. The reference matches only if the
    // block takes exactly one draw per sample, in order: a draw of 0.75 gives 0.5.
    blockOf<Noise> (firstId).setSeed (1234);
    juce::Random reference (1234);
    render();
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (audio.getSample (0, i), 2.0f * reference.nextFloat() - 1.0f) << i;
}

TEST_F (NoiseGraph, RenderingAllocatesNothing)
{
    EXPECT_EQ (allocationsInSteadyState(), 0);
}
