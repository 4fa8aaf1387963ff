// Renders the same graphs of real MIDI blocks (the catalogue's mergers and transposers)
// through our graph and through JUCE's own AudioProcessorGraph, which hosts the very same
// block classes through processBlock. The two graphs are timed in alternating batches inside
// one run, so that a loaded machine slows both alike; the table gives the median time per
// block of each and the median of the per-round ratios. Rebuild and wiring times follow.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <stdexcept>

#include "blocks/midi_transform/MIDIMerger.h"
#include "blocks/midi_transform/MIDITransposer.h"
#include "engine/AudioProcessorGraph.h"
#include "framework/InternalPlugin.h"
#include "framework/MidiBufferTools.h"
#include "BenchSupport.h"

namespace
{
using Clock = std::chrono::steady_clock;
using Ours = brivota::AudioProcessorGraph;
using Juce = juce::AudioProcessorGraph;
constexpr double sampleRate = 48000.0;
constexpr int rounds = 11;
constexpr int rebuildRounds = 3;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void pumpMessages (int ms = 5)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

//==============================================================================
/** Writes a fixed set of note messages to its MIDI output every block: the one block of the
    benchmark that is not from the catalogue, in both graphs. */
class EventSource : public brivota::InternalPlugin
{
public:
    EventSource (int numEvents, int blockSize) : InternalPlugin ("Events", 0, 0, {}, { "Out" }, {}, { "Out" })
    {
        numMidiOutputPorts = 1;
        brivota::MidiBufferTools::reserve (events);
        for (int i = 0; i < numEvents; ++i)
            events.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 64, (juce::uint8) 100), (i * blockSize) / juce::jmax (1, numEvents));
    }

    void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi) override
    {
        brivota::MidiBufferTools::merge (*midi.getUnchecked (0), events, audio.getNumSamples(), midiScratch);
    }

    juce::MidiBuffer events;
};

/** A block with one value input and one value output that passes its values on in place and
    stamps its ports, as value blocks do: our graph only (JUCE's has no value ports). */
class ValueRelay : public brivota::InternalPlugin
{
public:
    explicit ValueRelay (int numEvents) : InternalPlugin ("Relay", 0, 1, { "In" }, { "Out" }, { "In" }, { "Out" }), count (numEvents)
    {
        numValueInputPorts = 1;
        numValueOutputPorts = 1;
    }

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<brivota::ValueEventBuffer*>& values) override
    {
        updateValuePortActivity (values, 1, audio.getNumSamples(), true);
        auto& v = *values.getUnchecked (0);
        if (count > 0 && v.getNumEvents() == 0)
            for (int i = 0; i < count; ++i)
                v.add (i * 0.01, (double) (i * audio.getNumSamples() / count));
        updateValuePortActivity (values, 1, audio.getNumSamples(), false);
    }

    const int count;
};

//==============================================================================
enum class Shape { mergerChain, transposerChain, mergerTree, fan, valueChain };

struct Case
{
    Shape shape;
    int nodes;      // blocks between the sources and the end (chains, fans), or leaves (tree)
    int blockSize;
    int events;     // events per block reaching the last block

    std::string name() const
    {
        static const char* names[] = { "merger-chain", "transposer-chain", "merger-tree", "fan", "value-chain" };
        return std::string (names[(int) shape]) + std::to_string (nodes) + "/block" + std::to_string (blockSize)
             + "/ev" + std::to_string (events);
    }

    /** Whether both graphs do the same work: through processBlock a block sees one MIDI
        buffer, so a transposer fills only its first output there, and all twelve in ours. */
    bool equalWork() const { return shape != Shape::transposerChain && shape != Shape::valueChain; }
};

/** The wiring of a case as a list of nodes and MIDI wires, made the same way in both graphs. */
struct Layout
{
    std::vector<std::function<std::unique_ptr<juce::AudioProcessor>()>> makers;
    struct Wire { int source, destination, destinationPort; };
    std::vector<Wire> wires;
    int spareSource = 0, spareDestination = 2; // a wire that rebuild timing adds and removes
};

