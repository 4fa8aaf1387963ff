// Times the plug-in edition's processBlock as a host calls it: the project "MIDI Input (from
// host) -> MIDI Transposer Up -> MIDI Output (to host)", 64-sample blocks at 48 kHz, a note in
// every block, the graph in single and in double precision. Target: below 2 % of the block's
// time; the report also prints what the double path costs more (its two converting copies).

#include <iomanip>
#include <iostream>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "engine/IOPluginFormat.h"
#include "plugin/TesselAudioProcessor.h"
#include "support/AllocationCounter.h"

namespace
{
using namespace brivota;

constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

const std::string floatName = "plugin/transposer project, float";
const std::string doubleName = "plugin/transposer project, double";
// Filled by run and read by report, under the benchmark's name. When the library calls run again
// to settle the iteration count, the last call's figure stays.
std::map<std::string, int> allocations;

AudioProcessorGraph::NodeID addNode (TesselAudioProcessor& p, const juce::PluginDescription& d)
{
    AudioProcessorGraph::NodeID id = 0;
    p.getDocument().addPlugin (d, { 0, 0 }, id);
    return id;
}

// The name must match exactly; without a match the caller gets a default-constructed description.
juce::PluginDescription ioNamed (TesselAudioProcessor& p, const juce::String& name)
{
    juce::Array<juce::PluginDescription> list;
    p.getIOFormat()->appendIODescriptions (list);
    for (auto& d : list)
        if (d.name == name)
            return d;
    return {};
}

void wire (TesselAudioProcessor& p, AudioProcessorGraph::NodeID from, AudioProcessorGraph::NodeID to)
{
    AudioProcessorGraph::NodeAndChannel s, d;
    s.nodeID = from;
    s.channel = 4096;
    d.nodeID = to;
    d.channel = 4096;
    p.getGraph().addConnection (AudioProcessorGraph::Connection (s, d, 0xff00ff00, 0, false, false));
}

void run (benchmark::State& state, bool useDouble, const std::string& name)
{
    TesselAudioProcessor processor;
    juce::PluginDescription transposer;
    transposer.name = "MIDI Transposer Up";
    transposer.pluginFormatName = "Internal";
    const auto in = addNode (processor, ioNamed (processor, "MIDI Input (from host)"));
    const auto block = addNode (processor, transposer);
    const auto out = addNode (processor, ioNamed (processor, "MIDI Output (to host)"));
    wire (processor, in, block);
    wire (processor, block, out);

    // The setting is written before prepareToPlay, and a pending rebuild is carried out before the
    // check, so that the check sees the graph the timed blocks will run.
    processor.getSettingsFile().getUserSettings().setValue ("doublePrecisionProcessing", useDouble);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.getGraph().rebuildNowIfPending();
    // Without this check both cases could time the same path, and the difference printed by report
    // would mean nothing.
    if (processor.getGraph().isUsingDoublePrecision() != useDouble)
    {
        state.SkipWithError ("the graph did not take the precision");
        return;
    }

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto oneBlock = [&]
    {
        // processBlock hands its events back in the buffer it was given, so the last block's
        // output is cleared first. Sample 7 lies within the block's 0 to 63.
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 7);
        processor.processBlock (audio, midi);
    };
    // This first block stays out of both the allocation count and the timing, and shows whether
    // one note in gives one event out.
    oneBlock();
    if (midi.getNumEvents() != 1)
    {
        state.SkipWithError ("the project did not answer");
        return;
    }

    {
        // The inner scope ends the counting before the timed loop starts. The count is read before
        // operator[] can allocate a map entry, since an assignment evaluates its right side first
        // from C++17 on.
        brivota::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            oneBlock();
        allocations[name] = counter.getCount();
    }

    for (auto _ : state)
        oneBlock();
}

void registerCases()
{
    // The name is also passed to run, which uses it as the key into allocations.
    benchmark::RegisterBenchmark (floatName.c_str(), run, false, floatName)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (doubleName.c_str(), run, true, doubleName)->Unit (benchmark::kMicrosecond);
}

void report (const brivota::bench::Times& times)
{
    // A block lasts 64 / 48000 s = 1333.3 us, so the 2 % target is about 26.7 us.
    brivota::bench::printBudgetRows (times, "Plug-in: the transposer project through processBlock per ",
                                     { { floatName, "float" }, { doubleName, "double" } }, blockSize, sampleRate, 2);
    // For a case that did not run, operator[] would insert a zero and print it as if it had been
    // counted, hence the test on times.
    for (const auto* name : { &floatName, &doubleName })
        if (times.count (*name) != 0)
            std::cout << "Plug-in: " << *name << ": allocations in 100 blocks " << allocations[*name] << "\n";
    if (times.count (floatName) != 0 && times.count (doubleName) != 0)
        std::cout << std::fixed << std::setprecision (3) << "Plug-in: the double path costs "
                  << times.at (doubleName) - times.at (floatName) << " us more per block\n";
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
