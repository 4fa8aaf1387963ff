/*
 * Opens a LuaJIT shared library at run time and fills a table of function pointers from it. The
 * file name is fixed when the object is made; bind() does the loading under a lock and publishes
 * the outcome through two atomics, which later calls read without locking. For the process's own
 * object, the name can be replaced until getInstance() first reads it.
 */
#include "lua/LuaLibrary.h"

#include <dlfcn.h>
#include <iterator>
#include <type_traits>

namespace brivota
{

// Paired by position with the lookUp calls in bind(): a name and its slot must move together, or a
// pointer is cast to another function's signature.
const char* const LuaLibrary::lookupOrder[40] = {
    "luaL_newstate", "luaL_openlibs", "luaL_loadbuffer", "luaL_loadstring", "lua_tolstring",
    "lua_tonumber", "lua_toboolean", "lua_pushcclosure", "lua_close", "lua_gettop", "lua_settop",
    "lua_pcall", "lua_getfield", "lua_pushvalue", "lua_pushlightuserdata", "lua_pushstring",
    "lua_pushnumber", "lua_pushboolean", "lua_type", "lua_setfield", "lua_isstring",
    "lua_isnumber", "lua_typename", "lua_newuserdata", "luaJIT_setmode",
    "lua_sethook", "luaL_error",
    "lua_getallocf", "lua_setallocf",
    "lua_pushlstring", "lua_call", "lua_gettable", "lua_concat", "lua_replace", "lua_checkstack",
    "luaL_checklstring", "luaL_checknumber", "luaL_argerror",
    "lua_rawget", "lua_getmetatable"
};

LuaLibrary::LuaLibrary (const juce::String& name) : fileName (name) {}

LuaLibrary::~LuaLibrary()
{
    // Null when bind() never ran or the load failed. Once the library is closed the bound pointers
    // may dangle, so Lua states must be gone by then.
    if (handle != nullptr)
        dlclose (handle);
    handle = nullptr;
}

namespace
{
// Local: the library's names must not satisfy anything else the process loads. Deep: its own
// calls between its functions (luaL_newstate calls lua_newstate) bind to its own, never to a
// function of that name the host program exports (a host with a Lua of its own). The sanitizers'
// runtimes refuse a deep binding (it would bypass their malloc), so their builds go without.
#if defined (BRIVOTA_SANITIZED)
constexpr int openFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int openFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

// Guards the name and the flag together, so a new name is either seen by getInstance() or refused.
std::mutex processFileLock;
bool processInstanceMade = false;

juce::String& processFileName()
{
    static juce::String name (LuaLibrary::systemLibraryName);
    return name;
}
} // namespace

bool LuaLibrary::setProcessLibraryFile (const juce::String& name)
{
    const std::lock_guard<std::mutex> l (processFileLock);
    if (processInstanceMade)
        return false;
    processFileName() = name;
    return true;
}

LuaLibrary& LuaLibrary::getInstance()
{
    // The lambda runs once, within the static's thread-safe initialisation.
    static LuaLibrary library ([]
    {
        const std::lock_guard<std::mutex> l (processFileLock);
        processInstanceMade = true;
        return processFileName();
    }());
    return library;
}

bool LuaLibrary::bind()
{
    if (bound.load (std::memory_order_acquire))
        return isComplete();

    const std::lock_guard<std::mutex> lock (bindLock);
    // Another thread may have finished binding while this one waited; the mutex already orders the
    // memory, so relaxed is enough.
    if (bound.load (std::memory_order_relaxed))
        return isComplete();

    ++numLookups;
    handle = dlopen (fileName.toRawUTF8(), openFlags);
    if (handle == nullptr)
    {
        const auto* error = dlerror();
        // Must end up non-empty on failure, because an empty problem is what counts as success
        // below.
        problem = error != nullptr ? juce::String::fromUTF8 (error) : "cannot load " + fileName;
    }
    else
    {
        int next = 0;
        auto lookUp = [this, &next] (auto& slot)
        {
            const auto* name = lookupOrder[next++];
            slot = reinterpret_cast<std::remove_reference_t<decltype (slot)>> (dlsym (handle, name));
            // Only the first missing name is kept, but the look-ups go on, so an incomplete
            // binding can hold a mix of null and valid pointers.
            if (slot == nullptr && problem.isEmpty())
                problem = "missing " + juce::String (name);
        };

        auto& f = functions;
        lookUp (f.luaL_newstate);
        lookUp (f.luaL_openlibs);
        lookUp (f.luaL_loadbuffer);
        lookUp (f.luaL_loadstring);
        lookUp (f.lua_tolstring);
        lookUp (f.lua_tonumber);
        lookUp (f.lua_toboolean);
        lookUp (f.lua_pushcclosure);
        lookUp (f.lua_close);
        lookUp (f.lua_gettop);
        lookUp (f.lua_settop);
        lookUp (f.lua_pcall);
        lookUp (f.lua_getfield);
        lookUp (f.lua_pushvalue);
        lookUp (f.lua_pushlightuserdata);
        lookUp (f.lua_pushstring);
        lookUp (f.lua_pushnumber);
        lookUp (f.lua_pushboolean);
        lookUp (f.lua_type);
        lookUp (f.lua_setfield);
        lookUp (f.lua_isstring);
        lookUp (f.lua_isnumber);
        lookUp (f.lua_typename);
        lookUp (f.lua_newuserdata);
        lookUp (f.luaJIT_setmode);
        lookUp (f.lua_sethook);
        lookUp (f.luaL_error);
        lookUp (f.lua_getallocf);
        lookUp (f.lua_setallocf);
        lookUp (f.lua_pushlstring);
        lookUp (f.lua_call);
        lookUp (f.lua_gettable);
        lookUp (f.lua_concat);
        lookUp (f.lua_replace);
        lookUp (f.lua_checkstack);
        lookUp (f.luaL_checklstring);
        lookUp (f.luaL_checknumber);
        lookUp (f.luaL_argerror);
        lookUp (f.lua_rawget);
        lookUp (f.lua_getmetatable);
        // Catches a differing count, not a differing order.
        jassert (next == (int) std::size (lookupOrder));
    }

    // Stored before bound: a thread that sees bound set then also sees the final result, the
    // pointers and the problem text.
    complete.store (problem.isEmpty(), std::memory_order_release);
    bound.store (true, std::memory_order_release);
    return isComplete();
}

juce::String LuaLibrary::getProblem() const
{
    // The text is a plain string that bind() may still be writing; until bound is set it must not
    // be read.
    if (! bound.load (std::memory_order_acquire))
        return {};
    return problem;
}

} // namespace brivota
