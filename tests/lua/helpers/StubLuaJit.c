/* Stands in for LuaJIT in the binding tests: a library with LuaJIT's names that makes no state
   (luaL_newstate gives null), or, built with STUB_WITHOUT_HOOK, one that lacks lua_sethook. */
#include <stddef.h>

#define STUB(name) void name (void) {}

void* luaL_newstate (void) { return NULL; }
STUB (luaL_openlibs)
STUB (luaL_loadbuffer)
STUB (luaL_loadstring)
STUB (lua_tolstring)
STUB (lua_tonumber)
STUB (lua_toboolean)
STUB (lua_pushcclosure)
STUB (lua_close)
STUB (lua_gettop)
STUB (lua_settop)
STUB (lua_pcall)
STUB (lua_getfield)
STUB (lua_pushvalue)
STUB (lua_pushlightuserdata)
STUB (lua_pushstring)
STUB (lua_pushnumber)
STUB (lua_pushboolean)
STUB (lua_type)
STUB (lua_setfield)
STUB (lua_isstring)
STUB (lua_isnumber)
STUB (lua_typename)
STUB (lua_newuserdata)
STUB (luaJIT_setmode)
#ifndef STUB_WITHOUT_HOOK
STUB (lua_sethook)
#endif
STUB (luaL_error)
STUB (lua_getallocf)
STUB (lua_setallocf)
STUB (lua_pushlstring)
STUB (lua_call)
STUB (lua_gettable)
STUB (lua_concat)
STUB (lua_replace)
STUB (lua_checkstack)
STUB (luaL_checklstring)
STUB (luaL_checknumber)
STUB (luaL_argerror)
STUB (lua_rawget)
STUB (lua_getmetatable)
