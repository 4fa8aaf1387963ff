#pragma once

namespace brivota::test
{

/** The events of one kind (allocations, locks) a thread made, counted while a scoped counter of
    that kind lives on it. Kept thread_local, constant-initialised: counting needs no allocation. */
struct ThreadEventCount
{
    int total = 0;
    int counting = 0;

    void countOne() noexcept
    {
        if (counting > 0)
            ++total;
    }
};

/** Counts the calling thread's events of one kind while it lives. */
class ScopedThreadEventCounter
{
public:
    explicit ScopedThreadEventCounter (ThreadEventCount& c) noexcept : count (c), start (read (c)) { ++count.counting; }
    ~ScopedThreadEventCounter() { --count.counting; }

    int getCount() const noexcept { return read (count) - start; }

private:
    // Read afresh, after everything before it: an optimising compiler takes malloc, calloc and
    // their kind for functions that touch no memory of the program, and would move the read of
    // a count before one (or reuse a count read before it).
    static int read (const ThreadEventCount& c) noexcept
    {
        asm volatile ("" ::: "memory");
        return static_cast<const volatile int&> (c.total);
    }

    ThreadEventCount& count;
    const int start;

    ScopedThreadEventCounter (const ScopedThreadEventCounter&) = delete;
    ScopedThreadEventCounter& operator= (const ScopedThreadEventCounter&) = delete;
};

} // namespace brivota::test
