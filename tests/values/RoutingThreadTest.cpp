/*
 * Runs a routing block through six rounds of kind and count changes on the test's own thread while
 * a second thread renders the same graph. The suite repeats this for three block names passed as
 * parameters. Each round ends by waiting for two rendered blocks, so that rendering goes on
 * between the changes.
 */
#include <gtest/gtest.h>

#include "values/RoutingGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
class RoutingThreadGraph : public RoutingGraph, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override { build (GetParam()); }
};
} // namespace

// Kinds and counts change, and "Ctrl" is unwired, on the message thread while another thread
// renders the graph with MIDI, values and audio flowing: the rebuild never overlaps processing.
TEST_P (RoutingThreadGraph, KindAndCountChangesWhileAnotherThreadRenders)
{
    const bool gate = juce::String (GetParam()) == "Conditional Gate";
    const char* countName = juce::String (GetParam()) == "Selector" ? "Inputs" : "Outputs";
    control->nextValues[0].add (2.0, 0.0);
    control->nextValues[1].add (2.0, 0.0);
    control->keepScheduled = true;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        sources[i]->keepScheduled = true;
        schedule (i, 3, 1.0);
        schedule (i, juce::MidiMessage::noteOn (1, 60 + (int) i, (juce::uint8) 100), 3);
    }

    RenderThread audioThread (graph);

    const int kinds[] = { midi, 0, value, midi, value, 0 };
    for (int round = 0; round < 6; ++round)
    {
        block->setProperty ("SignalType", kinds[round], true);
        // The rounds ask for 1, 6, 11, 16, 5 and 10 ports in turn, so 10 must remain at the end.
        // The gate is given no count and keeps its one output.
        if (! gate)
            block->setProperty (countName, 1 + (round * 5) % 16, true);
        pumpMessages (10);
        block->portDisconnected (0, true, value);
        audioThread.waitForBlocks (2);
    }

    // Rendering has to end before the block's state is read from this thread.
    audioThread.stop();
    EXPECT_EQ (block->getAppliedSignalType(), 0);
    EXPECT_EQ (block->lastValues.size(), block->getNumValueInputPorts());
    EXPECT_EQ (switchedPorts(), gate ? 1 : 1 + 25 % 16);
}

INSTANTIATE_TEST_SUITE_P (EachRoutingBlock, RoutingThreadGraph, ::testing::Values ("Selector", "Distributor", "Conditional Gate"));
