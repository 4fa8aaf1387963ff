#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

namespace
{
thread_local brivota::test::ThreadEventCount allocations;

void countOne() noexcept
{
    allocations.countOne();
}
} // namespace

#if BRIVOTA_SANITIZED
// A sanitizer owns malloc: it tells us of each allocation through its hook instead.
#include <sanitizer/allocator_interface.h>

namespace
{
void onMalloc (const volatile void*, std::size_t) { countOne(); }
void onFree (const volatile void*) {}

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

#else
// The test executable interposes glibc's allocation functions; a plain thread-local int in
// the executable needs no allocation of its own.
// glibc's aligned kinds do not go through malloc: each is interposed too.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);

void* malloc (std::size_t size)
{
    countOne();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    countOne();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    countOne();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    countOne();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countOne();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    countOne();
    // glibc's own checks: a power of two that is a multiple of a pointer's size.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* valloc (std::size_t size)
{
    countOne();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size)
{
    countOne();
    return __libc_pvalloc (size);
}
}
#endif

namespace brivota::test
{

ScopedAllocationCounter::ScopedAllocationCounter() : ScopedThreadEventCounter (allocations)
{
}

} // namespace brivota::test
