/*
 * Defers script finalizers with a Lua chunk that keeps a queue, while the C++ side holds the
 * chunk's two entry points in the registry. The collector's stub puts a finalizer and its object
 * in the queue and calls markQueued, which sets a flag on the runtime. runQueued tests that flag
 * inside a call and drains the queue. runBeforeClose instead looks for live objects, so it does
 * not depend on the flag. install has to come first, once the libraries are open.
 */
#include "lua/ScriptFinalizers.h"

#include <cstring>

#include "lua/ScriptDeadline.h"

namespace brivota
{
namespace
{
// Names the chunk's `run`. Its queue is flat, a finalizer followed by its object: two queued
// finalizers fill slots 1 to 4 and leave `last` at 4. `run` clears a pair and moves `first` on by
// 2 before calling, so a finalizer that raises is not called again and the next run starts at the
// following pair. Pairs queued meanwhile are met by the same loop, as it reads `last` afresh each
// time.
constexpr const char* runnerKey = "tessel.finalizers";
// Names the chunk's `closing`. It gathers the live objects' finalizers and takes the stubs off
// before it calls the first one, so the close does not queue them a second time. Each call has its
// own pcall, so one that fails does not keep the next from its turn.
constexpr const char* closingKey = "tessel.closing";

// Receives the function that marks the runtime as having finalizers queued; leaves the runner
// in the registry.
const char* const wrappers = R"lua(
local queued = ...
local ffi = require ('ffi')
local type, next, rawget, pcall, setmetatable = type, next, rawget, pcall, setmetatable
-- The originals, called by their own names (as errors name them).
local lib = { gc = ffi.gc, metatype = ffi.metatype, newproxy = newproxy, collectgarbage = collectgarbage,
              rawset = rawset, setmetatable = debug.setmetatable, getmetatable = debug.getmetatable }
local pending, first, last = {}, 1, 0
local weak = { __mode = 'k' }

local function queue (finalizer, object)
  pending[last + 1], pending[last + 2] = finalizer, object
  last = last + 2
  queued ()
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

-- cdata given a finalizer by ffi.gc: any value but nil is deferred (a callable table, a
-- cdata with __call run script code too).
local tracked = setmetatable ({}, weak)

local function deferred (finalizer)
  return function (object)
    tracked[object] = nil
    queue (finalizer, object)
  end
end

ffi.gc = function (cdata, finalizer)
  local result = lib.gc (cdata, finalizer ~= nil and deferred (finalizer) or nil)
  if result ~= nil then tracked[result] = finalizer end
  return result
end

ffi.metatype = function (ct, metatable)
  if type (metatable) == 'table' and rawget (metatable, '__gc') ~= nil then
    local copy = {}
    for k, v in next, metatable do copy[k] = v end
    copy.__gc = deferred (rawget (metatable, '__gc'))
    metatable = copy
  end
  return lib.metatype (ct, metatable)
end

-- The metatables of userdata are kept from scripts, which the collector reads: a script sees
-- and edits a stand-in (the metatable's __metatable), whose __gc is kept under a private key;
-- the collector finds a stub, which queues it. Private keys:
local FINALIZER, VIEW = {}, {}
-- stand-in -> hidden metatable; hidden metatable -> its library's own __gc, or true;
-- userdata that may need finalizing at the close -> its hidden metatable.
local views, hidden, proxies = setmetatable ({}, { __mode = 'kv' }), setmetatable ({}, weak), setmetatable ({}, weak)

local function stub (u)
  local m = lib.getmetatable (u)
  local finalizer = m ~= nil and rawget (m, FINALIZER)
  if finalizer ~= nil then queue (finalizer, u) end
end

local function setField (m, k, value)
  if k == '__gc' then
    lib.rawset (m, FINALIZER, value)
    lib.rawset (m, '__gc', value ~= nil and stub or nil)
  elseif k == '__metatable' then
    -- Never nil: the metatable stays out of reach.
    if value == nil then value = rawget (m, VIEW) end
    lib.rawset (m, '__metatable', value)
  else
    lib.rawset (m, k, value)
  end
end

-- `library`: a library's metatable, whose own __gc (C) stays.
local function hide (m, library)
  if rawget (m, VIEW) ~= nil then return end
  local view = setmetatable ({}, {
    __index = function (_, k)
      if k == '__gc' then return rawget (m, FINALIZER) end
      local value = rawget (m, k)
      if k == '__metatable' and value == rawget (m, VIEW) then return nil end
      return value
    end,
    __newindex = function (_, k, value) setField (m, k, value) end })
  views[view] = m
  hidden[m] = library and (rawget (m, '__gc') or true) or true
  -- A metatable that is its own __index (io's) would hand itself out: its methods move.
  if rawget (m, '__index') == m then
    local methods = {}
    for k, v in next, m do
      if type (k) ~= 'string' or k:sub (1, 2) ~= '__' then methods[k] = v end
    end
    lib.rawset (m, '__index', methods)
  end
  if not library and rawget (m, '__gc') ~= nil then setField (m, '__gc', rawget (m, '__gc')) end
  lib.rawset (m, VIEW, view)
  if rawget (m, '__metatable') == nil then lib.rawset (m, '__metatable', view) end
end

for _, object in next, { io.stdout, ffi.C } do
  local m = lib.getmetatable (object)
  if type (m) == 'table' then hide (m, true) end
end

rawset = function (t, k, v)
  local m = views[t]
  if m ~= nil then
    setField (m, k, v)
    return t
  end
  return lib.rawset (t, k, v)
end

debug.setmetatable = function (object, metatable)
  if type (object) ~= 'userdata' then return lib.setmetatable (object, metatable) end
  local m = views[metatable]
  if m == nil and type (metatable) == 'table' then
    -- The script keeps its table; the userdata gets a hidden copy.
    m = {}
    for k, v in next, metatable do m[k] = v end
    hide (m, false)
  end
  proxies[object] = m
  return lib.setmetatable (object, m or metatable)
end

if lib.newproxy then
  newproxy = function (...)
    local u = lib.newproxy (...)
    local m = lib.getmetatable (u)
    if type (m) == 'table' then
      hide (m, false)
      proxies[u] = m
    end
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
  for object, finalizer in next, tracked do
    lib.gc (object, nil)
    calls[#calls + 1], calls[#calls + 2] = finalizer, object
  end
  for proxy, m in next, proxies do
    local finalizer = rawget (m, FINALIZER)
    if finalizer ~= nil then calls[#calls + 1], calls[#calls + 2] = finalizer, proxy end
  end
  -- The close finds no stub: a library's own finalizer again, or none.
  for m, own in next, hidden do
    lib.rawset (m, FINALIZER, nil)
    lib.rawset (m, '__gc', own ~= true and own or nil)
  end
  for i = 1, #calls, 2 do pcall (calls[i], calls[i + 1]) end
  lib.collectgarbage ()
  pcall (run)
end

return run, closing
)lua";

/** Called by a deferred finalizer: the call running the state has something to run. */
int markQueued (lua_State*)
{
    // No runtime is passed in, so it is found through the innermost call on this thread. Outside a
    // call the flag stays as it is, and the pair waits in the Lua queue for a later run. Only a
    // flag is set because this is reached from within a collection, where hooks are off.
    if (auto* call = ScriptDeadline::Scope::current())
        call->getRuntime().finalizersQueued = true;
    return 0;
}
} // namespace

// Meant to run once per state: the chunk takes the functions it finds as the originals, so a
// second run would wrap the wrappers and replace the registered runner with one that has its own
// queue.
void ScriptFinalizers::install (LuaRuntime& runtime)
{
    const int base = runtime.getTop();
    // The leading "=" makes Lua show the name as it stands in error messages, as in
    // "finalizers:12:".
    if (runtime.loadBuffer (wrappers, std::strlen (wrappers), "=finalizers") == lua::ok)
    {
        // Becomes the chunk's `...`, which it keeps as `queued`.
        runtime.pushCFunction (markQueued);
        if (runtime.pcall (1, 2) == lua::ok)
        {
            // The chunk returns `run, closing`, so `closing` is on top and is popped first.
            // Swapping these two lines would exchange the two entry points.
            runtime.setField (lua::registryIndex, closingKey);
            runtime.setField (lua::registryIndex, runnerKey);
        }
    }
    // Drops the error message if loading or running failed. The registry entries are then not set
    // here, and both run functions check for a function before calling.
    runtime.setTop (base);
}

// Success leaves the stack as it was. A finalizer's error ends the run and is handed to the
// caller, as the status and as the message left on top of the stack.
int ScriptFinalizers::runQueued (LuaRuntime& runtime)
{
    if (! runtime.finalizersQueued)
        return lua::ok;
    // Cleared before the run, because a finalizer may set off a collection that queues more and
    // sets the flag again; clearing it afterwards would wipe out that mark. If the same run
    // already took the new pairs, the next one merely finds an empty queue.
    runtime.finalizersQueued = false;
    const int base = runtime.getTop();
    runtime.getField (lua::registryIndex, runnerKey);
    if (runtime.type (-1) != lua::typeFunction)
    {
        // Removes the value that is not a function and reports success, so a state without the
        // runner does not fail its call.
        runtime.setTop (base);
        return lua::ok;
    }
    return runtime.pcall (0, 0);
}

// Needs a running Scope for the finalizers to have a deadline, and must come before the state is
// closed, since it calls into Lua.
void ScriptFinalizers::runBeforeClose (LuaRuntime& runtime)
{
    const int base = runtime.getTop();
    runtime.getField (lua::registryIndex, closingKey);
    if (runtime.type (-1) == lua::typeFunction)
        runtime.pcall (0, 0);
    // The status of the pcall is not used, as the state is about to go; this drops the message a
    // failed run leaves behind.
    runtime.setTop (base);
}

} // namespace brivota
