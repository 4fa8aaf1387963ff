#pragma once

#include <vector>

#include "values/ValueGraphFixture.h"

namespace brivota::test
{

/** A value graph with the device's audio input and output nodes, for blocks between audio
    and values: the test writes the input, renders, and reads what reached the output. */
class AudioValueGraph : public ValueGraph
{
protected:
    void addAudioIO()
    {
        add (std::make_unique<IO> (IO::audioInputNode), audioIn);
        add (std::make_unique<IO> (IO::audioOutputNode), audioOut);
    }

    /** Device input channel 0 for the next block: a known, irregular signal. */
    std::vector<float> feed (int seed, int numSamples = 512)
    {
        std::vector<float> signal ((size_t) numSamples);
        juce::Random random (seed);
        for (auto& x : signal)
            x = random.nextFloat() * 2.0f - 1.0f;
        audio.setSize (audio.getNumChannels(), numSamples, false, false, true);
        audio.clear();
        if (numSamples > 0)
            audio.copyFrom (0, 0, signal.data(), numSamples);
        return signal;
    }

    std::vector<float> channel (int c) const
    {
        return { audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples() };
    }

    /** Adds or removes one wire and waits until its ends have heard of it: the graph tells
        of new wires, the canvas of removed ones. */
    void rewire (NodeID s, int a, NodeID d, int b, bool wired)
    {
        if (wired)
        {
            connect (s, a, d, b);
        }
        else if (graph.removeConnection (makeWire (s, a, d, b)))
        {
            const int kind = Graph::getChannelKind (a);
            if (auto* block = graph.getNodeForId (s)->getBlock())
                block->portDisconnected (a - kind, false, kind);
            if (auto* block = graph.getNodeForId (d)->getBlock())
                block->portDisconnected (b - kind, true, kind);
        }
        settle();
    }

    NodeID audioIn {}, audioOut {};
};

} // namespace brivota::test
