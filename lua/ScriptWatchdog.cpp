#include "lua/ScriptWatchdog.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace brivota
{
namespace
{
/** LuaJIT keeps the countdown beside its start value (both the count given to lua_sethook) in
    the global part of a state, which follows the main thread's lua_State in one allocation, a
    few hundred bytes in. Two counts set in turn must each be found there, in the same place and
    nowhere else. */
std::int32_t* findHookCountdown (LuaRuntime& runtime, lua::Hook hook)
{
    constexpr int searchedWords = 512;
    auto* words = reinterpret_cast<std::int32_t*> (runtime.getState());
    std::int32_t* found = nullptr;
    for (const std::int32_t count : { 987654321, 123456789 })
    {
        runtime.setHook (hook, lua::maskCount, count);
        std::int32_t* at = nullptr;
        for (int i = 0; i + 1 < searchedWords; ++i)
        {
            if (words[i] == count && words[i + 1] == count)
            {
                if (at != nullptr)
                    return nullptr;
                at = words + i;
            }
        }
        if (at == nullptr || (found != nullptr && at != found))
            return nullptr;
        found = at;
    }
    return found;
}

// Set once the process's watchdog is gone (at exit, or the plug-in's unloading): states closed
// after it have nothing to tell it.
bool watchdogGone = false;

class Watchdog
{
public:
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            quitting = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        watchdogGone = true;
    }

    void add (LuaRuntime& runtime)
    {
        const std::lock_guard<std::mutex> l (lock);
        runtimes.push_back (&runtime);
        if (running)
            return;
        // A thread that found nothing to watch has ended, or ends now without the lock.
        if (thread.joinable())
            thread.join();
        running = true;
        thread = std::thread ([this] { run(); });
    }

    void remove (LuaRuntime& runtime)
    {
        const std::lock_guard<std::mutex> l (lock);
        runtimes.erase (std::remove (runtimes.begin(), runtimes.end(), &runtime), runtimes.end());
    }

private:
    void run()
    {
        pthread_setname_np (pthread_self(), "script watchdog");
        std::unique_lock<std::mutex> l (lock);
        while (! quitting && ! runtimes.empty())
        {
            const auto now = (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (
                                 std::chrono::steady_clock::now().time_since_epoch()).count();
            for (auto* runtime : runtimes)
            {
                const auto deadline = runtime->watchedDeadline.load (std::memory_order_relaxed);
                // The running thread counts down at every instruction: a write it overwrites is
                // made again at the next look.
                if (deadline != 0 && now >= deadline)
                    __atomic_store_n (runtime->hookCountdown, 1, __ATOMIC_RELAXED);
            }
            wake.wait_for (l, ScriptWatchdog::period);
        }
        running = false;
    }

    std::mutex lock;
    std::condition_variable wake;
    std::vector<LuaRuntime*> runtimes;
    std::thread thread;
    bool running = false;
    bool quitting = false;
};

Watchdog& watchdog()
{
    static Watchdog instance;
    return instance;
}
} // namespace

void ScriptWatchdog::watch (LuaRuntime& runtime, lua::Hook hook)
{
    if (runtime.getState() == nullptr || runtime.hookCountdown != nullptr)
        return;
    runtime.hookCountdown = findHookCountdown (runtime, hook);
    if (runtime.hookCountdown != nullptr)
        watchdog().add (runtime);
}

void ScriptWatchdog::forget (LuaRuntime& runtime)
{
    if (runtime.hookCountdown == nullptr)
        return;
    if (! watchdogGone)
        watchdog().remove (runtime);
    runtime.hookCountdown = nullptr;
}

} // namespace brivota
