// Lua finalizers run under the deadline: the collector only queues them, and they run at the end
// of collectgarbage or of the running call; before the state closes, what still lives gets its
// finalizer under a deadline of its own. Each way a script makes a Lua finalizer (ffi.gc,
// ffi.metatype, a new proxy's metatable, debug.setmetatable) keeps working, and one that loops is stopped.

#include <chrono>
#include <gtest/gtest.h>

#include "ScriptTestBlock.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

// The members are built in the order they are declared: the host takes the block and the folder,
// so both must come before it. They go in reverse, so the host is destroyed while the block and
// the folder still exist.
class ScriptFinalizersTest : public ::testing::Test
{
protected:
    // The link back is set in the constructor's body, because the host is itself built from the
    // block and has no address to use until then.
    ScriptFinalizersTest() { block.host = &host; }

    ScratchLuaFolder folder;
    ScriptTestBlock block;
    LuaScriptHost host { block, LuaLibrary::getInstance(), folder.get() };
};

// Each makes an object whose finalizer is `fin`, with `make ()`.
struct Maker { const char* what; const char* make; };
const Maker makers[] = {
    { "ffi.gc", "local function make () return ffi.gc (ffi.new ('int[1]'), fin) end" },
    { "ffi.metatype", "local T local function make () T = T or ffi.metatype ('struct { int x; }', { __gc = fin }) return T () end" },
    { "newproxy", "local function make () local u = newproxy (true) getmetatable (u).__gc = fin return u end" },
    { "rawset into a new proxy's metatable", "local function make () local u = newproxy (true) rawset (getmetatable (u), '__gc', fin) return u end" },
    { "debug.setmetatable of a userdata", "local function make () local u = newproxy (false) debug.setmetatable (u, { __gc = fin }) return u end" },
    { "a callable table through ffi.gc",
      "local function make () return ffi.gc (ffi.new ('int[1]'), setmetatable ({}, { __call = function (_, o) return fin (o) end })) end" },
    { "a callable table as an ffi.metatype's __gc",
      "local T local function make () T = T or ffi.metatype ('struct { int y; }', { __gc = setmetatable ({}, { __call = function (_, o) return fin (o) end }) }) return T () end" },
    { "a __gc set over another in a new proxy's metatable",
      "local function make () local u = newproxy (true) local m = getmetatable (u) m.__gc = false m.__gc = fin return u end" },
    { "a __gc in the metatable of io's files", "local function make () getmetatable (io.stdout).__gc = fin return io.open ('/dev/null') end" },
};

// The order matters: fin must be a local before make's text, which captures it, and rest must
// follow in the same chunk to see make. finalized is a global set to 0, so each compile starts the
// count afresh and functions called later read the same variable.
juce::String scriptWith (const Maker& m, const char* fin, const char* rest)
{
    return juce::String ("local ffi = require ('ffi')\nfinalized = 0\n") + "local fin = " + fin + "\n" + m.make + "\n" + rest;
}

TEST_F (ScriptFinalizersTest, RunAtTheEndOfCollectgarbageAndOfTheCall)
{
    for (auto& m : makers)
    {
        SCOPED_TRACE (m.what);
        ASSERT_TRUE (compileScript (host, scriptWith (m, "function () finalized = finalized + 1 end",
            // Seen at once after collectgarbage, in the same call.
            "function now () local x = make () x = nil collectgarbage () return finalized end\n"
            // Collected on the way (by what the loop allocates): run by the end of the call.
            "function onTheWay () local x = make () x = nil for i = 1, 300000 do local t = { i } end end\n"
            "function count () return finalized end")));
        // The answer is 1 only if the finalizer ran before collectgarbage returned; one held until
        // the end of the call would give 0.
        EXPECT_EQ (host.callReturningString ("now"), "1");
        EXPECT_TRUE (host.call ("onTheWay"));
        // Read in a call of its own, since onTheWay's finalizer may run only as that call ends: 1
        // from now and 1 more make 2.
        EXPECT_EQ (host.callReturningString ("count"), "2");
        EXPECT_TRUE (host.isReady()) << host.getLog();
    }
}

TEST_F (ScriptFinalizersTest, OneThatLoopsIsStoppedAndOneThatFailsStopsTheScript)
{
    // Only the second budget is lowered; it is the one host.call is held to here, as the 100 ms in
    // the expected message shows.
    host.setBudgets (LuaScriptHost::audioBudget, std::chrono::milliseconds (100));
    for (auto& m : makers)
    {
        SCOPED_TRACE (m.what);
        ASSERT_TRUE (compileScript (host, scriptWith (m, "function () while true do end end",
                                                      "function f () local x = make () x = nil collectgarbage () end")));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE (host.call ("f"));
        // The bound is the 100 ms budget plus an allowance of 1500 ms times waitScale; the exact
        // message checked next tells a stop by the deadline from another failure.
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (100 + 1500 * waitScale));
        EXPECT_EQ (logLines (host).strings.getLast(), "error calling f() : script stopped: it ran longer than 100 ms");

        // A new script replaces the one just stopped. error puts the chunk and line before its
        // text, so only the start and the end of the logged message are compared.
        ASSERT_TRUE (compileScript (host, scriptWith (m, "function () error ('in the finalizer') end",
                                                      "function f () local x = make () x = nil collectgarbage () end")));
        EXPECT_FALSE (host.call ("f"));
        EXPECT_TRUE (logLines (host).strings.getLast().startsWith ("error calling f() : ")) << host.getLog();
        EXPECT_TRUE (logLines (host).strings.getLast().endsWith ("in the finalizer")) << host.getLog();
    }
}

