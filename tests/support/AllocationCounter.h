#pragma once

#include "support/ThreadEventCounter.h"

namespace brivota::test
{

/** Counts the heap allocations (malloc, calloc, realloc, and so operator new) made by the
    calling thread while it lives. */
class ScopedAllocationCounter : public ScopedThreadEventCounter
{
public:
    ScopedAllocationCounter();
};

} // namespace brivota::test
