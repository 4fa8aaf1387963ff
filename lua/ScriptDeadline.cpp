#include "lua/ScriptDeadline.h"

#include <cstdio>
#include <time.h>

#include "lua/ScriptChunks.h"
#include "lua/ScriptFinalizers.h"
#include "lua/ScriptNesting.h"
#include "lua/ScriptPatterns.h"
#include "lua/ScriptWatchdog.h"

namespace brivota
{
namespace
{
thread_local ScriptDeadline::Scope* innermost = nullptr;

// Stands in for `jit.on` and `debug.sethook`: the compiler stays off and the hook stays ours
// (a state has one hook).
int doNothing (lua_State*) { return 0; }

void replaceFunction (LuaRuntime& runtime, const char* table, const char* name)
{
    runtime.getField (lua::globalsIndex, table);
    if (runtime.type (-1) == lua::typeTable)
    {
        runtime.pushCFunction (doNothing);
        runtime.setField (-2, name);
    }
    runtime.setTop (-2);
}

static_assert (std::tuple_size<decltype (LuaRuntime::levelMarks)>::value == ScriptDeadline::maxNesting);

std::int64_t nanoseconds (ScriptDeadline::Clock::time_point t) noexcept
{
    return (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (t.time_since_epoch()).count();
}

/** The innermost call on this thread when it is one of this state's. */
ScriptDeadline::Scope* callOf (LuaRuntime& runtime) noexcept
{
    auto* scope = innermost;
    return scope != nullptr && &scope->getRuntime() == &runtime ? scope : nullptr;
}

/** LuaJIT's allocator, counted: inside a call, growth past the ceiling is refused (LuaJIT then
    raises "not enough memory") and stops the call; every clockCheckBytes of growth the clock is
    read, so that a loop of few instructions moving much memory meets its deadline. */
void* countedAllocate (void* data, void* block, std::size_t oldSize, std::size_t newSize)
{
    auto& runtime = *static_cast<LuaRuntime*> (data);
    auto& m = runtime.memory;
    if (block == nullptr)
        oldSize = 0;

    if (newSize > oldSize && m.enforced)
    {
        const auto growth = newSize - oldSize;
        auto* scope = callOf (runtime);
        const bool stopped = scope != nullptr && scope->hasExpired();
        const auto limit = (std::int64_t) (m.ceiling + (stopped ? ScriptDeadline::stoppedHeadroom : 0));
        if (m.used + m.outside->load (std::memory_order_relaxed) + (std::int64_t) growth > limit)
        {
            if (scope != nullptr && ! stopped)
                scope->stop (ScriptDeadline::Reason::memory, (int) (m.ceiling >> 20));
            return nullptr;
        }
        m.sinceClockCheck += growth;
        if (m.sinceClockCheck >= ScriptDeadline::clockCheckBytes)
        {
            m.sinceClockCheck = 0;
            if (scope != nullptr && ! stopped && scope->isPastDeadline())
                return nullptr;
        }
    }

    void* result = m.wrapped (m.wrappedData, block, oldSize, newSize);
    if (newSize == 0)
        m.used -= (std::int64_t) oldSize;
    else if (result != nullptr)
        m.used += (std::int64_t) newSize - (std::int64_t) oldSize;
    return result;
}
} // namespace

std::int64_t ScriptDeadline::threadCpuMicroseconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (std::int64_t) t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

void ScriptDeadline::guard (LuaRuntime& runtime)
{
    runtime.setJitMode (0, lua::jitModeEngine | lua::jitModeOff);

    replaceFunction (runtime, "jit", "on");
    replaceFunction (runtime, "debug", "sethook");

    auto& m = runtime.memory;
    if (m.wrapped == nullptr)
    {
        m.wrapped = runtime.api().lua_getallocf (runtime.getState(), &m.wrappedData);
        runtime.api().lua_setallocf (runtime.getState(), countedAllocate, &runtime);
    }

    ScriptPatterns::install (runtime);
    ScriptFinalizers::install (runtime);
    ScriptNesting::install (runtime);
    ScriptChunks::install (runtime);

    ScriptWatchdog::watch (runtime, Scope::hook);
    runtime.setHook (Scope::hook, lua::maskCount, hookInterval);
    runtime.hookOnEveryInstruction = false;
}

ScriptDeadline::Scope::Scope (LuaRuntime& r, std::chrono::microseconds budget, void* c) noexcept
    : runtime (r),
      context (c),
      outer (innermost),
      deadline (Clock::now() + budget),
      budgetMilliseconds ((int) std::chrono::duration_cast<std::chrono::milliseconds> (budget).count()),
      wasEnforcingMemory (r.memory.enforced)
{
    for (auto* s = outer; s != nullptr; s = s->outer)
    {
        if (s->deadline < deadline)
        {
            deadline = s->deadline;
            budgetMilliseconds = s->budgetMilliseconds;
        }
        if (&s->runtime == &runtime)
            outermostOfItsState = false;
    }

    // A stopped call left the hook at every instruction; a new call starts at the usual pace.
    if (outermostOfItsState && runtime.hookOnEveryInstruction)
    {
        runtime.setHook (hook, lua::maskCount, hookInterval);
        runtime.hookOnEveryInstruction = false;
    }

    runtime.memory.enforced = true;
    outerWatchedDeadline = runtime.watchedDeadline.load (std::memory_order_relaxed);
    runtime.watchedDeadline.store (nanoseconds (deadline), std::memory_order_relaxed);
    innermost = this;
}

ScriptDeadline::Scope* ScriptDeadline::Scope::current() noexcept
{
    return innermost;
}

ScriptDeadline::Scope::~Scope()
{
    jassert (innermost == this);
    runtime.watchedDeadline.store (outerWatchedDeadline, std::memory_order_relaxed);
    runtime.memory.enforced = wasEnforcingMemory;
    if (outermostOfItsState)
        runtime.numLevelMarks = 0;
    innermost = outer;
}

void ScriptDeadline::Scope::setMessage (Reason why, int limit) noexcept
{
    switch (why)
    {
        case Reason::time:    std::snprintf (message, sizeof (message), "script stopped: it ran longer than %d ms", limit); break;
        case Reason::nesting: std::snprintf (message, sizeof (message), "script stopped: its calls nested more than %d deep", limit); break;
        case Reason::memory:  std::snprintf (message, sizeof (message), "script stopped: it used more than %d MB of memory", limit); break;
        case Reason::none:    message[0] = 0; break;
    }
    reason = why;
}

void ScriptDeadline::Scope::stop (Reason why, int limit) noexcept
{
    if (hasExpired())
        return;

    // A deadline that ran out ends the outer calls that share it; the other reasons end every
    // call of the state on this thread.
    for (auto* s = this; s != nullptr; s = s->outer)
    {
        if (&s->runtime != &runtime || s->hasExpired())
            continue;
        if (why == Reason::time && s->deadline > deadline)
            break;
        s->setMessage (why, limit);
    }

    runtime.setHook (hook, lua::maskCount, 1);
    runtime.hookOnEveryInstruction = true;
}

bool ScriptDeadline::Scope::isPastDeadline() noexcept
{
    if (hasExpired())
        return true;
    if (Clock::now() < deadline)
        return false;

    const auto cpu = threadCpuMicroseconds();
    if (! pastDeadline)
    {
        pastDeadline = true;
        cpuAtDeadline = cpu;
        return false;
    }
    if (cpu - cpuAtDeadline < grace.count())
        return false;

    // The thread's clock also counts a stall of the machine between two looks (the host of a
    // virtual machine holding its processor for a few ms): one jump past the grace is no proof.
    // The call is a runaway when it is still running at the next look.
    if (! graceSpent)
    {
        graceSpent = true;
        return false;
    }

    stop (Reason::time, budgetMilliseconds);
    return true;
}

void ScriptDeadline::Scope::hook (lua_State* state, lua_Debug*)
{
    auto* scope = innermost;
    if (scope == nullptr || ! scope->isPastDeadline())
        return;

    scope->runtime.api().luaL_error (state, "%s", scope->message);
}

void ScriptDeadline::Level::dropEnded (LuaRuntime& runtime, const void* here) noexcept
{
    // The stack grows down: a level marked at or above here has ended.
    const auto at = reinterpret_cast<std::uintptr_t> (here);
    while (runtime.numLevelMarks > 0 && runtime.levelMarks[(size_t) runtime.numLevelMarks - 1] <= at)
        --runtime.numLevelMarks;
}

bool ScriptDeadline::Level::canEnter (LuaRuntime& runtime, const void* here) noexcept
{
    dropEnded (runtime, here);
    if (runtime.nesting + runtime.numLevelMarks < maxNesting)
        return true;
    if (auto* call = callOf (runtime))
        call->stop (Reason::nesting, maxNesting);
    return false;
}

void ScriptDeadline::Level::enterOrRaise (lua_State* state, const void* here)
{
    auto* call = innermost;
    if (call == nullptr)
        return;
    auto& runtime = call->getRuntime();
    if (! canEnter (runtime, here))
        raiseIfStopped (state);
    runtime.levelMarks[(size_t) runtime.numLevelMarks++] = reinterpret_cast<std::uintptr_t> (here);
}

void ScriptDeadline::raiseIfStopped (lua_State* state)
{
    if (auto* scope = innermost; scope != nullptr && scope->hasExpired())
        scope->runtime.api().luaL_error (state, "%s", scope->message);
}

} // namespace brivota
