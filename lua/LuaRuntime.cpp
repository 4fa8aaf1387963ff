#include "lua/LuaRuntime.h"

#include "lua/ScriptWatchdog.h"

namespace brivota
{

LuaRuntime::LuaRuntime (LuaLibrary& lib) : library (lib)
{
    if (! library.bind())
    {
        error = true;
        errorMessage = loadingError;
        return;
    }

    state = api().luaL_newstate();
    if (state == nullptr)
    {
        error = true;
        errorMessage = stateError;
    }
}

LuaRuntime::~LuaRuntime()
{
    if (state == nullptr)
        return;
    ScriptWatchdog::forget (*this);
    // LuaJIT releases its own allocator's memory at once only when that allocator is in place.
    if (memory.wrapped != nullptr)
        api().lua_setallocf (state, memory.wrapped, memory.wrappedData);
    memory.enforced = false;
    api().lua_close (state);
}

} // namespace brivota
