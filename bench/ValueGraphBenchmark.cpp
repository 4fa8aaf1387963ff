// The graph around value blocks against its floor, the same blocks called one after the other in
// a plain loop on shared buffers (as a render operation calls them, without a graph around them):
// a chain of 1,000 "Add" blocks with one event each, and mixed graphs of 100, 1,000 and 10,000
// catalogue blocks, a MIDI chain and a value chain whose blocks alternate, fed 8 notes and one
// value per 64-sample block at 48 kHz. The graph and its floor are timed in alternating batches;
// the table gives the median time per node of each and the median ratio. Target: the graph at
// most 1.2 times its floor at 1,000 blocks.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <functional>

#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "blocks/values/ArithmeticBlocks.h"
#include "blocks/values/ValueBlocks.h"
#include "engine/AudioProcessorGraph.h"
#include "framework/InternalPluginFormat.h"
#include "framework/MidiBufferTools.h"
#include "BenchSupport.h"

namespace
{
using Graph = brivota::AudioProcessorGraph;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int rounds = 15;

/** Writes its notes to its MIDI output and its one value to its value output every block. */
class Source : public brivota::InternalPlugin
{
public:
    Source() : InternalPlugin ("Source", 0, 0, {}, { "MIDI", "Value" }, {}, { "MIDI", "Value" })
    {
        numMidiOutputPorts = 1;
        numValueOutputPorts = 1;
        brivota::MidiBufferTools::reserve (notes);
        for (int i = 0; i < 8; ++i)
            notes.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), i * 8);
    }

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<brivota::ValueEventBuffer*>& values) override
    {
        if (! midi.isEmpty())
            brivota::MidiBufferTools::copy (*midi.getUnchecked (0), notes);
        if (! values.isEmpty())
            values.getUnchecked (0)->appendWithin (0.5, audio.getNumSamples());
    }

    juce::MidiBuffer notes;
};

brivota::InternalPluginFormat& format()
{
    static brivota::InternalPluginFormat f { nullptr };
    static const bool registered = [] { brivota::registerMidiTransformBlocks (f); brivota::registerValueBlocks (f); return true; }();
    juce::ignoreUnused (registered);
    return f;
}

std::unique_ptr<brivota::InternalPlugin> create (const juce::String& name)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = format().getName();
    std::unique_ptr<juce::AudioPluginInstance> instance;
    format().createPluginInstance (d, sampleRate, blockSize, [&] (std::unique_ptr<juce::AudioPluginInstance> p, const juce::String&)
    {
        instance = std::move (p);
    });
    if (dynamic_cast<brivota::InternalPlugin*> (instance.get()) == nullptr)
        return {};
    return std::unique_ptr<brivota::InternalPlugin> (static_cast<brivota::InternalPlugin*> (instance.release()));
}

/** Blocks that pass one kind along a chain: MIDI in and out only, or value in and out only. */
bool chainsMidi (const brivota::InternalPlugin& b)
{
    return b.getNumMidiInputPorts() >= 1 && b.getNumMidiOutputPorts() >= 1 && b.getNumValueInputPorts() == 0
           && b.getNumValueOutputPorts() == 0 && b.getTotalNumInputChannels() == 0 && b.getTotalNumOutputChannels() == 0;
}

bool chainsValues (const brivota::InternalPlugin& b)
{
    return b.getNumValueInputPorts() >= 1 && b.getNumValueOutputPorts() >= 1 && b.getNumMidiInputPorts() == 0
           && b.getNumMidiOutputPorts() == 0 && b.getTotalNumInputChannels() == 0 && b.getTotalNumOutputChannels() == 0;
}

/** The catalogue's blocks of each chain, in catalogue order. */
struct Kinds
{
    juce::StringArray midi, values;
};

const Kinds& kinds()
{
    static const Kinds k = []
    {
        Kinds result;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format().addBlockDescriptions (descriptions);
        for (auto* d : descriptions)
            if (auto b = create (d->name))
            {
                if (chainsMidi (*b))
                    result.midi.add (d->name);
                else if (chainsValues (*b))
                    result.values.add (d->name);
            }
        return result;
    }();
    return k;
}

/** The block names of a layout, in the order they are added and rendered: a value chain of "Add"
    alone, or MIDI and value blocks of the catalogue alternating. */
juce::StringArray layoutOf (int nodes, bool mixed)
{
    juce::StringArray names;
    const auto& k = kinds();
    for (int i = 0; i < nodes; ++i)
    {
        if (! mixed)
            names.add ("Add");
        else if (i % 2 == 0)
            names.add (k.midi[(i / 2) % k.midi.size()]);
        else
            names.add (k.values[(i / 2) % k.values.size()]);
    }
    return names;
}

