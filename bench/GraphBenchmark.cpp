// Renders the same MIDI graphs through our graph and through JUCE's own AudioProcessorGraph,
// and prints the time per block of each and their ratio.

#include <benchmark/benchmark.h>
#include <iostream>
#include <iomanip>
#include <map>

#include "engine/AudioProcessorGraph.h"
#include "framework/InternalPlugin.h"
#include "support/PlainProcessor.h"
#include "BenchSupport.h"

namespace
{
constexpr int eventsPerBlock = 8;

juce::MidiBuffer makeEvents (int blockSize)
{
    juce::MidiBuffer events;
    for (int i = 0; i < eventsPerBlock; ++i)
        events.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i * blockSize / eventsPerBlock);
    return events;
}

//==============================================================================
// Our side: blocks that pass MIDI through in place, fed by a block that makes 8 events.
class PassBlock : public brivota::InternalPlugin
{
public:
    PassBlock() : InternalPlugin ("Pass", 0, 0, { "In" }, { "Out" }, {}, {})
    {
        numMidiInputPorts = 1;
        numMidiOutputPorts = 1;
    }
};

class EventBlock : public brivota::InternalPlugin
{
public:
    explicit EventBlock (int blockSize) : InternalPlugin ("Events", 0, 0, {}, { "Out" }, {}, {}), events (makeEvents (blockSize))
    {
        numMidiOutputPorts = 1;
    }

    void processMidiPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>& midi) override
    {
        midi.getUnchecked (0)->addEvents (events, 0, -1, 0);
    }

    juce::MidiBuffer events;
};

//==============================================================================
// JUCE's side: the same processors as plain JUCE processors.
class JucePass : public brivota::test::PlainProcessor
{
public:
    JucePass() : PlainProcessor (BusesProperties()) {}
    const juce::String getName() const override { return "Pass"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
};

class JuceEvents : public JucePass
{
public:
    explicit JuceEvents (int blockSize) : events (makeEvents (blockSize)) {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override { midi.addEvents (events, 0, -1, 0); }
    juce::MidiBuffer events;
};

enum class Shape { chain, fan };

struct Case
{
    Shape shape;
    int nodes;
    int blockSize;

    std::string name() const
    {
        return (shape == Shape::chain ? "chain" : "fan") + std::to_string (nodes) + "/block" + std::to_string (blockSize);
    }
};

void pumpUntilIdle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

void runOurs (benchmark::State& state, Case c)
{
    using Graph = brivota::AudioProcessorGraph;
    Graph graph;
    auto wire = [&] (Graph::NodeID s, Graph::NodeID d)
    {
        Graph::NodeAndChannel a, b;
        a.nodeID = s; a.channel = Graph::midiChannelBase;
        b.nodeID = d; b.channel = Graph::midiChannelBase;
        graph.addConnection ({ a, b });
    };

    graph.addNode (std::make_unique<EventBlock> (c.blockSize), 1);
    for (int i = 0; i < c.nodes; ++i)
        graph.addNode (std::make_unique<PassBlock>(), (Graph::NodeID) (i + 2));

    if (c.shape == Shape::chain)
    {
        for (int i = 1; i <= c.nodes; ++i)
            wire ((Graph::NodeID) i, (Graph::NodeID) (i + 1));
    }
    else
    {
        // The source feeds every middle node; all of them feed the last one.
        const auto last = (Graph::NodeID) (c.nodes + 1);
        for (Graph::NodeID i = 2; i < last; ++i)
        {
            wire (1, i);
            wire (i, last);
        }
    }

    graph.setRateAndBufferSizeDetails (48000.0, c.blockSize);
    graph.prepareToPlay (48000.0, c.blockSize);
    while (! graph.isGraphPrepared() || graph.getPendingTopologyChanges() != 0)
        pumpUntilIdle();

    juce::AudioBuffer<float> audio (2, c.blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
        graph.processBlock (audio, midi);
}

void runJuce (benchmark::State& state, Case c)
{
    using Graph = juce::AudioProcessorGraph;
    Graph graph;
    graph.setPlayConfigDetails (0, 0, 48000.0, c.blockSize);
    graph.prepareToPlay (48000.0, c.blockSize);

    std::vector<Graph::NodeID> ids;
    // One rebuild at the end: JUCE rebuilds after every edit by default.
    const auto later = Graph::UpdateKind::async;
    ids.push_back (graph.addNode (std::make_unique<JuceEvents> (c.blockSize), {}, later)->nodeID);
    for (int i = 0; i < c.nodes; ++i)
        ids.push_back (graph.addNode (std::make_unique<JucePass>(), {}, later)->nodeID);

    auto wire = [&] (size_t s, size_t d)
    {
        graph.addConnection ({ { ids[s], Graph::midiChannelIndex }, { ids[d], Graph::midiChannelIndex } }, later);
    };

    if (c.shape == Shape::chain)
    {
        for (size_t i = 0; i + 1 < ids.size(); ++i)
            wire (i, i + 1);
    }
    else
    {
        const size_t last = ids.size() - 1;
        for (size_t i = 1; i < last; ++i)
        {
            wire (0, i);
            wire (i, last);
        }
    }

    pumpUntilIdle(); // runs the one deferred rebuild

    juce::AudioBuffer<float> audio (2, c.blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        midi.clear();
        graph.processBlock (audio, midi);
    }
}

/** Collects the time per block of every run and prints the comparison at the end. */
void printComparison (const brivota::bench::Times& times)
{
    std::cout << "\n" << std::left << std::setw (22) << "graph" << std::right << std::setw (14) << "ours (us)"
              << std::setw (14) << "JUCE (us)" << std::setw (10) << "ratio" << "\n";
    for (auto& [name, ours] : times)
    {
        if (name.rfind ("ours/", 0) != 0)
            continue;
        const auto key = name.substr (5);
        auto it = times.find ("juce/" + key);
        if (it == times.end())
            continue;
        std::cout << std::left << std::setw (22) << key << std::right << std::fixed << std::setprecision (2)
                  << std::setw (14) << ours << std::setw (14) << it->second
                  << std::setw (10) << ours / it->second << "\n";
    }
}

void registerGraphCases()
{
    for (auto shape : { Shape::chain, Shape::fan })
        for (int nodes : shape == Shape::chain ? std::vector<int> { 16, 128, 1000 } : std::vector<int> { 64 })
            for (int blockSize : { 64, 512 })
            {
                const Case c { shape, nodes, blockSize };
                benchmark::RegisterBenchmark (("ours/" + c.name()).c_str(), runOurs, c)->Unit (benchmark::kMicrosecond);
                benchmark::RegisterBenchmark (("juce/" + c.name()).c_str(), runJuce, c)->Unit (benchmark::kMicrosecond);
            }
}

const bool added = brivota::bench::addSection ({ registerGraphCases, printComparison });
} // namespace
