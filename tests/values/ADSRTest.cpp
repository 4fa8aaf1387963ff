/*
 * Checks the ADSR block by rendering it in a small graph and comparing the samples it puts out
 * with envelopes worked out by hand. A test calls build once, then set for the times and block for
 * each stretch of audio; values queued by set and block take effect in the next render, so set
 * comes first. The envelope and its state carry over from block to block. The numbers rest on 48
 * samples per millisecond and blocks of 512 samples, so a 10 ms release (480 samples) fits into
 * one block.
 */
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "blocks/values/ADSR.h"
#include "engine/RenderTestBlocks.h"
#include "values/AudioValueGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** Device input -> ADSR -> device output (channel 0 the shaped audio, channel 1 the
    envelope); one source for the gate, two kept sources for A, D and S, R. */
class Envelope : public AudioValueGraph
{
protected:
    // The flags leave out groups of wires, for the tests of unconnected ports. prepare and settle
    // come last, when the blocks and wires are in place.
    void build (bool wireTimes = true, bool audioThrough = true, bool envelopeOut = true)
    {
        addAudioIO();
        adsrId = addByName ("ADSR");
        ASSERT_NE (adsrId, 0u);
        gate = &add (std::make_unique<SourceBlock> (0, 1), gateId);
        connect (gateId, value, adsrId, value);
        for (int k = 0; k < 2; ++k)
        {
            times[k] = &add (std::make_unique<SourceBlock> (0, 2), timesId[k]);
            times[k]->keepScheduled = true;
            // Value input 0 is the gate, so the times start at 1: source 0 feeds inputs 1 and 2
            // (A, D), source 1 feeds 3 and 4 (S, R).
            if (wireTimes)
                for (int i = 0; i < 2; ++i)
                    connect (timesId[k], value + i, adsrId, value + 1 + 2 * k + i);
        }
        if (audioThrough)
        {
            connect (audioIn, 0, adsrId, 0);
            connect (adsrId, 0, audioOut, 0);
        }
        if (envelopeOut)
            connect (adsrId, 1, audioOut, 1);
        prepare();
        settle();
    }

    ADSR& adsr() { return blockOf<ADSR> (adsrId); }

    /** A, D, S, R from the next block on. */
    void set (double a, double d, double s, double r)
    {
        const double v[] = { a, d, s, r };
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 2; ++i)
            {
                // Cleared first, so that a second set before a render replaces the values instead
                // of queueing behind them.
                times[k]->nextValues[(size_t) i].clear();
                times[k]->nextValues[(size_t) i].add (v[2 * k + i], 0.0);
            }
    }

    /** One block with these gate values; the input signal it shaped is kept in `input`. */
    void block (std::initializer_list<double> gates = {})
    {
        // Gates take the positions 0, 1, 2 and so on, which keeps an on and an off within one
        // block in the order given.
        double position = 0.0;
        for (auto g : gates)
            gate->nextValues[0].add (g, position++);
        input = feed (++seed);
        render();
    }

    /** Channel 0 must be the input times the envelope of channel 1, computed in double. */
    void expectShaped (int blockIndex = 0)
    {
        // Takes the envelope from the block's own output, so this proves only that the two
        // channels agree; its shape needs checks of its own. Call it before the next block, which
        // overwrites `input`.
        const auto env = channel (1), out = channel (0);
        for (size_t s = 0; s < env.size(); ++s)
            ASSERT_NEAR (out[s], input[s] * env[s], 1.0e-6) << "block " << blockIndex << " sample " << s;
    }

    NodeID adsrId {}, gateId {};
    NodeID timesId[2] {};
    // Plain pointers into the graph, which took ownership when the blocks were added.
    SourceBlock* gate = nullptr;
    SourceBlock* times[2] {};
    std::vector<float> input;
    int seed = 0;
};
} // namespace

