// The script host on the message thread: compiling, the globals a script gets, its calls and
// their results, the log, print, the console, saved data, the backup.

#include <gtest/gtest.h>

#include "ScriptTestBlock.h"
#include "framework/DataFolder.h"

namespace brivota::test
{
namespace
{

// Here the test's own thread makes the calls, so a result can be checked right after the call. The
// block exists before the host and gets its pointer in the constructor body.
class ScriptHostTest : public ::testing::Test
{
protected:
    ScriptHostTest()
    {
        block.host = &host;
    }

    ScratchLuaFolder folder;
    ScriptTestBlock block;
    LuaScriptHost host { block, LuaLibrary::getInstance(), folder.get() };
};

TEST_F (ScriptHostTest, ACompiledScriptIsReadyAndSaysSo)
{
    EXPECT_TRUE (compileScript (host, "x = 1"));
    EXPECT_TRUE (host.isReady());
    EXPECT_EQ (logLines (host).strings.getLast(), "compile successful");
}

TEST_F (ScriptHostTest, ASyntaxErrorNamesTheChunkAndLineAndLeavesTheScriptStopped)
{
    // Drops what was logged earlier, so a "compile successful" from before cannot spoil the last
    // check.
    host.clearLog();
    EXPECT_FALSE (compileScript (host, "x = 1\n\nfunction (\n"));
    EXPECT_FALSE (host.isReady());
    // The chunk is named after the script, and the bad function stands on its third line, after
    // two line breaks.
    const auto last = logLines (host).strings.getLast();
    EXPECT_TRUE (last.startsWith ("[string \"Lua Script\"]:3:")) << last;
    EXPECT_FALSE (logLines (host).contains ("compile successful"));
}

TEST_F (ScriptHostTest, CompiledCodeIsRefusedAsAScript)
{
    // What LuaJIT's string.dump makes starts so; LuaJIT would load it unchecked. Behind a "#"
    // first line or a byte order mark it is compiled code still.
    const char* scripts[] = { "\x1bLJ\x02\x0a", "#!/usr/bin/luajit\n\x1bLJ\x02", "# x\r\n\x1bLJ",
                              "\xef\xbb\xbf\x1bLJ", "\xef\xbb\xbf#\n\x1b" };
    // The five cases are the bare head, the head behind a "#" line ending in LF or in CRLF, behind
    // a byte order mark, and behind both. The last holds the escape byte alone, so that byte is
    // enough for a refusal.
    for (auto* script : scripts)
    {
        host.clearLog();
        EXPECT_FALSE (compileScript (host, juce::String::fromUTF8 (script))) << script;
        EXPECT_FALSE (host.isReady());
        EXPECT_EQ (logLines (host).strings.getLast(), "[string \"Lua Script\"]: compiled code is refused, a script is text") << script;
    }
}

TEST_F (ScriptHostTest, EveryLoaderOfTheScriptRefusesCompiledCodeAndReadsText)
{
    // The script writes a dump and a text of the same function as files of the Lua folder,
    // and loads each every way it can.
    ASSERT_TRUE (compileScript (host, R"lua(
local function f () return 'ran' end
local dump, text = string.dump (f), "return 'ran'"
local function write (name, content)
  local file = assert (io.open (tessel_lua_dir .. '/' .. name, 'wb'))
  file:write (content)
  file:close ()
  return tessel_lua_dir .. '/' .. name
end
local compiled, plain = write ('compiled.lua', dump), write ('plain.lua', text)
-- What each way gives: the chunk's result, or the error.
local function outcome (chunk, message)
  if chunk == nil then return 'refused: ' .. tostring (message) end
  local ok, result = pcall (chunk)
  return ok and tostring (result) or 'failed: ' .. tostring (result)
end
local function reader (s) local given = false return function () if given then return nil end given = true return s end end
local function ran (ok, result) return ok and tostring (result) or 'refused: ' .. tostring (result) end
function ways (code, file, module)
  return table.concat ({
    outcome (load (code)), outcome (load (code, 'x', 'b')), outcome (loadstring (code)),
    outcome (load (reader (code))), outcome (loadfile (file)), ran (pcall (dofile, file)),
    ran (pcall (require, module)) }, '\n')
end
function compiledWays () return ways (dump, compiled, 'compiled') end
function textWays () return ways (text, plain, 'plain') end
)lua"));

    const auto refused = juce::StringArray::fromLines (host.callReturningString ("compiledWays"));
    // Seven ways give eight lines, because the message of require is two lines long.
    ASSERT_EQ (refused.size(), 8) << refused.joinIntoString ("\n");
    // In the order of ways(): load, load with mode "b", loadstring, load from a reader function,
    // loadfile and dofile. The second asks for compiled code outright and is refused all the same.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (refused[i].startsWith ("refused: ") && refused[i].endsWith ("attempt to load chunk with wrong mode")) << refused[i];
    // require says which module it could not load, and from where.
    EXPECT_EQ (refused[6], "refused: error loading module 'compiled' from file '" + folder.getRoot().getFullPathName()
                               + "/compiled.lua':");
    EXPECT_TRUE (refused[7].endsWith ("attempt to load chunk with wrong mode")) << refused[7];

    // Text loads as before; asked for compiled code only ("b"), nothing loads.
    EXPECT_EQ (host.callReturningString ("textWays"), "ran\nrefused: attempt to load chunk with wrong mode\nran\nran\nran\nran\nran");
    EXPECT_TRUE (host.isReady()) << host.getLog();
}

TEST_F (ScriptHostTest, AFunctionTheScriptLacksIsMissingWhateverItsGlobalsMetatableDoes)
{
    // "Strict globals": every name not declared raises. What the host looks for and the script
    // lacks is skipped as for any script; what it has is called.
    ASSERT_TRUE (compileScript (host, "function plugin_getParameterName (i) return 'p' .. i end\n"
                                      "function script_init () print ('strict from here on') end\n"
                                      "setmetatable (_G, { __index = function (_, k) error ('undeclared global ' .. tostring (k), 2) end })"));
    float left[4] {}, right[4] {};
    float* channels[] = { left, right };
    juce::Image image (juce::Image::RGB, 4, 4, true);
    juce::Graphics g (image);
    // The function the script has is found although the metatable is in place.
    EXPECT_EQ (host.getParameterName (3), "p3");
    EXPECT_EQ (host.getParameterText (3), "");
    EXPECT_EQ (host.getTailLengthSeconds(), 0.0);
    // Each missing function gives its neutral result, an empty text, 0 or false, and the raising
    // __index must not turn the search for it into a script error.
    EXPECT_FALSE (host.processBlock (4, channels, nullptr, nullptr, 48000.0));
    EXPECT_FALSE (host.paramChanged (0));
    EXPECT_FALSE (host.guiPaint (g));
    EXPECT_TRUE (host.isReady()) << host.getLog();
    // The line from script_init is still the last, so none of the searches logged anything.
    EXPECT_EQ (logLines (host).strings.getLast(), "strict from here on");

    // Without script_init, the compile goes on.
    EXPECT_TRUE (compileScript (host, "setmetatable (_G, { __index = function (_, k) error ('undeclared ' .. k) end })"));

    // Functions the globals' __index hands out (a module's) are called as before.
    ASSERT_TRUE (compileScript (host, "local m = { plugin_getParameterName = function (i) return 'from the module ' .. i end }\n"
                                      "setmetatable (_G, { __index = m })"));
    // This function is not in the globals table itself, only behind __index. A raw lookup would
    // get past the strict case above but would miss this one, so the host needs both to work.
    EXPECT_EQ (host.getParameterName (2), "from the module 2");
    EXPECT_TRUE (host.isReady()) << host.getLog();
}

TEST_F (ScriptHostTest, FailuresWhileStartingAreLoggedAsTheyHappen)
{
    // The three fail at different points: in the chunk itself, in script_init, and with an error
    // object that is no text, for which its type is logged.
    struct Case { const char* script; const char* logged; };
    const Case cases[] = {
        { "error ('in the chunk')", "[string \"Lua Script\"]:1: in the chunk" },
        { "function script_init() error ('in init') end", "error calling script_init() : [string \"Lua Script\"]:1: in init" },
        { "error ({})", "(error object is a table value)" },
    };
    for (auto& c : cases)
    {
        EXPECT_FALSE (compileScript (host, c.script)) << c.script;
        const auto lines = logLines (host);
        // The source did compile, so the success line comes first and the error of the run after
        // it. compileScript still returns false.
        EXPECT_EQ (lines[lines.size() - 2], "compile successful") << c.script;
        EXPECT_EQ (lines[lines.size() - 1], c.logged) << c.script;
        EXPECT_EQ (host.getParameterName (0), "");
    }
}

TEST_F (ScriptHostTest, AnErrorInProcessBlockIsLoggedOnceAndNothingIsCalledAfter)
{
    // Only the second call raises. Had the host gone on calling, the third would have returned
    // normally and processBlock would have given true, so the false results below prove that the
    // script is left alone.
    ASSERT_TRUE (compileScript (host, "calls = 0\n"
                                      "function plugin_processBlock (n) calls = calls + 1 if calls == 2 then error ('boom') end end\n"
                                      "function plugin_getParameterName (i) return 'p' .. calls end"));
    host.clearLog();
    float left[4] {}, right[4] {};
    float* channels[] = { left, right };
    juce::MidiBuffer midi;

    EXPECT_TRUE (host.processBlock (4, channels, &midi, nullptr, 48000.0));
    EXPECT_FALSE (host.processBlock (4, channels, &midi, nullptr, 48000.0));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (host.processBlock (4, channels, &midi, nullptr, 48000.0));
    EXPECT_FALSE (host.isReady());
    // A call would have given "p2"; a stopped script gives an empty name.
    EXPECT_EQ (host.getParameterName (0), "");

    const auto lines = logLines (host);
    EXPECT_EQ (lines.strings.getLast(), "error calling plugin_processBlock() : [string \"Lua Script\"]:2: boom");
    // The log was cleared after the compile, so this one line is all that five blocks and a name
    // request left.
    EXPECT_EQ (lines.size(), 1);

    // A new compile runs again.
    EXPECT_TRUE (host.compile());
    EXPECT_TRUE (host.processBlock (4, channels, &midi, nullptr, 48000.0));
}

TEST_F (ScriptHostTest, CallsPassTheirArgumentsAndReadTheirResults)
{
    ASSERT_TRUE (compileScript (host,
        "function plugin_getParameterName (i) return 'Cutoff ' .. i end\n"
        "function plugin_getParameterText (i) return i * 0.25 end\n"
        "function plugin_parameterText2Double (i, t) if t == 'half' then return 0.5 end return 'no' end\n"
        "function plugin_getTailLengthSeconds () return 2.5 end\n"
        "function gui_keyPressed (key, c) return key ~= nil end\n"
        "function gui_keyStateChanged (down, c) return down and 1 or true end\n"
        "function plugin_processBlock (n, ch, midi, head, rate) seen = { n, ch, midi, head, rate } end\n"
        "function gui_paint (g) painted = g end\n"
        "function report () print (seen[1], seen[2] ~= nil, seen[3] ~= nil, seen[4], seen[5], type (painted)) end\n"));

    EXPECT_EQ (host.getParameterName (3), "Cutoff 3");
    // The script returns the number 2 * 0.25, which is read as text.
    EXPECT_EQ (host.getParameterText (2), "0.5");
    EXPECT_EQ (host.parameterText2Double (1, "half"), std::optional<double> (0.5));
    // "no" cannot be read as a number, so there is no value; a 0 could not be told from a real
    // result.
    EXPECT_FALSE (host.parameterText2Double (1, "other").has_value());
    EXPECT_EQ (host.getTailLengthSeconds(), 2.5);

    int key[3] { 65, 0, 65 };
    EXPECT_TRUE (host.guiKeyPressed (key, nullptr));
    // Only the boolean true counts as consumed.
    EXPECT_FALSE (host.guiKeyStateChanged (true, nullptr));
    // With down false, "down and 1 or true" gives the boolean true. With down true it gives the
    // number 1, which Lua itself would take as true but the host does not.
    EXPECT_TRUE (host.guiKeyStateChanged (false, nullptr));

    float left[16] {}, right[16] {};
    float* channels[] = { left, right };
    juce::MidiBuffer midi;
    ASSERT_TRUE (host.processBlock (16, channels, &midi, nullptr, 44100.0));
    juce::Image image (juce::Image::RGB, 4, 4, true);
    juce::Graphics g (image);
    EXPECT_TRUE (host.guiPaint (g));
    // report prints what the two calls before it stored in seen and painted, so it has to come
    // after both.
    ASSERT_TRUE (host.call ("report"));
    // A null pointer is a null light userdata, as every pointer argument.
    EXPECT_EQ (logLines (host).strings.getLast(), "16    true    true    userdata: NULL    44100    userdata");
}

TEST_F (ScriptHostTest, FunctionsTheScriptDoesNotDefineAreSkipped)
{
    ASSERT_TRUE (compileScript (host, "x = 1"));
    float left[4] {}, right[4] {};
    float* channels[] = { left, right };
    juce::Image image (juce::Image::RGB, 4, 4, true);
    juce::Graphics g (image);

    EXPECT_FALSE (host.processBlock (4, channels, nullptr, nullptr, 48000.0));
    EXPECT_FALSE (host.paramChanged (0));
    EXPECT_FALSE (host.guiPaint (g));
    EXPECT_EQ (host.getParameterText (0), "");
    EXPECT_EQ (host.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (host.guiKeyPressed (nullptr, nullptr));
    // A name the script lacks gives false and is no error: the script stays ready and the log is
    // unchanged.
    EXPECT_FALSE (host.call ("nowhere"));
    EXPECT_TRUE (host.isReady());
    EXPECT_EQ (logLines (host).strings.getLast(), "compile successful");
}

TEST_F (ScriptHostTest, TheGlobalsReachTheBlockTheHostAndTheFolders)
{
    ASSERT_TRUE (compileScript (host,
        "local ffi = require ('ffi')\n"
        "local params = ffi.cast ('double*', plugin_params)\n"
        "function report ()\n"
        "  print (params[0], params[126], lua_script_version, tessel_lua_dir, tessel_binary_path)\n"
        "  print (ffi.cast ('void**', gui_component)[0] == nil, ffi.cast ('void**', main_host_window)[0] == nil)\n"
        "  print (tostring (ffi.cast ('uintptr_t', plugin_effect)))\n"
        "end\n"
        "function set (i) params[i] = 0.25 end"));

    // Written after the compile and still seen by report, because plugin_params points at the
    // block's own array.
    block.parameters[126] = 0.75;
    ASSERT_TRUE (host.call ("report"));
    auto lines = logLines (host);
    // report prints three lines, and they are read from the end so that whatever was logged before
    // does not matter.
    EXPECT_EQ (lines[lines.size() - 3], "0.5    0.75    1    " + folder.getRoot().getFullPathName() + "    "
                                         + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    EXPECT_EQ (lines[lines.size() - 2], "true    true");
    // LuaJIT writes an unsigned 64-bit number with the suffix ULL, so the block's address is
    // expected with it.
    EXPECT_EQ (lines[lines.size() - 1], juce::String ((juce::uint64) (uintptr_t) &block) + "ULL");

    // The slots are read where they are, not copied.
    juce::Component panel;
    host.setGuiPanel (&panel);
    // Any address that is not null will do here, as the script only compares the slot with nil.
    host.setMainHostWindow (reinterpret_cast<MainHostWindow*> (&panel));
    ASSERT_TRUE (host.call ("report"));
    // The same state now sees both slots filled, without a new compile.
    EXPECT_EQ (logLines (host)[logLines (host).size() - 2], "false    false");
    // The panel is a local and goes before the host does, so both slots are emptied while it still
    // exists.
    host.setMainHostWindow (nullptr);

    ASSERT_TRUE (host.call ("set", { 5 }));
    // A write through the pointer lands in the block's array directly, without
    // plugin_setParameter.
    EXPECT_EQ (block.parameters[5], 0.25);
    host.setGuiPanel (nullptr);
}

TEST_F (ScriptHostTest, TheGuiPanelSlotIsClearedWhenThePanelGoes)
{
    ASSERT_TRUE (compileScript (host, "local ffi = require ('ffi')\n"
                                      "function slot () print (ffi.cast ('void**', gui_component)[0] == nil) end"));
    {
        // The panel is destroyed at the end of this scope without setGuiPanel (nullptr), so the
        // host has to notice by itself. Otherwise the script would read a pointer to a destroyed
        // component.
        juce::Component panel;
        host.setGuiPanel (&panel);
        EXPECT_EQ (host.getGuiPanel(), &panel);
        host.call ("slot");
        EXPECT_EQ (logLines (host).strings.getLast(), "false");
    }
    EXPECT_EQ (host.getGuiPanel(), nullptr);
    host.call ("slot");
    EXPECT_EQ (logLines (host).strings.getLast(), "true");
}

TEST_F (ScriptHostTest, PrintWritesEachArgumentThroughTostringSeparatedByTabs)
{
    // shy has a __tostring that returns a table and not a text. print writes a placeholder for it
    // and goes on with the other arguments.
    ASSERT_TRUE (compileScript (host,
        "local shy = setmetatable ({}, { __tostring = function () return {} end })\n"
        "local loud = setmetatable ({}, { __tostring = function () return 'loud' end })\n"
        "function show () print (1, nil, 'x') print () print (shy, loud, 2.5) end"));
    ASSERT_TRUE (host.call ("show"));
    const auto lines = logLines (host);
    EXPECT_EQ (lines[lines.size() - 3], "1    nil    x");
    // print without arguments still writes a line, an empty one.
    EXPECT_EQ (lines[lines.size() - 2], "");
    EXPECT_EQ (lines[lines.size() - 1], "<cannot convert to string>    loud    2.5");
}

TEST_F (ScriptHostTest, SetParameterReentersTheLockAndReachesParamChanged)
{
    ASSERT_TRUE (compileScript (host,
        "changed = {}\n"
        "function plugin_paramChanged (i) changed[#changed + 1] = i end\n"
        "function gui_resized () plugin_setParameter (7.9, 0.3) plugin_setParameter (-2, 1) plugin_setParameter (0/0, 1) end\n"
        "function plugin_processBlock () plugin_setParameter (1, 0.9) end\n"
        "function report () print (table.concat (changed, ',')) end"));

    // plugin_setParameter is called while the host is still inside gui_resized, so the same thread
    // takes the lock again. A lock that cannot be taken twice would hang here.
    host.guiResized();
    float left[4] {}, right[4] {};
    float* channels[] = { left, right };
    EXPECT_TRUE (host.processBlock (4, channels, nullptr, nullptr, 48000.0));

    const auto set = block.getSet();
    // Three from gui_resized and one from plugin_processBlock, in the order of the calls. Indexes
    // that address no parameter reach the block too.
    ASSERT_EQ (set.size(), 4u);
    EXPECT_EQ (set[0], std::make_pair (7, 0.3f));   // truncated, single precision
    EXPECT_EQ (set[1].first, -2);
    EXPECT_EQ (set[2].first, -1);                   // NaN addresses no parameter
    EXPECT_EQ (set[3], std::make_pair (1, 0.9f));
    EXPECT_FLOAT_EQ ((float) block.parameters[7], 0.3f);

    ASSERT_TRUE (host.call ("report"));
    // Only the two valid indexes came back to the script: -2 and the -1 made from NaN caused no
    // plugin_paramChanged.
    EXPECT_EQ (logLines (host).strings.getLast(), "7,1");
}

TEST_F (ScriptHostTest, SavedDataCrossesCompilesAndAnEmptySaveKeepsIt)
{
    ASSERT_TRUE (compileScript (host, "function script_saveData () return 'abc' end"));
    // The compile first asks the old script for its data and then hands "abc" to the new one. The
    // script collects each call in got, so a second load would show as "abc|abc".
    ASSERT_TRUE (compileScript (host, "got = {}\n"
                                      "function script_loadData (d) got[#got + 1] = d end\n"
                                      "function script_saveData () return '' end\n"
                                      "function report () print (table.concat (got, '|')) end"));
    EXPECT_EQ (host.getSavedData(), "abc");
    ASSERT_TRUE (host.call ("report"));
    EXPECT_EQ (logLines (host).strings.getLast(), "abc");

    // The new script saves nothing: abc stays for the next one.
    ASSERT_TRUE (compileScript (host, "function script_loadData (d) print ('loaded ' .. d) end"));
    EXPECT_EQ (host.getSavedData(), "abc");
    EXPECT_EQ (logLines (host).strings.getLast(), "loaded abc");
}

TEST_F (ScriptHostTest, CompileClosesTheOldScriptAfterItsLastWords)
{
    ASSERT_TRUE (compileScript (host, "function script_preClose () print ('closing') end"));
    ASSERT_TRUE (compileScript (host, "x = 1"));
    // The old script speaks before the new one is reported as compiled.
    const auto lines = logLines (host);
    EXPECT_EQ (lines[lines.size() - 2], "closing");
    EXPECT_EQ (lines[lines.size() - 1], "compile successful");
}

TEST_F (ScriptHostTest, TextsCrossAsUtf8BothWays)
{
    const auto greek = juce::String::fromUTF8 ("Δέλτα €");
    ASSERT_TRUE (compileScript (host, "function plugin_parameterText2Double (i, t) echo = t return #t end\n"
                                      "function plugin_getParameterName (i) return echo end\n"
                                      "function broken () print ('a\\255b') return 'c\\192' end\n"
                                      "function plugin_getParameterText () return 'x\\237\\160\\128y' end\n"
                                      "print ('" + greek + "')"));
    EXPECT_EQ (logLines (host).strings.getLast(), greek);

    // Lua's # counts bytes, two for a Greek letter and three for the euro sign, so the result
    // matches only if the text arrived as UTF-8. The call also stores the text in echo, which the
    // next check reads back.
    EXPECT_EQ (host.parameterText2Double (0, greek), std::optional<double> ((double) greek.getNumBytesAsUTF8()));
    EXPECT_EQ (host.getParameterName (0), greek);

    // Bytes that are no UTF-8 read as replacement characters.
    EXPECT_EQ (host.callReturningString ("broken"), juce::String::fromUTF8 ("c\xef\xbf\xbd"));
    EXPECT_EQ (logLines (host).strings.getLast(), juce::String::fromUTF8 ("a\xef\xbf\xbd" "b"));
    // 237, 160, 128 is a surrogate written as three bytes, which UTF-8 does not allow. Each byte
    // is replaced by itself, so three characters stand between x and y.
    EXPECT_EQ (host.getParameterText (0), juce::String::fromUTF8 ("x\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdy"));
}

TEST_F (ScriptHostTest, ModulesComeFromTheLuaFolderNeverFromTheWorkingDirectory)
{
    // A module planted in the working directory.
    const auto planted = juce::File::getCurrentWorkingDirectory().getChildFile ("planted_module.lua");
    // Its print shows in the log if the module is run, which the check further down looks for.
    ASSERT_TRUE (planted.replaceWithText ("print ('planted module ran')"));
    folder.write ("ours.lua", "return 'ours'");

    ASSERT_TRUE (compileScript (host,
        "function report () print (package.path) print (package.cpath) print (require ('ours')) end\n"
        "function plant () require ('planted_module') end"));
    ASSERT_TRUE (host.call ("report"));
    auto lines = logLines (host);
    // report writes the path, the cpath and the module's result as the last three lines.
    const auto path = lines[lines.size() - 3], cpath = lines[lines.size() - 2];

    EXPECT_TRUE (path.startsWith (folder.getRoot().getFullPathName() + "/?.lua;")) << path;
    // Lua's usual search path has entries such as "./?.lua", which depend on the working
    // directory. So each entry has to start at the root, in the list for compiled libraries as
    // well.
    for (auto& list : { path, cpath })
        for (auto& entry : juce::StringArray::fromTokens (list, ";", {}))
            EXPECT_TRUE (entry.startsWithChar ('/')) << entry;
    // The loop above would pass an empty list, so this has to be checked on its own.
    EXPECT_TRUE (cpath.isNotEmpty());
    EXPECT_EQ (lines[lines.size() - 1], "ours");

    // require raises inside plant, so the call fails, and the error is logged with the function's
    // name.
    EXPECT_FALSE (host.call ("plant"));
    EXPECT_FALSE (host.getLog().contains ("planted module ran"));
    EXPECT_TRUE (host.getLog().contains ("error calling plant() : [string \"Lua Script\"]:2: module 'planted_module' not found"));
    planted.deleteFile();
}

TEST_F (ScriptHostTest, TheConsoleModuleIsLoadedOncePerStateAndItsAbsenceLoggedPerLine)
{
    ASSERT_TRUE (compileScript (host, "x = 41"));
    host.clearLog();
    // The module's file does not exist yet, so both lines fail to find it.
    host.runConsoleLine ("print (x)");
    host.runConsoleLine ("print (x)");
    // Each line is logged as console input, then the module's absence; the line is not run.
    const auto notFound = " - [string \"require 'include/consoleembed'\"]:1: module 'include/consoleembed' not found";
    // The places in the whole text are compared to prove the order: input, absence, input,
    // absence. A single absence line for both inputs would fail the last of these checks.
    const auto log = host.getLog();
    const auto first = log.indexOf (" > print (x)");
    const auto second = log.indexOf (first + 1, " > print (x)");
    ASSERT_GE (first, 0);
    ASSERT_GT (second, first);
    EXPECT_GT (log.indexOf (first, notFound), first);
    EXPECT_LT (log.indexOf (first, notFound), second);
    EXPECT_GT (log.indexOf (second, notFound), second);
    EXPECT_FALSE (logLines (host).contains ("41"));
    EXPECT_TRUE (host.isReady());

    // Written while the same state is running: the failed attempts are not remembered, and the
    // next console line finds the module.
    folder.write ("include/consoleembed.lua",
                  "print ('console loaded')\nfunction console_runline (line) assert (loadstring (line)) () end");
    host.runConsoleLine ("print (x + 1)");
    // Each line is a chunk of its own but shares the script's globals, so x goes from 41 to 43 and
    // the next line prints it.
    host.runConsoleLine ("x = x + 2");
    host.runConsoleLine ("print (x)");
    auto lines = logLines (host);
    EXPECT_EQ (lines.strings.getLast(), "43");
    // Three lines ran, yet the module's own print came once.
    EXPECT_EQ (std::count (lines.begin(), lines.end(), juce::String ("console loaded")), 1);
    EXPECT_TRUE (lines.contains ("42"));

    // A new state loads it again.
    ASSERT_TRUE (host.compile());
    host.runConsoleLine ("print (x)");
    lines = logLines (host);
    EXPECT_EQ (lines[lines.size() - 2], "console loaded");
    EXPECT_EQ (lines[lines.size() - 1], "41");
}

TEST_F (ScriptHostTest, AConsoleLineOfAStoppedScriptIsNotEvenLogged)
{
    // The result is not checked, as the failure is only there to stop the script.
    compileScript (host, "syntax error here");
    const auto before = host.getLog();
    host.runConsoleLine ("print (1)");
    EXPECT_EQ (host.getLog(), before);
}

TEST_F (ScriptHostTest, TheStackDumpDescribesEachSlot)
{
    ASSERT_TRUE (compileScript (host, "x = 1"));
    // Outside a call nothing is on the stack, so the dump is just its end mark.
    host.stackDump();
    EXPECT_EQ (logLines (host).strings.getLast(), "Lua State Stack Dump : <end of stack>");

    // Inside a call, the dump shows the slots of the innermost function: here what the script
    // handed plugin_setParameter.
    struct DumpingBlock : ScriptTestBlock
    {
        // Runs in the middle of plugin_setParameter, while the arguments from the script are still
        // on the stack.
        void setParameterFromScript (int, float) override { host->stackDump(); }
    } dumping;
    ScratchLuaFolder otherFolder;
    LuaScriptHost other (dumping, LuaLibrary::getInstance(), otherFolder.get());
    dumping.host = &other;
    ASSERT_TRUE (compileScript (other, "function dump (...) plugin_setParameter (...) end"));
    // dump passes its arguments on unchanged. All four show up, though plugin_setParameter takes
    // an index and a value. Of a boolean and a pointer only the type is written.
    ASSERT_TRUE (other.call ("dump", { true, 2.5, "text", static_cast<void*> (&dumping) }));
    EXPECT_EQ (logLines (other).strings.getLast(),
               "Lua State Stack Dump : bool  2.5  `text'  userdata  <end of stack>");
}

TEST_F (ScriptHostTest, ANewHostRunsTheDefaultScript)
{
    folder.write ("examples/generators/default.lua", "print ('default here')");
    ScriptTestBlock other;
    // The constructor itself looks for the default script. The fixture's host was built before the
    // file was written, so a second one is needed.
    LuaScriptHost second (other, LuaLibrary::getInstance(), folder.get());
    EXPECT_TRUE (second.isReady());
    EXPECT_EQ (second.getScriptText(), "print ('default here')");
    // The whole log is compared, so the default script was compiled and run once.
    EXPECT_EQ (logLines (second), juce::StringArray ({ "compile successful", "default here" }));
}

TEST_F (ScriptHostTest, EachCompileBacksTheScriptUpThroughATemporaryFile)
{
    // createTempFile only picks an unused name. The test uses it as a data folder that does not
    // exist yet.
    const auto home = juce::File::createTempFile ("xdg-data");
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end for the tests that follow.
    setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);

    const auto script = juce::String::fromUTF8 ("-- é\nx = 1\r\ny = 2\n");
    compileScript (host, script);
    const auto backup = home.getChildFile ("Brivota Tessel/LUAScriptBackup.lua");
    EXPECT_EQ (LuaScriptHost::getBackupFile(), backup);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (backup.loadFileAsData (bytes));
    // Each line end is written as CRLF. The one that was CRLF already must not be doubled, and the
    // é shows that the text is saved as UTF-8.
    EXPECT_EQ (bytes.toString(), juce::String::fromUTF8 ("-- é\r\nx = 1\r\ny = 2\r\n"));
    // Only the backup is left in its folder, so the temporary file was moved or removed.
    EXPECT_EQ (backup.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A backup that cannot be written stops nothing.
    backup.deleteFile();
    backup.getParentDirectory().deleteFile();
    // A plain file now has the folder's name, so the folder cannot be made and the backup has to
    // fail.
    home.getChildFile ("Brivota Tessel").replaceWithText ("a file where the folder should be");
    EXPECT_TRUE (compileScript (host, "x = 2"));

    // An empty value counts as not set, so the variable is removed then and not set to an empty
    // text.
    if (saved.isNotEmpty())
        setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
    else
        unsetenv ("XDG_DATA_HOME");
    home.deleteRecursively();
}

TEST_F (ScriptHostTest, TheLogTellsTheIdeWhenItChanges)
{
    // Building the host may already have logged something, so the count is compared with its
    // present value and not with 0.
    const int before = block.logChanges.load();
    host.addLog ("one");
    EXPECT_GT (block.logChanges.load(), before);
    host.clearLog();
    EXPECT_EQ (host.getLog(), "");
}

} // namespace
} // namespace brivota::test
