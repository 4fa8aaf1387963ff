#pragma once

#include "lua/LuaRuntime.h"

namespace brivota
{

/** Lua finalizers under the deadline. LuaJIT runs `__gc` finalizers with hooks off, so a Lua
    finalizer that loops would hold its thread for ever. The finalizers a script gives through
    ffi.gc, ffi.metatype and a userdata's metatable (newproxy's or debug.setmetatable's, the __gc
    set by assignment or rawset) are therefore not run by the collector: it only queues them, and
    they run right after, still inside the running call and under its deadline: at the end of
    collectgarbage, and at the end of the call for collections made on the way. Before the state
    closes, the objects given finalizers by ffi.gc and userdata metatables that still live get
    them called, under a deadline of their own; what the close itself would finalize (objects of
    a metatype still alive) only queues, and is not run. */
class ScriptFinalizers
{
public:
    /** Wraps ffi.gc, ffi.metatype, newproxy, rawset, debug.setmetatable and collectgarbage in
        the state. */
    static void install (LuaRuntime& runtime);

    /** Inside a call: runs the queued finalizers when there are any; the status of that run
        (lua::ok when none). */
    static int runQueued (LuaRuntime& runtime);

    /** Inside a call, right before the state closes: the finalizers of what still lives. */
    static void runBeforeClose (LuaRuntime& runtime);
};

} // namespace brivota
