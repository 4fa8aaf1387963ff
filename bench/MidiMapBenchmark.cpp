// Times a "MIDI Map" with a thousand rules on mixed MIDI (64 events per 64-sample block at
// 48 kHz) and prints its share of the block's time budget.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "midi_transform/MidiMapFeed.h"
#include "BenchSupport.h"

namespace
{
using brivota::test::MidiMapFeed;

const char* const benchmarkName = "map/MIDI Map, 1000 rules";

void run (benchmark::State& state)
{
    MidiMapFeed feed;
    for (int i = 0; i < 10; ++i)
        feed.processBlock();

    for (auto _ : state)
        feed.processBlock();

    if (feed.getNumOut (0) + feed.getNumOut (1) == 0)
        state.SkipWithError ("no rule matched");
}

void registerCases()
{
    benchmark::RegisterBenchmark (benchmarkName, run)->Unit (benchmark::kMicrosecond);
}

void printBudget (const brivota::bench::Times& times)
{
    const auto it = times.find (benchmarkName);
    if (it == times.end())
        return;

    const double budget = 1.0e6 * MidiMapFeed::blockSize / MidiMapFeed::sampleRate;
    std::cout << "\nMIDI Map: " << MidiMapFeed::numRules << " rules, " << MidiMapFeed::eventsPerBlock << " events per "
              << MidiMapFeed::blockSize << "-sample block at 48 kHz, budget " << std::fixed << std::setprecision (2) << budget
              << " us per block, target below 2 %\n"
              << std::left << std::setw (32) << "MIDI Map" << std::right << std::fixed << std::setprecision (2) << std::setw (9)
              << it->second << " us per block " << std::setw (7) << 100.0 * it->second / budget << " % budget\n";
}

const bool added = brivota::bench::addSection ({ registerCases, printBudget });
} // namespace
