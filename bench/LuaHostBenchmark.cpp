// Times calls into a script through its host, as the audio thread makes them: an empty
// plugin_processBlock (lock, arguments, deadline and hook, pcall) against the budget of a
// 64-sample block at 48 kHz; and a gain over 2 x 64 samples by FFI, through the host (JIT
// compiler off, hook on) and in plain LuaJIT states with the compiler on and off, to show what
// the runaway stop costs a script.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "lua/ScriptTestBlock.h"
#include "lua/LuaScriptHost.h"
#include "BenchSupport.h"

namespace
{
using namespace brivota;

constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

struct Audio
{
    Audio() { for (int i = 0; i < blockSize; ++i) left[i] = right[i] = 0.001f * (float) i; }
    float left[blockSize], right[blockSize];
    float* channels[2] { left, right };
    juce::MidiBuffer midi;
};

void hostCall (benchmark::State& state, const char* script)
{
    test::ScratchLuaFolder folder;
    test::ScriptTestBlock block;
    LuaScriptHost host (block, LuaLibrary::getInstance(), folder.get());
    host.setScriptText (script);
    if (! host.compile())
    {
        state.SkipWithError ("the script does not compile");
        return;
    }
    Audio audio;
    for (auto _ : state)
        if (! host.processBlock (blockSize, audio.channels, &audio.midi, nullptr, sampleRate))
            state.SkipWithError ("the script was not called");
}

/** The same call with none of the host: a plain state, no hook, no lock; the JIT compiler on or
    off. */
void plainCall (benchmark::State& state, bool jitOn)
{
    LuaRuntime r;
    test::ScriptTestBlock block;
    if (r.hasError())
    {
        state.SkipWithError ("no LuaJIT");
        return;
    }
    r.openLibs();
    if (! jitOn)
        r.setJitMode (0, lua::jitModeEngine | lua::jitModeOff);
    r.pushLightUserdata (block.getScriptParameters());
    r.setField (lua::globalsIndex, "plugin_params");
    if (! LuaScriptHost::loadChunk (r, test::gainScript).isEmpty() || r.pcall (0, 0) != lua::ok)
    {
        state.SkipWithError ("the script does not run");
        return;
    }
    Audio audio;
    for (auto _ : state)
    {
        r.getField (lua::globalsIndex, "plugin_processBlock");
        r.pushNumber (blockSize);
        r.pushLightUserdata (audio.channels);
        r.pushLightUserdata (&audio.midi);
        r.pushLightUserdata (nullptr);
        r.pushNumber (sampleRate);
        if (r.pcall (5, 0) != lua::ok)
            state.SkipWithError ("the call failed");
    }
}

void registerCases()
{
    benchmark::RegisterBenchmark ("lua/host call", hostCall, "function plugin_processBlock () end")->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("lua/gain by host", hostCall, test::gainScript)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("lua/gain plain JIT", plainCall, true)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("lua/gain plain interpreter", plainCall, false)->Unit (benchmark::kMicrosecond);
}

void report (const brivota::bench::Times& times)
{
    const double budget = 1.0e6 * blockSize / sampleRate;
    auto find = [&times] (const char* name) { auto it = times.find (name); return it == times.end() ? -1.0 : it->second; };
    const double call = find ("lua/host call"), hosted = find ("lua/gain by host"), plain = find ("lua/gain plain JIT"),
                 interpreted = find ("lua/gain plain interpreter");
    if (call < 0)
        return;

    std::cout << "\nScript calls: " << blockSize << "-sample block at 48 kHz, budget " << std::fixed << std::setprecision (2)
              << budget << " us\n"
              << std::left << std::setw (44) << "empty plugin_processBlock through the host" << std::right
              << std::setprecision (3) << std::setw (9) << call << " us " << std::setprecision (3) << std::setw (7)
              << 100.0 * call / budget << " % budget (target below 1 %)\n";
    if (hosted > 0 && plain > 0)
        std::cout << std::left << std::setw (44) << "gain 2 x 64 by FFI, host (JIT off, hook)" << std::right << std::setw (9)
                  << hosted << " us " << std::setw (7) << 100.0 * hosted / budget << " % budget\n"
                  << std::left << std::setw (44) << "gain 2 x 64 by FFI, plain state (JIT on)" << std::right << std::setw (9)
                  << plain << " us " << std::setw (7) << 100.0 * plain / budget << " % budget; host / plain "
                  << std::setprecision (2) << hosted / plain << "\n";
    if (hosted > 0 && interpreted > 0)
        std::cout << std::left << std::setw (44) << "gain 2 x 64 by FFI, plain state (JIT off)" << std::right
                  << std::setprecision (3) << std::setw (9) << interpreted << " us " << std::setw (7)
                  << 100.0 * interpreted / budget << " % budget; host / plain " << std::setprecision (2)
                  << hosted / interpreted << "\n";
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
