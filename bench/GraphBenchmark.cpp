// Renders the same graphs of real MIDI blocks (the catalogue's mergers and transposers)
// through our graph and through JUCE's own AudioProcessorGraph, which hosts the very same
// block classes through processBlock. The two graphs are timed in alternating batches inside
// one run, so that a loaded machine slows both alike; the table gives the median time per
// block of each and the median of the per-round ratios. Rebuild and wiring times follow.
//
// Each layout is built once per block size in both graphs and serves the cases of both event
// counts: JUCE's builds of the large layouts take seconds to minutes. Its rebuild times are
// measured once, in a child process that is stopped when it runs past a limit.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <cstring>
#include <stdexcept>
#include <sys/resource.h>
#include <time.h>

#include "blocks/midi_transform/MIDIMerger.h"
#include "blocks/midi_transform/MIDITransposer.h"
#include "blocks/midi_transform/MIDIVelocityAmp.h"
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
constexpr int rounds = 21;
constexpr int rebuildRounds = 5;
constexpr int juceRebuildLimitSeconds = 60;
constexpr int rebuildBlockSize = 512;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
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
    EventSource() : InternalPlugin ("Events", 0, 0, {}, { "Out" }, {}, { "Out" })
    {
        numMidiOutputPorts = 1;
        brivota::MidiBufferTools::reserve (events);
    }

    /** Spreads the events over a block; while the graph does not render. */
    void setEvents (int numEvents, int blockSize)
    {
        events.clear();
        for (int i = 0; i < numEvents; ++i)
            events.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 64, (juce::uint8) 100), (i * blockSize) / juce::jmax (1, numEvents));
    }

    void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi) override
    {
        // The events all lie inside the block: into the empty output they go in one copy, so
        // that the source costs next to nothing in either graph.
        auto& out = *midi.getUnchecked (0);
        if (out.data.isEmpty())
            brivota::MidiBufferTools::copy (out, events);
        else
            brivota::MidiBufferTools::merge (out, events, audio.getNumSamples(), midiScratch);
    }

    juce::MidiBuffer events;
};

/** A block with one value input and one value output that passes its values on in place and
    stamps its ports, as value blocks do: our graph only (JUCE's has no value ports). */
class ValueRelay : public brivota::InternalPlugin
{
public:
    ValueRelay() : InternalPlugin ("Relay", 0, 1, { "In" }, { "Out" }, { "In" }, { "Out" })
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

    int count = 0; // values made per block when nothing arrives
};

//==============================================================================
enum class Shape { mergerChain, transposerChain, mergerTree, fan, valueChain, velocityChain };

/** What is built: the blocks and wires of a case, whatever its block size and events. */
struct LayoutKey
{
    Shape shape;
    int nodes; // blocks between the sources and the end (chains, fans), or leaves (tree)

    std::string name() const
    {
        static const char* names[] = { "merger-chain", "transposer-chain", "merger-tree", "fan", "value-chain", "velocity-chain" };
        return std::string (names[(int) shape]) + std::to_string (nodes);
    }

    bool operator== (const LayoutKey& o) const noexcept { return shape == o.shape && nodes == o.nodes; }
};

struct Case
{
    LayoutKey layout;
    int blockSize;
    int events; // events per block reaching the last block

    std::string name() const
    {
        return layout.name() + "/block" + std::to_string (blockSize) + "/ev" + std::to_string (events);
    }

    /** Whether both graphs do the same block work: through processBlock a block sees one MIDI
        buffer, so a transposer fills only its first output there, and all twelve in ours. */
    bool equalWork() const { return layout.shape != Shape::transposerChain && layout.shape != Shape::valueChain; }

    /** Events each source writes per block. */
    int eventsPerSource() const
    {
        switch (layout.shape)
        {
            case Shape::mergerTree: return juce::jmax (1, events / (2 * layout.nodes));
            case Shape::fan:        return juce::jmax (1, events / layout.nodes);
            default:                return events;
        }
    }
};

