// Times the Grid with both queues full each block: 63 input events (value, row and column) go
// to the editor's queue and 63 queued cells leave on the three outputs, 64-sample blocks at
// 48 kHz; prints its share of the block's time budget.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "blocks/panel/PanelGrid.h"
#include "BenchSupport.h"

namespace
{
using brivota::PanelGrid;
using brivota::ValueEventBuffer;

constexpr int blockSize = 64;
constexpr int perBlock = PanelGrid::queueSlots - 1;
constexpr double sampleRate = 48000.0;
const std::string name = "panel/grid-63-each-way";

struct GridFeed
{
    GridFeed()
    {
        grid.prepareToPlay (sampleRate, blockSize);
        for (int k = 0; k < 3; ++k)
        {
            ports[k].ensureStorageAllocated (ValueEventBuffer::reservedEvents);
            inputs[k].ensureStorageAllocated (perBlock);
            values.add (&ports[k]);
        }
        for (int i = 0; i < perBlock; ++i)
        {
            inputs[0].add (127, i);
            inputs[1].add (i % 8 + 1, i);
            inputs[2].add (i / 8 + 1, i);
        }
    }

    /** The editor's side (cells pushed, cells taken) and one block of the audio side. */
    void processBlock()
    {
        for (int i = 0; i < perBlock; ++i)
            grid.cellsToSend.push ({ (double) (i & 1) * 127.0, i % 8 + 1, i / 8 + 1 });
        for (int k = 0; k < 3; ++k)
            ports[k].copyWithinReserve (inputs[k]);
        grid.processPorts (audio, {}, values);
        PanelGrid::CellEvent e;
        while (grid.cellsToShow.pop (e))
            ++shown;
    }

    PanelGrid grid;
    ValueEventBuffer ports[3], inputs[3];
    juce::Array<ValueEventBuffer*> values;
    juce::AudioBuffer<float> audio { 0, blockSize };
    std::int64_t shown = 0;
};

void run (benchmark::State& state)
{
    GridFeed feed;
    feed.processBlock();
    std::int64_t blocks = 1;
    for (auto _ : state)
    {
        feed.processBlock();
        ++blocks;
    }

    if (feed.shown != blocks * perBlock || feed.ports[0].getNumEvents() != perBlock)
        state.SkipWithError ("cells were lost");
}

void registerCases()
{
    benchmark::RegisterBenchmark (name.c_str(), run)->Unit (benchmark::kMicrosecond);
}

void printBudget (const brivota::bench::Times& times)
{
    auto it = times.find (name);
    if (it == times.end())
        return;
    const double budget = 1.0e6 * blockSize / sampleRate;
    std::cout << "\nGrid: " << perBlock << " cells each way per " << blockSize << "-sample block at 48 kHz, budget "
              << std::fixed << std::setprecision (2) << budget << " us per block\n"
              << "both queues full " << std::setw (9) << it->second << " us per block "
              << std::setw (7) << 100.0 * it->second / budget << " % budget\n";
}

const bool added = brivota::bench::addSection ({ registerCases, printBudget });
} // namespace
