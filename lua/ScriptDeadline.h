#pragma once

#include <chrono>
#include <cstdint>

#include "lua/LuaRuntime.h"

namespace brivota
{

/** The stop for scripts that never return.

    Every call into a script runs inside a Scope with a budget. A count hook looks at the
    monotonic clock every hookInterval VM instructions; once the call is past its deadline and
    has gone on running on its thread for a little longer (a thread the system merely held back
    is no runaway), the hook raises a Lua error, which ends the call like any failed call.
    From then on the hook fires at every instruction, so a script that catches the error with
    pcall cannot carry on, and the Scope reports the call as expired even when the script caught
    it.

    LuaJIT checks no hooks inside compiled code, so guard() turns the JIT compiler off for the
    state (the interpreter meets the hook) and makes `jit.on` do nothing; `debug.sethook`, which
    would replace the state's one hook, does nothing either.

    Not covered: one long call of a C function (a library function, an FFI call) and `__gc`
    finalizers, in which LuaJIT itself disables hooks. */
class ScriptDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int hookInterval = 10000;
    /** Time the thread must go on running past the deadline before the call is stopped. */
    static constexpr std::chrono::microseconds grace { 1000 };

    /** A new state, its libraries open: JIT compiler off, the hook on. */
    static void guard (LuaRuntime& runtime);

    /** One call into a state, on the calling thread. Scopes nest (a script calling back into
        the program, which calls a script again): an inner call never outlives the outer one's
        deadline. */
    class Scope
    {
    public:
        /** `context` is the caller's, for whoever asks for the call running on this thread. */
        Scope (LuaRuntime& runtime, std::chrono::microseconds budget, void* context = nullptr) noexcept;
        ~Scope();

        /** The innermost call running on this thread, null when none. */
        static Scope* current() noexcept;

        LuaRuntime& getRuntime() const noexcept { return runtime; }
        void* getContext() const noexcept { return context; }

        /** Whether the hook stopped this call. */
        bool hasExpired() const noexcept { return expired; }

        /** The budget the call was stopped by, in milliseconds. */
        int getBudgetMilliseconds() const noexcept { return budgetMilliseconds; }

    private:
        friend class ScriptDeadline;
        static void hook (lua_State*, lua_Debug*);

        LuaRuntime& runtime;
        void* const context;
        Scope* const outer;
        Clock::time_point deadline;
        int budgetMilliseconds;
        bool pastDeadline = false;
        bool expired = false;
        std::int64_t cpuAtDeadline = 0;

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    /** Microseconds of CPU time the calling thread has used. */
    static std::int64_t threadCpuMicroseconds() noexcept;
};

} // namespace brivota