/** The wiring of a layout as a list of nodes and wires, made the same way in both graphs. */
struct Layout
{
    std::vector<std::function<std::unique_ptr<juce::AudioProcessor>()>> makers;
    struct Wire { int source, destination, destinationPort; };
    std::vector<Wire> wires;
    int spareSource = 0, spareDestination = 2; // a wire that rebuild timing adds and removes
};

Layout makeLayout (const LayoutKey& k)
{
    Layout l;
    auto merger = [] { return std::make_unique<brivota::MIDIMerger2>(); };
    auto source = [] { return std::make_unique<EventSource>(); };

    switch (k.shape)
    {
        case Shape::mergerChain:
        case Shape::transposerChain:
        case Shape::velocityChain:
            l.makers.push_back (source);
            for (int i = 0; i < k.nodes; ++i)
            {
                if (k.shape == Shape::mergerChain)
                    l.makers.push_back (merger);
                else if (k.shape == Shape::velocityChain)
                    l.makers.push_back ([] { return std::make_unique<brivota::MIDIVelocityAmp>(); });
                else
                    l.makers.push_back ([] { return std::make_unique<brivota::MIDITransposerUp>(); });
                l.wires.push_back ({ i, i + 1, 0 });
            }
            break;

        case Shape::mergerTree:
        {
            // One source per leaf input, then a binary tree of mergers down to one.
            std::vector<int> level;
            for (int i = 0; i < k.nodes; ++i)
            {
                const int m = (int) l.makers.size();
                l.makers.push_back (merger);
                for (int port = 0; port < 2; ++port)
                {
                    l.makers.push_back (source);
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
            // last one.
            l.makers.push_back (source);
            for (int i = 0; i < k.nodes; ++i)
                l.makers.push_back (merger);
            l.makers.push_back (merger);
            const int last = k.nodes + 1;
            for (int i = 1; i <= k.nodes; ++i)
            {
                l.wires.push_back ({ 0, i, 0 });
                l.wires.push_back ({ i, last, 0 });
            }
            l.spareSource = 1;
            l.spareDestination = 2;
            break;
        }

        case Shape::valueChain:
            for (int i = 0; i < k.nodes; ++i)
            {
                l.makers.push_back ([] { return std::make_unique<ValueRelay>(); });
                if (i > 0)
                    l.wires.push_back ({ i - 1, i, 0 });
            }
            break;
    }
    return l;
}

/** Gives every source of a graph the case's events (and the first value relay its values). */
void setEvents (juce::AudioProcessor& p, const Case& c, bool isFirst)
{
    if (auto* s = dynamic_cast<EventSource*> (&p))
        s->setEvents (c.eventsPerSource(), c.blockSize);
    else if (auto* r = dynamic_cast<ValueRelay*> (&p))
        r->count = isFirst ? c.events : 0;
}

//==============================================================================
/** Our graph of a layout, prepared and rendering. */
struct OurGraph
{
    OurGraph (const LayoutKey& k, const Layout& l, int blockSize) : isValue (k.shape == Shape::valueChain)
    {
        for (size_t i = 0; i < l.makers.size(); ++i)
            graph.addNode (l.makers[i](), (Ours::NodeID) (i + 1));
        const auto wireStart = Clock::now();
        for (auto& w : l.wires)
            connect (w.source, w.destination, w.destinationPort, true);
        wiringSeconds = secondsSince (wireStart);

        graph.setRateAndBufferSizeDetails (sampleRate, blockSize);
        graph.prepareToPlay (sampleRate, blockSize);
        while (! graph.isGraphPrepared() || graph.getPendingTopologyChanges() != 0)
            pumpMessages();
        audio.setSize (2, blockSize);
    }

    bool connect (int s, int d, int port, bool add)
    {
        const int base = isValue ? Ours::valueChannelBase : Ours::midiChannelBase;
        Ours::NodeAndChannel a, b;
        a.nodeID = (Ours::NodeID) (s + 1); a.channel = base;
        b.nodeID = (Ours::NodeID) (d + 1); b.channel = base + port;
        return add ? graph.addConnection ({ a, b }) : graph.removeConnection ({ a, b });
    }

    void setEvents (const Case& c)
    {
        for (int i = 0; i < graph.getNumNodes(); ++i)
            ::setEvents (*graph.getNode (i)->getProcessor(), c, i == 0);
    }

    void render() { graph.processBlock (audio, midi); }

    /** What one rebuild cost: time, the thread's processor time, and the pages it touched
        for the first time (fresh memory costs more than the work). */
    struct RebuildCost
    {
        double seconds, cpuSeconds;
        long freshPages;
    };

    /** One edit and the rebuild it causes, as the message thread runs it. */
    RebuildCost timeRebuild (const Layout& l)
    {
        connect (l.spareSource, l.spareDestination, 0, true);
        connect (l.spareSource, l.spareDestination, 0, false);
        const long pagesBefore = freshPages();
        const double cpuBefore = threadSeconds();
        const auto start = Clock::now();
        graph.handleAsyncUpdate();
        const double seconds = secondsSince (start);
        return { seconds, threadSeconds() - cpuBefore, freshPages() - pagesBefore };
    }

    /** The pages the thread has touched for the first time (minor faults) so far. */
    static long freshPages()
    {
        rusage u {};
        getrusage (RUSAGE_THREAD, &u);
        return u.ru_minflt;
    }

    /** The thread's processor time so far, in seconds. */
    static double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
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
    JuceGraph (const Layout& l, int blockSize)
    {
        graph.setPlayConfigDetails (0, 0, sampleRate, blockSize);
        graph.prepareToPlay (sampleRate, blockSize);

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
            throw std::runtime_error ("the spare wire of a layout is refused");
        rebuildSeconds = secondsSince (start);
        audio.setSize (2, blockSize);
    }

    bool connect (int s, int d, bool add, Juce::UpdateKind kind)
    {
        const Juce::Connection wire { { ids[(size_t) s], Juce::midiChannelIndex }, { ids[(size_t) d], Juce::midiChannelIndex } };
        return add ? graph.addConnection (wire, kind) : graph.removeConnection (wire, kind);
    }

    void setEvents (const Case& c)
    {
        for (size_t i = 0; i < ids.size(); ++i)
            ::setEvents (*graph.getNodeForId (ids[i])->getProcessor(), c, i == 0);
    }

    void render()
    {
        midi.clear();
        graph.processBlock (audio, midi);
    }

    Juce graph;
    std::vector<Juce::NodeID> ids;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    double wiringSeconds = 0.0, rebuildSeconds = 0.0;
};

/** The floor of a chain: the graph's own blocks called one after the other in a plain loop, in
    place on one buffer, as a render operation calls them but without any graph around them.
    The blocks and their memory are the graph's, so only the graph around them differs. */
struct FloorLoop
{
    explicit FloorLoop (Ours& graph, int blockSize)
    {
        for (int i = 0; i < graph.getNumNodes(); ++i)
        {
            auto* block = dynamic_cast<brivota::InternalPlugin*> (graph.getNode (i)->getProcessor());
            if (block == nullptr)
                throw std::runtime_error ("a floor is made of blocks");
            blocks.push_back (block);
        }
        brivota::MidiBufferTools::reserve (buffer);
        midi.add (&buffer);
        audio.setSize (2, blockSize);
    }

    void render()
    {
        buffer.data.clearQuick();
        for (auto* b : blocks)
            b->processPorts (audio, midi, values);
    }

    std::vector<brivota::InternalPlugin*> blocks; // the source first, in the order of the nodes
    juce::MidiBuffer buffer;
    juce::Array<juce::MidiBuffer*> midi;
    juce::Array<brivota::ValueEventBuffer*> values;
    juce::AudioBuffer<float> audio;
};

/** The graphs of the layout and block size being rendered, kept for the cases that share them. */
struct Built
{
    LayoutKey key;
    int blockSize;
    std::unique_ptr<OurGraph> ours;
    std::unique_ptr<JuceGraph> theirs;
    std::unique_ptr<FloorLoop> floor;
};

std::unique_ptr<Built> built;

Built& graphsFor (const Case& c)
{
    if (built == nullptr || ! (built->key == c.layout) || built->blockSize != c.blockSize)
    {
        built.reset();
        const auto layout = makeLayout (c.layout);
        built = std::make_unique<Built>();
        built->key = c.layout;
        built->blockSize = c.blockSize;
        built->ours = std::make_unique<OurGraph> (c.layout, layout, c.blockSize);
        if (c.equalWork() || c.layout.shape == Shape::transposerChain)
            built->theirs = std::make_unique<JuceGraph> (layout, c.blockSize);
        if (c.layout.shape == Shape::velocityChain)
            built->floor = std::make_unique<FloorLoop> (built->ours->graph, c.blockSize);
    }
    return *built;
}

//==============================================================================
struct RenderResult
{
    std::string name;
    double ours = 0, juce = 0, ratio = 0, floor = 0;
    double floorSpread = 0; // between the floor's first and third quartile over the batches, us
    bool equal = true;
    juce::int64 dropped = 0;
    int blockSize = 0;
};

struct RebuildResult
{
    std::string name;
    double ours = 0, oursFirst = 0, juce = 0, oursWiring = 0, juceWiring = 0;
    double oursFirstCpu = 0; // the first edit's processor time, ms
    long oursFirstPages = 0; // pages the first edit touched for the first time
    bool juceStopped = false, juceFailed = false;
};

std::vector<RenderResult> renderResults;
std::vector<RebuildResult> rebuildResults;

using brivota::bench::timeBatch;
using brivota::bench::timeAlternately;
using brivota::bench::median;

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
        auto& graphs = graphsFor (c);
        auto& ours = *graphs.ours;
        ours.setEvents (c);

        RenderResult r;
        r.name = c.name();
        r.equal = c.equalWork();
        r.blockSize = c.blockSize;
        const auto droppedBefore = Ours::getNumDroppedEvents();

        std::vector<double> oursTimes, juceTimes, ratios;
        if (graphs.theirs == nullptr)
        {
            const int batch = batchSize (ours);
            for (int i = 0; i < rounds; ++i)
                oursTimes.push_back (timeBatch (ours, batch));
        }
        else if (graphs.floor != nullptr)
        {
            // The floor interleaved with both graphs, each of the three going first in turn.
            auto& theirs = *graphs.theirs;
            auto& floor = *graphs.floor; // the graph's own blocks: their events are set
            theirs.setEvents (c);
            const int batch = juce::jmin (batchSize (ours), batchSize (theirs), batchSize (floor));
            std::vector<double> floorTimes;
            for (int i = 0; i < rounds; ++i)
            {
                double o = 0, j = 0, f = 0;
                for (int k = 0; k < 3; ++k)
                {
                    switch ((i + k) % 3)
                    {
                        case 0:  o = timeBatch (ours, batch); break;
                        case 1:  j = timeBatch (theirs, batch); break;
                        default: f = timeBatch (floor, batch); break;
                    }
                }
                oursTimes.push_back (o);
                juceTimes.push_back (j);
                floorTimes.push_back (f);
                ratios.push_back (o / j);
            }
            r.floor = median (floorTimes) * 1.0e6;
            std::sort (floorTimes.begin(), floorTimes.end());
            r.floorSpread = (floorTimes[floorTimes.size() * 3 / 4] - floorTimes[floorTimes.size() / 4]) * 1.0e6;
        }
        else
        {
            auto& theirs = *graphs.theirs;
            theirs.setEvents (c);
            const int batch = juce::jmin (batchSize (ours), batchSize (theirs));
            for (int i = 0; i < rounds; ++i)
            {
                const auto [o, j] = timeAlternately (ours, theirs, batch, i);
                oursTimes.push_back (o);
                juceTimes.push_back (j);
                ratios.push_back (o / j);
            }
        }

        r.ours = median (oursTimes) * 1.0e6;
        r.juce = median (juceTimes) * 1.0e6;
        r.ratio = median (ratios);
        r.dropped = Ours::getNumDroppedEvents() - droppedBefore;
        renderResults.push_back (r);
        state.counters["ratio"] = r.ratio;
    }
}

