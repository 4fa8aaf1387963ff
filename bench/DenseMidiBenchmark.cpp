// Times every block of the catalogue that takes MIDI alone under dense MIDI: 8, 512 and 4,000
// events per 64-sample block at 48 kHz, shared out over the block's inputs, as a render
// operation hands them over (each input's buffer filled afresh, then the block's processing).
// Prints each block's time per block, its share of the block's budget and its cost per event.
// A block with several MIDI outputs is timed twice: every output wired, and only its first (as
// it mostly is), since blocks skip the work of outputs without a wire.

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

/** One row: a block of the catalogue with a MIDI input, all of its outputs wired or only the first. */
struct Case
{
    juce::String block;
    bool firstOutputOnly;

    juce::String label() const { return firstOutputOnly ? block + " (1st out)" : block; }
};

/** The catalogue's blocks with a MIDI input, in catalogue order. */
const std::vector<Case>& cases()
{
    static const std::vector<Case> all = []
    {
        std::vector<Case> c;
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format().addBlockDescriptions (descriptions);
        for (auto* d : descriptions)
        {
            if (auto block = DenseMidi::create (format(), d->name); block != nullptr && block->getNumMidiInputPorts() > 0)
            {
                c.push_back ({ d->name, false });
                if (block->getNumMidiOutputPorts() > 1)
                    c.push_back ({ d->name, true });
            }
        }
        return c;
    }();
    return all;
}

std::string benchmarkName (const Case& c, int events)
{
    return "dense/" + c.label().replaceCharacters (" \\", "__").toStdString() + "/ev" + std::to_string (events);
}

std::map<std::string, juce::int64> droppedByCase;

void run (benchmark::State& state, Case c, int events)
{
    DenseBlockDriver driver (DenseMidi::create (format(), c.block));
    if (c.firstOutputOnly)
        driver.block->setWiredMidiOutputs (1);
    driver.shareOut (events);

    // Into the steady state of the blocks that hold MIDI back.
    for (int i = 0; i < 16; ++i)
        driver.process();

    const auto droppedBefore = brivota::MidiBufferTools::getNumDroppedEvents();
    for (auto _ : state)
        driver.process();
    droppedByCase[benchmarkName (c, events)] = brivota::MidiBufferTools::getNumDroppedEvents() - droppedBefore;
}

void registerCases()
{
    for (auto& c : cases())
        for (int events : eventCounts)
            benchmark::RegisterBenchmark (benchmarkName (c, events).c_str(), run, c, events)->Unit (benchmark::kMicrosecond);
}

void report (const brivota::bench::Times& times)
{
    const double budget = brivota::bench::blockBudget (DenseMidi::blockSize, DenseMidi::sampleRate);
    bool header = false;
    int missed = 0, measured = 0;

    for (auto& c : cases())
    {
        std::map<int, double> us;
        for (int events : eventCounts)
            if (auto it = times.find (benchmarkName (c, events)); it != times.end())
                us[events] = it->second;
        if (us.count (4000) == 0 || us.count (512) == 0)
            continue;

        if (! header)
        {
            std::cout << "\nDense MIDI: every block that takes MIDI, alone, per " << DenseMidi::blockSize << "-sample block at 48 kHz"
                      << " (budget " << std::fixed << std::setprecision (2) << budget << " us), the events shared out over its inputs;"
                      << " targets at 4,000 events: below " << targetPercent << " % of the budget, and a cost per event within "
                      << perEventGrowthLimit << " times that at 512\n"
                      << std::left << std::setw (30) << "block" << std::right << std::setw (10) << "us @8" << std::setw (10) << "us @512"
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

        std::cout << std::left << std::setw (30) << c.label().toStdString() << std::right << std::fixed << std::setprecision (2)
                  << std::setw (10) << us[8] << std::setw (10) << us[512] << std::setw (11) << us[4000] << std::setw (9)
                  << std::setprecision (1) << share << std::setw (11) << std::setprecision (1) << perEvent512 << std::setw (12)
                  << perEvent4000 << std::setw (8) << std::setprecision (2) << growth << std::setw (9)
                  << droppedByCase[benchmarkName (c, 4000)] << "  " << (met ? "met" : "MISSED") << "\n";
    }

    if (header)
        std::cout << "  " << (measured - missed) << " of " << measured << " blocks meet both targets\n";
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
