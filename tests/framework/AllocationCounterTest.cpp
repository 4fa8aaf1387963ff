#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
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
