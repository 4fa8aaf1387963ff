// Scripts that never return are stopped within their budget, whichever call runs them and
// whatever they do to escape (catching the stop, the JIT compiler, the hook, coroutines,
// metamethods, a loop of few instructions that moves much memory): the script is stopped like
// any failed call, the reason logged.

#include <chrono>
#include <functional>
#include <thread>
#include <gtest/gtest.h>

#include "ScriptTestBlock.h"
#include "lua/ScriptDeadline.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
using namespace std::chrono;
using SteadyClock = steady_clock;

/** Time a stopped call may take beyond its budget on a loaded machine. */
const milliseconds slack { 1500 * waitScale };

juce::File buildLuaFolderPath() { return juce::File (BRIVOTA_BUILD_DATA_DIR).getChildFile ("LUA"); }

class RunawayTest : public ::testing::Test
{
protected:
    RunawayTest() { block.host = &host; }

    milliseconds timed (const std::function<void()>& f)
    {
        const auto start = SteadyClock::now();
        f();
        return duration_cast<milliseconds> (SteadyClock::now() - start);
    }

    LuaFolder folder { buildLuaFolderPath() };
    ScriptTestBlock block;
    LuaScriptHost host { block, LuaLibrary::getInstance(), folder };
};

TEST_F (RunawayTest, EachMessageThreadCallIsStoppedWithinItsBudget)
{
    const milliseconds budget { 100 };
    juce::Image image (juce::Image::RGB, 8, 8, true);

    struct Case
    {
        const char* what;
        const char* script;
        std::function<void (LuaScriptHost&)> run;
        const char* logged;   // the start of the line; its end says why
        const char* build = nullptr;   // called first, untimed, without the short budget
    };
    const Case cases[] = {
        { "the chunk", "while true do end", [] (LuaScriptHost& h) { h.compile(); },
          "" },
        { "script_init", "function script_init () while true do end end", [] (LuaScriptHost& h) { h.compile(); },
          "error calling script_init() : " },
        { "gui_paint", "function gui_paint (g) while true do end end",
          [&image] (LuaScriptHost& h) { juce::Graphics g (image); EXPECT_FALSE (h.guiPaint (g)); },
          "error calling gui_paint() : " },
        { "a console line", "x = 1",
          [] (LuaScriptHost& h) { h.runConsoleLine ("while true do end"); },
          "error calling console_runline() : " },
        { "a loop that catches the stop", "function f () while true do pcall (function () while true do end end) end end",
          [] (LuaScriptHost& h) { EXPECT_FALSE (h.call ("f")); },
          "error calling f() : " },
        { "a loop that turns the JIT compiler on", "function f () jit.on () local i = 0 while true do i = i + 1 end end",
          [] (LuaScriptHost& h) { EXPECT_FALSE (h.call ("f")); },
          "error calling f() : " },
        { "a loop after removing the hook", "function f () debug.sethook () while true do end end",
          [] (LuaScriptHost& h) { EXPECT_FALSE (h.call ("f")); },
          "error calling f() : " },
        { "a loop in a coroutine", "function f () coroutine.wrap (function () while true do end end) () end",
          [] (LuaScriptHost& h) { EXPECT_FALSE (h.call ("f")); },
          "error calling f() : " },
        // Few instructions a pass, each moving more memory: the clock is read as memory is taken.
        { "a string that grows a megabyte a pass", "function f () local s = '' while true do s = s .. string.rep ('x', 2^20) end end",
          [] (LuaScriptHost& h) { EXPECT_FALSE (h.call ("f")); },
          "error calling f() : " },
        { "a loop in a string's metamethod", "local t = setmetatable ({}, { __tostring = function () while true do end end })\n"
                                             "function f () print (t) end",
          [] (LuaScriptHost& h) { EXPECT_FALSE (h.call ("f")); },
          "error calling f() : " },
        // Few instructions a pass, each a long C call: the count hook alone would come seconds late.
        { "a plain find over 64 MB in a loop", "local big\n"
                                               "function build () big = string.rep (string.rep ('a', 2^16), 2^10) end\n"
                                               "function f () while true do big:find ('b', 1, true) end end",
          [] (LuaScriptHost& h) { EXPECT_FALSE (h.call ("f")); },
          "error calling f() : ", "build" },
        { "a full collection of 300,000 live tables in a loop", "local kept = {}\n"
                                                                "function build () for i = 1, 300000 do kept[i] = {} end end\n"
                                                                "function f () while true do collectgarbage () end end",
          [] (LuaScriptHost& h) { EXPECT_FALSE (h.call ("f")); },
          "error calling f() : ", "build" },
        // The globals read for a function the script lacks: their __index is the script's code.
        { "an __index of the globals that loops", "function script_init () end\n"
                                                  "setmetatable (_G, { __index = function () while true do end end })",
          [] (LuaScriptHost& h) { EXPECT_EQ (h.getParameterName (3), ""); },
          "error calling plugin_getParameterName() : " },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.setBudgets (LuaScriptHost::audioBudget, budget);
        host.setScriptText (c.script);
        if (juce::String (c.what) != "the chunk" && juce::String (c.what) != "script_init")
        {
            ASSERT_TRUE (host.compile());
        }
        if (c.build != nullptr)
        {
            host.setBudgets (LuaScriptHost::audioBudget, seconds (60));
            ASSERT_TRUE (host.call (c.build)) << host.getLog();
            host.setBudgets (LuaScriptHost::audioBudget, budget);
        }

        const auto took = timed ([&] { c.run (host); });
        EXPECT_GE (took, budget);
        EXPECT_LT (took, budget + slack);
        EXPECT_FALSE (host.isReady());
        // The stop raised inside a coroutine may carry where it left it.
        const auto last = host.getLog().fromLastOccurrenceOf ("\n", false, false).fromFirstOccurrenceOf (" - ", false, false);
        EXPECT_TRUE (last.startsWith (c.logged)) << last;
        EXPECT_TRUE (last.endsWith ("script stopped: it ran longer than 100 ms")) << last;
    }
}

