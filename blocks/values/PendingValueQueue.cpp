/*
 * Holds keyed values in a ring that starts at head and wraps by masking. Pushing either appends at
 * the end or merges into the second buffer, which then becomes the ring. A reader finds how many
 * values are due with countBelow, reads them by index and drops them with removeFront.
 */
#include "blocks/values/PendingValueQueue.h"

namespace brivota
{

static_assert ((PendingValueQueue::capacity & (PendingValueQueue::capacity - 1)) == 0, "the ring index is masked");

PendingValueQueue::PendingValueQueue() : ring ((size_t) capacity), scratch ((size_t) capacity)
{
}

int PendingValueQueue::push (const Entry* batch, int numEntries) noexcept
{
    // When room runs out the front of the batch is kept and its tail refused.
    const int taken = juce::jlimit (0, capacity - count, numEntries);
    const int refused = juce::jmax (0, numEntries) - taken;
    if (refused > 0)
        dropped.add ((juce::uint32) refused);
    if (taken == 0)
        return refused;

    // The usual case: the batch starts at or after the last value held.
    if (count == 0 || batch[0].key >= at (count - 1).key)
    {
        for (int i = 0; i < taken; ++i)
            at (count + i) = batch[i];
        count += taken;
        return refused;
    }

    // Merged through the scratch, the held value first on equal keys.
    int a = 0, b = 0, out = 0;
    // Held keys 5, 9 and batch keys 7, 9 come out as 5, 7, held 9, batch 9.
    while (a < count || b < taken)
    {
        if (b == taken || (a < count && at (a).key <= batch[b].key))
            scratch[(size_t) out++] = at (a++);
        else
            scratch[(size_t) out++] = batch[b++];
    }
    // Swapping exchanges the storage without allocating; the merged run starts at index 0, so head
    // must follow.
    ring.swap (scratch);
    head = 0;
    count = out;
    return refused;
}

void PendingValueQueue::removeFront (int n) noexcept
{
    n = juce::jlimit (0, count, n);
    head = (head + n) & (capacity - 1);
    count -= n;
}

int PendingValueQueue::countBelow (juce::int64 key) const noexcept
{
    int low = 0, high = count;
    while (low < high)
    {
        const int mid = (low + high) / 2;
        if ((*this)[mid].key < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

} // namespace brivota
