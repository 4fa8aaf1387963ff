// "clock": how exactly the MIDI Clock places its ticks, and what it costs.
// - Jitter against the ideal tick times (24 PPQ at 120 BPM: one every 1000 samples) locked to a
//   play head that moves on like the device player's, over 10 simulated minutes at 48 kHz, for
//   several block sizes: largest and mean distance, ticks missing and doubled.
// - The same through a private dummy JACK server: the frames the probe client saw the ticks at.
// - The time of one 64-sample block at 24 PPQ with time code at 30 fps, against the block's
//   budget, and the allocations while rendering.

#include <benchmark/benchmark.h>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>

#include "BenchSupport.h"
#include "blocks/midi_generators/MIDIClock.h"
#include "engine/DeviceGraph.h"
#include "engine/JackDevices.h"
#include "midi_generators/ClockPlayHead.h"
#include "support/AllocationCounter.h"

namespace
{
using namespace brivota;

constexpr double sampleRate = 48000.0;
constexpr double idealSpacing = 1000.0;

struct Jitter
{
    double largest = 0, mean = 0;
    long ticks = 0, missing = 0, doubled = 0;
};

/** Ticks at their sample times against i * 1000: each nearest ideal tick counted once. */
Jitter measure (const std::vector<double>& times, double end)
{
    Jitter j;
    const auto expected = (long) std::ceil (end / idealSpacing);
    std::vector<int> hits ((size_t) expected, 0);
    double sum = 0;
    for (auto t : times)
    {
        const auto index = (long) std::llround (t / idealSpacing);
        const double distance = std::abs (t - (double) index * idealSpacing);
        j.largest = std::max (j.largest, distance);
        sum += distance;
        if (index >= 0 && index < expected)
            ++hits[(size_t) index];
    }
    for (auto h : hits)
    {
        j.missing += h == 0 ? 1 : 0;
        j.doubled += h > 1 ? h - 1 : 0;
    }
    j.ticks = (long) times.size();
    j.mean = times.empty() ? 0 : sum / (double) times.size();
    return j;
}

/** A MIDI Clock at 24 PPQ driven block by block, locked to a play head that moves on after each
    block as the device player's does. */
struct ClockRig
{
    explicit ClockRig (int size) : blockSize (size), audio (0, size)
    {
        *clock.subdivision = 7;
        clock.setPlayHead (&head);
        for (int i = 0; i < 2; ++i)
        {
            midi.add (buffers.add (new juce::MidiBuffer()));
            buffers.getLast()->ensureSize (2048);
        }
    }

    /** One block; the sample time of its start. */
    juce::int64 process()
    {
        const auto start = head.record.timeInSamples;
        for (auto* b : buffers)
            b->clear();
        clock.processMidiPorts (audio, midi);
        head.advance (blockSize);
        return start;
    }

