/*
 * Counts the bytes a script holds outside its Lua state against that state's ceiling, through
 * charges that give them back when destroyed.
 */
#include "lua/ScriptMemory.h"

#include "lua/ScriptDeadline.h"

namespace brivota
{

// Sharing ownership of the counter lets a charge outlive the state; a null account marks a charge
// that counted nothing.
ScriptMemory::Charge::Charge (std::shared_ptr<std::atomic<std::int64_t>> a, std::int64_t b) noexcept
    : account (std::move (a)),
      bytes (b)
{
}

ScriptMemory::Charge::~Charge()
{
    if (account != nullptr)
        account->fetch_sub (bytes, std::memory_order_relaxed);
}

std::unique_ptr<ScriptMemory::Charge> ScriptMemory::take (std::int64_t bytes)
{
    auto* call = ScriptDeadline::Scope::current();
    if (call == nullptr)
        return std::unique_ptr<Charge> (new Charge (nullptr, 0));

    auto& m = call->getRuntime().memory;
    const auto held = m.used + m.outside->load (std::memory_order_relaxed);
    if (call->hasExpired() || bytes < 0 || held + bytes > (std::int64_t) m.ceiling)
    {
        // The shift turns bytes into whole megabytes: 67108864 >> 20 is 64.
        call->stop (ScriptDeadline::Reason::memory, (int) (m.ceiling >> 20));
        return nullptr;
    }
    m.outside->fetch_add (bytes, std::memory_order_relaxed);
    return std::unique_ptr<Charge> (new Charge (m.outside, bytes));
}

int ScriptMemory::currentCeilingMegabytes() noexcept
{
    auto* call = ScriptDeadline::Scope::current();
    return call != nullptr ? (int) (call->getRuntime().memory.ceiling >> 20) : 0;
}

} // namespace brivota
