#include "lua/ScriptLock.h"

#include <ctime>

namespace brivota
{

ScriptLock::ScriptLock() noexcept
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init (&mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
}

ScriptLock::~ScriptLock()
{
    pthread_mutex_destroy (&mutex);
}

void ScriptLock::enter() const noexcept   { pthread_mutex_lock (&mutex); }
bool ScriptLock::tryEnter() const noexcept { return pthread_mutex_trylock (&mutex) == 0; }
void ScriptLock::exit() const noexcept    { pthread_mutex_unlock (&mutex); }

bool ScriptLock::tryEnterFor (std::chrono::microseconds bound, std::chrono::microseconds& waited) const noexcept
{
    waited = std::chrono::microseconds (0);
    if (tryEnter())
        return true;

    // The bound is kept on the steady clock; the wait itself takes the wall clock's time, so it
    // goes in slices that end no later than the bound does.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + bound;
    bool entered = false;
    for (auto now = start; now < end && ! entered; now = Clock::now())
    {
        const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds> (end - now).count();
        timespec until;
        clock_gettime (CLOCK_REALTIME, &until);
        until.tv_nsec += (long) remaining;
        until.tv_sec += until.tv_nsec / 1000000000L;
        until.tv_nsec %= 1000000000L;
        entered = pthread_mutex_timedlock (&mutex, &until) == 0;
    }
    waited = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - start);
    return entered;
}

} // namespace brivota
