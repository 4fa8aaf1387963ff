// Times the Slider under dense value input (512 events per 64-sample block at 48 kHz), alone and
// with values from the message thread queued before every block, and prints its share of the
// block's time budget.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "blocks/panel/PanelSlider.h"
#include "BenchSupport.h"

namespace
{
using brivota::PanelSlider;
using brivota::ValueEventBuffer;

constexpr int blockSize = 64;
constexpr int eventsPerBlock = 512;
constexpr double sampleRate = 48000.0;

/** A Slider fed like a block of the render path: its input buffer refilled from a prepared copy. */
struct SliderFeed
{
    SliderFeed()
    {
        slider.setProperty ("Max", 1.0e9, true);
        slider.setProperty ("Step", 0, true);
        slider.prepareToPlay (sampleRate, blockSize);
        port.ensureStorageAllocated (ValueEventBuffer::reservedEvents);
        input.ensureStorageAllocated (eventsPerBlock);
        // Positions lie 64 / 512 = 0.125 samples apart, eight events to a sample, and the last is
        // at 511 * 0.125 = 63.875, still inside the block.
        for (int i = 0; i < eventsPerBlock; ++i)
            input.add (i, i * (double) blockSize / eventsPerBlock);
        // The array keeps the address of this object's own port, so a copied or moved SliderFeed
        // would still point at the old one.
        values.add (&port);
    }

    void processBlock (int queued)
    {
        // The values stay within -1 to -1000 and wrap, so each differs from the one before it and
        // from the input's 0 to 511.
        for (int i = 0; i < queued; ++i)
            slider.setValue (-1.0 - (++counter % 1000), true);
        // Processing leaves its output in port, as the count checked in run shows, so port is
        // refilled before every block.
        port.copyWithinReserve (input);
        slider.processPorts (audio, {}, values);
    }

    PanelSlider slider;
    ValueEventBuffer port, input;
    juce::Array<ValueEventBuffer*> values;
    juce::AudioBuffer<float> audio { 0, blockSize };
    int counter = 0;
};

const int queuedCases[] = { 0, 16 };

std::string benchmarkName (int queued) { return "panel/slider-" + std::to_string (queued) + "-queued"; }

void run (benchmark::State& state, int queued)
{
    SliderFeed feed;
    feed.processBlock (queued);
    for (auto _ : state)
        feed.processBlock (queued);

    // With 16 queued, the last block must leave 512 + 16 = 528 events in port; otherwise the time
    // would cover other work than the report states.
    if (feed.slider.getOutputHandOver().getNumDropped() != 0 || feed.port.getNumEvents() != eventsPerBlock + queued)
        state.SkipWithError ("values were lost");
}

void registerCases()
{
    for (auto q : queuedCases)
        benchmark::RegisterBenchmark (benchmarkName (q).c_str(), run, q)->Unit (benchmark::kMicrosecond);
}

void printBudget (const brivota::bench::Times& times)
{
    // 64 samples at 48 kHz last 1333.33 us. The times divided by this are in microseconds too, the
    // unit the cases are registered with.
    const double budget = 1.0e6 * blockSize / sampleRate;
    bool header = false;
    for (auto q : queuedCases)
    {
        auto it = times.find (benchmarkName (q));
        // A case that was filtered out has no time, so the heading waits for the first case that
        // has one.
        if (it == times.end())
            continue;
        if (! header)
            std::cout << "\nSlider: " << eventsPerBlock << " value events per " << blockSize << "-sample block at 48 kHz, budget "
                      << std::fixed << std::setprecision (2) << budget << " us per block\n";
        header = true;
        std::cout << "with " << std::setw (3) << q << " values queued by the message thread " << std::fixed << std::setprecision (2)
                  << std::setw (9) << it->second << " us per block " << std::setw (7) << 100.0 * it->second / budget << " % budget\n";
    }
}

const bool added = brivota::bench::addSection ({ registerCases, printBudget });
} // namespace
