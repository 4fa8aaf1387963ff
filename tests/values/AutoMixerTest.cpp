/*
 * Runs six mono and stereo mixer variants in a small graph and checks the samples that reach the
 * device's output. The fixture wires one signal source to each mixer channel, fills those sources,
 * renders a block and computes the plain sum the mixer is compared with. The tests follow one
 * piece of state across blocks, the mixer's divisor: it rests at 1.0, jumps to a peak above it and
 * falls back linearly. Blocks rendered within one test therefore depend on the ones before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "blocks/values/AutoMixer.h"
#include "values/AudioValueGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
struct MixerKind
{
    // Serves both as the key the block is created by and as the name it must report.
    const char* name;
    // Counts buses, not channels: a stereo kind with 4 inputs has 8 input channels.
    int inputs;
    bool stereo;
};

const MixerKind allMixers[] = {
    { "Auto Mixer 4m->1m", 4, false },  { "Auto Mixer 4s->1s", 4, true },
    { "Auto Mixer 8m->1m", 8, false },  { "Auto Mixer 8s->1s", 8, true },
    { "Auto Mixer 16m->1m", 16, false }, { "Auto Mixer 16s->1s", 16, true },
};

/** One signal source per mixer channel -> the mixer -> the device's output. */
class MixerGraph : public AudioValueGraph,
                   public ::testing::WithParamInterface<MixerKind>
{
protected:
    static constexpr int blockSize = 480; // 20 blocks are the 9,600 samples of the return

    void build (const MixerKind& kind)
    {
        // Must come first: channels() and width() read it, and the default kind has zero inputs,
        // so no source would be added.
        mixerKind = kind;
        addAudioIO();
        mixerId = addByName (kind.name);
        ASSERT_NE (mixerId, 0u);
        for (int c = 0; c < channels(); ++c)
        {
            // The source's index is also its mixer channel. In stereo, channels 0 and 1 are the
            // left and right of input 1, channels 2 and 3 those of input 2, and so on.
            NodeID id {};
            sources.push_back (&add (std::make_unique<SignalSource>(), id));
            connect (id, 0, mixerId, c);
        }
        connect (mixerId, 0, audioOut, 0);
        if (kind.stereo)
            connect (mixerId, 1, audioOut, 1);
        prepare (blockSize);
        settle();
    }

    int channels() const { return mixerKind.inputs * (mixerKind.stereo ? 2 : 1); }
    int width() const { return mixerKind.stereo ? 2 : 1; }

    AutoMixer& mixer() { return blockOf<AutoMixer> (mixerId); }

    /** Every source plays the given function of (channel, sample) from the next block on. */
    template <typename Signal>
    void play (Signal&& signal)
    {
        for (int c = 0; c < channels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                sources[(size_t) c]->samples[(size_t) i] = signal (c, i);
    }

    /** The plain sum of one output side, added in the mixer's order. */
    std::vector<float> sumOf (int side) const
    {
        std::vector<float> sum ((size_t) blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            // Starts from the first source and adds in ascending order because float addition
            // depends on order and the tests compare for exact equality. For side 1 of a
            // four-input stereo mixer it adds channels 1, 3, 5 and 7.
            float s = sources[(size_t) side]->samples[(size_t) i];
            for (int c = side + width(); c < channels(); c += width())
                s += sources[(size_t) c]->samples[(size_t) i];
            sum[(size_t) i] = s;
        }
        return sum;
    }

    /** Renders one block; the output sides. */
    std::vector<std::vector<float>> block()
    {
        render (blockSize);
        std::vector<std::vector<float>> out;
        for (int side = 0; side < width(); ++side)
            out.push_back (channel (side));
        return out;
    }

    /** Small irregular inputs whose sums stay within [-1, 1]. */
    void playQuietly (int seed)
    {
        juce::Random random (seed);
        // Each side sums one channel per input, so the divisor is the input count even in stereo.
        // With 16 inputs each sample stays within about 0.062, and 16 of them within 0.99.
        const float most = 0.99f / (float) mixerKind.inputs;
        play ([&] (int, int) { return (random.nextFloat() * 2.0f - 1.0f) * most; });
    }

    MixerKind mixerKind {};
    NodeID mixerId {};
    // Non-owning pointers, indexed by mixer channel; ownership of the blocks went to add().
    std::vector<SignalSource*> sources;
};

std::string mixerName (const ::testing::TestParamInfo<MixerKind>& info)
{
    // GoogleTest accepts only letters, digits and underscores in these names, and they must be
    // unique. "Auto Mixer 4m->1m" becomes "4m1m".
    return juce::String (info.param.name).retainCharacters ("0123456789ms").toStdString();
}
} // namespace

