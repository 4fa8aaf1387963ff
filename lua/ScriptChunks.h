#pragma once

#include "lua/LuaRuntime.h"

namespace brivota
{

/** Scripts load text only. LuaJIT runs compiled code as it is given, unchecked: an altered dump
    of string.dump crashes it. So load, loadstring, loadfile, dofile and the loader through which
    require finds modules on package.path take source text only: compiled code gets LuaJIT's own
    refusal ("attempt to load chunk with wrong mode"), whatever mode the script asks for (a mode
    without text, "b", then loads nothing). The
    script's own text is refused likewise by the host (LuaScriptHost::loadChunk).

    A load (its reader function) and a require (its loaders and module) call the script back
    from C: each is one level of calls into the state (ScriptNesting). */
class ScriptChunks
{
public:
    /** Wraps the functions in the state (after its libraries are open). */
    static void install (LuaRuntime& runtime);
};

} // namespace brivota
