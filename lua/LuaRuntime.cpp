#include "lua/LuaRuntime.h"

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
    if (state != nullptr)
        api().lua_close (state);
}

} // namespace brivota