TEST_F (Envelope, IsMadeByNameWithItsPortsAndBuses)
{
    auto instance = createByName ("ADSR");
    ASSERT_NE (instance, nullptr);
    auto& block = dynamic_cast<ADSR&> (*instance);
    EXPECT_EQ (block.getBlockDescription().category, "DSP");
    EXPECT_EQ (block.getNumAudioInputPorts(), 1);
    EXPECT_EQ (block.getNumAudioOutputPorts(), 2);
    EXPECT_EQ (block.getNumValueInputPorts(), 5);
    EXPECT_EQ (block.getNumValueOutputPorts(), 0);
    EXPECT_EQ (block.getNumMidiInputPorts() + block.getNumMidiOutputPorts(), 0);
    EXPECT_EQ (block.inputPortIds, (juce::StringArray { "AudioIn", "Gate", "A", "D", "S", "R" }));
    EXPECT_EQ (block.outputPortIds, (juce::StringArray { "AudioOut", "EnvOut" }));
    // This list counts the audio input first, so index 5 is the fifth value input, the one build
    // wires as value + 4.
    EXPECT_EQ (block.inputPortNames[5], "Release");
    EXPECT_EQ (block.outputPortNames[1], "Envelope Output");
    EXPECT_EQ (block.getBusCount (true), 1);
    EXPECT_EQ (block.getBusCount (false), 2);
    EXPECT_EQ (block.getBus (false, 1)->getName(), "Output 2");
    EXPECT_FALSE (block.audioInUse.load());
    EXPECT_NE (block.customActions, nullptr);
}

TEST_F (Envelope, AttackRampsToOneThenSustainTakesOverAtThatSample)
{
    build();
    set (100.0, 0.0, 0.5, 10.0);
    block ({ 1.0 });

    // 1/4800 per sample from 0; the sample that reaches 1 is already the sustain level.
    std::vector<float> env;
    // Ten blocks are 5120 samples, enough for the 4800 of the attack and some sustain after it.
    for (int b = 0; b < 10; ++b)
    {
        if (b > 0)
            block();
        expectShaped (b);
        const auto e = channel (1);
        env.insert (env.end(), e.begin(), e.end());
    }
    // The ramp itself passes 0.5 near sample 2399, so the search starts at 4000, where it is
    // already above 0.83 and the next 0.5 can only be the sustain level.
    const auto first = (size_t) (std::find (env.begin() + 4000, env.end(), 0.5f) - env.begin());
    // The ramp is due to reach 1 at index 4799; one sample more is allowed for rounding in the
    // summed steps.
    ASSERT_GE (first, 4799u);
    ASSERT_LE (first, 4800u);
    for (size_t s = 0; s < first; ++s)
        ASSERT_NEAR (env[s], (double) (s + 1) / 4800.0, 1.0e-6) << s;
    for (size_t s = first; s < env.size(); ++s)
        ASSERT_EQ (env[s], 0.5f) << s;
    EXPECT_EQ (adsr().getState(), ADSR::sustain);
}

TEST_F (Envelope, DecayStopsAtTheSustainLevelWithinTheBlock)
{
    build();
    set (1.0, 2.0, 0.25, 10.0);
    block ({ 1.0 });
    // 48 samples up to 1, then down by 0.75/96 a sample to 0.25, then 0.25 to the end.
    const auto env = channel (1);
    expectShaped();
    EXPECT_EQ (*std::max_element (env.begin(), env.end()), 1.0f);
    EXPECT_NEAR (env[46], 47.0 / 48.0, 1.0e-6);
    // The peak is due at index 47, with a sample of rounding allowed on either side. What follows
    // is measured from where it was found.
    const auto peak = (size_t) (std::find (env.begin(), env.end(), 1.0f) - env.begin());
    ASSERT_GE (peak, 46u);
    ASSERT_LE (peak, 48u);
    // The 2 ms decay spans 96 samples whatever the sustain level, so the step is 0.75 / 96 =
    // 0.0078125 and ten samples on the level is 0.921875.
    EXPECT_NEAR (env[peak + 10], 1.0 - 10 * 0.75 / 96.0, 1.0e-6);
    for (size_t s = peak + 100; s < env.size(); ++s)
        ASSERT_EQ (env[s], 0.25f) << s;
    // An exact minimum from the peak on shows that the last decay step did not undershoot the
    // sustain level.
    EXPECT_EQ (*std::min_element (env.begin() + (std::ptrdiff_t) peak, env.end()), 0.25f);
    EXPECT_EQ (adsr().getState(), ADSR::sustain);
}

