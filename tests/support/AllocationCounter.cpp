#include "support/AllocationCounter.h"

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
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);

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
}
#endif

namespace brivota::test
{

ScopedAllocationCounter::ScopedAllocationCounter() : ScopedThreadEventCounter (allocations)
{
}

} // namespace brivota::test
