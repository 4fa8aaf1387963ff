#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "lua/LuaRuntime.h"

namespace brivota
{

/** The stop for scripts that never return, take all memory or call themselves without end.

    Every call into a script runs inside a Scope with a budget. The call is stopped:
    - when it is past its deadline and has gone on running on its thread for a little longer (a
      thread the system merely held back is no runaway), still running at the look at the clock
      after the one that found the grace spent (a stall charged to the thread between two looks
      is no runaway either). The clock is read by a count hook every
      hookInterval VM instructions, every clockCheckBytes the script allocates, and every few
      thousand steps of the string library's pattern functions (ScriptPatterns); and since a
      few instructions may take long (C calls over a large string, full collections), a
      watchdog thread brings the hook forward to the next instruction of a call past its
      deadline, every millisecond until it ends (ScriptWatchdog);
    - when the state, with what the script holds outside it (ScriptMemory), would hold more
      than its memory ceiling: the allocation is refused;
    - when its calls nest deeper than maxNesting: the program's calls into the script, its
      prints, and the library functions that call the script back from C (Level), each a frame
      on the thread's stack.
    A stopped call raises a Lua error, which ends it like any failed call. From then on the hook
    fires at every instruction, so a script that catches the error with pcall cannot carry on,
    and the Scope reports the call as stopped even when the script caught it.

    LuaJIT checks no hooks inside compiled code, so guard() turns the JIT compiler off for the
    state (the interpreter meets the hook) and makes `jit.on` do nothing; `debug.sethook`, which
    would replace the state's one hook, does nothing either. LuaJIT runs `__gc` finalizers with
    hooks off: whatever a script gives as one runs after the collection instead, under the
    deadline (ScriptFinalizers). */
class ScriptDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int hookInterval = 10000;
    /** Time the thread must go on running past the deadline before the call is stopped. */
    static constexpr std::chrono::microseconds grace { 1000 };
    /** Bytes a script may allocate between two looks at the clock. */
    static constexpr std::size_t clockCheckBytes = std::size_t (1) << 20;
    /** Room left to a stopped call for its error to travel. */
    static constexpr std::size_t stoppedHeadroom = std::size_t (16) << 20;
    /** Levels of calls into one state on its thread: deep enough for parameters that set each
        other, short of any thread's stack (JACK gives its threads 512 KB). */
    static constexpr int maxNesting = 32;

    /** A new state, its libraries open: JIT compiler off, the hook on, the allocator counted
        against the ceiling, the pattern functions and finalizers under the deadline. */
    static void guard (LuaRuntime& runtime);

    /** Why a call was stopped. */
    enum class Reason { none, time, nesting, memory };

    /** One call into a state, on the calling thread. Scopes nest (a script calling back into
        the program, which calls a script again): an inner call never outlives the outer one's
        deadline. While a Scope runs, the state's memory ceiling holds (its allocations are
        refused past it); outside, the program's own pushes into the state are never refused. */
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

        /** Whether this call was stopped. */
        bool hasExpired() const noexcept { return reason != Reason::none; }
        Reason getReason() const noexcept { return reason; }

        /** "script stopped: ..." with the reason, empty when the call was not stopped. */
        const char* getMessage() const noexcept { return message; }

        /** The budget the call was stopped by, in milliseconds. */
        int getBudgetMilliseconds() const noexcept { return budgetMilliseconds; }

        /** Looks at the clock: true when the call must end now (it is then stopped). For C
            code that runs long without the VM (pattern matching, the allocator). Cheap but not
            free: call it every few thousand steps. */
        bool isPastDeadline() noexcept;

        /** Stops this call and every call of the same state under it on this thread; the next
            instruction raises the error. `limit` goes into the message (the depth, the ceiling
            in MB). */
        void stop (Reason why, int limit = 0) noexcept;

    private:
        friend class ScriptDeadline;
        static void hook (lua_State*, lua_Debug*);
        void setMessage (Reason why, int limit) noexcept;

        LuaRuntime& runtime;
        void* const context;
        Scope* const outer;
        Clock::time_point deadline;
        int budgetMilliseconds;
        bool pastDeadline = false;
        bool graceSpent = false;
        bool wasEnforcingMemory = false;
        Reason reason = Reason::none;
        std::int64_t cpuAtDeadline = 0;
        std::int64_t outerWatchedDeadline = 0;
        bool outermostOfItsState = true;
        char message[96] {};

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    /** While it lives, the program pushes into a state inside one of its calls (a script that
        calls the program back, which calls the script again): those pushes are never refused,
        they would raise an error through the program's own code. */
    class Unenforced
    {
    public:
        explicit Unenforced (LuaRuntime& r) noexcept : runtime (&r), was (r.memory.enforced) { r.memory.enforced = false; }
        ~Unenforced()
        {
            if (runtime != nullptr)
                runtime->memory.enforced = was;
        }

        /** The state was closed meanwhile: nothing to restore. */
        void forget() noexcept { runtime = nullptr; }

    private:
        LuaRuntime* runtime;
        const bool was;

        Unenforced (const Unenforced&) = delete;
        Unenforced& operator= (const Unenforced&) = delete;
    };

    /** Levels of calls into a state on its thread. */
    class Level
    {
    public:
        /** Whether the state's calls may go one level deeper at `here` (a frame of the asking
            function): the marked levels at or above it have ended and are dropped first. When
            not, the running call is stopped (nested too deep) and the next instruction raises
            its error. */
        static bool canEnter (LuaRuntime& runtime, const void* here) noexcept;

        /** A C function LuaJIT called that leads to a call of the program (which counts its own
            level): the marked levels at or above its frame `here` have ended. */
        static void dropEnded (LuaRuntime& runtime, const void* here) noexcept;

        /** For C functions LuaJIT calls that call the script back: `here` is the function's
            own frame (__builtin_frame_address (0)), the same for every C function LuaJIT calls
            at one level. Raises the stop when no level fits; else the level counts until a
            later one is marked at or above `here`, or the state's outermost call ends. Outside
            a call, nothing. */
        static void enterOrRaise (lua_State* state, const void* here);

        /** The program's own call, counted while this lives. */
        explicit Level (LuaRuntime& r) noexcept : runtime (r) { ++r.nesting; }
        ~Level() { --runtime.nesting; }

    private:
        LuaRuntime& runtime;

        Level (const Level&) = delete;
        Level& operator= (const Level&) = delete;
    };

    /** Raises the Lua error of the call running on this thread when it was stopped; returns
        otherwise. For C functions the scripts call, after they called back into the program. */
    static void raiseIfStopped (lua_State* state);

    /** Microseconds of CPU time the calling thread has used. */
    static std::int64_t threadCpuMicroseconds() noexcept;
};

} // namespace brivota
