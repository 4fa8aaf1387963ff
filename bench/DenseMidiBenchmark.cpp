// Times every block of the catalogue that takes MIDI alone under dense MIDI: 8, 512 and 4,000
// events per 64-sample block at 48 kHz, shared out over the block's inputs, as a render
// operation hands them over (each input's buffer filled afresh, then the block's processing).
// Prints each block's time per block, its share of the block's budget and its cost per event.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "blocks/expression/ExpressionBlocks.h"
#include "blocks/midi_generators/MidiGeneratorBlocks.h"
#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "blocks/panel/PanelBlocks.h"
#include "blocks/values/ValueBlocks.h"
#include "lua/LuaBlocks.h"
#include "midi_transform/DenseBlockDriver.h"
#include "BenchSupport.h"

namespace
{
using brivota::test::DenseBlockDriver;
using brivota::test::DenseMidi;

const int eventCounts[] = { 8, 512, 4000 };
constexpr int targetPercent = 10;
constexpr double perEventGrowthLimit = 1.5;

brivota::InternalPluginFormat& format()
{
    static brivota::InternalPluginFormat f { nullptr };
    static const bool registered = []
    {
        brivota::registerMidiTransformBlocks (f);
        brivota::registerMidiGeneratorBlocks (f);
        brivota::registerValueBlocks (f);
        brivota::registerExpressionBlocks (f);
        brivota::registerPanelBlocks (f);
        brivota::registerLuaBlocks (f);
        return true;
    }();
    juce::ignoreUnused (registered);
    return f;
}

/** The catalogue's blocks with a MIDI input, in catalogue order. */
const std::vector<juce::String>& midiBlocks()
{
    static const std::vector<juce::String> names = []
    {
        std::vector<juce::String> n;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format().addBlockDescriptions (descriptions);
        for (auto* d : descriptions)
            if (auto block = DenseMidi::create (format(), d->name); block != nullptr && block->getNumMidiInputPorts() > 0)
                n.push_back (d->name);
        return n;
    }();
    return names;
}

std::string benchmarkName (const juce::String& block, int events)
{
    return "dense/" + block.replaceCharacters (" \\", "__").toStdString() + "/ev" + std::to_string (events);
}

std::map<std::string, juce::int64> droppedByCase;

void run (benchmark::State& state, juce::String name, int events)
{
    DenseBlockDriver driver (DenseMidi::create (format(), name));
    driver.shareOut (events);

    // Into the steady state of the blocks that hold MIDI back.
    for (int i = 0; i < 16; ++i)
        driver.process();

    const auto droppedBefore = brivota::MidiBufferTools::getNumDroppedEvents();
    for (auto _ : state)
        driver.process();
    droppedByCase[benchmarkName (name, events)] = brivota::MidiBufferTools::getNumDroppedEvents() - droppedBefore;
}

void registerCases()
{
    for (auto& name : midiBlocks())
        for (int events : eventCounts)
            benchmark::RegisterBenchmark (benchmarkName (name, events).c_str(), run, name, events)->Unit (benchmark::kMicrosecond);
}

void report (const brivota::bench::Times& times)
{
    const double budget = brivota::bench::blockBudget (DenseMidi::blockSize, DenseMidi::sampleRate);
    bool header = false;
    int missed = 0, measured = 0;

    for (auto& name : midiBlocks())
    {
        std::map<int, double> us;
        for (int events : eventCounts)
            if (auto it = times.find (benchmarkName (name, events)); it != times.end())
                us[events] = it->second;
        if (us.count (4000) == 0 || us.count (512) == 0)
            continue;

        if (! header)
        {
            std::cout << "\nDense MIDI: every block that takes MIDI, alone, per " << DenseMidi::blockSize << "-sample block at 48 kHz"
                      << " (budget " << std::fixed << std::setprecision (2) << budget << " us), the events shared out over its inputs;"
                      << " targets at 4,000 events: below " << targetPercent << " % of the budget, and a cost per event within "
                      << perEventGrowthLimit << " times that at 512\n"
                      << std::left << std::setw (26) << "block" << std::right << std::setw (10) << "us @8" << std::setw (10) << "us @512"
                      << std::setw (11) << "us @4000" << std::setw (9) << "budget%" << std::setw (11) << "ns/ev 512" << std::setw (12)
                      << "ns/ev 4000" << std::setw (8) << "growth" << std::setw (9) << "dropped" << "  targets\n";
            header = true;
        }

        const double perEvent512 = 1000.0 * us[512] / 512.0, perEvent4000 = 1000.0 * us[4000] / 4000.0;
        const double share = 100.0 * us[4000] / budget;
        const double growth = perEvent4000 / perEvent512;
        const bool met = share < targetPercent && growth <= perEventGrowthLimit;
        ++measured;
        missed += met ? 0 : 1;

        std::cout << std::left << std::setw (26) << name.toStdString() << std::right << std::fixed << std::setprecision (2)
                  << std::setw (10) << us[8] << std::setw (10) << us[512] << std::setw (11) << us[4000] << std::setw (9)
                  << std::setprecision (1) << share << std::setw (11) << std::setprecision (1) << perEvent512 << std::setw (12)
                  << perEvent4000 << std::setw (8) << std::setprecision (2) << growth << std::setw (9)
                  << droppedByCase[benchmarkName (name, 4000)] << "  " << (met ? "met" : "MISSED") << "\n";
    }

    if (header)
        std::cout << "  " << (measured - missed) << " of " << measured << " blocks meet both targets\n";
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
