// Times the blocks that hold MIDI back under dense MIDI (64-sample blocks at 48 kHz, 512 events
// per block) in their steady state, and prints each one's share of the block's time budget.

#include <benchmark/benchmark.h>

#include "midi_transform/DenseMidiFeed.h"
#include "BenchSupport.h"

namespace
{
using brivota::test::DenseMidiFeed;
using Case = DenseMidiFeed::Case;

const Case cases[] = { Case::delay, Case::bufferTime, Case::bufferTriggerQueued };

std::string benchmarkName (Case c) { return std::string ("hold/") + DenseMidiFeed::nameOf (c); }

void run (benchmark::State& state, Case c)
{
    DenseMidiFeed feed (c);
    feed.warmUp();
    for (auto _ : state)
        feed.processBlock();

    if (feed.getNumDropped() != 0)
        state.SkipWithError ("messages were dropped");
}

void registerCases()
{
    for (auto c : cases)
        benchmark::RegisterBenchmark (benchmarkName (c).c_str(), run, c)->Unit (benchmark::kMicrosecond);
}

void printBudget (const brivota::bench::Times& times)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (auto c : cases)
        rows.emplace_back (benchmarkName (c), DenseMidiFeed::nameOf (c));
    brivota::bench::printBudgetRows (times, "Holding MIDI back: " + std::to_string (DenseMidiFeed::eventsPerBlock) + " events per ",
                                     rows, DenseMidiFeed::blockSize, DenseMidiFeed::sampleRate, 3);
}

const bool added = brivota::bench::addSection ({ registerCases, printBudget });
} // namespace
