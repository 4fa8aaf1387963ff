// What bounds a script besides its time: how deep its calls nest (a callback that sets a
// parameter is called back; a __tostring that prints calls print again) and how much memory its
// state holds, with the images and layers it made through the exported functions. A script
// within the bounds runs as before; past them it is stopped, the reason logged once, and a new
// compile starts afresh.

#include <sys/resource.h>
#include <cstring>
#include <thread>
#include <gtest/gtest.h>

#include "LuaBlockFixture.h"
#include "ScriptTestBlock.h"
#include "lua/ScriptDeadline.h"
#include "support/OwnProcess.h"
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
    // The depth stops it, not the time: a loaded or sanitized machine may take longer than the
    // audio call's budget for the 33 prints, and that stop would hide whether the depth holds.
    host.setBudgets (std::chrono::seconds (10), LuaScriptHost::messageBudget);
    float left[64] {}, right[64] {};
    float* channels[] = { left, right };
    bool called = true;
    std::thread render ([&] { called = host.processBlock (64, channels, nullptr, nullptr, 48000.0); });
    render.join();
    EXPECT_FALSE (called);
    EXPECT_TRUE (pumpUntil ([&] { return countInLog ("error calling plugin_processBlock() : " + stopped) == 1; })) << host.getLog();
}

// Each defines deep (n), which calls itself n levels deep through one library function that
// calls the script back from C.
struct NestingWay { const char* what; const char* deep; };
const NestingWay nestingWays[] = {
    { "a gsub's replacement", "function deep (n) if n > 0 then string.gsub ('a', 'a', function () deep (n - 1) end) end end" },
    { "a function of coroutine.wrap", "function deep (n) if n > 0 then coroutine.wrap (function () deep (n - 1) end) () end end" },
    { "coroutine.resume", "function deep (n) if n > 0 then assert (coroutine.resume (coroutine.create (function () deep (n - 1) end))) end end" },
    { "a comparison of table.sort",
      "function deep (n) if n > 0 then local once = true table.sort ({ 2, 1 }, function (a, b) if once then once = false deep (n - 1) end return a < b end) end end" },
    { "a __tostring of string.format",
      "function deep (n) if n > 0 then string.format ('%s', setmetatable ({}, { __tostring = function () deep (n - 1) return 'x' end })) end end" },
    { "an __index of os.time's table",
      "function deep (n) if n > 0 then local once = true\n"
      "  os.time (setmetatable ({ year = 2000, month = 1, day = 1 }, { __index = function () if once then once = false deep (n - 1) end end })) end end" },
    { "a reader of load",
      "function deep (n) if n > 0 then local given = false load (function () if given then return nil end given = true deep (n - 1) return 'return 1' end) end end" },
    { "a module of require",
      "setmetatable (package.preload, { __index = function (_, name) return function () deep (tonumber (name:match ('%d+')) - 1) end end })\n"
      "function deep (n) if n > 0 then require ('level' .. n .. '.' .. math.random ()) end end" },
};

TEST_F (ScriptLimitsTest, LibraryFunctionsThatCallTheScriptBackNestUpToTheDepthAndAreStoppedPastIt)
{
    const auto stopped = "error calling f() : script stopped: its calls nested more than " + juce::String (LuaScriptHost::maxCallDepth) + " deep";
    for (auto& way : nestingWays)
    {
        SCOPED_TRACE (way.what);
        // Beside the call of f itself.
        for (const int levels : { LuaScriptHost::maxCallDepth - 1, LuaScriptHost::maxCallDepth, 100000 })
        {
            SCOPED_TRACE (levels);
            ASSERT_TRUE (compileScript (host, juce::String (way.deep) + "\nfunction f () deep (" + juce::String (levels) + ") end"));
            host.clearLog();
            const bool fits = levels < LuaScriptHost::maxCallDepth;
            EXPECT_EQ (host.call ("f"), fits);
            EXPECT_EQ (host.isReady(), fits);
            EXPECT_EQ (logLines (host), fits ? juce::StringArray() : juce::StringArray (stopped)) << host.getLog();
        }
    }
}