//==============================================================================
const char* const juceGraphTask = "juce-graph:";

/** Builds JUCE's graph of a layout in this process and prints its rebuild and wiring times. */
bool runJuceGraphTask (const std::string& job)
{
    if (job.rfind (juceGraphTask, 0) != 0)
        return false;

    std::istringstream in (job.substr (std::strlen (juceGraphTask)));
    int shape = 0, nodes = 0;
    char colon = 0;
    in >> shape >> colon >> nodes;
    const LayoutKey key { (Shape) shape, nodes };
    JuceGraph theirs (makeLayout (key), rebuildBlockSize);
    std::cout << theirs.rebuildSeconds << " " << theirs.wiringSeconds << std::endl;
    return true;
}

/** JUCE's rebuild and wiring of a layout, once, in a child process stopped at the limit. */
void timeJuceGraph (const LayoutKey& key, RebuildResult& r)
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto job = juce::String (juceGraphTask) + juce::String ((int) key.shape) + ":" + juce::String (key.nodes);

    juce::ChildProcess child;
    if (! child.start (juce::StringArray { exe, "--task=" + job }, juce::ChildProcess::wantStdOut))
    {
        r.juceFailed = true;
        return;
    }

    if (! child.waitForProcessToFinish (juceRebuildLimitSeconds * 1000))
    {
        child.kill();
        r.juceStopped = true;
        return;
    }

    std::istringstream out (child.readAllProcessOutput().toStdString());
    double rebuild = 0.0, wiring = 0.0;
    if (! (out >> rebuild >> wiring) || child.getExitCode() != 0)
    {
        r.juceFailed = true;
        return;
    }
    r.juce = rebuild * 1000.0;
    r.juceWiring = wiring * 1000.0;
}

