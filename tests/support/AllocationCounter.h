#pragma once

namespace brivota::test
{

/** Counts the heap allocations (malloc, calloc, realloc, and so operator new) made by the
    calling thread while it lives. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int getCount() const noexcept;

private:
    int start;
};

} // namespace brivota::test
