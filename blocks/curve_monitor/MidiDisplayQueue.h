#pragma once

#include <atomic>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

#include "framework/HandOverQueue.h"

namespace brivota
{

/** The MIDI messages a block hands from the audio thread to its editor's timer, each with a
    time: a bounded queue of records, whose longer messages (SysEx, meta events) keep their
    bytes in a byte ring of their own. Both are reserved up front: the writer never allocates
    or waits; a message that does not fit is dropped and counted.

    One writer (the audio thread) and one reader (the message thread). */
class MidiDisplayQueue
{
public:
    static constexpr int messageCapacity = 65536;
    static constexpr int byteRingCapacity = 1 << 20;
    static constexpr int inlineBytes = 6;

    /** Room for messages messages and ringBytes bytes of long ones (allocates). */
    explicit MidiDisplayQueue (int messages = messageCapacity, int ringBytes = byteRingCapacity);

    /** Writer: queues the message, whole or not at all; false (counted) when it did not fit. */
    bool push (const juce::uint8* bytes, int numBytes, double time) noexcept;

    /** Reader: hands every message queued when it starts to f (bytes, size, time), oldest
        first, and removes them; returns how many there were. What the writer queues meanwhile
        waits for the next call: a writer that keeps up with the reader would otherwise hold it
        here for as long as it writes. The bytes are valid during the call only. */
    template <typename Function>
    int popAll (Function&& f)
    {
        int n = 0;
        Record r;
        for (int ready = records.getNumReady(); n < ready && records.pop (r);)
        {
            const juce::uint8* bytes = r.bytes;
            if (r.size > inlineBytes)
            {
                longMessage.resize ((size_t) r.size);
                readRing (longMessage.data(), r.size);
                bytes = longMessage.data();
            }
            f (bytes, (int) r.size, r.time);
            ++n;
        }
        return n;
    }

    /** Reader: forgets everything queued. */
    void discardAll();

    int getNumReady() const noexcept { return records.getNumReady(); }
    int getCapacity() const noexcept { return records.getCapacity(); }

    /** Messages dropped since construction because the queue or the ring was full. */
    juce::uint64 getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    struct Record
    {
        double time = 0.0;
        juce::uint32 size = 0;
        juce::uint8 bytes[inlineBytes] {};
    };

    void readRing (juce::uint8* target, int numBytes) noexcept;

    HandOverQueue<Record> records;
    juce::AbstractFifo ring;
    std::vector<juce::uint8> ringBytes;
    std::vector<juce::uint8> longMessage;
    std::atomic<juce::uint64> dropped { 0 };

    JUCE_DECLARE_NON_COPYABLE (MidiDisplayQueue)
};

} // namespace brivota
