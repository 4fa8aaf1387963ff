#include "support/LockCounter.h"

#include <pthread.h>

namespace
{
thread_local brivota::test::ThreadEventCount locks;

[[maybe_unused]] void countOne() noexcept
{
    locks.countOne();
}
} // namespace

#if ! BRIVOTA_SANITIZED
// The test executable interposes glibc's lock functions, as AllocationCounter does its
// allocation functions. glibc exports the real ones under these names too, in a version of
// their own.
__asm__ (".symver __pthread_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver __pthread_rwlock_rdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver __pthread_rwlock_wrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

extern "C"
{
int __pthread_mutex_lock (pthread_mutex_t*);
int __pthread_rwlock_rdlock (pthread_rwlock_t*);
int __pthread_rwlock_wrlock (pthread_rwlock_t*);

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    countOne();
    return __pthread_mutex_lock (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    countOne();
    return __pthread_rwlock_rdlock (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    countOne();
    return __pthread_rwlock_wrlock (lock);
}
}
#endif

namespace brivota::test
{

ScopedLockCounter::ScopedLockCounter() : ScopedThreadEventCounter (locks)
{
}

bool ScopedLockCounter::isAvailable() noexcept
{
   #if BRIVOTA_SANITIZED
    return false;
   #else
    return true;
   #endif
}

} // namespace brivota::test
