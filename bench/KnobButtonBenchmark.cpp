// Times the Knob, the Button, the Display and the Meter under dense value input (512 events per
// 64-sample block at 48 kHz) and prints their share of the block's time budget.

#include <benchmark/benchmark.h>
#include <string>

#include "blocks/panel/PanelButton.h"
#include "blocks/panel/PanelDisplay.h"
#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelMeter.h"
#include "BenchSupport.h"

namespace
{
using brivota::ValueEventBuffer;

constexpr int blockSize = 64;
constexpr int eventsPerBlock = 512;
constexpr double sampleRate = 48000.0;

/** A block fed like one of the render path: its input buffer refilled from a prepared copy of
    events alternating 0 and 127. */
template <typename Block>
struct DenseFeed
{
    explicit DenseFeed (int mode)
    {
        if (mode >= 0)
            block.setProperty ("Mode", mode, true);
        block.prepareToPlay (sampleRate, blockSize);
        port.ensureStorageAllocated (ValueEventBuffer::reservedEvents);
        input.ensureStorageAllocated (eventsPerBlock);
        for (int i = 0; i < eventsPerBlock; ++i)
            input.add (i % 2 == 0 ? 127.0 : 0.0, i * (double) blockSize / eventsPerBlock);
        values.add (&port);
    }

    void processBlock()
    {
        port.copyWithinReserve (input);
        block.processPorts (audio, {}, values);
    }

    Block block;
    ValueEventBuffer port, input;
    juce::Array<ValueEventBuffer*> values;
    juce::AudioBuffer<float> audio { 0, blockSize };
};

template <typename Block>
void run (benchmark::State& state, int mode, int expected)
{
    DenseFeed<Block> feed (mode);
    feed.processBlock();
    for (auto _ : state)
        feed.processBlock();
    if (feed.port.getNumEvents() != expected)
        state.SkipWithError ("values were lost");
}

const char* const names[] = { "panel/knob", "panel/button-momentary", "panel/button-toggle", "panel/display", "panel/meter" };

void registerCases()
{
    benchmark::RegisterBenchmark (names[0], run<brivota::PanelKnob>, -1, eventsPerBlock)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (names[1], run<brivota::PanelButton>, (int) brivota::PanelButton::momentary, eventsPerBlock / 2)
        ->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (names[2], run<brivota::PanelButton>, (int) brivota::PanelButton::toggle, eventsPerBlock)
        ->Unit (benchmark::kMicrosecond);
    // No outputs: the input's events are taken and nothing is left on the port.
    benchmark::RegisterBenchmark (names[3], run<brivota::PanelDisplay>, -1, 0)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (names[4], run<brivota::PanelMeter>, -1, 0)->Unit (benchmark::kMicrosecond);
}

void printBudget (const brivota::bench::Times& times)
{
    namespace bench = brivota::bench;
    const double budget = bench::blockBudget (blockSize, sampleRate);
    bool header = false;
    for (auto* name : names)
    {
        auto it = times.find (name);
        if (it == times.end())
            continue;
        if (! header)
            bench::printBudgetHeading ("Knob, Button, Display and Meter: " + std::to_string (eventsPerBlock) + " value events per ",
                                       blockSize, sampleRate, 3);
        header = true;
        bench::printBudgetRow (name, it->second, budget);
    }
}

const bool added = brivota::bench::addSection ({ registerCases, printBudget });
} // namespace