struct OurGraph
{
    explicit OurGraph (const juce::StringArray& names)
    {
        auto source = graph.addNode (std::make_unique<Source>())->nodeID;
        Graph::NodeID lastMidi = source, lastValue = source;
        for (auto& name : names)
        {
            auto block = create (name);
            const bool isMidi = chainsMidi (*block);
            const auto id = graph.addNode (std::move (block))->nodeID;
            const int base = isMidi ? Graph::midiChannelBase : Graph::valueChannelBase;
            auto& previous = isMidi ? lastMidi : lastValue;
            Graph::NodeAndChannel s, d;
            s.nodeID = previous;
            s.channel = base;
            d.nodeID = id;
            d.channel = base;
            graph.addConnection ({ s, d });
            previous = id;
        }
        graph.setRateAndBufferSizeDetails (sampleRate, blockSize);
        graph.prepareToPlay (sampleRate, blockSize);
        while (! graph.isGraphPrepared() || graph.getPendingTopologyChanges() != 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        audio.setSize (2, blockSize);
    }

    void render() { graph.processBlock (audio, midi); }

    Graph graph;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

/** The graph's own blocks called in a plain loop, in the graph's order: the MIDI chain in place
    on one buffer, the value chain on one buffer, each block's other ports on spare buffers
    emptied when they hold events. The blocks and their memory are the graph's, so only the graph
    around them differs. */
struct FloorLoop
{
    explicit FloorLoop (Graph& graph)
    {
        brivota::MidiBufferTools::reserve (midiBuffer);
        midi.add (&midiBuffer);
        for (auto& s : midiSpares)
        {
            brivota::MidiBufferTools::reserve (s);
            midi.add (&s);
        }
        valueBuffer.ensureStorageAllocated (brivota::ValueEventBuffer::reservedEvents);
        values.add (&valueBuffer);
        for (auto& s : spares)
        {
            s.ensureStorageAllocated (brivota::ValueEventBuffer::reservedEvents);
            values.add (&s);
        }

        for (int i = 0; i < graph.getNumNodes(); ++i)
            if (auto* block = dynamic_cast<brivota::InternalPlugin*> (graph.getNode (i)->getProcessor()))
                blocks.push_back (block);
        audio.setSize (2, blockSize);
    }

    void render()
    {
        midiBuffer.data.clearQuick();
        valueBuffer.clearQuick();
        for (auto* b : blocks)
        {
            for (auto& s : midiSpares)
                if (! s.data.isEmpty())
                    s.data.clearQuick();
            for (auto& s : spares)
                if (! s.isEmpty())
                    s.clearQuick();
            b->processPorts (audio, midi, values);
        }
    }

    std::vector<brivota::InternalPlugin*> blocks; // the source first, in the order of the nodes
    juce::MidiBuffer midiBuffer, midiSpares[15];
    brivota::ValueEventBuffer valueBuffer, spares[7];
    juce::Array<juce::MidiBuffer*> midi;
    juce::Array<brivota::ValueEventBuffer*> values;
    juce::AudioBuffer<float> audio;
};

using brivota::bench::timeBatch;
using brivota::bench::timeAlternately;
using brivota::bench::median;

struct Result
{
    std::string name;
    int nodes = 0;
    double graph = 0, floor = 0, ratio = 0; // us per block
};

std::vector<Result> results;

void run (benchmark::State& state, int nodes, bool mixed)
{
    for (auto _ : state)
    {
        const auto names = layoutOf (nodes, mixed);
        OurGraph ours (names);
        FloorLoop floor (ours.graph);
        for (int i = 0; i < 8; ++i)
        {
            ours.render();
            floor.render();
        }

        const double perBlock = timeBatch (ours, 4);
        const int batch = juce::jlimit (1, 5000, (int) (0.003 / juce::jmax (1.0e-9, perBlock)));
        std::vector<double> g, f, ratios;
        for (int i = 0; i < rounds; ++i)
        {
            const auto [a, b] = timeAlternately (ours, floor, batch, i);
            g.push_back (a);
            f.push_back (b);
            ratios.push_back (a / b);
        }
        results.push_back ({ (mixed ? "mixed catalogue graph of " : "chain of \"Add\" blocks, ") + std::to_string (nodes),
                             nodes, median (g) * 1.0e6, median (f) * 1.0e6, median (ratios) });
        state.counters["ratio"] = results.back().ratio;
    }
}

void registerCases()
{
    benchmark::RegisterBenchmark ("values/graph/add-chain-1000", run, 1000, false)->Iterations (1)->Unit (benchmark::kMillisecond);
    for (int n : { 100, 1000, 10000 })
        benchmark::RegisterBenchmark (("values/graph/mixed-" + std::to_string (n)).c_str(), run, n, true)
            ->Iterations (1)->Unit (benchmark::kMillisecond);
}

void report (const brivota::bench::Times&)
{
    if (results.empty())
        return;

    const double budget = brivota::bench::blockBudget (blockSize, sampleRate);
    std::cout << "\nValue graphs against their floor (the same blocks in a plain loop), per " << blockSize
              << "-sample block at 48 kHz, median of " << rounds << " alternating batches; target: graph/floor at most 1.2 at 1,000 blocks\n"
              << std::left << std::setw (40) << "case" << std::right << std::setw (12) << "graph us" << std::setw (12) << "floor us"
              << std::setw (10) << "budget%" << std::setw (14) << "graph ns/node" << std::setw (14) << "floor ns/node"
              << std::setw (8) << "ratio" << "\n";
    for (auto& r : results)
    {
        std::cout << std::left << std::setw (40) << r.name << std::right << std::fixed << std::setprecision (2) << std::setw (12) << r.graph
                  << std::setw (12) << r.floor << std::setw (10) << std::setprecision (1) << 100.0 * r.graph / budget << std::setw (14)
                  << std::setprecision (0) << 1000.0 * r.graph / r.nodes << std::setw (14) << 1000.0 * r.floor / r.nodes << std::setw (8)
                  << std::setprecision (2) << r.ratio;
        if (r.nodes == 1000)
            std::cout << "  " << (r.ratio <= 1.2 ? "met" : "MISSED");
        std::cout << "\n";
    }
    const auto& k = kinds();
    std::cout << "mixed graphs: " << k.midi.joinIntoString (", ") << " (MIDI chain) alternating with "
              << k.values.joinIntoString (", ") << " (value chain)\n";
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