Layout makeLayout (const Case& c)
{
    Layout l;
    const int bs = c.blockSize;
    auto merger = [] { return std::make_unique<brivota::MIDIMerger2>(); };

    switch (c.shape)
    {
        case Shape::mergerChain:
        case Shape::transposerChain:
            l.makers.push_back ([=] { return std::make_unique<EventSource> (c.events, bs); });
            for (int i = 0; i < c.nodes; ++i)
            {
                if (c.shape == Shape::mergerChain)
                    l.makers.push_back (merger);
                else
                    l.makers.push_back ([] { return std::make_unique<brivota::MIDITransposerUp>(); });
                l.wires.push_back ({ i, i + 1, 0 });
            }
            break;

        case Shape::mergerTree:
        {
            // One source per leaf input, then a binary tree of mergers down to one.
            const int leaves = c.nodes;
            const int perSource = juce::jmax (1, c.events / (2 * leaves));
            std::vector<int> level;
            for (int i = 0; i < leaves; ++i)
            {
                const int m = (int) l.makers.size();
                l.makers.push_back (merger);
                for (int port = 0; port < 2; ++port)
                {
                    l.makers.push_back ([=] { return std::make_unique<EventSource> (perSource, bs); });
                    l.wires.push_back ({ (int) l.makers.size() - 1, m, port });
                }
                level.push_back (m);
            }
            while (level.size() > 1)
            {
                std::vector<int> next;
                for (size_t i = 0; i + 1 < level.size(); i += 2)
                {
                    const int m = (int) l.makers.size();
                    l.makers.push_back (merger);
                    l.wires.push_back ({ level[i], m, 0 });
                    l.wires.push_back ({ level[i + 1], m, 1 });
                    next.push_back (m);
                }
                level = next;
            }
            l.spareSource = 0;  // the first leaf merger into the second
            l.spareDestination = 3;
            break;
        }

        case Shape::fan:
        {
            // The source's events go to every middle block; all of them come together in the
            // last one, which receives `events` per block.
            const int perBranch = juce::jmax (1, c.events / c.nodes);
            l.makers.push_back ([=] { return std::make_unique<EventSource> (perBranch, bs); });
            for (int i = 0; i < c.nodes; ++i)
                l.makers.push_back (merger);
            l.makers.push_back (merger);
            const int last = c.nodes + 1;
            for (int i = 1; i <= c.nodes; ++i)
            {
                l.wires.push_back ({ 0, i, 0 });
                l.wires.push_back ({ i, last, 0 });
            }
            l.spareSource = 1;
            l.spareDestination = 2;
            break;
        }

        case Shape::valueChain:
            for (int i = 0; i < c.nodes; ++i)
            {
                const int count = i == 0 ? c.events : 0;
                l.makers.push_back ([=] { return std::make_unique<ValueRelay> (count); });
                if (i > 0)
                    l.wires.push_back ({ i - 1, i, 0 });
            }
            break;
    }
    return l;
}

//==============================================================================
/** Our graph of a layout, prepared and rendering. */
struct OurGraph
{
    OurGraph (const Case& c, const Layout& l) : isValue (c.shape == Shape::valueChain)
    {
        for (size_t i = 0; i < l.makers.size(); ++i)
            graph.addNode (l.makers[i](), (Ours::NodeID) (i + 1));
        const auto wireStart = Clock::now();
        for (auto& w : l.wires)
            connect (w.source, w.destination, w.destinationPort, true);
        wiringSeconds = secondsSince (wireStart);

        graph.setRateAndBufferSizeDetails (sampleRate, c.blockSize);
        graph.prepareToPlay (sampleRate, c.blockSize);
        while (! graph.isGraphPrepared() || graph.getPendingTopologyChanges() != 0)
            pumpMessages();
        audio.setSize (2, c.blockSize);
    }

    bool connect (int s, int d, int port, bool add)
    {
        const int base = isValue ? Ours::valueChannelBase : Ours::midiChannelBase;
        Ours::NodeAndChannel a, b;
        a.nodeID = (Ours::NodeID) (s + 1); a.channel = base;
        b.nodeID = (Ours::NodeID) (d + 1); b.channel = base + port;
        return add ? graph.addConnection ({ a, b }) : graph.removeConnection ({ a, b });
    }

    void render() { graph.processBlock (audio, midi); }

    /** One edit and the rebuild it causes, as the message thread runs it. */
    double timeRebuild (const Layout& l)
    {
        connect (l.spareSource, l.spareDestination, 0, true);
        connect (l.spareSource, l.spareDestination, 0, false);
        const auto start = Clock::now();
        graph.handleAsyncUpdate();
        return secondsSince (start);
    }

    const bool isValue;
    Ours graph;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    double wiringSeconds = 0.0;
};

/** JUCE's graph of the same layout: one MIDI input per node, so the wires into a merger's
    second port go to its one input, where JUCE's graph merges them. */