TEST_F (Envelope, RetriggerFadesOverTheBlockAndAttacksAtTheNext)
{
    build();
    set (100.0, 0.0, 0.5, 10.0);
    block ({ 1.0 });
    for (int b = 0; b < 10; ++b)
        block();
    ASSERT_EQ (adsr().getState(), ADSR::sustain);

    // A gate on during sustain does not attack from 0.5: the level first falls in a straight line
    // to 0 at the block's last sample, being 0.25 at index 255.
    block ({ 1.0 });
    expectShaped();
    auto env = channel (1);
    for (size_t s = 0; s < env.size(); ++s)
        ASSERT_NEAR (env[s], 0.5 - 0.5 * (double) (s + 1) / 512.0, 1.0e-6) << s;
    EXPECT_EQ (env.back(), 0.0f);

    // No new gate is needed: the attack follows from the fade and starts at 0.
    block();
    env = channel (1);
    EXPECT_NEAR (env[0], 1.0 / 4800.0, 1.0e-7);
    EXPECT_NEAR (env[511], 512.0 / 4800.0, 1.0e-6);
    EXPECT_EQ (adsr().getState(), ADSR::attack);
}

TEST_F (Envelope, OnAndOffInOneBlockReleasesAndTheReleaseStopsAtZero)
{
    build();
    set (0.0, 0.0, 0.5, 10.0);
    block ({ 1.0 });
    // With no attack or decay, the very first sample is at the sustain level.
    ASSERT_EQ (channel (1)[0], 0.5f);

    // The on starts a fade, the off after it wins: a 10 ms release from 0.5.
    block ({ 1.0, 0.0 });
    expectShaped();
    const auto env = channel (1);
    // The release divides the level it starts from by its length: 0.5 / 480 a sample. Indices 479
    // and 480 are left out, as rounding decides which of them is the first to be 0.
    for (size_t s = 0; s < 479; ++s)
        ASSERT_NEAR (env[s], 0.5 - 0.5 * (double) (s + 1) / 480.0, 1.0e-6) << s;
    for (size_t s = 481; s < env.size(); ++s)
        ASSERT_EQ (env[s], 0.0f) << s;
    EXPECT_GE (*std::min_element (env.begin(), env.end()), 0.0f);
    EXPECT_EQ (adsr().getState(), ADSR::idle);
}

TEST_F (Envelope, ReleaseOfTenSecondsHoldsTheLevelUntilTheNextGate)
{
    build();
    // Just below the limit the release still moves; at it, and above (clamped), it holds.
    for (double r : { 9999.0, 10000.0, 25000.0 })
    {
        set (0.0, 0.0, 0.75, r);
        block ({ 1.0 });
        block ({ 0.0 });
        for (int b = 0; b < 3; ++b)
        {
            expectShaped (b);
            const auto env = channel (1);
            // At 9999 ms the level drops by only about 0.0008 in a block, so comparing the block's
            // ends is enough. In the holding cases each sample must be exactly 0.75.
            if (r < ADSR::maxTimeMs)
                ASSERT_LT (env.back(), env.front()) << r;
            else
                ASSERT_TRUE (std::all_of (env.begin(), env.end(), [] (float x) { return x == 0.75f; })) << r << " " << b;
            // A held level still counts as release, not sustain.
            EXPECT_EQ (adsr().getState(), ADSR::release);
            block();
        }
        // The next gate fades what is held, and the attack (none here) follows.
        block ({ 1.0 });
        EXPECT_EQ (channel (1).back(), 0.0f);
        block();
        EXPECT_EQ (adsr().getState(), ADSR::sustain) << r;

        // Back to idle for the next case.
        set (0.0, 0.0, 0.75, 10.0);
        // The 480 samples of this release fit into one block. Without reaching idle, the next
        // case's gate would start a fade instead of going straight to 0.75.
        block ({ 0.0 });
        block();
        ASSERT_EQ (adsr().getState(), ADSR::idle);
    }
}

TEST_F (Envelope, UnwiredTimesGiveSilentSustainAndATenMillisecondRelease)
{
    build (false);
    block ({ 1.0 });
    // The state moves on as usual; the output is silent because an unwired sustain level counts as
    // 0.
    EXPECT_EQ (adsr().getState(), ADSR::sustain);
    EXPECT_EQ (adsr().getLevel(), 0.0);
    for (int c = 0; c < 2; ++c)
    {
        const auto x = channel (c);
        EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (float v) { return v == 0.0f; })) << c;
    }
    block ({ 0.0 });
    EXPECT_EQ (adsr().getState(), ADSR::idle);

    // A NaN takes the lower bound of each input.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    set (nan, nan, nan, nan);
    block ({ 1.0 });
    EXPECT_EQ (adsr().getState(), ADSR::sustain);
    // Also catches a NaN that got through, since NaN equals nothing, not even itself.
    EXPECT_EQ (adsr().getLevel(), 0.0);
}