TEST_F (RunawayTest, TheChunkIsStoppedAfterAboutTwoSeconds)
{
    host.setScriptText ("local i = 0 while true do i = i + 1 end");
    const auto took = timed ([this] { EXPECT_FALSE (host.compile()); });
    EXPECT_GE (took, LuaScriptHost::messageBudget);
    EXPECT_LT (took, LuaScriptHost::messageBudget + slack);
    EXPECT_TRUE (host.getLog().endsWith ("script stopped: it ran longer than 2000 ms"));

    // The next script runs at the usual pace.
    EXPECT_TRUE (compileScript (host, "function f () local s = 0 for i = 1, 1e6 do s = s + i end return s end"));
    EXPECT_EQ (host.callReturningString ("f"), "500000500000");
}

TEST_F (RunawayTest, ProcessBlockOnARenderThreadIsStoppedWithinTheAudioBudget)
{
    struct Case { const char* function; int numSamples; milliseconds budget; };
    const Case cases[] = {
        { "plugin_processBlock", 64, LuaScriptHost::audioBudget },   // 1.3 ms of audio: the few ms apply
        { "plugin_processBlock", 4800, milliseconds (100) },         // the block's own length is longer
        { "plugin_paramChanged", 0, LuaScriptHost::audioBudget },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.function + juce::String (" ") + juce::String (c.numSamples));
        ASSERT_TRUE (compileScript (host, "function plugin_processBlock () while true do end end\n"
                                          "function plugin_paramChanged () while true do end end"));
        float left[4800] {}, right[4800] {};
        float* channels[] = { left, right };
        bool called = true;
        milliseconds took {};

        std::thread render ([&]
        {
            took = timed ([&]
            {
                called = juce::String (c.function) == "plugin_paramChanged"
                             ? host.paramChanged (3)
                             : host.processBlock (c.numSamples, channels, nullptr, nullptr, 48000.0);
            });
        });
        render.join();

        EXPECT_FALSE (called);
        EXPECT_GE (took, c.budget);
        EXPECT_LT (took, c.budget + slack);
        EXPECT_FALSE (host.isReady());

        const auto line = "error calling " + juce::String (c.function) + "() : script stopped: it ran longer than "
                          + juce::String ((int) c.budget.count()) + " ms";
        EXPECT_TRUE (pumpUntil ([&] { return host.getLog().endsWith (line); })) << host.getLog().getLastCharacters (200);
    }
}

TEST_F (RunawayTest, AScriptWithinItsBudgetOrHeldBackWithoutRunningGoesOn)
{
    ASSERT_TRUE (compileScript (host,
        "local ffi = require ('ffi')\n"
        "ffi.cdef 'int usleep (unsigned int)'\n"
        "function plugin_processBlock (n)\n"
        "  if n == 4800 then local t = os.clock () while os.clock () - t < 0.01 do end\n"
        // Off the CPU past the deadline, as a thread the system holds back, then a little work:
        // at least one hook interval (two instructions a turn), far less than the grace even
        // on a loaded machine.
        "  else ffi.C.usleep (20000) local s = 0 for i = 1, 8000 do s = s + i end end\n"
        "end"));
    float left[4800] {}, right[4800] {};
    float* channels[] = { left, right };

    std::thread render ([&]
    {
        EXPECT_TRUE (host.processBlock (4800, channels, nullptr, nullptr, 48000.0));
        EXPECT_TRUE (host.processBlock (64, channels, nullptr, nullptr, 48000.0));
    });
    render.join();
    EXPECT_TRUE (host.isReady());
    EXPECT_FALSE (host.getLog().contains ("stopped"));
}

// The thread's clock counts a stall of the machine between two looks at it as running (measured
// on a virtual machine: 1-4 ms jumps in a loop that does 10 us of work between looks). Such a
// jump past the grace alone stops no call; a call still running at the next look is stopped.
TEST (ScriptDeadlineGrace, OneJumpOfTheThreadsClockStopsNothingRunningOnStops)
{
    LuaRuntime r;
    ASSERT_FALSE (r.hasError());
    r.openLibs();
    ScriptDeadline::guard (r);

    ScriptDeadline::Scope call (r, milliseconds (1));
    std::this_thread::sleep_for (milliseconds (5));
    EXPECT_FALSE (call.isPastDeadline()) << "held back off the processor";

    // Between two looks, the thread is charged three times the grace.
    const auto start = ScriptDeadline::threadCpuMicroseconds();
    while (ScriptDeadline::threadCpuMicroseconds() - start < 3 * ScriptDeadline::grace.count()) {}
    EXPECT_FALSE (call.isPastDeadline());
    EXPECT_FALSE (call.hasExpired());

    EXPECT_TRUE (call.isPastDeadline());
    EXPECT_EQ (call.getReason(), ScriptDeadline::Reason::time);
    EXPECT_STREQ (call.getMessage(), "script stopped: it ran longer than 1 ms");
}

} // namespace
} // namespace brivota::test
