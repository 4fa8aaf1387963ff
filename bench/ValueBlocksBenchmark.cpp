// Times the value blocks' processing: one Add fed 1,024 events on each input per 64-sample
// block at 48 kHz against a plain loop pairing the same two arrays (target: at most 3 times
// its time), and a chain of 1,000 Add blocks in a graph, one event each per block (target:
// below 10 % of the block's time budget).

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>
#include <vector>

#include "blocks/values/ArithmeticBlocks.h"
#include "engine/AudioProcessorGraph.h"
#include "BenchSupport.h"

namespace
{
// report() derives the time budget from this rate and blockSize, and the same pair prepares both
// the lone Add and the graph.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
// This count sets the event spacing, the reserve of the plain loop's output and the result count
// addBurst expects, so those follow together when it changes.
constexpr int burst = 1024;
constexpr int chainLength = 1000;

// Registration and report() share these strings, because the times are looked up by name; a case
// registered under a different text would drop out of the report.
const std::string addName = "values/add-1024-each";
const std::string refillName = "values/refill-1024-each";
const std::string loopName = "values/plain-pairing-loop-1024-each";
const std::string chainName = "values/add-chain-1000";

/** Events spread over the block, for input 1 and input 2. */
brivota::ValueEventBuffer makeInput (double offset)
{
    brivota::ValueEventBuffer b;
    b.ensureStorageAllocated (burst);
    // The cast keeps the positions fractional: event 3 lies at 3 * 64 / 1024 = 0.1875 samples, and
    // the last at 63.9375, still inside the block. Positions rise with i, which the plain loop's
    // single forward pass depends on.
    for (int i = 0; i < burst; ++i)
        b.add (offset + i * 0.25, i * (double) blockSize / burst);
    return b;
}

/** What the graph hands the block: two value buffers with the usual reserve. */
struct Ports
{
    Ports()
    {
        for (auto* b : { &first, &second })
            b->ensureStorageAllocated (brivota::ValueEventBuffer::reservedEvents);
    }

    void refill()
    {
        // The block writes its results into the first buffer, over input 1, so the inputs have to
        // be restored from the untouched originals before another run.
        first.copyWithinReserve (inputs[0]);
        second.copyWithinReserve (inputs[1]);
    }

    brivota::ValueEventBuffer inputs[2] { makeInput (1.0), makeInput (2.0) };
    brivota::ValueEventBuffer first, second;
    // These pointers refer to this object's own buffers, so a copied Ports would still point into
    // the one it was copied from. Build it in place, as the cases here do.
    const juce::Array<brivota::ValueEventBuffer*> values { &first, &second };
    const juce::Array<juce::MidiBuffer*> midi;
    juce::AudioBuffer<float> audio { 1, blockSize };
};

// Refilling is part of the timed loop, as the block consumes its input. refillOnly times that
// share alone so that report() can subtract it.
void addBurst (benchmark::State& state)
{
    brivota::Sum sum;
    sum.prepareToPlay (sampleRate, blockSize);
    Ports ports;

    for (auto _ : state)
    {
        ports.refill();
        sum.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.first.getRawDataPointer());
    }

    // Checked once after timing, so the test costs the measurement nothing; it sees the result of
    // the last iteration.
    if (ports.first.getNumEvents() != burst)
        state.SkipWithError ("not one result per event of input 1");
}

// Runs the same refill on the same kind of ports as addBurst, with no block call between. Any
// change to the refill in one has to be matched in the other, or the subtraction in report() loses
// its meaning.
void refillOnly (benchmark::State& state)
{
    Ports ports;
    for (auto _ : state)
    {
        ports.refill();
        benchmark::DoNotOptimize (ports.first.getRawDataPointer());
        benchmark::ClobberMemory();
    }
}

/** The pairing written plainly: every event of the first array with the first event of the
    second at or after it (else the second's last value), the sums into a reserved array. */
