#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace brivota
{

/** Memory a script holds outside its Lua state: the images made for it through the exported
    functions and the layers its drawing opens. It counts against the state's memory ceiling
    together with what the state holds (LuaRuntime::MemoryUse::outside), so that a script
    cannot pass its ceiling through C++ objects it never frees. */
class ScriptMemory
{
public:
    /** Bytes counted for one holding; given back when it is destroyed, on any thread, also
        after the state has closed. */
    class Charge
    {
    public:
        ~Charge();

    private:
        friend class ScriptMemory;
        Charge (std::shared_ptr<std::atomic<std::int64_t>> account, std::int64_t bytes) noexcept;

        const std::shared_ptr<std::atomic<std::int64_t>> account;
        const std::int64_t bytes;

        Charge (const Charge&) = delete;
        Charge& operator= (const Charge&) = delete;
    };

    /** Counts the bytes for the script whose call runs on this thread. Null when they would take
        it past its ceiling (or its call is already stopped): the call is then stopped as when
        its state would pass the ceiling. Outside a script's call nothing is counted (the charge
        holds no bytes). */
    static std::unique_ptr<Charge> take (std::int64_t bytes);

    /** The ceiling of the script whose call runs on this thread, in MB; 0 outside a call. */
    static int currentCeilingMegabytes() noexcept;
};

} // namespace brivota
