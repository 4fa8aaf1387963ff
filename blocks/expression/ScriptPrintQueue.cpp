/*
 * Carries printed text to a sink through a ring of bytes, so that push neither waits nor writes
 * output itself; it drops the whole text when another writer holds the lock or space is short. A
 * background thread calls flush at intervals; with an interval of 0 or less there is no thread and
 * the owner has to flush. Reading takes no lock, so two flushes must not overlap.
 */
#include "blocks/expression/ScriptPrintQueue.h"

#include <chrono>
#include <cstdio>

namespace brivota
{

ScriptPrintQueue& ScriptPrintQueue::getShared()
{
    static ScriptPrintQueue shared (64 * 1024, [] (const char* text, size_t length)
    {
        std::fwrite (text, 1, length, stdout);
        std::fflush (stdout);
    }, 20);
    return shared;
}

ScriptPrintQueue::ScriptPrintQueue (int capacityBytes, Sink s, int intervalMs)
    : fifo (juce::jmax (2, capacityBytes)), bytes ((size_t) juce::jmax (2, capacityBytes)), sink (std::move (s))
{
    if (intervalMs > 0)
        thread = std::thread ([this, intervalMs]
        {
            while (! stopping.load())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (intervalMs));
                flush();
            }
        });
}

ScriptPrintQueue::~ScriptPrintQueue()
{
    stopping.store (true);
    if (thread.joinable())
        thread.join();
    // With the thread joined, this is the one reader left, and it passes on what was pushed after
    // the thread's last round.
    flush();
}

bool ScriptPrintQueue::push (const char* text, size_t length) noexcept
{
    if (length == 0)
        return true;

    const juce::SpinLock::ScopedTryLockType lock (writers);
    if (! lock.isLocked() || (size_t) fifo.getFreeSpace() < length)
    {
        countDropped();
        return false;
    }

    // In a ring of 8, 4 bytes written from index 6 split into 2 at the end and 2 at the start.
    const auto scope = fifo.write ((int) length);
    if (scope.blockSize1 > 0)
        std::memcpy (bytes.data() + scope.startIndex1, text, (size_t) scope.blockSize1);
    if (scope.blockSize2 > 0)
        std::memcpy (bytes.data() + scope.startIndex2, text + scope.blockSize1, (size_t) scope.blockSize2);
    return true;
}

void ScriptPrintQueue::flush()
{
    const auto scope = fifo.read (fifo.getNumReady());
    // The read scope frees its bytes when it ends, so without a sink the waiting text is
    // discarded.
    if (sink == nullptr)
        return;
    if (scope.blockSize1 > 0)
        sink (bytes.data() + scope.startIndex1, (size_t) scope.blockSize1);
    if (scope.blockSize2 > 0)
        sink (bytes.data() + scope.startIndex2, (size_t) scope.blockSize2);
}

} // namespace brivota
