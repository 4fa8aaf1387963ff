#pragma once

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

    explicit PortSlots (int initialCapacity = defaultCapacity)
    {
        reserve (initialCapacity);
    }

    /** The value stored under the key, or the default value when there is none. */
    ValueType get (int key) const noexcept
    {
        const auto* s = current.load (std::memory_order_acquire);
        if (s == nullptr || key < 0 || key >= s->capacity)
            return ValueType();
        return s->values[(size_t) key].load (std::memory_order_relaxed);
    }

    /** Stores the value; returns false (storing nothing) when the key has no slot. */
    bool set (int key, ValueType value) noexcept
    {
        auto* s = current.load (std::memory_order_acquire);
        if (s == nullptr || key < 0 || key >= s->capacity)
            return false;
        s->values[(size_t) key].store (value, std::memory_order_relaxed);
        return true;
    }

    /** Puts every slot back to the default value. */
    void clear() noexcept
    {
        if (auto* s = current.load (std::memory_order_acquire))
            for (int i = 0; i < s->capacity; ++i)
                s->values[(size_t) i].store (ValueType(), std::memory_order_relaxed);
    }

    /** Makes room for keys 0 to numKeys - 1. Allocates: not for the audio thread. */
    void reserve (int numKeys)
    {
        const std::lock_guard<std::mutex> lock (reserveMutex);
        auto* old = current.load (std::memory_order_acquire);
        if (old != nullptr && numKeys <= old->capacity)
            return;

        auto grown = std::make_unique<Slots> (juce::jmax (numKeys, 1));
        if (old != nullptr)
            for (int i = 0; i < old->capacity; ++i)
                grown->values[(size_t) i].store (old->values[(size_t) i].load (std::memory_order_relaxed),
                                                 std::memory_order_relaxed);

        current.store (grown.get(), std::memory_order_release);
        storage.push_back (std::move (grown));
    }

    int getCapacity() const noexcept
    {
        const auto* s = current.load (std::memory_order_acquire);
        return s != nullptr ? s->capacity : 0;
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

    static_assert (std::atomic<ValueType>::is_always_lock_free, "the audio thread must not lock");

    std::atomic<Slots*> current { nullptr };
    std::vector<std::unique_ptr<Slots>> storage;
    std::mutex reserveMutex;

    JUCE_DECLARE_NON_COPYABLE (PortSlots)
};

/** Remaining activity time in milliseconds per port position; 0 is idle. */
using PortActivityMap = PortSlots<double>;

/** Whether a wire is attached, per port position. */
using PortConnectionMap = PortSlots<bool>;

} // namespace brivota
