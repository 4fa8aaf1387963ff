// Times Geiger at probability 1 and Accumulator, each fed 512 events per 64-sample block at
// 48 kHz, the inputs refilled every block as the graph does (target: below 3 % of the block's
// time budget).

#include <benchmark/benchmark.h>

#include "blocks/values/Accumulator.h"
#include "blocks/values/Geiger.h"
#include "BenchSupport.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int burst = 512;

const std::string geigerName = "events/geiger-512";
const std::string accumulatorName = "events/accumulator-512";

/** What the graph hands a block of two value ports, refilled with the same events each block:
    `burst` events spread over the block on the first, one on the second. */
struct Ports
{
    Ports()
    {
        for (auto* b : { &first, &second })
            b->ensureStorageAllocated (brivota::ValueEventBuffer::reservedEvents);
        clocks.ensureStorageAllocated (burst);
        for (int i = 0; i < burst; ++i)
            clocks.add (1.0 + i % 3, i * (double) blockSize / burst);
        probability.add (1.0, 0.0);
    }

    void refill()
    {
        first.copyWithinReserve (clocks);
        second.copyWithinReserve (probability);
    }

    brivota::ValueEventBuffer clocks, probability, first, second;
    const juce::Array<brivota::ValueEventBuffer*> values { &first, &second };
    const juce::Array<juce::MidiBuffer*> midi;
    juce::AudioBuffer<float> audio { 1, blockSize };
};

template <typename Block>
void run (benchmark::State& state, int expectedEvents)
{
    Block block;
    block.prepareToPlay (sampleRate, blockSize);
    Ports ports;

    for (auto _ : state)
    {
        ports.refill();
        block.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.first.getRawDataPointer());
    }

    if (ports.first.getNumEvents() != expectedEvents)
        state.SkipWithError ("not one output event per input event");
}

void geiger (benchmark::State& state) { run<brivota::Geiger> (state, burst); }
void accumulator (benchmark::State& state) { run<brivota::Accumulator> (state, burst); }

void registerCases()
{
    benchmark::RegisterBenchmark (geigerName.c_str(), geiger)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (accumulatorName.c_str(), accumulator)->Unit (benchmark::kMicrosecond);
}

void report (const brivota::bench::Times& times)
{
    const double budget = brivota::bench::blockBudget (blockSize, sampleRate);
    brivota::bench::printBudgetHeading ("Events: 512 events per ", blockSize, sampleRate, 3);
    for (auto [name, label] : { std::pair { geigerName, "Geiger at probability 1" }, std::pair { accumulatorName, "Accumulator" } })
        if (auto it = times.find (name); it != times.end())
            brivota::bench::printBudgetRow (label, it->second, budget);
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
