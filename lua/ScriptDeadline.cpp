#include "lua/ScriptDeadline.h"

#include <time.h>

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

    runtime.setHook (Scope::hook, lua::maskCount, hookInterval);
    runtime.hookOnEveryInstruction = false;
}

ScriptDeadline::Scope::Scope (LuaRuntime& r, std::chrono::microseconds budget, void* c) noexcept
    : runtime (r),
      context (c),
      outer (innermost),
      deadline (Clock::now() + budget),
      budgetMilliseconds ((int) std::chrono::duration_cast<std::chrono::milliseconds> (budget).count())
{
    bool outerCallOfThisState = true;
    for (auto* s = outer; s != nullptr; s = s->outer)
    {
        if (s->deadline < deadline)
        {
            deadline = s->deadline;
            budgetMilliseconds = s->budgetMilliseconds;
        }
        if (&s->runtime == &runtime)
            outerCallOfThisState = false;
    }

    // A stopped call left the hook at every instruction; a new call starts at the usual pace.
    if (outerCallOfThisState && runtime.hookOnEveryInstruction)
    {
        runtime.setHook (hook, lua::maskCount, hookInterval);
        runtime.hookOnEveryInstruction = false;
    }

    innermost = this;
}

ScriptDeadline::Scope* ScriptDeadline::Scope::current() noexcept
{
    return innermost;
}

ScriptDeadline::Scope::~Scope()
{
    jassert (innermost == this);
    innermost = outer;
}

void ScriptDeadline::Scope::hook (lua_State* state, lua_Debug*)
{
    auto* scope = innermost;
    if (scope == nullptr)
        return;

    if (! scope->expired)
    {
        if (Clock::now() < scope->deadline)
            return;

        const auto cpu = threadCpuMicroseconds();
        if (! scope->pastDeadline)
        {
            scope->pastDeadline = true;
            scope->cpuAtDeadline = cpu;
            return;
        }
        if (cpu - scope->cpuAtDeadline < grace.count())
            return;

        // The outer calls share the deadline that ran out: they end too.
        for (auto* s = scope; s != nullptr && s->deadline <= scope->deadline; s = s->outer)
            s->expired = true;

        scope->runtime.setHook (hook, lua::maskCount, 1);
        scope->runtime.hookOnEveryInstruction = true;
    }

    scope->runtime.api().luaL_error (state, "script stopped: it ran longer than %d ms", scope->budgetMilliseconds);
}

} // namespace brivota