/** Our wiring of a layout: every wire added to a graph holding its nodes, median of a few graphs. */
double timeOurWiring (const Layout& l)
{
    std::vector<double> times;
    for (int i = 0; i < rebuildRounds; ++i)
    {
        Ours graph;
        for (size_t n = 0; n < l.makers.size(); ++n)
            graph.addNode (l.makers[n](), (Ours::NodeID) (n + 1));

        const auto start = Clock::now();
        for (auto& w : l.wires)
        {
            Ours::NodeAndChannel a, b;
            a.nodeID = (Ours::NodeID) (w.source + 1); a.channel = Ours::midiChannelBase;
            b.nodeID = (Ours::NodeID) (w.destination + 1); b.channel = Ours::midiChannelBase + w.destinationPort;
            graph.addConnection ({ a, b });
        }
        times.push_back (secondsSince (start));
        pumpMessages (1);
    }
    return median (times);
}

void runRebuildCase (benchmark::State& state, LayoutKey key)
{
    for (auto _ : state)
    {
        built.reset();
        const auto layout = makeLayout (key);
        RebuildResult r;
        r.name = key.name();
        {
            OurGraph ours (key, layout, rebuildBlockSize);
            std::vector<double> o;
            for (int i = 0; i < rebuildRounds; ++i)
            {
                const auto cost = ours.timeRebuild (layout);
                if (i == 0)
                {
                    // The first edit after the prepare.
                    r.oursFirst = cost.seconds * 1000.0;
                    r.oursFirstCpu = cost.cpuSeconds * 1000.0;
                    r.oursFirstPages = cost.freshPages;
                }
                o.push_back (cost.seconds);
            }
            r.ours = median (o) * 1000.0;
            pumpMessages (1);
        }
        r.oursWiring = timeOurWiring (layout) * 1000.0;
        timeJuceGraph (key, r);
        rebuildResults.push_back (r);
    }
}

