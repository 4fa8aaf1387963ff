#pragma once

#include "support/ThreadEventCounter.h"

namespace brivota::test
{

/** Counts the heap allocations (malloc, calloc, realloc, the aligned kinds, and so every
    operator new) made by the calling thread while it lives. */
class ScopedAllocationCounter : public ScopedThreadEventCounter
{
public:
    ScopedAllocationCounter();
};

} // namespace brivota::test