INSTANTIATE_TEST_SUITE_P (AllSix, MixerGraph, ::testing::ValuesIn (allMixers), mixerName);

TEST_P (MixerGraph, IsMadeByNameWithOneBusPerInput)
{
    const auto kind = GetParam();
    auto instance = createByName (kind.name);
    ASSERT_NE (instance, nullptr);
    auto& m = dynamic_cast<AutoMixer&> (*instance);
    const int w = kind.stereo ? 2 : 1;
    EXPECT_EQ (m.getBlockDescription().category, "Audio");
    EXPECT_EQ (m.getName(), kind.name);
    EXPECT_EQ (m.getNumAudioInputPorts(), kind.inputs * w);
    EXPECT_EQ (m.getNumAudioOutputPorts(), w);
    EXPECT_EQ (m.getNumMidiInputPorts() + m.getNumMidiOutputPorts() + m.getNumValueInputPorts() + m.getNumValueOutputPorts(), 0);
    EXPECT_FALSE (m.acceptsMidi());
    EXPECT_FALSE (m.producesMidi());
    ASSERT_EQ (m.getBusCount (true), kind.inputs);
    ASSERT_EQ (m.getBusCount (false), 1);
    for (int b = 0; b < kind.inputs; ++b)
    {
        EXPECT_EQ (m.getBus (true, b)->getName(), "Input " + juce::String (b + 1));
        EXPECT_EQ (m.getBus (true, b)->getNumberOfChannels(), w);
    }
    EXPECT_EQ (m.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (m.inputPortIds.isEmpty() && m.outputPortIds.isEmpty());
}

TEST_P (MixerGraph, SumsStayExactWhileTheyStayWithinFullScale)
{
    build (GetParam());
    for (int seed = 1; seed <= 3; ++seed)
    {
        playQuietly (seed);
        const auto out = block();
        for (int side = 0; side < width(); ++side)
            EXPECT_EQ (out[(size_t) side], sumOf (side)) << seed << " " << side;
    }

    // A peak of exactly 1.0 changes nothing: the test is strictly above.
    play ([&] (int c, int i) { return c == 0 && i == 7 ? 1.0f : 0.0f; });
    // The last quiet block left the divisor at rest, so a changed output here could come only from
    // the 1.0 peak.
    const auto out = block();
    EXPECT_EQ (out[0], sumOf (0));
    EXPECT_EQ (mixer().getDivisor(), 1.0);
}

TEST_P (MixerGraph, APeakDividesTheWholeMixFromTheBlocksFirstSampleThenReturnsLinearly)
{
    build (GetParam());
    const int returnLength = mixer().getReturnLength();
    EXPECT_EQ (returnLength, 9600); // floor (0.2 * 48000)

    // Input 1 plays 0.5 on both sides; a second input peaks the left sum at 2.0 once.
    play ([&] (int c, int i) { return c < width() ? 0.5f : (c == width() && i == 100 ? 1.5f : 0.0f); });
    // The peak sits at sample 100, yet sample 0 is already halved (0.5 / 2.0 = 0.25), so the mixer
    // has to find the block's peak before it scales anything.
    auto out = block();
    EXPECT_EQ (out[0][0], 0.25f);
    if (width() == 2)
    {
        // The right side, far from full scale, shares the left's divisor.
        for (int i = 0; i < blockSize; ++i)
            if (i != 100)
                EXPECT_EQ (out[1][(size_t) i], out[0][(size_t) i]) << i;
    }

    // The gain ramps from 1/2 to 1/d1 over the block.
    const double d1 = 2.0 - (double) blockSize / returnLength;
    // Covers the ramp's start, the peak itself and the last sample. With d1 = 2.0 - 480 / 9600 =
    // 1.95, the gain climbs from 0.5 towards about 0.5128.
    for (int i : { 0, 100, 479 })
    {
        const double gain = 0.5 + i * (1.0 / d1 - 0.5) / blockSize;
        EXPECT_NEAR (out[0][(size_t) i], sumOf (0)[(size_t) i] * gain, 1.0e-5) << i;
    }
    EXPECT_NEAR (mixer().getDivisor(), d1, 1.0e-12);

    // No further peak: back to 1.0 exactly after 9,600 samples, and exact sums from then on.
    play ([&] (int c, int) { return c < width() ? 0.5f : 0.0f; });
    // Renders 18 blocks, which with the peak's own block makes 19 of the 20 in the return; the
    // divisor is then about 1.05.
    for (int b = 1; b < returnLength / blockSize - 1; ++b)
    {
        out = block();
        EXPECT_GT (mixer().getDivisor(), 1.0) << b;
        EXPECT_LT (out[0][0], 0.5f) << b;
    }
    // The twentieth block ends the return, but its own gain still ramps up to 1, so exact sums are
    // expected only from the block after it.
    out = block();
    EXPECT_EQ (mixer().getDivisor(), 1.0);
    out = block();
    EXPECT_EQ (out[0], sumOf (0));
}

// The divisor loses (peak - 1) / 9600 per sample, hence a twentieth of (peak - 1) per block. The
// three spikes leave it at 3.0 - 0.1 = 2.9, then 2.8, then 4.0 - 0.15 = 3.85. The 2.5 spike is
// above full scale but below 2.9, so it must alter neither the level nor the slope.
TEST_P (MixerGraph, OnlyAPeakAboveTheDivisorRestartsTheReturn)
{
    build (GetParam());
    const auto spike = [&] (float height)
    {
        play ([=] (int c, int i) { return c == 0 && i == 9 ? height : 0.0f; });
        block();
    };
    const double step = (double) blockSize / mixer().getReturnLength();

    spike (3.0f);
    EXPECT_NEAR (mixer().getDivisor(), 3.0 - 2.0 * step, 1.0e-12);

    // Lower than the divisor: nothing changes, the return goes on.
    spike (2.5f);
    EXPECT_NEAR (mixer().getDivisor(), 3.0 - 2.0 * 2.0 * step, 1.0e-12);

    // Higher: the whole return again, from the new peak.
    spike (4.0f);
    EXPECT_NEAR (mixer().getDivisor(), 4.0 - 3.0 * step, 1.0e-12);

    // Preparing again puts the divisor at rest.
    graph.releaseResources();
    // The divisor is still near 3.85 here, so the exact sum below holds only if preparing resets
    // it.
    prepare (blockSize);
    EXPECT_EQ (mixer().getDivisor(), 1.0);
    playQuietly (9);
    EXPECT_EQ (block()[0], sumOf (0));
}

TEST_P (MixerGraph, InfiniteOrNaNPeaksAreIgnored)
{
    build (GetParam());
    for (float bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN() })
    {
        play ([=] (int c, int i) { return c == 0 && i == 3 ? bad : 0.0f; });
        block();
        // An infinite divisor would make the gain zero, and a NaN one would spoil later blocks, so
        // the state is checked as well as the sound.
        EXPECT_EQ (mixer().getDivisor(), 1.0) << bad;

        // The next ordinary block comes out whole, not silent nor NaN.
        playQuietly (5);
        EXPECT_EQ (block()[0], sumOf (0)) << bad;
    }
}

