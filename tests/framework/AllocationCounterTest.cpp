#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "support/AllocationCounter.h"

namespace
{
// Kept where the compiler cannot see it, so no allocation below is optimised away.
void* volatile escape = nullptr;
}

// The no-allocation checks of the audio path mean something only if the counter sees every kind
// of allocation, in a plain build and in a sanitizer build alike.
TEST (AllocationCounter, CountsEveryKindOfAllocationOfItsThreadOnly)
{
    brivota::test::ScopedAllocationCounter counter;
    EXPECT_EQ (counter.getCount(), 0);

    void* p = std::malloc (16);
    escape = p;
    EXPECT_EQ (counter.getCount(), 1);

    p = std::realloc (p, 1 << 20);
    escape = p;
    EXPECT_GE (counter.getCount(), 2);
    std::free (p);

    const int beforeCalloc = counter.getCount();
    p = std::calloc (4, 8);
    escape = p;
    EXPECT_EQ (counter.getCount(), beforeCalloc + 1);
    std::free (p);

    const int beforeNew = counter.getCount();
    auto owned = std::make_unique<std::vector<int>> (100);
    escape = owned->data();
    EXPECT_EQ (counter.getCount(), beforeNew + 2);

    // The aligned kinds, the array kind and the C library's own allocations: one each. An
    // optimising compiler takes the allocation functions for ones that touch no memory of the
    // program, so each count is read afresh after the call.
    struct Kind
    {
        const char* name;
        void* (*allocate)();
        void (*release) (void*);
    };
    const auto freeIt = [] (void* q) { std::free (q); };
    const Kind kinds[] = {
        { "aligned_alloc", [] { return std::aligned_alloc (64, 256); }, freeIt },
        { "posix_memalign", []
          {
              void* q = nullptr;
              return posix_memalign (&q, 64, 256) == 0 ? q : nullptr;
          }, freeIt },
        { "memalign", [] { return memalign (64, 256); }, freeIt },
        { "valloc", [] { return valloc (256); }, freeIt },
        { "pvalloc", [] { return pvalloc (256); }, freeIt },
        { "reallocarray", [] { return reallocarray (nullptr, 8, 32); }, freeIt },
        { "strdup", [] { return static_cast<void*> (strdup ("eight bytes")); }, freeIt },
        { "aligned new", [] { return ::operator new (256, std::align_val_t { 256 }); },
          [] (void* q) { ::operator delete (q, std::align_val_t { 256 }); } },
    };
    for (const auto& kind : kinds)
    {
        const int before = counter.getCount();
        void* q = kind.allocate();
        escape = q;
        EXPECT_NE (q, nullptr) << kind.name;
        EXPECT_EQ (counter.getCount(), before + 1) << kind.name;
        kind.release (q);
    }

    // Starting a thread that allocates counts as much as starting one that does not: the other
    // thread's malloc is not ours. (The first start also sets up what threads share.)
    auto startThread = [&counter] (bool allocate)
    {
        const int before = counter.getCount();
        std::thread t ([allocate]
        {
            if (allocate)
            {
                void* q = std::malloc (32);
                escape = q;
                std::free (q);
            }
        });
        t.join();
        return counter.getCount() - before;
    };
    startThread (false);
    EXPECT_EQ (startThread (true), startThread (false));
}
