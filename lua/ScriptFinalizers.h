#pragma once

#include "lua/LuaRuntime.h"

namespace brivota
{

/** Lua finalizers under the deadline. LuaJIT runs `__gc` finalizers with hooks off, so a
    finalizer of the script's that loops would hold its thread for ever. No value a script gives
    as a finalizer is therefore run by the collector: through ffi.gc and ffi.metatype (any value,
    callable tables and cdata too) the collector gets a stub that only queues it; the metatables
    of userdata (a newproxy's, one debug.setmetatable gives, io's and ffi.C's) are never handed to
    the script, which reads and writes a stand-in whose __gc is kept aside, so that whatever it
    does to the stand-in (a __gc set however, its own metatable taken off) the collector only
    finds a stub. The queued finalizers run right after, still inside the running call and under
    its deadline: at the end of collectgarbage, and at the end of the call for collections made
    on the way. Before the state closes, the objects given finalizers by ffi.gc and userdata
    metatables that still live get them called, under a deadline of their own; what the close
    itself would finalize (objects of a metatype still alive) only queues, and is not run. The
    debug library still reaches the metatables themselves (debug.getmetatable). */
class ScriptFinalizers
{
public:
    /** Wraps ffi.gc, ffi.metatype, newproxy, rawset, debug.setmetatable and collectgarbage in
        the state, and puts stand-ins before io's and ffi.C's metatables. */
    static void install (LuaRuntime& runtime);

    /** Inside a call: runs the queued finalizers when there are any; the status of that run
        (lua::ok when none). */
    static int runQueued (LuaRuntime& runtime);

    /** Inside a call, right before the state closes: the finalizers of what still lives. */
    static void runBeforeClose (LuaRuntime& runtime);
};

} // namespace brivota
