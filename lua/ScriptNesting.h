#pragma once

#include "lua/LuaRuntime.h"

namespace brivota
{

/** The library functions that call the script back from C, bounded as calls into the script
    are. coroutine.resume and the functions coroutine.wrap makes, table.sort (its comparisons),
    string.format (a __tostring for %s) and os.time (the fields of its table, read through
    __index) each put frames of LuaJIT's on the thread's stack before they call the script;
    calling themselves through it without end, they overflow the stack (an audio thread of JACK
    has 512 KB). Each call of them is one level of calls into the state
    (ScriptDeadline::Level): past ScriptDeadline::maxNesting the script is stopped, nested too
    deep. gsub's replacements (ScriptPatterns) and the loaders (ScriptChunks) count alike.

    The wrappers count the level, then hand over to the original in a tail call: the original
    runs as called by the script itself, and its errors read as LuaJIT's, naming the function
    and the script's line. */
class ScriptNesting
{
public:
    /** Wraps the functions in the state (after its libraries are open). */
    static void install (LuaRuntime& runtime);

    /** Lua: `enter ()` counts a level of calls at the caller's level of the stack (raising the
        stop when none fits); the original called next in a tail call runs there. */
    static int enterLevel (lua_State* state);
};

} // namespace brivota