void plainPairing (benchmark::State& state)
{
    const auto a = makeInput (1.0), b = makeInput (2.0);
    // The raw array alternates position and value: event i has its position at 2 * i and its value
    // at 2 * i + 1.
    const double* pa = a.getRawDataPointer();
    const double* pb = b.getRawDataPointer();
    const int na = a.getNumEvents(), nb = b.getNumEvents();
    std::vector<double> out;
    // Two doubles go out per event, so this reserve holds a full pass, and clear() keeps the
    // capacity: no allocation falls into the timed loop.
    out.reserve (2 * burst);

    for (auto _ : state)
    {
        out.clear();
        // j is never reset within a pass, so the pairing takes linear time, but it needs both
        // arrays sorted by position.
        int j = 0;
        for (int i = 0; i < na; ++i)
        {
            // The strict comparison lets events at equal positions pair up. Both inputs use the
            // same positions here, so j ends up equal to i: for i = 3 the sum is 1.75 + 2.75 =
            // 4.5.
            while (j < nb && pb[2 * j] < pa[2 * i])
                ++j;
            out.push_back ((double) i);
            // Once the second array is used up, index 2 * nb - 1 is its last value; this needs nb
            // to be at least 1.
            out.push_back (pa[2 * i + 1] + (j < nb ? pb[2 * j + 1] : pb[2 * nb - 1]));
        }
        // Together these two calls make the compiler treat the sums as read, so it can't drop the
        // loop that writes them.
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
}

//==============================================================================
/** Writes one value event at the start of every block. */
class OneEventSource : public brivota::InternalPlugin
{
public:
    OneEventSource() : InternalPlugin ("One Event", 0, 0, {}, { "Out" }, {}, { "Out" }) { numValueOutputPorts = 1; }

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<brivota::ValueEventBuffer*>& values) override
    {
        values.getUnchecked (0)->appendWithin (1.0, audio.getNumSamples());
    }
};

// Links a source and the Add blocks in a row, each new node fed by the one before it. One
// connection goes into each Add, so its second input stays unconnected. Building and preparing
// happen before the timed loop, which measures processBlock alone.
void addChain (benchmark::State& state)
{
    using Graph = brivota::AudioProcessorGraph;
    Graph graph;
    auto node = [&] (std::unique_ptr<juce::AudioProcessor> p) { return graph.addNode (std::move (p))->nodeID; };
    auto previous = node (std::make_unique<OneEventSource>());
    for (int i = 0; i < chainLength; ++i)
    {
        const auto next = node (std::make_unique<brivota::Sum>());
        Graph::NodeAndChannel s, d;
        s.nodeID = previous;
        s.channel = Graph::valueChannelBase;
        d.nodeID = next;
        d.channel = Graph::valueChannelBase;
        graph.addConnection ({ s, d });
        previous = next;
    }

    graph.setRateAndBufferSizeDetails (sampleRate, blockSize);
    graph.prepareToPlay (sampleRate, blockSize);
    // The graph finishes its preparation through the message loop, so this thread dispatches
    // messages in 5 ms slices until no topology change is pending. Without the wait, the first
    // timed blocks could run on an unfinished graph.
    while (! graph.isGraphPrepared() || graph.getPendingTopologyChanges() != 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
        graph.processBlock (audio, midi);
}

void registerCases()
{
    // The microsecond unit matters to report(), which compares the times with a budget in
    // microseconds and prints them as such.
    benchmark::RegisterBenchmark (addName.c_str(), addBurst)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (refillName.c_str(), refillOnly)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (loopName.c_str(), plainPairing)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (chainName.c_str(), addChain)->Unit (benchmark::kMicrosecond);
}

void report (const brivota::bench::Times& times)
{
    // A case that has no time, for instance because a filter left it out, gives -1, and the checks
    // below then skip the line that needs it.
    const auto find = [&] (const std::string& name) { auto it = times.find (name); return it == times.end() ? -1.0 : it->second; };
    const double add = find (addName), refill = find (refillName), loop = find (loopName), chain = find (chainName);
    // In microseconds: 1,000,000 * 64 / 48,000 is about 1,333.33 per block.
    const double budget = 1.0e6 * blockSize / sampleRate;

    std::cout << std::fixed << std::setprecision (2);
    // The refill may be zero, as it is just subtracted, while loop is a divisor and must be
    // positive. With add 12, refill 2 and loop 4 the ratio is 2.5, or 3 with the refill.
    if (add > 0 && refill >= 0 && loop > 0)
        std::cout << "\nValues: Add with " << burst << " events on each input per " << blockSize << "-sample block: "
                  << add << " us, " << add - refill << " us without refilling its inputs (" << refill << " us); plain pairing loop "
                  << loop << " us; ratio " << (add - refill) / loop << " (with the refill " << add / loop << "), target at most 3\n";
    if (chain > 0)
        std::cout << "Values: chain of " << chainLength << " Add blocks, one event each: " << chain << " us per block, "
                  << 100.0 * chain / budget << " % of the " << budget << " us budget, target below 10 %\n";
}

// The initialiser hands both functions over while the program's statics are set up. It stands
// after the name strings, which are thus already constructed should the functions be called at
// once.
const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
