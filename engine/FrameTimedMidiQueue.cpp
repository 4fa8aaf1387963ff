#include "engine/FrameTimedMidiQueue.h"

#include <cstring>

namespace brivota
{

FrameTimedMidiQueue::FrameTimedMidiQueue (int capacityBytes)
    : queue (capacityBytes),
      takenBytes ((size_t) queue.getCapacity())
{
    // Every message costs at least its header, its stamp and one byte.
    taken.reserve ((size_t) (queue.getCapacity() / costOf (1) + 1));
}

bool FrameTimedMidiQueue::push (const juce::uint8* data, int numBytes, const MidiFrameStamp* when) noexcept
{
    const Stamp stamp { when != nullptr ? when->frame : 0u, when != nullptr ? when->epoch : 0u };
    if (! queue.push (&stamp, stampBytes, data, numBytes))
    {
        if (data != nullptr && numBytes > 0)
            refused.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    numPushed.fetch_add (1, std::memory_order_release);
    return true;
}

bool FrameTimedMidiQueue::takeDue (MidiFrameStamp cycleStart, int numFrames) noexcept
{
    // What was carried from the last cycle is late now: it goes first, at the start.
    for (auto& t : taken)
        t.offset = 0;

    // Nothing untimed goes before what was sent ahead of it.
    int earliest = 0;
    const int maxAhead = numFrames * maxCyclesAhead;

    while (const int size = queue.nextSize())
    {
        Stamp stamp;
        if (queue.peek (reinterpret_cast<juce::uint8*> (&stamp), stampBytes) != stampBytes)
            break;

        int offset = earliest;
        if (stamp.epoch != 0 && stamp.epoch == cycleStart.epoch)
        {
            const auto ahead = (juce::int32) (stamp.frame - cycleStart.frame);
            if (ahead >= numFrames && ahead < maxAhead)
                return true;   // due in a later cycle: it and what follows wait

            if (ahead < numFrames)
                offset = juce::jmax (0, ahead);
        }

        const int numBytes = size - stampBytes;
        if (takenBytesUsed + numBytes > queue.getCapacity() || taken.size() == taken.capacity())
            return true;

        queue.pop (takenBytes + takenBytesUsed, stampBytes);
        ++numPopped;
        taken.push_back ({ offset, takenBytesUsed, numBytes });
        takenBytesUsed += numBytes;
        earliest = juce::jmax (earliest, offset);
    }
    return false;
}

template <typename Less>
void FrameTimedMidiQueue::insertionSort (Less less) noexcept
{
    // Stable, and the messages mostly come in order already.
    for (size_t i = 1; i < taken.size(); ++i)
    {
        const auto t = taken[i];
        size_t j = i;
        while (j > 0 && less (t, taken[j - 1]))
        {
            taken[j] = taken[j - 1];
            --j;
        }
        taken[j] = t;
    }
}

void FrameTimedMidiQueue::sortTaken() noexcept
{
    insertionSort ([] (const Taken& a, const Taken& b) { return a.offset < b.offset; });
}

void FrameTimedMidiQueue::keepUnwritten (size_t firstUnwritten) noexcept
{
    if (firstUnwritten >= taken.size())
    {
        taken.clear();
        takenBytesUsed = 0;
        return;
    }

    taken.erase (taken.begin(), taken.begin() + (std::ptrdiff_t) firstUnwritten);

    // The bytes of the rest move to the front, in the order they were taken (so none is
    // overwritten before it moved); then back to the order they are to be written in, which
    // among equal offsets is the order they were taken.
    auto byStart = [] (const Taken& a, const Taken& b) { return a.start < b.start; };
    auto byOffset = [] (const Taken& a, const Taken& b) { return a.offset < b.offset || (a.offset == b.offset && a.start < b.start); };
    insertionSort (byStart);

    int used = 0;
    for (auto& t : taken)
    {
        std::memmove (takenBytes + used, takenBytes + t.start, (size_t) t.numBytes);
        t.start = used;
        used += t.numBytes;
    }
    takenBytesUsed = used;
    insertionSort (byOffset);
}

int FrameTimedMidiQueue::writeCycle (MidiFrameStamp cycleStart, int numFrames, Port& port) noexcept
{
    if (numFrames <= 0)
        return 0;

    takeDue (cycleStart, numFrames);
    sortTaken();

    size_t i = 0;
    int written = 0;
    for (; i < taken.size(); ++i)
    {
        const auto& t = taken[i];
        const auto result = port.write (juce::jlimit (0, numFrames - 1, t.offset), takenBytes + t.start, t.numBytes);
        if (result == Port::Result::noRoom)
            break;
        if (result == Port::Result::neverFits)
            tooBig.fetch_add (1, std::memory_order_relaxed);
        else
            ++written;
    }

    keepUnwritten (i);
    return written;
}

void FrameTimedMidiQueue::clear() noexcept
{
    while (queue.nextSize() > 0)
    {
        queue.discard();
        ++numPopped;
    }
    taken.clear();
    takenBytesUsed = 0;
}

int FrameTimedMidiQueue::getNumWaiting() const noexcept
{
    return (int) (numPushed.load (std::memory_order_acquire) - numPopped) + (int) taken.size();
}

} // namespace brivota
