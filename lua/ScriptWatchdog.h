#pragma once

#include <chrono>

#include "lua/LuaRuntime.h"

namespace brivota
{

/** Brings the deadline's look forward for calls that spend their time in a few long
    instructions.

    The count hook looks at the clock every so many VM instructions; a short loop over a slow C
    call (a plain find over 64 MB, a full collection of a large heap) takes seconds to run that
    many. So a thread of its own looks, every `period`, at the deadline of the call each watched
    state is running (LuaRuntime::watchedDeadline) and, for a call past it, sets LuaJIT's
    countdown to the next hook to one: the hook runs at the call's next instruction and stops
    it as any runaway (ScriptDeadline). The countdown is the only thing written from that
    thread; LuaJIT's own lua_sethook would also rewrite flags the running thread changes.

    The countdown's place inside LuaJIT is found, per state, by setting the hook's count and
    looking for it beside the state; a state where it is not found is not watched (its hook
    still runs at its own pace). */
class ScriptWatchdog
{
public:
    static constexpr std::chrono::microseconds period { 1000 };

    /** A new state with its hook set: watched until forget(). The thread runs while a state
        is watched. */
    static void watch (LuaRuntime& runtime, lua::Hook hook);

    /** Before the state closes: never looked at again once this returns. */
    static void forget (LuaRuntime& runtime);

    /** Whether the state's countdown was found (the state is watched). */
    static bool isWatched (const LuaRuntime& runtime) noexcept { return runtime.hookCountdown != nullptr; }
};

} // namespace brivota
