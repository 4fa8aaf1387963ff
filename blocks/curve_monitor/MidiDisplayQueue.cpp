/*
 * Carries MIDI messages from one writing thread to one reading thread without making the writer
 * wait. push copies a message of up to inlineBytes into its record and a longer one into the byte
 * ring; popAll takes the records in the same order and fetches long bytes through readRing, so the
 * records and the ring must stay in step.
 */
#include "blocks/curve_monitor/MidiDisplayQueue.h"

#include <cstring>

namespace brivota
{

// juce::AbstractFifo keeps one slot empty to tell full from empty, hence the extra 1; ring and
// ringBytes must get the same size.
MidiDisplayQueue::MidiDisplayQueue (int messages, int ringSize)
    : records (juce::jmax (1, messages) + 1),
      ring (juce::jmax (2, ringSize) + 1),
      ringBytes ((size_t) juce::jmax (2, ringSize) + 1)
{
    longMessage.reserve (1024);
}

bool MidiDisplayQueue::push (const juce::uint8* bytes, int numBytes, double time) noexcept
{
    if (bytes == nullptr || numBytes <= 0)
        return false;

    // Only this thread adds, so the room seen now is there when the record goes in: a long
    // message's bytes never wait in the ring without their record.
    const bool isLong = numBytes > inlineBytes;
    if (records.getFreeSpace() < 1 || (isLong && ring.getFreeSpace() < numBytes))
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    Record r;
    r.time = time;
    r.size = (juce::uint32) numBytes;
    if (isLong)
    {
        // The scope publishes the bytes when it ends, before records.push, so the reader never
        // meets a record whose bytes are missing.
        const auto scope = ring.write (numBytes);
        if (scope.blockSize1 > 0)
            std::memcpy (ringBytes.data() + scope.startIndex1, bytes, (size_t) scope.blockSize1);
        if (scope.blockSize2 > 0)
            std::memcpy (ringBytes.data() + scope.startIndex2, bytes + scope.blockSize1, (size_t) scope.blockSize2);
    }
    else
    {
        std::memcpy (r.bytes, bytes, (size_t) numBytes);
    }
    return records.push (r);
}

void MidiDisplayQueue::readRing (juce::uint8* target, int numBytes) noexcept
{
    const auto scope = ring.read (numBytes);
    if (scope.blockSize1 > 0)
        std::memcpy (target, ringBytes.data() + scope.startIndex1, (size_t) scope.blockSize1);
    if (scope.blockSize2 > 0)
        std::memcpy (target + scope.blockSize1, ringBytes.data() + scope.startIndex2, (size_t) scope.blockSize2);
}

void MidiDisplayQueue::discardAll()
{
    // Popping also frees the ring bytes that belong to the records.
    popAll ([] (const juce::uint8*, int, double) {});
}

} // namespace brivota
