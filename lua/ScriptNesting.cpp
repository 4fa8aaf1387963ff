/*
 * Replaces five library functions of a state with Lua wrappers that count a nesting level before
 * calling the originals.
 */
#include "lua/ScriptNesting.h"

#include <cstring>

#include "lua/ScriptDeadline.h"

namespace brivota
{
namespace
{
// Receives enterLevel.
const char* const nestingWrappers = R"lua(
local enter = ...
local type = type
local lib = { resume = coroutine.resume, wrap = coroutine.wrap, sort = table.sort, format = string.format,
              time = os.time }

coroutine.resume = function (...) enter () return lib.resume (...) end

coroutine.wrap = function (f, ...)
  if type (f) ~= 'function' then return lib.wrap (f, ...) end
  local resume = lib.wrap (f)
  return function (...) enter () return resume (...) end
end

table.sort = function (...) enter () return lib.sort (...) end
string.format = function (...) enter () return lib.format (...) end
os.time = function (...) enter () return lib.time (...) end
)lua";
} // namespace

int ScriptNesting::enterLevel (lua_State* state)
{
    // This function's own frame address tells how deep the thread's stack is at the wrapper's
    // call.
    ScriptDeadline::Level::enterOrRaise (state, __builtin_frame_address (0));
    return 0;
}

void ScriptNesting::install (LuaRuntime& runtime)
{
    const int base = runtime.getTop();
    // The chunk receives enterLevel as its one argument and keeps it as an upvalue of the
    // wrappers, so no script-visible name is made for it.
    if (runtime.loadBuffer (nestingWrappers, std::strlen (nestingWrappers), "=nesting") == lua::ok)
    {
        runtime.pushCFunction (enterLevel);
        runtime.pcall (1, 0);
    }
    // Also drops the error message that a failed load or run leaves on the stack.
    runtime.setTop (base);
}

} // namespace brivota
