#pragma once

#include <atomic>
#include <thread>
#include <gtest/gtest.h>
#include "engine/AudioProcessorGraph.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

namespace brivota::test
{

inline AudioProcessorGraph::Connection makeWire (AudioProcessorGraph::NodeID source, int sourceChannel,
                                                 AudioProcessorGraph::NodeID destination, int destinationChannel,
                                                 bool isMutable = false)
{
    AudioProcessorGraph::NodeAndChannel s, d;
    s.nodeID = source;
    s.channel = sourceChannel;
    d.nodeID = destination;
    d.channel = destinationChannel;
    return AudioProcessorGraph::Connection (s, d, 0xff00ff00, 0, false, isMutable);
}

/** Creates a block as a project does: through the format, by display name, at 48 kHz and 512
    samples. Fails the test when the format reports an error. */
template <typename Format>
std::unique_ptr<juce::AudioPluginInstance> createByName (Format& format, const juce::String& name)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = format.getName();
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error = "no answer";
    format.createPluginInstance (d, 48000.0, 512, [&] (std::unique_ptr<juce::AudioPluginInstance> p, const juce::String& e)
    {
        instance = std::move (p);
        error = e;
    });
    EXPECT_TRUE (error.isEmpty()) << name << ": " << error;
    EXPECT_NE (instance, nullptr) << name;
    return instance;
}

/** Renders a graph block after block on a thread of its own, as an audio device does, from
    construction until stop() or destruction. */
class RenderThread
{
public:
    explicit RenderThread (AudioProcessorGraph& graph, int blockSize = 512)
        : thread ([this, &graph, blockSize]
          {
              juce::AudioBuffer<float> buffer (2, blockSize);
              juce::MidiBuffer caller;
              while (running.load())
              {
                  graph.processBlock (buffer, caller);
                  ++rendered;
                  std::this_thread::yield();
              }
          })
    {
    }

    ~RenderThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    /** Waits until the thread has rendered `count` more blocks. */
    void waitForBlocks (int count) const
    {
        const int target = rendered.load() + count;
        while (rendered.load() < target)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> running { true };
    std::atomic<int> rendered { 0 };
    std::thread thread;
};

/** A graph to build, prepare and render block by block, on the message thread. */
class GraphFixture : public ::testing::Test
{
protected:
    using Graph = AudioProcessorGraph;
    using NodeID = Graph::NodeID;

    template <typename P>
    P& add (std::unique_ptr<P> p)
    {
        NodeID ignored;
        return add (std::move (p), ignored);
    }

    template <typename P>
    P& add (std::unique_ptr<P> p, NodeID& id)
    {
        auto& ref = *p;
        id = graph.addNode (std::move (p))->nodeID;
        return ref;
    }

    void connect (NodeID s, int a, NodeID d, int b) { ASSERT_TRUE (graph.addConnection (makeWire (s, a, d, b))); }

    void prepare (int blockSize = 512, bool doublePrecision = false)
    {
        graph.setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision
                                                      : juce::AudioProcessor::singlePrecision);
        graph.setRateAndBufferSizeDetails (48000.0, blockSize);
        graph.prepareToPlay (48000.0, blockSize);
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    }

    /** Renders one block into the reserved buffer: rendering itself allocates nothing here. */
    void render (int numSamples = 512)
    {
        audio.setSize (audio.getNumChannels(), numSamples, true, false, true);
        graph.processBlock (audio, callerMidi);
    }

    /** Heap allocations while rendering `numBlocks` blocks, after two blocks that may still
        size buffers. */
    int allocationsInSteadyState (int numBlocks = 100)
    {
        render();
        render();
        ScopedAllocationCounter allocations;
        for (int i = 0; i < numBlocks; ++i)
            render();
        return allocations.getCount();
    }

    Graph graph;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer callerMidi;
};

} // namespace brivota::test
