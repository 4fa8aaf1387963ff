// The "LUA Script" block processed on a render thread while the message thread sets its
// parameters, saves and restores its state and compiles: parameter values cross without a lock,
// the render thread never waits, and no change is lost to the reports.

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "ScriptTestBlock.h"
#include "lua/LuaScriptProcessor.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

const char* const script =
    "local ffi = require ('ffi')\n"
    "local params = ffi.cast ('double*', plugin_params)\n"
    "function plugin_processBlock (n, channels)\n"
    "  local c = ffi.cast ('float**', channels)\n"
    "  for i = 0, n - 1 do c[0][i] = c[0][i] * params[0] end\n"
    "  plugin_setParameter (1, params[0])\n"
    "end\n"
    "function plugin_paramChanged (i) local x = params[i] end\n";

TEST (LuaBlockThreadTest, TheRenderThreadAndTheMessageThreadShareTheBlock)
{
    ScratchLuaFolder folder;
    LuaScriptProcessor block (LuaLibrary::getInstance(), folder.get());
    block.prepareToPlay (48000.0, 64);
    // This test's render thread has no real-time priority: on a busy machine it can be preempted
    // for longer than a block's budget, which would stop the script as a runaway.
    block.getHost().setBudgets (std::chrono::seconds (10), LuaScriptHost::messageBudget);
    ASSERT_TRUE (block.compileScript (script));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::vector<double> lastReportedFor2;
    lastReportedFor2.reserve (1 << 16);

    std::thread render ([&]
    {
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        ValueEventBuffer values[2];
        for (auto& v : values)
            v.ensureStorageAllocated (4096);
        juce::Array<juce::MidiBuffer*> midiList { &midi };
        juce::Array<ValueEventBuffer*> valueList { &values[0], &values[1] };

        while (! stop.load())
        {
            for (auto& v : values)
                v.clear();
            values[0].add (3.0, 0.0);
            values[1].add (0.25 * (blocks.load() % 4), 0.0);
            audio.clear();
            block.processPorts (audio, midiList, valueList);
            for (int i = 0; i < values[0].getNumEvents(); ++i)
                if (values[0].getValueAt (i) == 2.0 && lastReportedFor2.size() < lastReportedFor2.capacity())
                    lastReportedFor2.push_back (values[1].getValueAt (i));
            ++blocks;
        }
    });

    // The message thread meanwhile: host changes, state round trips, compiles.
    const auto start = juce::Time::getMillisecondCounter();
    juce::MemoryBlock state;
    int round = 0;
    // Parameter 2 never takes 0, the value a report starts from: whatever block first sees it
    // reports it, however the two threads are scheduled.
    auto valueFor2 = [] (int r) { return (float) (r % 4 + 1) * 0.25f; };
    while (juce::Time::getMillisecondCounter() - start < 300 || blocks.load() < 50 || round < 20)
    {
        block.setParameter (0, (float) (round % 3) * 0.5f);
        block.setParameter (2, valueFor2 (round));
        EXPECT_TRUE (block.getParameterText (0).isNotEmpty());
        block.getStateInformation (state);
        if (round % 10 == 0)
        {
            block.setStateInformation (state.getData(), (int) state.getSize());
            block.recompile();
        }
        ++round;
    }
    stop = true;
    render.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (round, 0);

    // The last value the message thread set is the last one reported: no change is lost.
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    ValueEventBuffer values[2];
    juce::Array<juce::MidiBuffer*> midiList { &midi };
    juce::Array<ValueEventBuffer*> valueList { &values[0], &values[1] };
    block.processPorts (audio, midiList, valueList);
    for (int i = 0; i < values[0].getNumEvents(); ++i)
        if (values[0].getValueAt (i) == 2.0)
            lastReportedFor2.push_back (values[1].getValueAt (i));
    ASSERT_FALSE (lastReportedFor2.empty());
    EXPECT_EQ (lastReportedFor2.back(), (double) valueFor2 (round - 1));
    EXPECT_TRUE (block.getHost().isReady()) << logLines (block.getHost()).joinIntoString ("\n");
}

} // namespace
} // namespace brivota::test
