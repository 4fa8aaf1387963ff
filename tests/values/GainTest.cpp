/*
 * Exercises the block registered as "Gain" by rendering it in a small graph and comparing samples
 * exactly. build() makes and wires the graph, block() queues factor events and renders one block,
 * and scaled() recomputes the expected output from the input that block() kept. build() has to run
 * first, since it sets the gainId and factors that the other helpers use. Two tests also call
 * processPorts directly, with buffers of their own.
 */
#include <gtest/gtest.h>

#include "blocks/values/Gain.h"
#include "engine/RenderTestBlocks.h"
#include "values/AudioValueGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** Device input -> Gain -> device output, a source on "Gain". */
class GainGraph : public AudioValueGraph
{
protected:
    void build (bool audioWired = true)
    {
        addAudioIO();
        gainId = addByName ("Gain");
        // An ASSERT in a helper returns only from the helper, so after a failure here the test
        // carries on with factors still null.
        ASSERT_NE (gainId, 0u);
        factors = &add (std::make_unique<SourceBlock> (0, 1), factorsId);
        connect (factorsId, value, gainId, value);
        if (audioWired)
        {
            connect (audioIn, 0, gainId, 0);
            connect (gainId, 0, audioOut, 0);
        }
        prepare();
        settle();
    }

    Gain& gain() { return blockOf<Gain> (gainId); }

    /** One block with these (position, factor) events; returns device output channel 0. */
    std::vector<float> block (std::initializer_list<std::pair<double, double>> events = {})
    {
        // Events are written as (position, factor) but add() takes the value first, hence the
        // swapped members.
        for (auto& e : events)
            factors->nextValues[0].add (e.second, e.first);
        // The fed signal is kept because scaled() must refer to the block just rendered.
        input = feed (++seed);
        render();
        return channel (0);
    }

    std::vector<float> scaled (float factor) const
    {
        auto x = input;
        for (auto& s : x)
            s *= factor;
        return x;
    }

    NodeID gainId {}, factorsId {};
    SourceBlock* factors = nullptr;
    std::vector<float> input;
    int seed = 0;
};
} // namespace

TEST_F (GainGraph, IsMadeByNameWithItsPortsAndBuses)
{
    auto instance = createByName ("Gain");
    ASSERT_NE (instance, nullptr);
    auto& block = dynamic_cast<Gain&> (*instance);
    EXPECT_EQ (block.getBlockDescription().category, "Audio");
    EXPECT_EQ (block.getNumAudioInputPorts(), 1);
    EXPECT_EQ (block.getNumAudioOutputPorts(), 1);
    EXPECT_EQ (block.getNumValueInputPorts(), 1);
    EXPECT_EQ (block.getNumValueOutputPorts(), 0);
    EXPECT_EQ (block.getNumMidiInputPorts() + block.getNumMidiOutputPorts(), 0);
    EXPECT_EQ (block.inputPortIds, (juce::StringArray { "AudioIn", "Gain" }));
    EXPECT_EQ (block.inputPortNames, (juce::StringArray { "Audio Input", "Gain" }));
    EXPECT_EQ (block.outputPortIds, (juce::StringArray { "AudioOut" }));
    EXPECT_EQ (block.getBus (false, 0)->getName(), "Output 1");
    EXPECT_FALSE (block.audioInUse.load());
    EXPECT_FALSE (block.hasEditor());
}

TEST_F (GainGraph, SilentUntilTheFirstValueThenTheLastValueScalesTheWholeBlock)
{
    build();
    auto out = block();
    EXPECT_EQ (out, scaled (0.0f));
    // Also pins the block length of 512, which scaled() would follow whatever it was.
    EXPECT_EQ (out, std::vector<float> (512, 0.0f));

    // The event's position does not matter: the last one in a block scales all of it, and
    // the factor stays until the next one.
    out = block ({ { 10.0, 7.0 }, { 300.0, 0.5 } });
    EXPECT_EQ (out, scaled (0.5f));
    out = block();
    EXPECT_EQ (out, scaled (0.5f));

    // Position 511 is the last sample of the block, so each factor has to reach back over all the
    // samples before it.
    for (float factor : { 1.0f, 0.0f, -1.0f, 3.5f, -0.25f })
    {
        out = block ({ { 511.0, factor } });
        EXPECT_EQ (out, scaled (factor)) << factor;
        // Compares with the input itself, independent of scaled().
        if (factor == -1.0f)
            EXPECT_EQ (out[17], -input[17]);
        if (factor == 1.0f)
            EXPECT_EQ (out, input);
    }
}

TEST_F (GainGraph, WorksOnlyWhileBothAudioPortsAreWired)
{
    build (false);
    struct Case { bool in, out, works; };
    // Each case starts from no audio wires, which the two calls at its end restore.
    for (auto c : { Case { false, false, false }, Case { true, false, false }, Case { false, true, false }, Case { true, true, true } })
    {
        rewire (audioIn, 0, gainId, 0, c.in);
        rewire (gainId, 0, audioOut, 0, c.out);
        EXPECT_EQ (gain().audioInUse.load(), c.works) << c.in << c.out;
        rewire (audioIn, 0, gainId, 0, false);
        rewire (gainId, 0, audioOut, 0, false);
    }
    // Wiring the value input alone never counts.
    EXPECT_FALSE (gain().audioInUse.load());

    // Unwired, the factor still follows its events, and applies once both wires are there.
    block ({ { 0.0, 2.0 } });
    EXPECT_EQ (gain().getFactor(), 2.0);
    rewire (audioIn, 0, gainId, 0, true);
    rewire (gainId, 0, audioOut, 0, true);
    const auto out = block();
    EXPECT_EQ (out, scaled (2.0f));

    // Without the flag the block leaves its audio alone.
    rewire (gainId, 0, audioOut, 0, false);
    // A factor applied here would turn 0.25 into 1.0, so the sample shows that only the value port
    // was acted on.
    juce::AudioBuffer<float> samples (1, 64);
    samples.clear();
    samples.setSample (0, 5, 0.25f);
    ValueEventBuffer port;
    port.add (4.0, 0.0);
    gain().processPorts (samples, juce::Array<juce::MidiBuffer*>(), juce::Array<ValueEventBuffer*> { &port });
    EXPECT_EQ (samples.getSample (0, 5), 0.25f);
    EXPECT_EQ (gain().getFactor(), 4.0);
}

TEST_F (GainGraph, BypassPassesTheAudioAndDropsTheValues)
{
    build();
    block ({ { 0.0, 0.5 } });
    graph.getNodeForId (gainId)->setBypassed (true);
    // Had the bypassed block taken the 3.0, the render after the bypass would be scaled by it
    // instead of by 0.5.
    auto out = block ({ { 0.0, 3.0 } });
    EXPECT_EQ (out, input);

    graph.getNodeForId (gainId)->setBypassed (false);
    out = block();
    EXPECT_EQ (out, scaled (0.5f));
}

TEST_F (GainGraph, RendersWithoutAllocatingAndIgnoresEmptyBlocks)
{
    build();
    factors->keepScheduled = true;
    block ({ { 3.0, 0.75 } });
    EXPECT_EQ (allocationsInSteadyState (20), 0);

    // No samples and no events: there is no last event to take, so the factor must stay at 0.75.
    juce::AudioBuffer<float> none (1, 0);
    ValueEventBuffer port;
    gain().processPorts (none, juce::Array<juce::MidiBuffer*>(), juce::Array<ValueEventBuffer*> { &port });
    EXPECT_EQ (gain().getFactor(), 0.75);
}
