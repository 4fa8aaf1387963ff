#pragma once
// The Lua of the test host: functions under the names of the Lua C interface that the host
// program exports, as a host that embeds Lua 5.3 does. None of them does anything but count its
// calls; lua_newstate makes no state.

namespace brivota::test::hostlua
{
/** How many times any of the host's Lua functions was called. */
int numCalls();

/** The address of the host's lua_newstate, to check that the program exports it. */
void* newStateAddress();
} // namespace brivota::test::hostlua