    const int blockSize;
    MIDIClock clock;
    test::ClockPlayHead head;
    juce::OwnedArray<juce::MidiBuffer> buffers;
    juce::Array<juce::MidiBuffer*> midi;
    juce::AudioBuffer<float> audio;
};

Jitter simulate (int blockSize)
{
    ClockRig rig (blockSize);
    rig.clock.prepareToPlay (sampleRate, blockSize);

    std::vector<double> times;
    const juce::int64 total = (juce::int64) (10 * 60 * sampleRate);
    times.reserve ((size_t) (total / 1000 + 16));
    while (rig.head.record.timeInSamples < total)
    {
        const auto start = rig.process();
        for (const auto meta : *rig.buffers[0])
            times.push_back ((double) (start + meta.samplePosition));
    }
    return measure (times, (double) total);
}

std::map<std::string, Jitter>& jackResults()
{
    static std::map<std::string, Jitter> results;
    return results;
}

/** The clock in the program's graph on a dummy server of this period, played for 3 s; the
    tick frames relative to the first, against i * 1000. */
bool runJack (int period, Jitter& jitter, std::string& error)
{
    using namespace brivota::test;
    juce::String why;
    const auto jack = JackDevices::startSynchronous (period, why);
    if (jack == nullptr)
    {
        error = why.toStdString();
        return false;
    }
    auto& devices = *jack->devices;
    auto& probe = *jack->probe;
    devices.setMidiOutputEnabled (probe.midiInName(), true);

    DeviceGraph graph (devices);
    auto owned = std::make_unique<MIDIClock>();
    *owned->subdivision = 7;
    const auto clockId = graph.graph.addNode (std::move (owned))->nodeID;
    graph.connectMidi (clockId, graph.addIO (AudioGraphIOProcessor::midiOutputNode, probe.midiInName()));
    if (! graph.waitUntilRendering() || ! probe.waitForCycles (4))
    {
        error = "the graph did not run";
        return false;
    }
    graph.player.setBpm (120.0);
    graph.player.transportRewind();
    graph.player.transportPlay (true);
    pumpUntil ([&] { return probe.receivedCount() >= 144; }, 20000);
    graph.player.transportPlay (false);

    std::vector<double> times;
    const auto all = probe.receivedWithFrames();
    for (auto& m : all)
        times.push_back ((double) (m.frame - all.front().frame));
    jitter = measure (times, times.empty() ? 0.0 : times.back() + 1.0);
    return ! times.empty();
}

void runJackCase (benchmark::State& state, int period)
{
    for (auto _ : state)
    {
        Jitter j;
        std::string error;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        if (! runJack (period, j, error))
        {
            state.SkipWithError (error.c_str());
            return;
        }
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - started) * 1.0e-3);
        jackResults()["period " + std::to_string (period)] = j;
    }
}

const char* const budgetName = "clock/MIDI Clock 24 PPQ + MTC 30 fps, 64 samples";
int budgetAllocations = -1;

void runBudget (benchmark::State& state)
{
    constexpr int blockSize = 64;
    ClockRig rig (blockSize);
    *rig.clock.mtcEnabled = true;
    *rig.clock.smpteType = 2;
    rig.clock.prepareToPlay (sampleRate, blockSize);
    for (int i = 0; i < 10; ++i)
        rig.process();

    {
        test::ScopedAllocationCounter allocations;
        for (int i = 0; i < 10000; ++i)
            rig.process();
        budgetAllocations = allocations.getCount();
    }

    for (auto _ : state)
        rig.process();
}

void registerCases()
{
    benchmark::RegisterBenchmark (budgetName, runBudget)->Unit (benchmark::kMicrosecond);
    if (test::JackTestServer::findJackd().isNotEmpty())
        for (int period : { 64, 256, 1024 })
            benchmark::RegisterBenchmark (("clock/jack/period:" + std::to_string (period)).c_str(), runJackCase, period)
                ->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
}

void printJitter (const std::string& label, const Jitter& j)
{
    std::cout << std::left << std::setw (20) << label << std::right << std::fixed << std::setprecision (3)
              << std::setw (10) << j.largest << std::setw (10) << j.mean << std::setw (10) << j.ticks
              << std::setw (9) << j.missing << std::setw (9) << j.doubled << "\n";
}

void report (const brivota::bench::Times& times)
{
    std::cout << "\nclock: MIDI Clock at 24 PPQ, 120 BPM, locked to the play head; distance from the ideal tick "
                 "(samples or frames), target at most 1, none missing\n"
              << std::left << std::setw (20) << "case" << std::right << std::setw (10) << "largest" << std::setw (10)
              << "mean" << std::setw (10) << "ticks" << std::setw (9) << "missing" << std::setw (9) << "doubled" << "\n";
    for (int blockSize : { 64, 256, 500, 1024 })
        printJitter ("10 min, " + std::to_string (blockSize) + " samples", simulate (blockSize));
    for (auto& [label, j] : jackResults())
        printJitter ("JACK " + label, j);

    if (auto t = times.find (budgetName); t != times.end())
    {
        const double budget = brivota::bench::blockBudget (64, sampleRate);
        std::cout << "\nclock: MIDI Clock, 24 PPQ and time code at 30 fps, per 64-sample block at 48 kHz, budget "
                  << std::setprecision (1) << budget << " us, target below 0.5 %; allocations " << budgetAllocations << "\n";
        brivota::bench::printBudgetRow ("MIDI Clock", t->second, budget);
    }
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
