#include "lua/ScriptFinalizers.h"

#include <cstring>

#include "lua/ScriptDeadline.h"

namespace brivota
{
namespace
{
constexpr const char* runnerKey = "tessel.finalizers";
constexpr const char* closingKey = "tessel.closing";

// Receives the function that marks the runtime as having finalizers queued; leaves the runner
// in the registry.
const char* const wrappers = R"lua(
local queued = ...
local ffi = require ('ffi')
-- The originals, called by their own names (as errors name them).
local lib = { gc = ffi.gc, metatype = ffi.metatype, newproxy = newproxy, collectgarbage = collectgarbage,
              rawset = rawset, setmetatable = debug.setmetatable }
local pending, first, last = {}, 1, 0
-- What still has a Lua finalizer: cdata, and proxies with the metatables that hold theirs.
local weak = { __mode = 'k' }
local tracked, proxies, proxyFinalizers = setmetatable ({}, weak), setmetatable ({}, weak), setmetatable ({}, weak)

local function deferred (finalizer)
  return function (object)
    tracked[object] = nil
    pending[last + 1], pending[last + 2] = finalizer, object
    last = last + 2
    queued ()
  end
end

local function run ()
  while first <= last do
    local finalizer, object = pending[first], pending[first + 1]
    pending[first], pending[first + 1] = nil, nil
    first = first + 2
    finalizer (object)
  end
  first, last = 1, 0
end

ffi.gc = function (cdata, finalizer)
  local lua = type (finalizer) == 'function'
  local result = lib.gc (cdata, lua and deferred (finalizer) or finalizer)
  if result ~= nil then tracked[result] = lua and finalizer or nil end
  return result
end

ffi.metatype = function (ct, metatable)
  if type (metatable) == 'table' and type (rawget (metatable, '__gc')) == 'function' then
    local copy = {}
    for k, v in pairs (metatable) do copy[k] = v end
    copy.__gc = deferred (metatable.__gc)
    metatable = copy
  end
  return lib.metatype (ct, metatable)
end

-- A userdata's metatable: its __gc is deferred however it is set (an assignment, rawset,
-- debug.setmetatable with it already there).
local proxyMetatables = setmetatable ({}, weak)
local function gcSet (t, k, v)
  if t ~= nil and proxyMetatables[t] and k == '__gc' and type (v) == 'function' then
    proxyFinalizers[t] = v
    v = deferred (v)
  end
  lib.rawset (t, k, v)
  return t
end
local watch = { __newindex = gcSet }
local function watched (u, metatable)
  proxies[u] = metatable
  if not proxyMetatables[metatable] then
    proxyMetatables[metatable] = true
    local gc = rawget (metatable, '__gc')
    if type (gc) == 'function' then gcSet (metatable, '__gc', gc) end
    if getmetatable (metatable) == nil then setmetatable (metatable, watch) end
  end
end

rawset = gcSet
debug.setmetatable = function (object, metatable)
  local result = lib.setmetatable (object, metatable)
  if type (object) == 'userdata' and type (metatable) == 'table' then watched (object, metatable) end
  return result
end

if lib.newproxy then
  newproxy = function (withMetatable)
    local u = lib.newproxy (withMetatable)
    local metatable = getmetatable (u)
    if type (metatable) == 'table' then watched (u, metatable) end
    return u
  end
end

collectgarbage = function (...)
  local function ranQueued (...) run () return ... end
  return ranQueued (lib.collectgarbage (...))
end

-- Before the state closes: what still has a Lua finalizer gets it called here, under the
-- deadline, rather than by the state's close, which would run it with the hook off.
local function closing ()
  local calls = {}
  for object, finalizer in pairs (tracked) do
    lib.gc (object, nil)
    calls[#calls + 1], calls[#calls + 2] = finalizer, object
  end
  for proxy, metatable in pairs (proxies) do
    if proxyFinalizers[metatable] then calls[#calls + 1], calls[#calls + 2] = proxyFinalizers[metatable], proxy end
  end
  for metatable in pairs (proxyFinalizers) do rawset (metatable, '__gc', nil) end
  for i = 1, #calls, 2 do pcall (calls[i], calls[i + 1]) end
  lib.collectgarbage ()
  pcall (run)
end

return run, closing
)lua";

/** Called by a deferred finalizer: the call running the state has something to run. */
int markQueued (lua_State*)
{
    if (auto* call = ScriptDeadline::Scope::current())
        call->getRuntime().finalizersQueued = true;
    return 0;
}
} // namespace

void ScriptFinalizers::install (LuaRuntime& runtime)
{
    const int base = runtime.getTop();
    if (runtime.loadBuffer (wrappers, std::strlen (wrappers), "=finalizers") == lua::ok)
    {
        runtime.pushCFunction (markQueued);
        if (runtime.pcall (1, 2) == lua::ok)
        {
            runtime.setField (lua::registryIndex, closingKey);
            runtime.setField (lua::registryIndex, runnerKey);
        }
    }
    runtime.setTop (base);
}

int ScriptFinalizers::runQueued (LuaRuntime& runtime)
{
    if (! runtime.finalizersQueued)
        return lua::ok;
    runtime.finalizersQueued = false;
    const int base = runtime.getTop();
    runtime.getField (lua::registryIndex, runnerKey);
    if (runtime.type (-1) != lua::typeFunction)
    {
        runtime.setTop (base);
        return lua::ok;
    }
    return runtime.pcall (0, 0);
}

void ScriptFinalizers::runBeforeClose (LuaRuntime& runtime)
{
    const int base = runtime.getTop();
    runtime.getField (lua::registryIndex, closingKey);
    if (runtime.type (-1) == lua::typeFunction)
        runtime.pcall (0, 0);
    runtime.setTop (base);
}

} // namespace brivota
