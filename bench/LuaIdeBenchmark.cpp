// The script IDE of a "LUA Script" block, without a display: one tick of its 15 ms timer after
// the log changed (a log kept near its 4,000-character cut, one line added) and a parameter
// changed (all 127 bars take their values again); and building the block's editor with its IDE
// (code, 127 parameter rows, menus, key mappings, theme), then deleting it.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "lua/LuaScriptProcessor.h"
#include "lua/LuaScriptProcessorEditor.h"
#include "lua/ScriptTestBlock.h"
#include "BenchSupport.h"

namespace
{
using namespace brivota;

const char* const theme =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<theme>\n"
    "  <color target=\"Default\" hex=\"ffd0d0d0\"/>\n  <color target=\"Background\" hex=\"ff1f1d1b\"/>\n"
    "  <color target=\"Comment\" hex=\"ff808080\"/>\n  <color target=\"Keyword\" hex=\"ffc0a0ff\"/>\n"
    "  <font priority=\"1\" typeface=\"DejaVu Sans Mono\" size=\"14\" hinted=\"false\"/>\n</theme>\n";

struct IdeBench
{
    IdeBench()
    {
        folder.write ("examples/generators/default.lua", "function plugin_processBlock () end\n");
        folder.write ("themes/mono dark.xml", theme);
        folder.write ("prefs.xml", "<KEYMAPPINGS basedOnDefaults=\"1\"/>\n");
        block = std::make_unique<LuaScriptProcessor> (LuaLibrary::getInstance(), folder.get());
        block->prepareToPlay (48000.0, 64);
    }

    test::ScratchLuaFolder folder;
    std::unique_ptr<LuaScriptProcessor> block;
};

void timerTick (benchmark::State& state)
{
    IdeBench bench;
    auto& block = *bench.block;
    std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditorIfNeeded());
    auto* ide = block.getIdeWindow();
    if (ide == nullptr)
    {
        state.SkipWithError ("no IDE");
        return;
    }
    ide->showTab (ScriptIdeWindow::parametersTab);

    const juce::String line = "a log line of some sixty characters, as scripts print them";
    while (block.getHost().getLog().length() < 3900)
        block.getHost().addLog (line);

    int n = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (state.range (0) == 3)
        {
            // Worst case: the whole text differs from what the view shows (the log was cut).
            block.getHost().clearLog();
            ide->refresh();
            while (block.getHost().getLog().length() < 3900)
                block.getHost().addLog (line + juce::String (n));
        }
        else if (state.range (0) != 2)
        {
            block.getHost().addLog (line + juce::String (n));
        }
        if (state.range (0) != 1)
            block.setParameter (n % LuaScriptProcessor::numScriptParameters, (float) (n % 100) / 100.0f);
        ++n;
        state.ResumeTiming();
        ide->refresh();
    }
    if (ide->getBottomPane().getLogView().getText() != block.getHost().getLog())
        state.SkipWithError ("the log view does not show the log");
}

void buildEditor (benchmark::State& state)
{
    IdeBench bench;
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (bench.block->createEditorIfNeeded());
        benchmark::DoNotOptimize (editor.get());
    }
}

void registerCases()
{
    // 0: both changed; 1: the log alone; 2: the parameters alone; 3: a whole new log and the parameters.
    benchmark::RegisterBenchmark ("lua/ide timer tick", timerTick)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("lua/ide build editor", buildEditor)->Unit (benchmark::kMillisecond);
}

void report (const brivota::bench::Times& times)
{
    auto find = [&times] (const char* name) { auto it = times.find (name); return it == times.end() ? -1.0 : it->second; };
    const double tick = find ("lua/ide timer tick/0"), logOnly = find ("lua/ide timer tick/1"),
                 paramsOnly = find ("lua/ide timer tick/2"), wholeLog = find ("lua/ide timer tick/3"), build = find ("lua/ide build editor");
    if (tick < 0 && build < 0)
        return;
    std::cout << "\nScript IDE:\n" << std::fixed << std::setprecision (3);
    if (tick >= 0)
        std::cout << "  timer tick, 4,000-character log changed, 127 bars refreshed: " << tick
                  << " us (target below 2000 us); the log alone " << logOnly << " us, the bars alone " << paramsOnly
                  << " us; a whole new 3,900-character log and the bars " << wholeLog << " us\n";
    if (build >= 0)
        std::cout << "  building the editor with its IDE: " << build << " ms (target below 300 ms)\n";
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
