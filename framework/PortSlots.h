#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <juce_core/juce_core.h>

namespace brivota
{

/** A map from port position to a value, made of atomic slots reserved up front.

    The audio thread writes and the message thread reads without a lock: get and set never
    allocate, and a key outside the reserved slots reads as the default value and is not
    stored. Slots are reserved (never released) on the message thread when the port counts
    are known; storage replaced by a larger one stays alive until the map dies, so a thread
    still holding the old storage never touches freed memory.
*/
template <typename ValueType>
class PortSlots
{
public:
    static constexpr int defaultCapacity = 16;

    /** Keys below this live in the map itself: the audio thread reaches them without
        following a pointer (stamps run for every port of every node in every block). */
    static constexpr int inlineCapacity = 4;

    explicit PortSlots (int initialCapacity = defaultCapacity) : growth (std::make_unique<Growth>())
    {
        for (auto& v : inlineValues)
            v.store (ValueType(), std::memory_order_relaxed);
        reserve (initialCapacity);
    }

    /** The value stored under the key, or the default value when there is none. */
    ValueType get (int key) const noexcept
    {
        if (auto* slot = find (key))
            return slot->load (std::memory_order_relaxed);
        return ValueType();
    }

    /** Stores the value; returns false (storing nothing) when the key has no slot. */
    bool set (int key, ValueType value) noexcept
    {
        if (auto* slot = find (key))
        {
            slot->store (value, std::memory_order_relaxed);
            return true;
        }
        return false;
    }

    /** For a run of keys first to first + count - 1 that are all reserved, calls
        visit (slot, i) for each in order and returns true; otherwise calls nothing and
        returns false. For callers that go through a run of keys at once: one check of the
        reserve, then the slots in the map itself and those in the grown storage. */
    template <typename Visit>
    bool visitRun (int first, int count, Visit&& visit) const noexcept
    {
        if (first < 0 || count < 0 || first + count > numReserved.load (std::memory_order_acquire))
            return false;

        int i = 0;
        for (; i < count && first + i < inlineCapacity; ++i)
            visit (inlineValues[(size_t) (first + i)], i);

        if (i < count)
        {
            // Published before the count that covers it.
            auto* s = current.load (std::memory_order_acquire);
            auto* grown = &s->values[(size_t) (first + i - inlineCapacity)];
            for (; i < count; ++i)
                visit (*grown++, i);
        }
        return true;
    }

    /** The slot of a key, or null when it has none. */
    std::atomic<ValueType>* findSlot (int key) const noexcept { return find (key); }

    /** Puts every slot back to the default value. */
    void clear() noexcept
    {
        for (int i = 0; i < getCapacity(); ++i)
            set (i, ValueType());
    }

    /** Makes room for keys 0 to numKeys - 1. Allocates: not for the audio thread. */
    void reserve (int numKeys)
    {
        const std::lock_guard<std::mutex> lock (growth->mutex);
        if (numKeys <= getCapacity())
            return;

        // Keys from inlineCapacity on live in grown storage, published before the new count.
        if (numKeys > inlineCapacity)
        {
            auto* old = current.load (std::memory_order_acquire);
            auto grown = std::make_unique<Slots> (numKeys - inlineCapacity);
            if (old != nullptr)
                for (int i = 0; i < old->capacity; ++i)
                    grown->values[(size_t) i].store (old->values[(size_t) i].load (std::memory_order_relaxed),
                                                     std::memory_order_relaxed);

            current.store (grown.get(), std::memory_order_release);
            growth->storage.push_back (std::move (grown));
        }

        numReserved.store (numKeys, std::memory_order_release);
    }

    int getCapacity() const noexcept
    {
        return numReserved.load (std::memory_order_acquire);
    }

private:
    struct Slots
    {
        explicit Slots (int n) : capacity (n), values (new std::atomic<ValueType>[(size_t) n])
        {
            for (int i = 0; i < n; ++i)
                values[(size_t) i].store (ValueType(), std::memory_order_relaxed);
        }

        const int capacity;
        std::unique_ptr<std::atomic<ValueType>[]> values;
    };

    std::atomic<ValueType>* find (int key) const noexcept
    {
        if (key < 0 || key >= numReserved.load (std::memory_order_acquire))
            return nullptr;
        if (key < inlineCapacity)
            return &inlineValues[(size_t) key];
        const auto* s = current.load (std::memory_order_acquire);
        if (s == nullptr || key - inlineCapacity >= s->capacity)
            return nullptr;
        return &s->values[(size_t) (key - inlineCapacity)];
    }

    static_assert (std::atomic<ValueType>::is_always_lock_free, "the audio thread must not lock");

    /** What only reserve uses, kept apart from what the look-ups read. */
    struct Growth
    {
        std::vector<std::unique_ptr<Slots>> storage;
        std::mutex mutex;
    };

    // The count and the first slots, which every look-up reads, lie together and take little
    // room: blocks hold several maps next to their other per-block state.
    std::atomic<int> numReserved { 0 };
    std::atomic<Slots*> current { nullptr };
    mutable std::array<std::atomic<ValueType>, inlineCapacity> inlineValues;
    const std::unique_ptr<Growth> growth;

    JUCE_DECLARE_NON_COPYABLE (PortSlots)
};

/** Remaining activity time in milliseconds per port position; 0 is idle. */
using PortActivityMap = PortSlots<double>;

/** Whether a wire is attached, per port position. */
using PortConnectionMap = PortSlots<bool>;

} // namespace brivota
