/*
 * Defines functions under names of the Lua C interface that do nothing except add to one shared
 * counter and return null. A library that bound to them instead of to its own Lua would therefore
 * leave a count above zero, which numCalls reports.
 */
#include "plugin/bundle/lua_host/HostLua.h"

#include <atomic>
#include <cstddef>

namespace
{
// Atomic, so calls arriving from different threads are counted without a data race.
std::atomic<int> calls { 0 };
} // namespace

// Lua 5.3's names (those LuaJIT has too): a library that binds to them gets the host's.
extern "C"
{
// Only the name has to match, since C linkage carries no parameter types; the arguments are
// ignored. A name without an expansion below is neither exported nor counted.
#define HOST_LUA_FUNCTION(name) \
    void* name (void*, ...)     \
    {                           \
        ++calls;                \
        return nullptr;         \
    }

HOST_LUA_FUNCTION (lua_newstate)
HOST_LUA_FUNCTION (lua_close)
HOST_LUA_FUNCTION (lua_atpanic)
HOST_LUA_FUNCTION (lua_gettop)
HOST_LUA_FUNCTION (lua_settop)
HOST_LUA_FUNCTION (lua_pushvalue)
HOST_LUA_FUNCTION (lua_type)
HOST_LUA_FUNCTION (lua_typename)
HOST_LUA_FUNCTION (lua_toboolean)
HOST_LUA_FUNCTION (lua_tolstring)
HOST_LUA_FUNCTION (lua_pushnil)
HOST_LUA_FUNCTION (lua_pushnumber)
HOST_LUA_FUNCTION (lua_pushstring)
HOST_LUA_FUNCTION (lua_pushlstring)
HOST_LUA_FUNCTION (lua_pushcclosure)
HOST_LUA_FUNCTION (lua_pushboolean)
HOST_LUA_FUNCTION (lua_pushlightuserdata)
HOST_LUA_FUNCTION (lua_getfield)
HOST_LUA_FUNCTION (lua_setfield)
HOST_LUA_FUNCTION (lua_rawget)
HOST_LUA_FUNCTION (lua_rawset)
HOST_LUA_FUNCTION (lua_rawgeti)
HOST_LUA_FUNCTION (lua_rawseti)
HOST_LUA_FUNCTION (lua_createtable)
HOST_LUA_FUNCTION (lua_newuserdata)
HOST_LUA_FUNCTION (lua_setmetatable)
HOST_LUA_FUNCTION (lua_getmetatable)
HOST_LUA_FUNCTION (lua_next)
HOST_LUA_FUNCTION (lua_concat)
HOST_LUA_FUNCTION (lua_error)
HOST_LUA_FUNCTION (lua_gc)
HOST_LUA_FUNCTION (lua_sethook)
HOST_LUA_FUNCTION (luaL_newstate)
HOST_LUA_FUNCTION (luaL_openlibs)
HOST_LUA_FUNCTION (luaL_loadstring)
HOST_LUA_FUNCTION (luaL_loadbufferx)
HOST_LUA_FUNCTION (luaL_error)
HOST_LUA_FUNCTION (luaL_checklstring)
HOST_LUA_FUNCTION (luaL_newmetatable)
HOST_LUA_FUNCTION (luaL_ref)
HOST_LUA_FUNCTION (luaL_unref)

#undef HOST_LUA_FUNCTION
}

namespace brivota::test::hostlua
{
int numCalls() { return calls.load(); }
// One entry's address stands for the set: a test can compare it with what a lookup by name in the
// process finds.
void* newStateAddress() { return reinterpret_cast<void*> (&lua_newstate); }
} // namespace brivota::test::hostlua
