#include "support/LockCounter.h"

#include <pthread.h>

namespace
{
thread_local int lockCount = 0;
thread_local int counting = 0;

[[maybe_unused]] void countOne() noexcept
{
    if (counting > 0)
        ++lockCount;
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

ScopedLockCounter::ScopedLockCounter() : start (lockCount)
{
    ++counting;
}

ScopedLockCounter::~ScopedLockCounter()
{
    --counting;
}

int ScopedLockCounter::getCount() const noexcept
{
    return lockCount - start;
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