//==============================================================================
/** The figures the targets speak of, with whether each is met. */
void printTargets()
{
    if (renderResults.empty())
        return;

    double worstRatio = 0.0;
    std::string worstCase;
    // The rows with a floor are the blocks' own work more than the graph's: their targets are
    // against the floor, below.
    for (auto& r : renderResults)
        if (r.equal && r.juce > 0.0 && r.floor <= 0.0 && r.ratio > worstRatio)
        {
            worstRatio = r.ratio;
            worstCase = r.name;
        }

    auto verdict = [] (bool met) { return met ? "met" : "MISSED"; };
    std::cout << "\nTargets\n" << std::fixed << std::setprecision (2);
    if (! worstCase.empty())
        std::cout << "  ratio ours/JUCE with equal work at most 0.70: worst " << worstRatio << " (" << worstCase << "), "
                  << verdict (worstRatio <= 0.7) << "\n";

    for (auto& r : renderResults)
        if (r.floor > 0.0)
        {
            // The graph's own cost per node: what it adds to the blocks' own work.
            const int nodes = 1000;
            const double ours = 1000.0 * (r.ours - r.floor) / nodes, theirs = 1000.0 * (r.juce - r.floor) / nodes;
            std::cout << "  " << r.name << ": ours/floor " << r.ours / r.floor << " (at most 1.2: "
                      << verdict (r.ours <= 1.2 * r.floor) << "); overhead per node ours " << ours << " ns, JUCE " << theirs
                      << " ns (ours at most half: ";
            // Where the blocks' own work is heavy, the graphs' costs vanish in the floor's own
            // spread from batch to batch: a comparison of two such differences says nothing.
            if (r.juce - r.floor <= 2.0 * r.floorSpread)
                std::cout << "not judged, JUCE's graph is within twice the floor's spread of " << r.floorSpread << " us)\n";
            else
                std::cout << verdict (ours <= 0.5 * theirs) << ")\n";
        }

    for (auto& r : renderResults)
        if (r.name.rfind ("merger-chain1000/block64/", 0) == 0)
        {
            const double share = 100.0 * r.ours / (r.blockSize / sampleRate * 1.0e6);
            std::cout << "  1,000-block chain below 10 % of a 64-sample block at 48 kHz: " << r.name << " " << share << " %, "
                      << verdict (share < 10.0) << "\n";
        }
}

