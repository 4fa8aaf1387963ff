#pragma once

#include <vector>
#include <juce_core/juce_core.h>

namespace brivota
{

/** A bounded queue of records from one thread to one other, in order, without a lock or an
    allocation after construction (juce::AbstractFifo over a fixed array).

    One writer and one reader at a time, each on its own thread. A queue made for n slots
    holds n - 1 records; a push onto a full queue stores nothing and says so, never waits. */
template <typename Record>
class HandOverQueue
{
public:
    /** Message thread (allocates): room for slots - 1 records. */
    explicit HandOverQueue (int slots) : fifo (juce::jmax (2, slots)), records ((size_t) juce::jmax (2, slots)) {}

    /** Writer: appends the record; false (nothing stored) when the queue is full. */
    bool push (const Record& record) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
        {
            records[(size_t) scope.startIndex1] = record;
            return true;
        }
        if (scope.blockSize2 > 0)
        {
            records[(size_t) scope.startIndex2] = record;
            return true;
        }
        return false;
    }

    /** Reader: takes the oldest record; false when there is none. */
    bool pop (Record& record) noexcept
    {
        const auto scope = fifo.read (1);
        if (scope.blockSize1 > 0)
        {
            record = records[(size_t) scope.startIndex1];
            return true;
        }
        if (scope.blockSize2 > 0)
        {
            record = records[(size_t) scope.startIndex2];
            return true;
        }
        return false;
    }

    /** Reader: hands every record queued now to f, oldest first, and removes them; returns
        how many there were. */
    template <typename Function>
    int popAll (Function&& f) noexcept
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            f (records[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            f (records[(size_t) (scope.startIndex2 + i)]);
        return scope.blockSize1 + scope.blockSize2;
    }

    int getNumReady() const noexcept  { return fifo.getNumReady(); }
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

    /** The most records the queue holds at once. */
    int getCapacity() const noexcept  { return fifo.getTotalSize() - 1; }

private:
    juce::AbstractFifo fifo;
    std::vector<Record> records;

    JUCE_DECLARE_NON_COPYABLE (HandOverQueue)
};

} // namespace brivota