TEST_F (ScriptLimitsTest, LibraryCallsThatEndedCountNoLongerHoweverTheyEnded)
{
    // Many calls of each, one after another, some ending in errors, at the top and 25 levels down.
    ASSERT_TRUE (compileScript (host, R"lua(
local t = setmetatable ({}, { __tostring = function () return 'x' end })
local function many ()
  for i = 1, 100 do
    string.gsub ('abc', '%w', function (c) return c end)
    coroutine.wrap (function () end) ()
    coroutine.resume (coroutine.create (function () end))
    table.sort ({ 3, 1, 2 }, function (a, b) return a < b end)
    string.format ('%s', t)
    os.time ({ year = 2000, month = 1, day = 1 })
    load ('return 1')
    require ('string')
    print (t)
    pcall (table.sort, { 1, 2 }, function () error ('x') end)
    pcall (string.gsub, 'a', 'a', function () error ('y') end)
    pcall (coroutine.wrap (function () error ('z') end))
    pcall (string.format, '%s', setmetatable ({}, { __tostring = function () error ('w') end }))
  end
  return 'done'
end
local function down (n) if n == 0 then return many () end return (string.gsub ('a', 'a', function () return down (n - 1) end)) end
function atTheTop () return many () end
function deepDown () return down (25) end
)lua"));
    EXPECT_EQ (host.callReturningString ("atTheTop"), "done");
    EXPECT_EQ (host.callReturningString ("deepDown"), "done");
    EXPECT_TRUE (host.isReady()) << host.getLog();
}

TEST_F (ScriptLimitsTest, TheCountedLibraryFunctionsErrAsLuaJitsOwn)
{
    // Each error as a plain LuaJIT state gives it, naming the function and the script's line.
    const char* const chunk = R"lua(
local cases = {
  function () table.sort (nil) end,
  function () table.sort ({ 3, 2, 1 }, function () return true end) end,
  function () coroutine.wrap (1) end,
  function () coroutine.resume (1) end,
  function () local f = coroutine.wrap (function () end) f () f () end,
  function () string.format ('%d', 'x') end,
  function () os.time ({}) end,
  function () load (nil) end,
  function () load ('return 1', 'x', {}) end,
  function () loadfile (1, {}) end,
  function () dofile ({}) end,
  function () require (nil) end,
  function () require ('nowhere') end,
}
function errors ()
  local messages = {}
  for i, case in ipairs (cases) do
    local ok, message = pcall (case)
    -- The first line: a module search lists other places here.
    messages[i] = tostring (message):match ('[^\n]*')
  end
  return table.concat (messages, '\n')
end
)lua";

    LuaRuntime plain;
    ASSERT_FALSE (plain.hasError());
    plain.openLibs();
    ASSERT_EQ (plain.loadBuffer (chunk, std::strlen (chunk), LuaScriptHost::chunkName), lua::ok);
    ASSERT_EQ (plain.pcall (0, 0), lua::ok);
    plain.getField (lua::globalsIndex, "errors");
    ASSERT_EQ (plain.pcall (0, 1), lua::ok);
    const auto expected = juce::StringArray::fromLines (juce::String::fromUTF8 (plain.toString (-1)));

    ASSERT_TRUE (compileScript (host, chunk));
    const auto messages = juce::StringArray::fromLines (host.callReturningString ("errors"));
    EXPECT_EQ (messages, expected);
    EXPECT_EQ (messages.size(), 13);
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

/** A host over the build tree's Lua folder, whose prelude reaches the exported functions. */
class ScriptImageMemoryTest : public ::testing::Test
{
protected:
    ScriptImageMemoryTest() { block.host = &host; }

    /** Compiles `body` as f, with the prelude as T, the FFI, a table `kept`, and `image` and
        `graphics`, which make what the script keeps until its state closes (freed then by their
        finalizers). */
    bool compileFunction (const juce::String& body)
    {
        return compileScript (host, "local ffi = require ('ffi')\nlocal T = require ('include/tessel')\nkept = {}\n"
                                    "local function image (...) return ffi.gc (T.Image_new2 (...), T.Image_delete) end\n"
                                    "local function graphics (m) return ffi.gc (T.Graphics_new (m), T.Graphics_delete) end\n"
                                    "function f ()\n" + body + "\nend");
    }

    ScriptTestBlock block;
    LuaScriptHost host { block, LuaLibrary::getInstance(), buildLuaFolder() };
};

TEST_F (ScriptImageMemoryTest, ImagesAndLayersCountAgainstTheCeilingUntilTheirPixelsAreFreed)
{
    // A PNG of 1024 x 1024 for the images made from a file.
    const juce::TemporaryFile png (".png");
    {
        juce::Image picture (juce::Image::ARGB, 1024, 1024, true);
        juce::FileOutputStream out (png.getFile());
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    // 4 MB an image (and a layer), 32 MB the ceiling: 20 kept pass it, 50 made and given back do not.
    struct Case
    {
        const char* what;
        juce::String body;
        const char* refused;   ///< the refusal logged before the stop; null: the state's own growth stops it
        bool stopped;
    };
    const juce::String path = png.getFile().getFullPathName();
    const Case cases[] = {
        { "images kept", "for i = 1, 20 do kept[i] = image (2, 1024, 1024, false) end",
          "Image_new2: call refused, an image of 1024 x 1024 (4 MB) would take the script past its memory ceiling (32 MB)", true },
        { "images from a file kept", "for i = 1, 20 do kept[i] = ffi.gc (T.ImageFileFormat_loadFrom2 ('" + path + "'), T.Image_delete) end",
          "ImageFileFormat_loadFrom2: call refused, an image of 1024 x 1024 (4 MB) would take the script past its memory ceiling (32 MB)", true },
        { "images deleted while a Graphics still draws into them",
          "for i = 1, 20 do local m = T.Image_new2 (2, 1024, 1024, false) kept[i] = graphics (m) T.Image_delete (m) end",
          "Image_new2: call refused, an image of 1024 x 1024 (4 MB) would take the script past its memory ceiling (32 MB)", true },
        { "transparency layers left open",
          "kept[1] = image (2, 1024, 1024, false) kept[2] = graphics (kept[1])\n"
          "for i = 1, 20 do T.Graphics_beginTransparencyLayer (kept[2], 0.5) end",
          "Graphics_beginTransparencyLayer: call refused, a layer of 1024 x 1024 (4 MB) would take the script past its memory ceiling (32 MB)", true },
        { "the state's own memory beside images kept",
          "for i = 1, 7 do kept[i] = image (2, 1024, 1024, false) end for i = 1, 8 do kept[#kept + 1] = string.rep ('x', 2^20) .. i end",
          nullptr, true },
        { "images deleted", "for i = 1, 50 do T.Image_delete (T.Image_new2 (2, 1024, 1024, false)) end", nullptr, false },
        { "images collected", "for i = 1, 50 do local m = ffi.gc (T.Image_new2 (2, 1024, 1024, false), T.Image_delete) m = nil collectgarbage () end",
          nullptr, false },
        { "images deleted, then the Graphics drawing into them",
          "for i = 1, 50 do local m = T.Image_new2 (2, 1024, 1024, false) local g = T.Graphics_new (m) T.Image_delete (m) T.Graphics_delete (g) end",
          nullptr, false },
        { "layers laid on", "local m = T.Image_new2 (2, 1024, 1024, false) local g = T.Graphics_new (m)\n"
                            "for i = 1, 50 do T.Graphics_beginTransparencyLayer (g, 0.5) T.Graphics_endTransparencyLayer (g) end\n"
                            "T.Graphics_delete (g) T.Image_delete (m)", nullptr, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.setMemoryCeiling (std::size_t (32) << 20);
        host.setBudgets (LuaScriptHost::audioBudget, std::chrono::seconds (60));
        ASSERT_TRUE (compileFunction (c.body)) << host.getLog();
        host.clearLog();
        EXPECT_EQ (host.call ("f"), ! c.stopped) << host.getLog();
        EXPECT_EQ (host.isReady(), ! c.stopped);
        juce::StringArray expected;
        if (c.refused != nullptr)
            expected.add (c.refused);
        if (c.stopped)
            expected.add ("error calling f() : script stopped: it used more than 32 MB of memory");
        EXPECT_EQ (logLines (host), expected);
    }
}

// A machine out of memory: JUCE then makes an image without pixels, which it would draw into
// through a null pointer. Such an image is never handed to a script, whatever its ceiling.
TEST_F (ScriptImageMemoryTest, AnImageWhosePixelsCannotBeAllocatedIsRefusedAndTheScriptGoesOn)
{
   #if BRIVOTA_SANITIZED
    GTEST_SKIP() << "a sanitizer reserves the address space this bounds";
   #endif
    const juce::TemporaryFile png (".png");
    {
        juce::Image picture (juce::Image::ARGB, 4096, 2048, true);
        juce::FileOutputStream out (png.getFile());
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (picture, out));
    }
    const juce::String path = png.getFile().getFullPathName();

    EXPECT_IN_OWN_PROCESS (120, [&]
    {
        // Room for a few images of 32 MB; the ceiling far above.
        host.setMemoryCeiling (std::size_t (1) << 40);
        host.setBudgets (LuaScriptHost::audioBudget, std::chrono::seconds (60));
        if (! compileFunction ("local made = 0\n"
                               "for i = 1, 64 do\n"
                               "  local m = i % 2 == 0 and T.Image_new2 (2, 4096, 2048, false) or T.ImageFileFormat_loadFrom2 ('" + path + "')\n"
                               "  local g = T.Graphics_new (m)\n"
                               "  if g ~= nil then T.Graphics_fillRect3 (g, 0, 0, 1, 1) T.Graphics_delete (g) made = made + 1 end\n"
                               "  kept[i] = m\n"
                               "end\n"
                               "return made"))
            return "no compile: " + host.getLog();
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        const auto bound = (rlim_t) status.fromFirstOccurrenceOf ("VmSize:", false, false).trim().getLargeIntValue() * 1024
                           + (rlim_t (256) << 20);
        const rlimit limit { bound, bound };
        setrlimit (RLIMIT_AS, &limit);

        const auto made = host.callReturningString ("f").getIntValue();
        const auto log = host.getLog();
        if (! host.isReady() || made <= 0 || made >= 64)
            return "ready " + juce::String ((int) host.isReady()) + ", " + juce::String (made) + " images made:\n" + log;
        // A file's image that could not be decoded for want of memory is just invalid.
        const juce::String refused ("Image_new2: call refused, the memory for an image of 4096 x 2048 could not be allocated");
        return log.contains (refused) ? juce::String() : "no line " + refused + " in:\n" + log;
    });
}

} // namespace
} // namespace brivota::test
