// What bounds a script besides its time: how deep its calls nest (a callback that sets a
// parameter is called back; a __tostring that prints calls print again) and how much memory its
// state holds. A script within the bounds runs as before; past them it is stopped, the reason
// logged once, and a new compile starts afresh.

#include <thread>
#include <gtest/gtest.h>

#include "ScriptTestBlock.h"
#include "lua/ScriptDeadline.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

class ScriptLimitsTest : public ::testing::Test
{
protected:
    ScriptLimitsTest() { block.host = &host; }

    int countInLog (const juce::String& text)
    {
        int n = 0;
        for (auto& line : logLines (host))
            if (line.contains (text))
                ++n;
        return n;
    }

    ScratchLuaFolder folder;
    ScriptTestBlock block;
    LuaScriptHost host { block, LuaLibrary::getInstance(), folder.get() };
};

TEST_F (ScriptLimitsTest, ParametersThatSetEachOtherRunUpToTheDepthAndAreStoppedPastIt)
{
    struct Case { int links; bool stopped; };
    // Each parameter i sets i + 1 from its change: the first change nests links + 1 calls.
    const Case cases[] = { { 10, false }, { LuaScriptHost::maxCallDepth - 1, false }, { LuaScriptHost::maxCallDepth, true }, { 500, true } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.links);
        std::fill (std::begin (block.parameters), std::end (block.parameters), 0.5);
        ASSERT_TRUE (compileScript (host, "function plugin_paramChanged (i) if i < " + juce::String (c.links)
                                              + " then plugin_setParameter (i + 1, 0.25) end end"));
        host.clearLog();
        // As the message thread's panel changes parameter 0.
        block.parameters[0] = 0.25;
        host.paramChanged (0, true);

        EXPECT_EQ (host.isReady(), ! c.stopped);
        const auto line = "error calling plugin_paramChanged() : script stopped: its calls nested more than "
                          + juce::String (LuaScriptHost::maxCallDepth) + " deep";
        EXPECT_EQ (countInLog (line), c.stopped ? 1 : 0) << host.getLog();
        EXPECT_EQ (logLines (host).size(), c.stopped ? 1 : 0) << host.getLog();
        // Set as far as the calls went: every link, or those up to the depth.
        const int lastSet = c.stopped ? LuaScriptHost::maxCallDepth : c.links;
        EXPECT_EQ (block.parameters[lastSet], 0.25);
        EXPECT_EQ (block.parameters[lastSet + 1], 0.5);
    }
}

TEST_F (ScriptLimitsTest, PrintsThatPrintAreStoppedAtTheDepthOnEveryThread)
{
    const char* const script = "local t = setmetatable ({}, { __tostring = function (self) print (self) return 'x' end })\n"
                               "function plugin_processBlock () print (t) end\n"
                               "function f () print (t) end\n"
                               // A __tostring that prints once is fine.
                               "local once = setmetatable ({}, { __tostring = function () print ('inner') return 'outer' end })\n"
                               "function g () print (once) end";
    const auto stopped = "script stopped: its calls nested more than " + juce::String (LuaScriptHost::maxCallDepth) + " deep";

    ASSERT_TRUE (compileScript (host, script));
    host.clearLog();
    EXPECT_TRUE (host.call ("g"));
    EXPECT_EQ (logLines (host), juce::StringArray ({ "inner", "outer" })) << host.getLog();

    EXPECT_FALSE (host.call ("f"));
    EXPECT_EQ (countInLog ("error calling f() : " + stopped), 1) << host.getLog();
    EXPECT_FALSE (host.isReady());

    ASSERT_TRUE (compileScript (host, script));
    float left[64] {}, right[64] {};
    float* channels[] = { left, right };
    bool called = true;
    std::thread render ([&] { called = host.processBlock (64, channels, nullptr, nullptr, 48000.0); });
    render.join();
    EXPECT_FALSE (called);
    EXPECT_TRUE (pumpUntil ([&] { return countInLog ("error calling plugin_processBlock() : " + stopped) == 1; })) << host.getLog();
}

TEST_F (ScriptLimitsTest, AStateIsStoppedPastItsMemoryCeilingHoweverItAllocates)
{
    const std::size_t ceiling = std::size_t (32) << 20;
    struct Case { const char* what; const char* body; };
    const Case cases[] = {
        { "strings kept in a table", "local t = {} for i = 1, 1e6 do t[i] = string.rep ('x', 2^20) .. i end" },
        { "one string too large", "local s = string.rep ('x', 2^26)" },
        { "a table grown past it", "local t = {} for i = 1, 1e8 do t[i] = i end" },
        { "the memory error caught and tried again", "local t = {} while true do pcall (function () t[#t + 1] = string.rep ('y', 2^20) .. #t end) end" },
        { "FFI memory", "local ffi = require ('ffi') local t = {} for i = 1, 1e6 do t[i] = ffi.new ('char[?]', 2^20) end" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.setMemoryCeiling (ceiling);
        // Time enough: the ceiling, not the clock, ends it.
        host.setBudgets (LuaScriptHost::audioBudget, std::chrono::seconds (60));
        ASSERT_TRUE (compileScript (host, juce::String ("function f () ") + c.body + " end"));
        host.clearLog();
        EXPECT_FALSE (host.call ("f"));
        EXPECT_EQ (logLines (host), juce::StringArray ("error calling f() : script stopped: it used more than 32 MB of memory"));
        EXPECT_FALSE (host.isReady());
    }

    // Below it, a script goes on: garbage collected, memory given back and taken again.
    host.setMemoryCeiling (ceiling);
    ASSERT_TRUE (compileScript (host, "function f () for i = 1, 40 do local s = string.rep ('z', 2^20) .. i collectgarbage () end\n"
                                      "  collectgarbage () local t = {} for i = 1, 10 do t[i] = string.rep ('w', 2^20) .. i end return #t end"));
    EXPECT_EQ (host.callReturningString ("f"), "10");
    EXPECT_EQ (host.callReturningString ("f"), "10");
    EXPECT_TRUE (host.isReady()) << host.getLog();
}

TEST_F (ScriptLimitsTest, TheProgramsOwnPushesIntoAFullStateAreNeverRefused)
{
    // The script keeps most of what its ceiling allows; the program then hands it a text that
    // takes the state past the ceiling (its own push, outside the script's call): taken, since
    // an error there would have no call to end. The script's own next allocation is refused.
    host.setMemoryCeiling (std::size_t (16) << 20);
    ASSERT_TRUE (compileScript (host, "kept = {}\n"
                                      "function fill () for i = 1, 12 do kept[i] = string.rep ('k', 2^20) .. i end collectgarbage () end\n"
                                      "function take (s) return #s end\n"
                                      "function grow () kept[#kept + 1] = string.rep ('g', 2^20) .. 'g' end"));
    EXPECT_TRUE (host.call ("fill"));
    const juce::String longText = juce::String::repeatedString ("t", 8 << 20);
    EXPECT_EQ (host.callReturningString ("take", { longText.toRawUTF8() }), juce::String (8 << 20));
    EXPECT_TRUE (host.isReady()) << host.getLog();

    EXPECT_FALSE (host.call ("grow"));
    EXPECT_EQ (logLines (host).strings.getLast(), "error calling grow() : script stopped: it used more than 16 MB of memory");
}

} // namespace
} // namespace brivota::test
