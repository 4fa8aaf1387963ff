#include "framework/MidiBufferTools.h"
#include <cstring>

namespace brivota::MidiBufferTools
{

namespace
{
// A record is a 32-bit position, a 16-bit size and the message bytes.
int eventTime (const juce::uint8* d) noexcept
{
    return juce::readUnaligned<juce::int32> (d);
}

int eventSize (const juce::uint8* d) noexcept
{
    return (int) juce::readUnaligned<juce::uint16> (d + sizeof (juce::int32))
         + (int) (sizeof (juce::int32) + sizeof (juce::uint16));
}
} // namespace

void copy (juce::MidiBuffer& target, const juce::MidiBuffer& source) noexcept
{
    if (&target == &source)
        return;
    target.data.clearQuick();
    target.data.addArray (source.data.begin(), source.data.size());
}

void merge (juce::MidiBuffer& target, const juce::MidiBuffer& source, int numSamples, juce::MidiBuffer& scratch) noexcept
{
    const juce::uint8* b = source.data.begin();
    const juce::uint8* bEnd = source.data.end();
    while (b < bEnd && eventTime (b) < 0)
        b += eventSize (b);

    const juce::uint8* bLimit = b;
    while (bLimit < bEnd && eventTime (bLimit) < numSamples)
        bLimit += eventSize (bLimit);

    if (b == bLimit)
        return;

    auto& out = scratch.data;
    out.clearQuick();
    const juce::uint8* a = target.data.begin();
    const juce::uint8* aEnd = target.data.end();

    while (a < aEnd || b < bLimit)
    {
        if (b >= bLimit || (a < aEnd && eventTime (a) <= eventTime (b)))
        {
            out.addArray (a, eventSize (a));
            a += eventSize (a);
        }
        else
        {
            out.addArray (b, eventSize (b));
            b += eventSize (b);
        }
    }

    // Swapping keeps both storages alive for the next blocks.
    target.data.swapWith (out);
}

void extractRange (juce::MidiBuffer& buffer, juce::MidiBuffer& destination, int start, int numSamples,
                   juce::MidiBuffer& scratch) noexcept
{
    auto& kept = scratch.data;
    kept.clearQuick();
    bool moved = false;

    for (const juce::uint8* d = buffer.data.begin(); d < buffer.data.end(); d += eventSize (d))
    {
        const int t = eventTime (d);
        if (t >= start && t < start + numSamples)
        {
            destination.data.addArray (d, eventSize (d));
            moved = true;
        }
        else
        {
            kept.addArray (d, eventSize (d));
        }
    }

    if (moved)
        buffer.data.swapWith (kept);
}

void removeRange (juce::MidiBuffer& buffer, int start, int numSamples, juce::MidiBuffer& scratch) noexcept
{
    auto& out = scratch.data;
    out.clearQuick();
    bool removed = false;

    for (const juce::uint8* d = buffer.data.begin(); d < buffer.data.end(); d += eventSize (d))
    {
        const int t = eventTime (d);
        if (t >= start && t < start + numSamples)
            removed = true;
        else
            out.addArray (d, eventSize (d));
    }

    if (removed)
        buffer.data.swapWith (out);
}

void shiftPositions (juce::MidiBuffer& buffer, int delta, int maxPosition) noexcept
{
    for (juce::uint8* d = buffer.data.begin(); d < buffer.data.end(); d += eventSize (d))
        juce::writeUnaligned<juce::int32> (d, juce::jmin (eventTime (d) + delta, maxPosition));
}

juce::uint8* OrderedInserter::add (const juce::uint8* bytes, int numBytes, int position) noexcept
{
    if (buffer == nullptr || bytes == nullptr || numBytes <= 0 || numBytes > 0xFFFF)
        return nullptr;

    auto& data = buffer->data;

    // An event earlier than the last one added may belong before the cursor.
    if (position < lastPosition || offset > data.size())
        offset = 0;

    const juce::uint8* d = data.begin() + offset;
    while (d < data.end() && eventTime (d) <= position)
        d += eventSize (d);

    constexpr int header = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    const int at = (int) (d - data.begin());
    data.insertMultiple (at, 0, header + numBytes);

    auto* record = data.begin() + at;
    juce::writeUnaligned<juce::int32> (record, position);
    juce::writeUnaligned<juce::uint16> (record + sizeof (juce::int32), (juce::uint16) numBytes);
    std::memcpy (record + header, bytes, (size_t) numBytes);

    offset = at + header + numBytes;
    lastPosition = position;
    return record + header;
}

} // namespace brivota::MidiBufferTools