struct JuceGraph
{
    JuceGraph (const Case& c, const Layout& l)
    {
        graph.setPlayConfigDetails (0, 0, sampleRate, c.blockSize);
        graph.prepareToPlay (sampleRate, c.blockSize);

        // One rebuild at the end: JUCE rebuilds after every edit by default.
        for (auto& make : l.makers)
            ids.push_back (graph.addNode (make(), {}, Juce::UpdateKind::async)->nodeID);
        const auto wireStart = Clock::now();
        for (auto& w : l.wires)
            connect (w.source, w.destination, true, Juce::UpdateKind::async);
        wiringSeconds = secondsSince (wireStart);
        // JUCE 7.0.5 has no public rebuild: a synchronous edit that leaves the wiring as it was.
        const auto start = Clock::now();
        if (! connect (l.spareSource, l.spareDestination, true, Juce::UpdateKind::async)
            || ! connect (l.spareSource, l.spareDestination, false, Juce::UpdateKind::sync))
            throw std::runtime_error ("the spare wire of " + c.name() + " is refused");
        firstRebuildSeconds = secondsSince (start);
        audio.setSize (2, c.blockSize);
    }

    bool connect (int s, int d, bool add, Juce::UpdateKind kind)
    {
        const Juce::Connection wire { { ids[(size_t) s], Juce::midiChannelIndex }, { ids[(size_t) d], Juce::midiChannelIndex } };
        return add ? graph.addConnection (wire, kind) : graph.removeConnection (wire, kind);
    }

    void render()
    {
        midi.clear();
        graph.processBlock (audio, midi);
    }

    double timeRebuild (const Layout& l)
    {
        connect (l.spareSource, l.spareDestination, true, Juce::UpdateKind::async);
        const auto start = Clock::now();
        connect (l.spareSource, l.spareDestination, false, Juce::UpdateKind::sync);
        return secondsSince (start);
    }

    Juce graph;
    std::vector<Juce::NodeID> ids;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    double wiringSeconds = 0.0, firstRebuildSeconds = 0.0;
};

//==============================================================================
struct RenderResult { double ours = 0, juce = 0, ratio = 0; bool equal = true; juce::int64 dropped = 0; int blockSize = 0; };
struct RebuildResult { double ours = 0, juce = 0; };
std::map<std::string, RenderResult> renderResults;
std::map<std::string, RebuildResult> rebuildResults;
std::map<std::string, RebuildResult> wiringResults;

template <typename Graph>
double timeBatch (Graph& g, int blocks)
{
    const auto start = Clock::now();
    for (int i = 0; i < blocks; ++i)
        g.render();
    return secondsSince (start) / blocks;
}

/** How many blocks make a batch of about 3 ms. */
template <typename Graph>
int batchSize (Graph& g)
{
    for (int i = 0; i < 3; ++i)
        g.render();
    const double perBlock = timeBatch (g, 4);
    return juce::jlimit (1, 20000, (int) (0.003 / juce::jmax (1.0e-9, perBlock)));
}

void runRenderCase (benchmark::State& state, Case c)
{
    for (auto _ : state)
    {
        const auto layout = makeLayout (c);
        RenderResult r;
        r.equal = c.equalWork();
        r.blockSize = c.blockSize;
        OurGraph ours (c, layout);
        const auto droppedBefore = Ours::getNumDroppedEvents();

        std::vector<double> oursTimes, juceTimes, ratios;
        if (c.shape == Shape::valueChain)
        {
            const int batch = batchSize (ours);
            for (int i = 0; i < rounds; ++i)
                oursTimes.push_back (timeBatch (ours, batch));
        }
        else
        {
            JuceGraph theirs (c, layout);
            const int batch = juce::jmin (batchSize (ours), batchSize (theirs));
            for (int i = 0; i < rounds; ++i)
            {
                // Alternating which goes first, so neither always runs on a warmer machine.
                double o, j;
                if (i % 2 == 0) { o = timeBatch (ours, batch); j = timeBatch (theirs, batch); }
                else            { j = timeBatch (theirs, batch); o = timeBatch (ours, batch); }
                oursTimes.push_back (o);
                juceTimes.push_back (j);
                ratios.push_back (o / j);
            }
        }

        r.ours = median (oursTimes) * 1.0e6;
        r.juce = median (juceTimes) * 1.0e6;
        r.ratio = median (ratios);
        r.dropped = Ours::getNumDroppedEvents() - droppedBefore;
        renderResults[c.name()] = r;
        state.counters["ratio"] = r.ratio;
    }
}