void printTables (const brivota::bench::Times&)
{
    // While JUCE still runs: the graphs must not outlive it.
    built.reset();

    if (! renderResults.empty())
    {
        std::cout << "\nRender, time per block (median of " << rounds << " alternating batches); ratio = median of ours/JUCE per batch\n"
                  << std::left << std::setw (38) << "case" << std::right << std::setw (11) << "ours us" << std::setw (11) << "JUCE us"
                  << std::setw (8) << "ratio" << std::setw (10) << "budget%" << std::setw (9) << "dropped" << "  work\n";
        for (auto& r : renderResults)
        {
            const double budgetUs = r.blockSize / sampleRate * 1.0e6;
            std::cout << std::left << std::setw (38) << r.name << std::right << std::fixed << std::setprecision (2)
                      << std::setw (11) << r.ours;
            if (r.juce > 0.0)
                std::cout << std::setw (11) << r.juce << std::setw (8) << r.ratio;
            else
                std::cout << std::setw (11) << "-" << std::setw (8) << "-";
            std::cout << std::setw (10) << std::setprecision (1) << 100.0 * r.ours / budgetUs << std::setw (9) << r.dropped
                      << "  " << (r.juce <= 0.0 ? "ours only (value ports)" : r.equal ? "equal" : "ours more (12 outputs, JUCE 1)") << "\n";
        }
        std::cout << "equal: the same block classes do the same work on the events; through processBlock a block sees one\n"
                     "MIDI buffer, so in ours a merger also stamps and checks its second input, which JUCE's graph leaves out.\n"
                     "The merger, fan and tree rows time the graphs' own cost: a merger does no work per event (its first\n"
                     "input's events stay where they are). The velocity-chain rows rewrite every event in every block and\n"
                     "are set against their floor, the graph's own blocks called in a plain loop (floor us).\n";
        for (auto& r : renderResults)
            if (r.floor > 0.0)
                std::cout << "  floor of " << r.name << ": " << std::fixed << std::setprecision (2) << r.floor << " us\n";
    }

    printTargets();

    if (! rebuildResults.empty())
    {
        std::cout << "\nRebuild after one edit, ms (ours: median of " << rebuildRounds << "; JUCE: once, in a child process"
                  << " stopped after " << juceRebuildLimitSeconds << " s); wiring the graph (every addConnection), ms (ours: median of "
                  << rebuildRounds << " graphs; JUCE: once); of ours 1st, the first edit after the prepare, also its processor\n"
                  << "time (ms) and the pages it touched for the first time\n"
                  << std::left << std::setw (24) << "layout" << std::right << std::setw (12) << "ours" << std::setw (12) << "ours 1st"
                  << std::setw (10) << "1st cpu" << std::setw (10) << "1st pages" << std::setw (14) << "JUCE"
                  << std::setw (14) << "wire ours" << std::setw (14) << "wire JUCE" << "\n";
        for (auto& r : rebuildResults)
        {
            std::cout << std::left << std::setw (24) << r.name << std::right << std::fixed << std::setprecision (2)
                      << std::setw (12) << r.ours << std::setw (12) << r.oursFirst << std::setw (10) << r.oursFirstCpu
                      << std::setw (10) << r.oursFirstPages;
            if (r.juceStopped)
                std::cout << std::setw (14) << ("> " + std::to_string (juceRebuildLimitSeconds * 1000)) << std::setw (14) << r.oursWiring
                          << std::setw (14) << "(stopped)";
            else if (r.juceFailed)
                std::cout << std::setw (14) << "(failed)" << std::setw (14) << r.oursWiring << std::setw (14) << "-";
            else
                std::cout << std::setw (14) << r.juce << std::setw (14) << r.oursWiring << std::setw (14) << r.juceWiring;
            std::cout << "\n";
        }

        for (auto& r : rebuildResults)
            if (r.name.find ("5000") != std::string::npos)
                std::cout << "  " << r.name << ": rebuild under 20 ms " << (r.ours < 20.0 ? "met" : "MISSED")
                          << ", first edit after the prepare under 20 ms (in time and in processor time) "
                          << (r.oursFirst < 20.0 && r.oursFirstCpu < 20.0 ? "met" : "MISSED")
                          << ", wiring under 10 ms " << (r.oursWiring < 10.0 ? "met" : "MISSED") << "\n";
    }
}

