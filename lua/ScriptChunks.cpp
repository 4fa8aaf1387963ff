/*
 * Replaces a Lua state's load, loadstring, loadfile, dofile and require with wrappers that pass a
 * text-only mode to the originals. The originals are kept in a local table, so the wrappers go on
 * calling them even if a script reassigns the globals. load, loadstring and require call
 * enterLevel before doing their work. The original require still searches package.loaders, so the
 * entry that finds Lua files there is replaced as well. A mode of "bt" becomes "t".
 */
#include "lua/ScriptChunks.h"

#include <cstring>

#include "lua/ScriptNesting.h"

namespace brivota
{
namespace
{
// Receives ScriptNesting::enterLevel. A mode the originals would refuse (neither a string nor
// a number) goes to them, for their own error.
const char* const textOnlyLoaders = R"lua(
local enter = ...
local type, error, format = type, error, string.format
local package = package
local lib = { load = load, loadstring = loadstring, loadfile = loadfile, dofile = dofile, require = require,
              searchpath = package.searchpath, find = string.find }

local function isText (value) local t = type (value) return t == 'string' or t == 'number' end
-- The mode asked for, less compiled code: "b" alone then loads nothing.
local function textOnly (mode)
  if mode == nil or lib.find (tostring (mode), 't', 1, true) then return 't' end
  return ''
end

load = function (chunk, name, mode, env)
  if mode ~= nil and not isText (mode) then return lib.load (chunk, name, mode, env) end
  enter ()
  return lib.load (chunk, name, textOnly (mode), env)
end

loadstring = function (chunk, name, mode, env)
  if mode ~= nil and not isText (mode) then return lib.loadstring (chunk, name, mode, env) end
  enter ()
  return lib.loadstring (chunk, name, textOnly (mode), env)
end

loadfile = function (filename, mode, env)
  if mode ~= nil and not isText (mode) then return lib.loadfile (filename, mode, env) end
  return lib.loadfile (filename, textOnly (mode), env)
end

-- The chunk runs here, on the script's own level of the stack.
dofile = function (filename)
  if filename ~= nil and not isText (filename) then return lib.dofile (filename) end
  local chunk, message = lib.loadfile (filename, 't')
  if chunk == nil then error (message, 0) end
  return chunk ()
end

require = function (...) enter () return lib.require (...) end

-- The loader of modules on package.path, as LuaJIT's own, reading text only.
if type (package.loaders) == 'table' and lib.searchpath ~= nil then
  package.loaders[2] = function (name)
    local path = package.path
    if type (path) ~= 'string' then error ("'package.path' must be a string", 0) end
    local filename, tried = lib.searchpath (name, path)
    if filename == nil then return tried end
    local chunk, message = lib.loadfile (filename, 't')
    if chunk == nil then
      error (format ("error loading module '%s' from file '%s':\n\t%s", name, filename, message), 0)
    end
    return chunk
  end
end
)lua";
} // namespace

// Takes effect for whatever runs in this state afterwards; code that had already saved a reference
// to an original function would keep using it.
void ScriptChunks::install (LuaRuntime& runtime)
{
    const int base = runtime.getTop();
    // The leading "=" makes Lua show the chunk name as plain "loaders" in messages.
    if (runtime.loadBuffer (textOnlyLoaders, std::strlen (textOnlyLoaders), "=loaders") == lua::ok)
    {
        // The one argument of the chunk, which it picks up as "..." and keeps as its local enter.
        runtime.pushCFunction (ScriptNesting::enterLevel);
        runtime.pcall (1, 0);
    }
    // Removes whatever is left above base, such as an error message, so the caller finds the stack
    // at its former height on either path.
    runtime.setTop (base);
}

} // namespace brivota
