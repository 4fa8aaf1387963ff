#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>
#include <juce_core/juce_core.h>

namespace brivota
{

/** Where the scripts' print and println go: a bounded byte queue that the audio thread fills
    without waiting, and a background thread that writes it out (to the process's standard
    output for the program's shared queue).

    Writers never block: they are serialised by a spin lock that they only try; a writer that
    finds it taken, or the queue full, drops its text and counts it. The background thread
    reads without the lock. */
class ScriptPrintQueue
{
public:
    using Sink = std::function<void (const char* text, size_t length)>;

    /** The program's queue, writing to standard output; its thread starts on first use. */
    static ScriptPrintQueue& getShared();

    /** A queue of capacityBytes writing to the sink every intervalMs from its own thread
        (intervalMs 0: no thread, the owner calls flush). */
    ScriptPrintQueue (int capacityBytes, Sink sink, int intervalMs);
    ~ScriptPrintQueue();

    /** Audio thread: queues the text, whole or not at all. False when it was dropped. */
    bool push (const char* text, size_t length) noexcept;

    /** Writes out everything queued so far. The writing thread (or the owner without one). */
    void flush();

    /** Texts dropped since construction (queue full or writers colliding). Any thread. */
    juce::int64 getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }
    void countDropped() noexcept { dropped.fetch_add (1, std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo;
    std::vector<char> bytes;
    juce::SpinLock writers;
    std::atomic<juce::int64> dropped { 0 };
    Sink sink;
    std::atomic<bool> stopping { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (ScriptPrintQueue)
};

} // namespace brivota