void runRebuildCase (benchmark::State& state, Case c)
{
    for (auto _ : state)
    {
        const auto layout = makeLayout (c);
        OurGraph ours (c, layout);
        JuceGraph theirs (c, layout);

        // JUCE's own rebuild of the graph was timed when it was made; a slow one (seconds on
        // thousands of nodes) is not repeated.
        std::vector<double> o, j { theirs.firstRebuildSeconds };
        for (int i = 0; i < rebuildRounds; ++i)
        {
            const bool juceToo = theirs.firstRebuildSeconds < 1.0 && i > 0;
            if (i % 2 == 0) { o.push_back (ours.timeRebuild (layout)); if (juceToo) j.push_back (theirs.timeRebuild (layout)); }
            else            { if (juceToo) j.push_back (theirs.timeRebuild (layout)); o.push_back (ours.timeRebuild (layout)); }
        }
        rebuildResults[c.name()] = { median (o) * 1000.0, median (j) * 1000.0 };
        wiringResults[c.name()] = { ours.wiringSeconds * 1000.0, theirs.wiringSeconds * 1000.0 };
        pumpMessages (1);
    }
}

void printTables (const brivota::bench::Times&)
{
    if (! renderResults.empty())
    {
        std::cout << "\nRender, time per block (median of " << rounds << " alternating batches); ratio = median of ours/JUCE per batch\n"
                  << std::left << std::setw (38) << "case" << std::right << std::setw (11) << "ours us" << std::setw (11) << "JUCE us"
                  << std::setw (8) << "ratio" << std::setw (10) << "budget%" << std::setw (9) << "dropped" << "  work\n";
        for (auto& [name, r] : renderResults)
        {
            const double budgetUs = r.blockSize / sampleRate * 1.0e6;
            std::cout << std::left << std::setw (38) << name << std::right << std::fixed << std::setprecision (2)
                      << std::setw (11) << r.ours;
            if (r.juce > 0.0)
                std::cout << std::setw (11) << r.juce << std::setw (8) << r.ratio;
            else
                std::cout << std::setw (11) << "-" << std::setw (8) << "-";
            std::cout << std::setw (10) << std::setprecision (1) << 100.0 * r.ours / budgetUs << std::setw (9) << r.dropped
                      << "  " << (r.juce <= 0.0 ? "ours only (value ports)" : r.equal ? "equal" : "ours more (12 outputs, JUCE 1)") << "\n";
        }
    }

    if (! rebuildResults.empty())
    {
        std::cout << "\nRebuild after one edit (median of " << rebuildRounds << " for ours, of up to " << rebuildRounds
                  << " for JUCE: one when it takes over a second), ms; and wiring the graph, ms\n"
                  << std::left << std::setw (38) << "case" << std::right << std::setw (12) << "ours" << std::setw (12) << "JUCE"
                  << std::setw (14) << "wire ours" << std::setw (14) << "wire JUCE" << "\n";
        for (auto& [name, r] : rebuildResults)
        {
            const auto& w = wiringResults[name];
            std::cout << std::left << std::setw (38) << name << std::right << std::fixed << std::setprecision (2)
                      << std::setw (12) << r.ours << std::setw (12) << r.juce << std::setw (14) << w.ours << std::setw (14) << w.juce << "\n";
        }
    }
}

void registerGraphCases()
{
    auto add = [] (const Case& c)
    {
        benchmark::RegisterBenchmark (("graph/render/" + c.name()).c_str(), runRenderCase, c)
            ->Iterations (1)->Unit (benchmark::kMillisecond);
    };

    for (int blockSize : { 64, 512 })
        for (int events : { 8, 512 })
        {
            for (int n : { 16, 128, 1000, 5000 })
                add ({ Shape::mergerChain, n, blockSize, events });
            for (int n : { 16, 128, 1000 })
                add ({ Shape::transposerChain, n, blockSize, events });
            add ({ Shape::mergerTree, 32, blockSize, events });
            for (int n : { 64, 1000 })
                add ({ Shape::fan, n, blockSize, events });
        }
    add ({ Shape::valueChain, 1000, 64, 8 });
    add ({ Shape::valueChain, 1000, 512, 512 });

    for (int n : { 1000, 5000 })
        for (auto shape : { Shape::mergerChain, Shape::fan })
        {
            const Case c { shape, n, 512, 8 };
            benchmark::RegisterBenchmark (("graph/rebuild/" + c.name()).c_str(), runRebuildCase, c)
                ->Iterations (1)->Unit (benchmark::kMillisecond);
        }
}

const bool added = brivota::bench::addSection ({ registerGraphCases, printTables });
} // namespace