TEST_F (ScriptFinalizersTest, WhatStillLivesIsFinalizedBeforeTheStateClosesWithinADeadline)
{
    // Objects kept in globals, given finalizers by ffi.gc and newproxy: they set parameters
    // when the state closes (a new compile).
    ASSERT_TRUE (compileScript (host, "local ffi = require ('ffi')\n"
                                      "local params = ffi.cast ('double*', plugin_params)\n"
                                      "kept = ffi.gc (ffi.new ('int[1]'), function () params[1] = 0.125 end)\n"
                                      "proxy = newproxy (true)\n"
                                      "getmetatable (proxy).__gc = function () params[2] = 0.25 end\n"
                                      "removed = ffi.gc (ffi.gc (ffi.new ('int[1]'), function () params[3] = 0 end), nil)"));
    // Compiling another script closes the first state. Index 3 must keep 0.5: the nil took that
    // finalizer off, and had it run, it would have written 0.
    ASSERT_TRUE (compileScript (host, "x = 1"));
    EXPECT_EQ (block.parameters[1], 0.125);
    EXPECT_EQ (block.parameters[2], 0.25);
    EXPECT_EQ (block.parameters[3], 0.5);

    // One that loops there holds the close for the message budget only, a callable table too.
    host.setBudgets (LuaScriptHost::audioBudget, std::chrono::milliseconds (100));
    for (auto* finalizer : { "function () while true do end end", "setmetatable ({}, { __call = function () while true do end end })" })
    {
        SCOPED_TRACE (finalizer);
        ASSERT_TRUE (compileScript (host, "local ffi = require ('ffi')\n"
                                          "kept = ffi.gc (ffi.new ('int[1]'), " + juce::String (finalizer) + ")"));
        const auto start = std::chrono::steady_clock::now();
        // The time covers the old state's close, and the compile must still succeed when the
        // finalizer there had to be stopped.
        EXPECT_TRUE (compileScript (host, "function f () return 'next' end"));
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (100 + 1500 * waitScale));
        EXPECT_EQ (host.callReturningString ("f"), "next");
    }
}

TEST_F (ScriptFinalizersTest, WhatAScriptDoesToAUserdatasMetatableNeverHandsTheCollectorItsCode)
{
    // If loop were reached as a finalizer, it would use up this budget, the call would fail and
    // the answers and isReady below would be wrong.
    host.setBudgets (LuaScriptHost::audioBudget, std::chrono::milliseconds (500));
    ASSERT_TRUE (compileScript (host, R"lua(
local loop = function () while true do end end
-- The metatable a new proxy shows, stripped of its own metatable: the proxy keeps what was
-- set before; a __gc set after reaches nothing.
function stripped ()
  local u = newproxy (true)
  local m = getmetatable (u)
  m.__index = function (_, k) return k .. '!' end
  m.__len = function () return 7 end
  m.__tostring = function () return 'proxy' end
  setmetatable (m, nil)
  m.__gc = loop
  local seen = u.x .. #u .. tostring (u)
  u = nil
  collectgarbage ()
  return seen
end
-- The table given to debug.setmetatable stays the script's: a __gc put there after is not
-- the userdata's.
function given ()
  local t = { __index = function () return 'indexed' end }
  local u = newproxy (false)
  debug.setmetatable (u, t)
  t.__gc = loop
  local seen = u.anything
  u = nil
  collectgarbage ()
  return seen
end
-- io's metatable is not handed out through its own __index.
function ioMethods ()
  local shown = getmetatable (io.stdout)
  return tostring (shown.__index == shown) .. ' ' .. type (shown.__index.write) .. ' ' .. tostring (io.stdout:write (''))
end
)lua"));
    // u.x gives 'x!' through __index, #u gives 7 and tostring gives 'proxy', which join to this.
    EXPECT_EQ (host.callReturningString ("stripped"), "x!7proxy");
    EXPECT_EQ (host.callReturningString ("given"), "indexed");
    // What io.stdout:write answered is the last word and is cut off; it only matters that the call
    // went through.
    EXPECT_EQ (host.callReturningString ("ioMethods").upToLastOccurrenceOf (" ", false, false), "false function");
    EXPECT_TRUE (host.isReady()) << host.getLog();
}

} // namespace
} // namespace brivota::test
