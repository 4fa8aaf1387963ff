// The run-time binding of LuaJIT: found once per process by the system's loader, never taken
// from anywhere else, final when it fails; and the program's own copies of LuaJIT's constants.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <luajit-2.1/lua.h>
#include <luajit-2.1/luajit.h>

#include "ScriptTestBlock.h"
#include "lua/LuaRuntime.h"

namespace brivota::test
{
namespace
{

// These comparisons run at compile time, so a constant that differs from LuaJIT's own headers
// stops the build before a test can run. The upvalue check compares results, not macros: with the
// globals index at -10002, upvalue 3 must come out as -10005 on both sides.
static_assert (lua::registryIndex == LUA_REGISTRYINDEX);
static_assert (lua::globalsIndex == LUA_GLOBALSINDEX);
static_assert (lua::multipleResults == LUA_MULTRET);
static_assert (lua::typeNone == LUA_TNONE && lua::typeNil == LUA_TNIL && lua::typeBoolean == LUA_TBOOLEAN);
static_assert (lua::typeLightUserdata == LUA_TLIGHTUSERDATA && lua::typeNumber == LUA_TNUMBER);
static_assert (lua::typeString == LUA_TSTRING && lua::typeTable == LUA_TTABLE && lua::typeFunction == LUA_TFUNCTION);
static_assert (lua::ok == 0 && lua::errorMemory == LUA_ERRMEM && lua::maskCount == LUA_MASKCOUNT);
static_assert (lua::minimumStack == LUA_MINSTACK && lua::upvalueIndex (3) == lua_upvalueindex (3));
static_assert (lua::jitModeEngine == LUAJIT_MODE_ENGINE && lua::jitModeOff == LUAJIT_MODE_OFF);
static_assert (lua::jitModeFlush == LUAJIT_MODE_FLUSH);

// Serves only as the source of a copy. The folder is fixed to one architecture's layout, so on
// another layout the copy fails and the asserting test ends there.
juce::File realLibraryFile()
{
    // Where the system's loader finds it on Debian.
    return juce::File ("/usr/lib/x86_64-linux-gnu").getChildFile (LuaLibrary::systemLibraryName);
}

TEST (LuaBindingTest, TheProcessBindsTheSystemLibraryOnceForEveryRuntime)
{
    // The lookup count belongs to the library object, not to a runtime. It must still be 1 after
    // two runtimes and a host have used this shared instance, even if an earlier test in the same
    // process bound it first.
    auto& library = LuaLibrary::getInstance();
    LuaRuntime first;
    LuaRuntime second;
    ScriptTestBlock block;
    ScratchLuaFolder folder;
    LuaScriptHost host (block, library, folder.get());

    ASSERT_FALSE (first.hasError()) << library.getProblem();
    EXPECT_NE (first.getState(), nullptr);
    // The functions are shared, but each runtime opens a Lua state of its own.
    EXPECT_NE (second.getState(), first.getState());
    EXPECT_EQ (library.getNumLookups(), 1);
    EXPECT_TRUE (library.isComplete());
    // The system loader found it by name, among the libraries the process has loaded.
    EXPECT_TRUE (juce::File ("/proc/self/maps").loadFileAsString().contains ("libluajit-5.1.so.2"));
}

TEST (LuaBindingTest, EveryNameIsFoundInOrderInDebiansLibrary)
{
    // A separate object instead of the shared instance, so the count starts at 0: constructing it
    // looks nothing up, and bind() does the work.
    LuaLibrary library (LuaLibrary::systemLibraryName);
    EXPECT_EQ (library.getNumLookups(), 0);
    ASSERT_TRUE (library.bind()) << library.getProblem();

    const auto& f = library.getFunctions();
    // The order here must match lookupOrder entry for entry, because the loop below pairs them by
    // index. For example, luaJIT_setmode is the 25th entry in both, index 24. A function added to
    // the binding needs its place in both lists.
    const void* found[] = {
        (void*) f.luaL_newstate, (void*) f.luaL_openlibs, (void*) f.luaL_loadbuffer, (void*) f.luaL_loadstring,
        (void*) f.lua_tolstring, (void*) f.lua_tonumber, (void*) f.lua_toboolean, (void*) f.lua_pushcclosure,
        (void*) f.lua_close, (void*) f.lua_gettop, (void*) f.lua_settop, (void*) f.lua_pcall, (void*) f.lua_getfield,
        (void*) f.lua_pushvalue, (void*) f.lua_pushlightuserdata, (void*) f.lua_pushstring, (void*) f.lua_pushnumber,
        (void*) f.lua_pushboolean, (void*) f.lua_type, (void*) f.lua_setfield, (void*) f.lua_isstring,
        (void*) f.lua_isnumber, (void*) f.lua_typename, (void*) f.lua_newuserdata, (void*) f.luaJIT_setmode,
        (void*) f.lua_sethook, (void*) f.luaL_error, (void*) f.lua_getallocf, (void*) f.lua_setallocf,
        (void*) f.lua_pushlstring, (void*) f.lua_call, (void*) f.lua_gettable, (void*) f.lua_concat, (void*) f.lua_replace,
        (void*) f.lua_checkstack, (void*) f.luaL_checklstring, (void*) f.luaL_checknumber, (void*) f.luaL_argerror,
        (void*) f.lua_rawget, (void*) f.lua_getmetatable
    };
    // Must be fatal: the loop below runs to the size of found and would read past the end of a
    // shorter lookupOrder.
    ASSERT_EQ (std::size (found), std::size (LuaLibrary::lookupOrder));
    EXPECT_STREQ (LuaLibrary::lookupOrder[0], "luaL_newstate");
    EXPECT_STREQ (LuaLibrary::lookupOrder[24], "luaJIT_setmode");

    // Each pointer is the library's own function of that name.
    void* handle = dlopen (LuaLibrary::systemLibraryName, RTLD_NOW | RTLD_NOLOAD);
    // With RTLD_NOLOAD, dlopen loads nothing and gives a handle only for a library already in the
    // process, so the addresses compared are those of the copy that bind() loaded.
    ASSERT_NE (handle, nullptr);
    for (size_t i = 0; i < std::size (found); ++i)
        EXPECT_EQ (found[i], dlsym (handle, LuaLibrary::lookupOrder[i])) << LuaLibrary::lookupOrder[i];
    // Gives back only the reference taken by the dlopen above.
    dlclose (handle);

    // Bound once: asking again looks nothing up.
    EXPECT_TRUE (library.bind());
    EXPECT_EQ (library.getNumLookups(), 1);
}

TEST (LuaBindingTest, AMissingLibraryStaysMissingAfterTheFileAppears)
{
    // createTempFile only picks an unused name; the folder is made by the next call, and the
    // library file in it does not exist yet.
    const auto folder = juce::File::createTempFile ("luajit-elsewhere");
    folder.createDirectory();
    const auto file = folder.getChildFile (LuaLibrary::systemLibraryName);
    // A full path makes the loader open exactly this file. The bare name would be searched for and
    // could find the installed library.
    LuaLibrary library (file.getFullPathName());

    {
        LuaRuntime runtime (library);
        EXPECT_TRUE (runtime.hasError());
        EXPECT_EQ (runtime.getErrorMessage(), "Error loading LuaJIT");
        EXPECT_EQ (runtime.getState(), nullptr);
    }
    EXPECT_TRUE (library.getProblem().isNotEmpty());

    // The file appears: this binding never looks again.
    ASSERT_TRUE (realLibraryFile().copyFileTo (file));
    {
        // A new runtime over the same library object: the failure is remembered by the library, so
        // it outlives the first runtime.
        LuaRuntime runtime (library);
        EXPECT_EQ (runtime.getErrorMessage(), "Error loading LuaJIT");
        EXPECT_EQ (runtime.getState(), nullptr);
    }
    EXPECT_EQ (library.getNumLookups(), 1);

    // A process starting now would find it.
    LuaLibrary fresh (file.getFullPathName());
    // Same path, new library object. Its success shows that the copied file can be loaded, so the
    // second failure above came from the remembered result and not from a bad copy.
    LuaRuntime runtime (fresh);
    EXPECT_FALSE (runtime.hasError()) << fresh.getProblem();
    EXPECT_NE (runtime.getState(), nullptr);
    // The runtime and its library are still alive here. On Linux a deleted file stays mapped while
    // in use, so they can still close down normally.
    folder.deleteRecursively();
}

TEST (LuaBindingTest, LibrariesWithoutEveryNameOrWithoutAStateFail)
{
    // The problem text is the library's and the message is the runtime's. They part in the last
    // case: binding succeeds and leaves no problem, yet the runtime fails for want of a state.
    struct Case { const char* file; const char* message; const char* problem; };
    const Case cases[] = {
        // A real library, but not LuaJIT: nothing is taken from it.
        { "libm.so.6", LuaRuntime::loadingError, "missing luaL_newstate" },
        // The runaway stop needs the hook: without it the binding is incomplete.
        { BRIVOTA_STUB_LUAJIT_NOHOOK, LuaRuntime::loadingError, "missing lua_sethook" },
        // Every name, but no state.
        { BRIVOTA_STUB_LUAJIT_STATELESS, LuaRuntime::stateError, "" },
    };
    for (auto& c : cases)
    {
        // Each case needs its own library object, since a binding's first result is final.
        LuaLibrary library (c.file);
        LuaRuntime runtime (library);
        EXPECT_TRUE (runtime.hasError()) << c.file;
        EXPECT_EQ (runtime.getErrorMessage(), c.message) << c.file;
        EXPECT_EQ (runtime.getState(), nullptr) << c.file;
        EXPECT_EQ (library.getProblem(), c.problem) << c.file;
    }
}

TEST (LuaBindingTest, WithoutLuaJitAHostLogsWhyAndCallsNothing)
{
    LuaLibrary missing ("/nonexistent/libluajit-5.1.so.2");
    ScriptTestBlock block;
    ScratchLuaFolder folder;
    // A default script is in place, so the host's failure can't be put down to a missing script.
    folder.write ("examples/generators/default.lua", "function plugin_processBlock() end");
    LuaScriptHost host (block, missing, folder.get());

    EXPECT_FALSE (host.isReady());
    EXPECT_EQ (logLines (host), juce::StringArray ("Error loading LuaJIT"));

    // Everything the block and the IDE ask goes on without a script.
    float left[8] {}, right[8] {};
    float* channels[] = { left, right };
    juce::MidiBuffer midi;
    // Without a script each query gives a neutral answer: false, an empty name, a tail of zero or
    // no value.
    EXPECT_FALSE (host.processBlock (8, channels, &midi, nullptr, 48000.0));
    EXPECT_FALSE (host.paramChanged (3));
    EXPECT_EQ (host.getParameterName (0), "");
    EXPECT_EQ (host.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (host.parameterText2Double (0, "1").has_value());
    host.runConsoleLine ("print 'x'");
    host.stackDump();

    // Compiling logs the loading error again, which makes the second line. The exact list below
    // also proves that the console line and the stack dump logged nothing.
    EXPECT_FALSE (compileScript (host, "print 'again'"));
    EXPECT_EQ (logLines (host), juce::StringArray ({ "Error loading LuaJIT", "Error loading LuaJIT" }));
    EXPECT_EQ (missing.getNumLookups(), 1);
}

} // namespace
} // namespace brivota::test