TEST_P (MixerGraph, BypassedTheOutputCarriesInputOneAlone)
{
    build (GetParam());
    playQuietly (11);
    graph.getNodeForId (mixerId)->setBypassed (true);
    // Exact equality with input 1 shows that no other input is added and no gain is applied.
    const auto out = block();
    for (int side = 0; side < width(); ++side)
        EXPECT_EQ (out[(size_t) side], std::vector<float> (sources[(size_t) side]->samples.begin(),
                                                           sources[(size_t) side]->samples.begin() + blockSize));
}

TEST_P (MixerGraph, MixesWithoutAllocating)
{
    build (GetParam());
    // At sample 0 the sum is about 2.0, 2.4 or 3.2 for 4, 8 or 16 inputs. The sources repeat it in
    // each block, above the slightly lowered divisor, so the measured blocks exercise the peak
    // path and the ramp, not just plain summing.
    play ([&] (int c, int i) { return c == 0 && i == 0 ? 1.7f : 0.1f; });
    // Two blocks run before counting starts, which keeps one-time allocations of the first renders
    // out of the result.
    block();
    block();
    ScopedAllocationCounter allocations;
    // Calls render() directly because block() builds vectors, whose allocations would be counted
    // too.
    for (int b = 0; b < 50; ++b)
        render (blockSize);
    EXPECT_EQ (allocations.getCount(), 0);
}