void registerGraphCases()
{
    auto add = [] (const Case& c)
    {
        benchmark::RegisterBenchmark (("graph/render/" + c.name()).c_str(), runRenderCase, c)
            ->Iterations (1)->Unit (benchmark::kMillisecond);
    };

    // Grouped by layout and block size: the graphs are built once per group.
    std::vector<LayoutKey> layouts;
    for (int n : { 16, 128, 1000, 5000 })
        layouts.push_back ({ Shape::mergerChain, n });
    for (int n : { 16, 128, 1000 })
        layouts.push_back ({ Shape::transposerChain, n });
    layouts.push_back ({ Shape::mergerTree, 32 });
    for (int n : { 64, 1000 })
        layouts.push_back ({ Shape::fan, n });
    layouts.push_back ({ Shape::velocityChain, 1000 });

    for (auto& layout : layouts)
        for (int blockSize : { 64, 512 })
            for (int events : { 8, 512 })
                add ({ layout, blockSize, events });

    // Fan-in past the reserve: 1,000 wires of 5 events each fit in the last block's input,
    // of 6 each do not (the merge keeps what fits and counts the rest as dropped).
    for (int events : { 5000, 6000 })
        add ({ { Shape::fan, 1000 }, 64, events });

    add ({ { Shape::valueChain, 1000 }, 64, 8 });
    add ({ { Shape::valueChain, 1000 }, 512, 512 });

    for (int n : { 1000, 5000 })
        for (auto shape : { Shape::mergerChain, Shape::fan })
        {
            const LayoutKey k { shape, n };
            benchmark::RegisterBenchmark (("graph/rebuild/" + k.name()).c_str(), runRebuildCase, k)
                ->Iterations (1)->Unit (benchmark::kMillisecond);
        }
}

const bool added = brivota::bench::addSection ({ registerGraphCases, printTables, runJuceGraphTask });
} // namespace
