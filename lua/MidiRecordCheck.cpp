/*
 * Walks the packed records once with a read and a write offset, sliding each kept record down over
 * the dropped ones.
 */
#include "lua/MidiRecordCheck.h"

#include <cstring>

namespace brivota
{

int dropMalformedMidiRecords (juce::MidiBuffer& buffer) noexcept
{
    constexpr int headerSize = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    auto* bytes = buffer.data.begin();
    const int size = buffer.data.size();

    int read = 0, write = 0, dropped = 0;
    juce::int32 lastPosition = 0;
    while (read < size)
    {
        if (size - read < headerSize)
        {
            ++dropped;
            break;
        }
        juce::int32 position;
        juce::uint16 count;
        std::memcpy (&position, bytes + read, sizeof (position));
        std::memcpy (&count, bytes + read + sizeof (position), sizeof (count));
        // A record with 3 MIDI bytes takes 6 + 3 = 9 bytes; the length is checked against what
        // remains before anything is moved.
        const int length = headerSize + count;
        if (length > size - read)
        {
            ++dropped;
            break;
        }
        // lastPosition is that of the last kept record: with positions 10, 5, 8, both 5 and 8 are
        // dropped.
        if (count == 0 || position < 0 || position < lastPosition)
            ++dropped;
        else
        {
            if (write != read)
                std::memmove (bytes + write, bytes + read, (size_t) length);
            write += length;
            lastPosition = position;
        }
        read += length;
    }

    if (write != size)
        buffer.data.resize (write);
    return dropped;
}

} // namespace brivota
