/*
 * Packs messages of varying length into a ring of bytes. A sender copies the whole record in under
 * the lock and only then publishes it with finishedWrite, so the reader never finds a header
 * without its body. Every read starts from nextSize, and pop gives the space back with
 * finishedRead only after copying, since a sender may overwrite it from then on.
 */
#include "engine/MidiMessageQueue.h"

namespace brivota
{

// The FIFO keeps one slot free, hence the extra byte.
MidiMessageQueue::MidiMessageQueue (int capacityBytes)
    : capacity (juce::jmax (headerSize + 1, capacityBytes)),
      storage ((size_t) capacity + 1, true),
      fifo (capacity + 1)
{
}

bool MidiMessageQueue::push (const juce::uint8* data, int numBytes) noexcept
{
    return push (nullptr, 0, data, numBytes);
}

bool MidiMessageQueue::push (const void* prefix, int prefixBytes, const juce::uint8* data, int numBytes) noexcept
{
    // A null prefix counts as no bytes, whatever prefixBytes says.
    prefixBytes = prefix != nullptr ? juce::jmax (0, prefixBytes) : 0;
    if (data == nullptr || numBytes <= 0)
        return false;

    const juce::SpinLock::ScopedLockType lock (writerLock);

    const int size = prefixBytes + numBytes;
    const int total = headerSize + size;
    // All or nothing: an empty queue of capacity 16 takes a 12-byte message (4 + 12) and refuses
    // one of 13.
    if (fifo.getFreeSpace() < total)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (total, start1, size1, start2, size2);
    jassert (size1 + size2 == total);

    const auto header = (juce::uint32) size;
    juce::uint8 headerBytes[headerSize];
    std::memcpy (headerBytes, &header, (size_t) headerSize);

    // Header, prefix and body as one run that may wrap once at the end of the storage.
    const int storageSize = capacity + 1;
    int pos = start1;
    auto copyIn = [&] (const void* source, int n)
    {
        const auto* src = static_cast<const juce::uint8*> (source);
        // Even the header may be split: with storageSize 17 and pos 15, its 4 bytes go to 15, 16,
        // 0 and 1, and pos becomes 2.
        const int first = juce::jmin (n, storageSize - pos);
        std::memcpy (storage + pos, src, (size_t) first);
        if (n > first)
            std::memcpy (storage.get(), src + first, (size_t) (n - first));
        pos = (pos + n) % storageSize;
    };

    copyIn (headerBytes, headerSize);
    if (prefixBytes > 0)
        copyIn (prefix, prefixBytes);
    copyIn (data, numBytes);

    fifo.finishedWrite (total);
    return true;
}

void MidiMessageQueue::copyOut (int start, juce::uint8* dest, int numBytes) const noexcept
{
    const int storageSize = capacity + 1;
    const int first = juce::jmin (numBytes, storageSize - start);
    std::memcpy (dest, storage + start, (size_t) first);
    if (numBytes > first)
        std::memcpy (dest + first, storage.get(), (size_t) (numBytes - first));
}

int MidiMessageQueue::nextSize() const noexcept
{
    // 0 can stand for an empty queue because push refuses messages without a body.
    if (fifo.getNumReady() < headerSize)
        return 0;

    int start1, size1, start2, size2;
    fifo.prepareToRead (headerSize, start1, size1, start2, size2);

    juce::uint8 headerBytes[headerSize];
    copyOut (start1, headerBytes, headerSize);
    juce::uint32 header;
    std::memcpy (&header, headerBytes, (size_t) headerSize);
    return (int) header;
}

void MidiMessageQueue::pop (juce::uint8* dest) noexcept
{
    pop (dest, 0);
}

void MidiMessageQueue::pop (juce::uint8* dest, int skipBytes) noexcept
{
    const int size = nextSize();
    if (size == 0)
        return;

    // Skipping the whole message copies nothing but still removes it; dest needs room for size -
    // skipBytes bytes.
    skipBytes = juce::jlimit (0, size, skipBytes);
    int start1, size1, start2, size2;
    fifo.prepareToRead (headerSize + size, start1, size1, start2, size2);
    copyOut ((start1 + headerSize + skipBytes) % (capacity + 1), dest, size - skipBytes);
    fifo.finishedRead (headerSize + size);
}

int MidiMessageQueue::peek (juce::uint8* dest, int numBytes) const noexcept
{
    const int n = juce::jmin (numBytes, nextSize());
    if (n <= 0)
        return 0;

    int start1, size1, start2, size2;
    // prepareToRead only reports positions: without finishedRead, the next peek or pop starts at
    // the same message.
    fifo.prepareToRead (headerSize + n, start1, size1, start2, size2);
    copyOut ((start1 + headerSize) % (capacity + 1), dest, n);
    return n;
}

void MidiMessageQueue::discard() noexcept
{
    if (const int size = nextSize())
        fifo.finishedRead (headerSize + size);
}

void MidiMessageQueue::clear() noexcept
{
    // Goes on until the queue is found empty, so messages pushed meanwhile are removed as well.
    while (nextSize() > 0)
        discard();
}

} // namespace brivota
