// Times building the plug-in edition's editor: the first one of the process, which also makes
// the catalogue and the Blocks menu (until its start-up thread is done), and later ones, which
// find them made. Targets: below 2 s and below 500 ms. Needs a display (with-display.sh).

#include <iomanip>
#include <iostream>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "plugin/MainHostWindow.h"
#include "plugin/TesselAudioProcessor.h"
#include "support/TestSupport.h"

namespace
{
using namespace brivota;
using Editor = brivota::plugin::MainHostWindow;

double firstMs = -1.0;

/** One editor built, shown and started; returns its time in milliseconds. */
double buildOne (TesselAudioProcessor& processor)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<Editor> editor (static_cast<Editor*> (processor.createEditor()));
    editor->addToDesktop (0);
    editor->setVisible (true);
    test::pumpUntil ([&] { return ! editor->getStartupThread().isThreadRunning(); }, 20000);
    const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
    editor.reset();
    return ms;
}

void editor (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("no display: run under tests/support/with-display.sh");
        return;
    }

    TesselAudioProcessor processor;
    if (firstMs < 0.0)
    {
        TesselAudioProcessor::sharedKnownPluginList.clear();
        TesselAudioProcessor::sharedBlockDescriptions.clear();
        firstMs = buildOne (processor);
    }

    for (auto _ : state)
    {
        const auto ms = buildOne (processor);
        state.SetIterationTime (ms / 1000.0);
    }
}

void report (const brivota::bench::Times& times)
{
    if (firstMs < 0.0)
        return;
    std::cout << "\nPlug-in editor:\n" << std::left << std::setw (58) << "first editor, catalogue made" << std::right
              << std::fixed << std::setprecision (1) << std::setw (10) << firstMs << " ms   (target: under 2000 ms)\n";
    for (auto& [name, ms] : times)
        if (name.rfind ("plugin/editor", 0) == 0 && name.size() >= 7 && name.compare (name.size() - 7, 7, "_median") == 0)
            std::cout << std::left << std::setw (58) << "later editor (median)" << std::right << std::fixed
                      << std::setprecision (1) << std::setw (10) << ms << " ms   (target: under 500 ms)\n";
}

void registerCases()
{
    benchmark::RegisterBenchmark ("plugin/editor", editor)
        ->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (3)->Repetitions (5)->ReportAggregatesOnly (true);
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
