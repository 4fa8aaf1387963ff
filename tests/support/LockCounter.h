#pragma once

#include "support/ThreadEventCounter.h"

namespace brivota::test
{

/** Counts the mutex and read-write lock acquisitions (pthread_mutex_lock, pthread_rwlock_rdlock
    and pthread_rwlock_wrlock, so juce::CriticalSection, std::mutex and posting through JUCE's
    message queue) made by the calling thread while it lives. Try-locks are not counted: they
    never wait.

    Not available in the sanitizer builds, whose runtimes own those functions: isAvailable()
    then says so and getCount() stays 0. */
class ScopedLockCounter : public ScopedThreadEventCounter
{
public:
    ScopedLockCounter();

    static bool isAvailable() noexcept;
};

} // namespace brivota::test
