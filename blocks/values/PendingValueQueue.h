#pragma once

#include <vector>
#include <juce_core/juce_core.h>

#include "framework/DropCounter.h"

namespace brivota
{

/** Values held back by a block, in order of a 64-bit key (a release time or a slot number),
    values of equal keys in their order of arrival.

    All storage is reserved at construction (capacity values, in a ring), so the audio thread
    never allocates here; a value that does not fit is refused and counted. Batches arrive in
    key order: a batch that starts at or after the last key is appended, an earlier one (a
    shortened delay, a lowered slot) is merged in one pass. Audio thread only, apart from the
    dropped count. */
class PendingValueQueue
{
public:
    /** Room for 65,536 values: a dense stream (512 values per 64-sample block) held back by
        100 ms at 48 kHz keeps 38,400 of them pending. */
    static constexpr int capacity = 65536;

    struct Entry
    {
        juce::int64 key;
        double value;
    };

    PendingValueQueue();

    /** Queues a batch whose keys do not decrease, each after the values of equal or lower
        keys. Returns the number refused for want of room (counted as dropped). */
    int push (const Entry* batch, int numEntries) noexcept;

    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }

    /** The i-th value in key order. */
    const Entry& operator[] (int i) const noexcept { return ring[(size_t) ((head + i) & (capacity - 1))]; }

    /** Removes the first n values in key order. */
    void removeFront (int n) noexcept;

    /** The number of leading values with keys below the given one. */
    int countBelow (juce::int64 key) const noexcept;

    DropCounter& getDropCounter() noexcept { return dropped; }
    juce::uint32 getNumDropped() const noexcept { return dropped.get(); }

private:
    Entry& at (int i) noexcept { return ring[(size_t) ((head + i) & (capacity - 1))]; }

    std::vector<Entry> ring, scratch;
    int head = 0, count = 0;
    DropCounter dropped;

    JUCE_DECLARE_NON_COPYABLE (PendingValueQueue)
};

} // namespace brivota