TEST_F (Envelope, NothingWiredMeansNoWorkAndLostGates)
{
    // Only the envelope source and the gate: neither audio nor envelope leaves the block.
    build (true, false, false);
    set (1.0, 0.0, 1.0, 10.0);
    block ({ 1.0 });
    // The gate was delivered but left no trace: a block without work does not act on it.
    EXPECT_EQ (adsr().getState(), ADSR::idle);

    // What wires make it work: audio in and out together, or the envelope output alone.
    struct Case { bool in, out, env, works; };
    for (auto c : { Case { true, false, false, false }, Case { false, true, false, false },
                    Case { true, true, false, true }, Case { false, false, true, true } })
    {
        rewire (audioIn, 0, adsrId, 0, c.in);
        rewire (adsrId, 0, audioOut, 0, c.out);
        rewire (adsrId, 1, audioOut, 1, c.env);
        // Read before any rendering, so the flag has to follow from the wiring alone.
        EXPECT_EQ (adsr().audioInUse.load(), c.works) << c.in << c.out << c.env;
        block ({ 1.0 });
        EXPECT_EQ (adsr().getState(), c.works ? ADSR::sustain : ADSR::idle) << c.in << c.out << c.env;
        // The release must run while the wires are still there; once they are gone the block does
        // no work and would keep its state into the next case.
        block ({ 0.0 });
        block();
        rewire (audioIn, 0, adsrId, 0, false);
        rewire (adsrId, 0, audioOut, 0, false);
        rewire (adsrId, 1, audioOut, 1, false);
    }
}

TEST_F (Envelope, LevelStaysWithinZeroAndOneForAnyAttackOrRelease)
{
    build();
    // Mostly times that are no whole number of samples: 0.001 ms is 0.048 of a sample, 0.02 ms is
    // 0.96, and 10.66 ms is 511.68, just short of a block. The last step of such a ramp would pass
    // 0 or 1 if it were not limited.
    const double attacks[] = { 0.001, 0.02, 1.0, 3.7, 10.66, 41.0 };
    const double releases[] = { 10.0, 10.33, 17.9, 33.0 };
    for (auto a : attacks)
        for (auto r : releases)
        {
            float lowest = 1.0f, highest = 0.0f;
            const auto next = [&] (std::initializer_list<double> gates)
            {
                block (gates);
                expectShaped();
                const auto env = channel (1);
                lowest = juce::jmin (lowest, *std::min_element (env.begin(), env.end()));
                highest = juce::jmax (highest, *std::max_element (env.begin(), env.end()));
            };
            // The decay of 24 samples is there to let the peak show: with none, the sample that
            // reaches 1 would already carry the sustain level.
            set (a, 0.5, 0.6, r);
            next ({ 1.0 });
            // The longest case, 41 ms and the decay, takes 1992 samples, well within these blocks;
            // the bound keeps a stuck envelope from looping forever.
            for (int b = 0; b < 5 && adsr().getState() != ADSR::sustain; ++b)
                next ({});
            next ({ 0.0 });
            for (int b = 0; b < 5 && adsr().getState() != ADSR::idle; ++b)
                next ({});
            EXPECT_EQ (adsr().getState(), ADSR::idle) << a << " " << r;
            EXPECT_GE (lowest, 0.0f) << a << " " << r;
            EXPECT_LE (highest, 1.0f) << a << " " << r;
            // The peak must be exactly 1 even when the whole attack is shorter than a sample.
            EXPECT_EQ (highest, 1.0f) << a << " " << r;
        }
}

TEST_F (Envelope, RendersWithoutAllocatingAndIgnoresEmptyBlocks)
{
    build();
    // Attack and decay last 150 ms, 7200 samples or just over 14 blocks, so the first block leaves
    // the envelope still attacking.
    set (100.0, 50.0, 0.5, 20.0);
    block ({ 1.0 });
    EXPECT_EQ (allocationsInSteadyState (20), 0);

    // A block of no samples changes nothing, whatever its gates.
    const auto state = adsr().getState();
    const auto level = adsr().getLevel();
    // An off that was acted on would turn the state to release, which the comparison below would
    // show.
    gate->nextValues[0].add (0.0, 0.0);
    render (0);
    EXPECT_EQ (adsr().getState(), state);
    EXPECT_EQ (adsr().getLevel(), level);
}
