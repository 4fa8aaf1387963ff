#include "lua/ScriptLock.h"

#include <cerrno>
#include <ctime>

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define BRIVOTA_THREAD_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_THREAD__)
 #define BRIVOTA_THREAD_SANITIZER 1
#endif
#ifndef BRIVOTA_THREAD_SANITIZER
 #define BRIVOTA_THREAD_SANITIZER 0
#endif

namespace brivota
{
namespace
{
void addTo (timespec& time, std::chrono::nanoseconds span) noexcept
{
    time.tv_nsec += (long) span.count();
    time.tv_sec += time.tv_nsec / 1000000000L;
    time.tv_nsec %= 1000000000L;
}
} // namespace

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

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();

#if ! BRIVOTA_THREAD_SANITIZER
    {
        // A deadline on the monotonic clock: a step of the wall clock changes nothing. (The
        // thread checker knows only the wall clock's wait: it takes the slices below.)
        timespec until;
        clock_gettime (CLOCK_MONOTONIC, &until);
        addTo (until, bound);
        const int result = pthread_mutex_clocklock (&mutex, CLOCK_MONOTONIC, &until);
        if (result != EINVAL)
        {
            waited = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - start);
            return result == 0;
        }
    }
#endif

    // The wall clock's wait, in slices that end no later than the bound does on the steady clock.
    const auto end = start + bound;
    bool entered = false;
    for (auto now = start; now < end && ! entered; now = Clock::now())
    {
        timespec until;
        clock_gettime (CLOCK_REALTIME, &until);
        addTo (until, end - now);
        entered = pthread_mutex_timedlock (&mutex, &until) == 0;
    }
    waited = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - start);
    return entered;
}

} // namespace brivota
