#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "lua/LuaLibrary.h"

namespace brivota
{

/** One Lua state of a script, over the process's LuaJIT binding.

    Creating the first runtime binds the library (once per process). When the binding is
    incomplete, or LuaJIT cannot make a state, the runtime has no state, hasError() is true and
    getErrorMessage() says why; nothing else may be called then. Opening the libraries and
    everything else is the script host's work.

    The methods forward to the bound functions with this runtime's state. */
class LuaRuntime
{
public:
    static constexpr const char* loadingError = "Error loading LuaJIT";
    static constexpr const char* stateError = "Error creating a Lua state (out of memory)";

    explicit LuaRuntime (LuaLibrary& library = LuaLibrary::getInstance());
    ~LuaRuntime();

    bool hasError() const noexcept { return error; }
    const juce::String& getErrorMessage() const noexcept { return errorMessage; }

    lua_State* getState() const noexcept { return state; }
    const LuaLibrary::Functions& api() const noexcept { return library.getFunctions(); }

    void openLibs() { api().luaL_openlibs (state); }
    int loadBuffer (const char* text, std::size_t numBytes, const char* chunkName) { return api().luaL_loadbuffer (state, text, numBytes, chunkName); }
    int loadString (const char* text) { return api().luaL_loadstring (state, text); }
    /** Without the length: the text up to its first zero byte. */
    const char* toString (int index) { return api().lua_tolstring (state, index, nullptr); }
    double toNumber (int index) { return api().lua_tonumber (state, index); }
    bool toBoolean (int index) { return api().lua_toboolean (state, index) != 0; }
    /** No upvalues. */
    void pushCFunction (lua::CFunction f) { api().lua_pushcclosure (state, f, 0); }
    int getTop() { return api().lua_gettop (state); }
    void setTop (int index) { api().lua_settop (state, index); }
    /** No message handler. */
    int pcall (int numArguments, int numResults) { return api().lua_pcall (state, numArguments, numResults, 0); }
    void getField (int index, const char* key) { api().lua_getfield (state, index, key); }
    /** The key on top replaced by the value, no metamethod asked. */
    void rawGet (int index) { api().lua_rawget (state, index); }
    /** Pushes the metatable and returns true, or pushes nothing and returns false. */
    bool getMetatable (int index) { return api().lua_getmetatable (state, index) != 0; }
    void setField (int index, const char* key) { api().lua_setfield (state, index, key); }
    void pushValue (int index) { api().lua_pushvalue (state, index); }
    void pushLightUserdata (void* p) { api().lua_pushlightuserdata (state, p); }
    void pushString (const char* s) { api().lua_pushstring (state, s); }
    void pushNumber (double n) { api().lua_pushnumber (state, n); }
    void pushBoolean (bool b) { api().lua_pushboolean (state, b ? 1 : 0); }
    int type (int index) { return api().lua_type (state, index); }
    bool isString (int index) { return api().lua_isstring (state, index) != 0; }
    bool isNumber (int index) { return api().lua_isnumber (state, index) != 0; }
    const char* typeName (int luaType) { return api().lua_typename (state, luaType); }
    void* newUserdata (std::size_t numBytes) { return api().lua_newuserdata (state, numBytes); }
    int setJitMode (int index, int mode) { return api().luaJIT_setmode (state, index, mode); }
    int setHook (lua::Hook hook, int mask, int count) { return api().lua_sethook (state, hook, mask, count); }

    /** The result on top of the stack. */
    bool resultBoolean() { return toBoolean (-1); }
    double resultNumber() { return toNumber (-1); }
    const char* resultString() { return toString (-1); }

    /** Whether the runaway stop has its hook firing at every instruction (ScriptDeadline). */
    bool hookOnEveryInstruction = false;

    /** Levels of calls into the state on the thread running it (ScriptDeadline::Level): the
        program's calls, counted in and out; */
    int nesting = 0;
    /** and the C functions that call the script back (print, gsub, the library's), marked by
        the frame LuaJIT called them in, innermost last. An error unwinds them without a word,
        so a mark no deeper in the thread's stack than a frame asking now belongs to a call
        that has ended. */
    std::array<std::uintptr_t, 32> levelMarks {};
    int numLevelMarks = 0;

    /** The deadline of the call running the state, in nanoseconds of the steady clock, 0 while
        none runs: read by the watchdog's thread (ScriptWatchdog). */
    std::atomic<std::int64_t> watchedDeadline { 0 };

    /** LuaJIT's countdown to the state's next count hook (found by ScriptWatchdog), null when
        it could not be found. */
    std::int32_t* hookCountdown = nullptr;

    /** Whether a failure of this state was logged: one stop, one line. */
    bool failureLogged = false;

    /** The collector queued Lua finalizers, to run once it is done (ScriptFinalizers). */
    bool finalizersQueued = false;

    /** The exported functions that refused a call of this state and said so (names with
        static storage, the first null ends them). */
    std::array<const char*, 32> refusedFunctions {};

    /** What the state holds, counted by the allocator ScriptDeadline wraps around LuaJIT's own
        (which goes back in place before the state closes). */
    struct MemoryUse
    {
        static constexpr std::size_t defaultCeiling = std::size_t (256) << 20;

        lua::Alloc wrapped = nullptr;
        void* wrappedData = nullptr;
        std::int64_t used = 0;
        /** What the script holds outside the state (ScriptMemory), under the same ceiling;
            shared with what holds it, which may outlive the state. */
        std::shared_ptr<std::atomic<std::int64_t>> outside = std::make_shared<std::atomic<std::int64_t>> (0);
        std::size_t ceiling = defaultCeiling;
        std::size_t sinceClockCheck = 0;
        /** Inside a call: growth past the ceiling is refused. */
        bool enforced = false;
    };
    MemoryUse memory;

private:
    LuaLibrary& library;
    lua_State* state = nullptr;
    bool error = false;
    juce::String errorMessage;

    JUCE_DECLARE_NON_COPYABLE (LuaRuntime)
};

} // namespace brivota
