#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <juce_core/juce_core.h>

// LuaJIT's own types, opaque here: the library is never linked, only loaded and looked up.
struct lua_State;
struct lua_Debug;

namespace brivota
{

/** The constants of the Lua 5.1 C interface and of LuaJIT that the program uses (the test
    suite checks them against LuaJIT's headers). */
namespace lua
{
using CFunction = int (*) (lua_State*);
using Hook = void (*) (lua_State*, lua_Debug*);
using Alloc = void* (*) (void* data, void* block, std::size_t oldSize, std::size_t newSize);

constexpr int registryIndex = -10000;
constexpr int globalsIndex = -10002;
constexpr int multipleResults = -1;

constexpr int typeNone = -1;
constexpr int typeNil = 0;
constexpr int typeBoolean = 1;
constexpr int typeLightUserdata = 2;
constexpr int typeNumber = 3;
constexpr int typeString = 4;
constexpr int typeTable = 5;
constexpr int typeFunction = 6;

constexpr int ok = 0;
constexpr int errorMemory = 4;
constexpr int maskCount = 1 << 3;
constexpr int minimumStack = 20;

/** Where a C function's upvalue i (from 1) is. */
constexpr int upvalueIndex (int i) noexcept { return globalsIndex - i; }

constexpr int jitModeEngine = 0;
constexpr int jitModeOff = 0x0000;
constexpr int jitModeFlush = 0x0200;
} // namespace lua

/** LuaJIT, loaded at run time and bound function by function.

    The process has one (getInstance), over Debian's "libluajit-5.1.so.2" found by the system's
    dynamic loader. It is loaded and looked up at most once, by the first Lua state; a library
    that is missing or lacks a name leaves the binding incomplete for the life of the object,
    even when the file appears later. Only the loaded library itself is searched: a name is
    never taken from the program or another library.

    Tests make objects of their own over other files (a missing one, a library that lacks a
    name) without touching the process's binding. */
class LuaLibrary
{
public:
    /** The library the program loads, by the name the system's loader resolves. */
    static constexpr const char* systemLibraryName = "libluajit-5.1.so.2";

    /** The bound functions, with the signatures of LuaJIT's C interface. */
    struct Functions
    {
        lua_State* (*luaL_newstate)() = nullptr;
        void (*luaL_openlibs) (lua_State*) = nullptr;
        int (*luaL_loadbuffer) (lua_State*, const char*, std::size_t, const char*) = nullptr;
        int (*luaL_loadstring) (lua_State*, const char*) = nullptr;
        const char* (*lua_tolstring) (lua_State*, int, std::size_t*) = nullptr;
        double (*lua_tonumber) (lua_State*, int) = nullptr;
        int (*lua_toboolean) (lua_State*, int) = nullptr;
        void (*lua_pushcclosure) (lua_State*, lua::CFunction, int) = nullptr;
        void (*lua_close) (lua_State*) = nullptr;
        int (*lua_gettop) (lua_State*) = nullptr;
        void (*lua_settop) (lua_State*, int) = nullptr;
        int (*lua_pcall) (lua_State*, int, int, int) = nullptr;
        void (*lua_getfield) (lua_State*, int, const char*) = nullptr;
        void (*lua_pushvalue) (lua_State*, int) = nullptr;
        void (*lua_pushlightuserdata) (lua_State*, void*) = nullptr;
        void (*lua_pushstring) (lua_State*, const char*) = nullptr;
        void (*lua_pushnumber) (lua_State*, double) = nullptr;
        void (*lua_pushboolean) (lua_State*, int) = nullptr;
        int (*lua_type) (lua_State*, int) = nullptr;
        void (*lua_setfield) (lua_State*, int, const char*) = nullptr;
        int (*lua_isstring) (lua_State*, int) = nullptr;
        int (*lua_isnumber) (lua_State*, int) = nullptr;
        const char* (*lua_typename) (lua_State*, int) = nullptr;
        void* (*lua_newuserdata) (lua_State*, std::size_t) = nullptr;
        int (*luaJIT_setmode) (lua_State*, int, int) = nullptr;
        // The runaway stop needs these two.
        int (*lua_sethook) (lua_State*, lua::Hook, int, int) = nullptr;
        int (*luaL_error) (lua_State*, const char*, ...) = nullptr;
        // The memory ceiling: the state's allocator, wrapped.
        lua::Alloc (*lua_getallocf) (lua_State*, void**) = nullptr;
        void (*lua_setallocf) (lua_State*, lua::Alloc, void*) = nullptr;
        // The string library's pattern functions, which count their steps against the deadline.
        void (*lua_pushlstring) (lua_State*, const char*, std::size_t) = nullptr;
        void (*lua_call) (lua_State*, int, int) = nullptr;
        void (*lua_gettable) (lua_State*, int) = nullptr;
        void (*lua_concat) (lua_State*, int) = nullptr;
        void (*lua_replace) (lua_State*, int) = nullptr;
        int (*lua_checkstack) (lua_State*, int) = nullptr;
        const char* (*luaL_checklstring) (lua_State*, int, std::size_t*) = nullptr;
        double (*luaL_checknumber) (lua_State*, int) = nullptr;
        int (*luaL_argerror) (lua_State*, int, const char*) = nullptr;
        // The host's look-ups of the script's functions: raw first, metamethods only when the
        // globals have them.
        void (*lua_rawget) (lua_State*, int) = nullptr;
        int (*lua_getmetatable) (lua_State*, int) = nullptr;
    };

    /** The names looked up, in the order they are looked up. */
    static const char* const lookupOrder[40];

    /** A binding over the given file: a bare name goes through the system loader's search, a
        path is loaded as it is. Nothing is loaded before bind(). */
    explicit LuaLibrary (const juce::String& fileName);
    ~LuaLibrary();

    /** The process's binding, over systemLibraryName. */
    static LuaLibrary& getInstance();

    /** Tests of the whole program without LuaJIT: the file the process's binding will load
        instead of systemLibraryName. Only code can set it, and only before the process's
        binding is first asked for; returns false (and changes nothing) after that. */
    static bool setProcessLibraryFile (const juce::String& fileName);

    /** Loads and looks up the library the first time; later calls only report. Any thread.
        Returns whether every function was found. */
    bool bind();

    /** Whether bind() ran and found every function. */
    bool isComplete() const noexcept { return complete.load (std::memory_order_acquire); }

    /** Valid once bind() returned true; the pointers never change after that. */
    const Functions& getFunctions() const noexcept { return functions; }

    /** How many times the library was loaded and looked up: 0 before the first bind, 1 after. */
    int getNumLookups() const noexcept { return numLookups.load(); }

    /** Why the binding is incomplete (the loader's message, or the first name missing). */
    juce::String getProblem() const;

private:
    const juce::String fileName;
    std::mutex bindLock;
    std::atomic<bool> bound { false };
    std::atomic<bool> complete { false };
    std::atomic<int> numLookups { 0 };
    void* handle = nullptr;
    Functions functions;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (LuaLibrary)
};

} // namespace brivota
