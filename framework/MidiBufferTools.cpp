#include "framework/MidiBufferTools.h"

#include <atomic>
#include <cstring>

namespace brivota::MidiBufferTools
{

namespace
{
// A record is a 32-bit position, a 16-bit size and the message bytes.
constexpr int headerSize = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
static_assert (headerSize == recordHeaderBytes);

std::atomic<juce::int64> droppedEvents { 0 };

// JUCE's arrays do not tell their capacity: a buffer on the render path has the usual reserve
// (or holds more than it, having been given more elsewhere), and is not filled beyond that.
int roomOf (const juce::Array<juce::uint8>& storage) noexcept
{
    return juce::jmax (reservedBytes, storage.size());
}

/** Appends one record when the storage has room for it, else counts it as dropped. */
void appendRecord (juce::Array<juce::uint8>& out, const juce::uint8* record, int size, int& dropped) noexcept
{
    if (out.size() + size <= roomOf (out))
        out.addArray (record, size);
    else
        ++dropped;
}

/** Appends the records in [begin, end) as far as they fit, counting those that do not. */
void appendRecords (juce::Array<juce::uint8>& out, const juce::uint8* begin, const juce::uint8* end, int& dropped) noexcept
{
    const int room = roomOf (out) - out.size();
    if ((int) (end - begin) <= room)
    {
        out.addArray (begin, (int) (end - begin));
        return;
    }

    for (auto* d = begin; d < end; d += recordLength (d))
        appendRecord (out, d, recordLength (d), dropped);
}

void countIfAny (int dropped) noexcept
{
    if (dropped > 0)
        countDroppedEvents (dropped);
}

/** Makes what was built in the scratch the target's content; swapping keeps both storages
    for the next blocks. */
void adopt (juce::MidiBuffer& target, juce::MidiBuffer& scratch) noexcept
{
    target.data.swapWith (scratch.data);
}

/** Merges the records [b, bLimit) into the target, in one pass. */
void mergeRecords (juce::MidiBuffer& target, const juce::uint8* b, const juce::uint8* bLimit, juce::MidiBuffer& scratch) noexcept
{
    if (b == bLimit)
        return;

    int dropped = 0;
    if (target.data.isEmpty())
    {
        // Nothing to interleave with: the range is appended as it is.
        appendRecords (target.data, b, bLimit, dropped);
        countIfAny (dropped);
        return;
    }

    auto& out = scratch.data;
    out.clearQuick();
    const juce::uint8* a = target.data.begin();
    const juce::uint8* aEnd = target.data.end();

    while (a < aEnd && b < bLimit)
    {
        if (recordPosition (a) <= recordPosition (b))
        {
            appendRecord (out, a, recordLength (a), dropped);
            a += recordLength (a);
        }
        else
        {
            appendRecord (out, b, recordLength (b), dropped);
            b += recordLength (b);
        }
    }

    appendRecords (out, a, aEnd, dropped);
    appendRecords (out, b, bLimit, dropped);

    adopt (target, scratch);
    countIfAny (dropped);
}

/** Calls visit (record, bucket) for the target's records, then for each source's records at
    positions 0 to numSamples - 1, in the order mergeMany places records of one bucket. */
template <typename BucketOf, typename Visit>
void forEachMerged (const juce::MidiBuffer& target, const juce::MidiBuffer* const* sources, int numSources,
                    int numSamples, BucketOf bucketOf, Visit&& visit) noexcept
{
    for (auto* d = target.data.begin(); d < target.data.end(); d += recordLength (d))
        visit (d, bucketOf (recordPosition (d)));

    for (int i = 0; i < numSources; ++i)
    {
        for (auto* d = sources[i]->data.begin(); d < sources[i]->data.end(); d += recordLength (d))
        {
            const int t = recordPosition (d);
            if (t >= numSamples)
                break;
            if (t >= 0)
                visit (d, t + 1);
        }
    }
}

const juce::uint8* skipNegativePositions (const juce::uint8* d, const juce::uint8* end) noexcept
{
    while (d < end && recordPosition (d) < 0)
        d += recordLength (d);
    return d;
}
} // namespace

juce::int64 getNumDroppedEvents() noexcept
{
    return droppedEvents.load (std::memory_order_relaxed);
}

void countDroppedEvents (int numEvents) noexcept
{
    droppedEvents.fetch_add (numEvents, std::memory_order_relaxed);
}

void reserve (juce::MidiBuffer& buffer)
{
    buffer.ensureSize ((size_t) reservedBytes);
}

void copy (juce::MidiBuffer& target, const juce::MidiBuffer& source) noexcept
{
    if (&target == &source)
        return;
    int dropped = 0;
    target.data.clearQuick();
    appendRecords (target.data, source.data.begin(), source.data.end(), dropped);
    countIfAny (dropped);
}

void merge (juce::MidiBuffer& target, const juce::MidiBuffer& source, int numSamples, juce::MidiBuffer& scratch) noexcept
{
    const juce::uint8* bEnd = source.data.end();
    const juce::uint8* b = skipNegativePositions (source.data.begin(), bEnd);

    const juce::uint8* bLimit = b;
    while (bLimit < bEnd && recordPosition (bLimit) < numSamples)
        bLimit += recordLength (bLimit);

    mergeRecords (target, b, bLimit, scratch);
}

int mergeFrom (juce::MidiBuffer& target, const juce::MidiBuffer& source, int start, int maxEvents,
               juce::MidiBuffer& scratch) noexcept
{
    const juce::uint8* begin = source.data.begin();
    const juce::uint8* bEnd = source.data.end();
    const juce::uint8* b = skipNegativePositions (begin + juce::jlimit (0, source.data.size(), start), bEnd);

    const juce::uint8* bLimit = b;
    for (int taken = 0; bLimit < bEnd && taken < maxEvents; ++taken)
        bLimit += recordLength (bLimit);

    mergeRecords (target, b, bLimit, scratch);
    return (int) (bLimit - begin);
}

void reservePositionCounts (std::vector<int>& counts, int numSamples)
{
    counts.reserve ((size_t) juce::jmax (0, numSamples) + 2);
}

void mergeMany (juce::MidiBuffer& target, const juce::MidiBuffer* const* sources, int numSources,
                int numSamples, juce::MidiBuffer& scratch, std::vector<int>& counts) noexcept
{
    if (numSources <= 0)
        return;

    if (numSources == 1 || numSamples <= 0 || counts.capacity() < (size_t) numSamples + 2)
    {
        for (int i = 0; i < numSources; ++i)
            merge (target, *sources[i], numSamples, scratch);
        return;
    }

    // Counting sort on the positions: bucket 0 holds the target's events before the block,
    // buckets 1 to numSamples one position each, the last the target's events after it. The
    // target is scattered first and the sources in order, so equal positions keep that order.
    const int numBuckets = numSamples + 2;
    counts.assign ((size_t) numBuckets, 0);
    auto bucketOf = [numSamples] (int t) noexcept { return t < 0 ? 0 : t >= numSamples ? numSamples + 1 : t + 1; };

    forEachMerged (target, sources, numSources, numSamples, bucketOf,
                   [&counts] (const juce::uint8* d, int bucket) noexcept { counts[(size_t) bucket] += recordLength (d); });

    int total = 0;
    for (auto& c : counts)
    {
        const int size = c;
        c = total; // from here on: where the bucket's next record goes
        total += size;
    }

    if (total == target.data.size())
        return; // no source has events in the block

    // Each record's place in the merged order is known before it is written: with more than
    // the reserve holds, the records that end within it are kept (the merged order's first
    // ones, as adding the sources one after the other would keep) and the others are dropped
    // and counted, still in one pass per source.
    const int room = roomOf (scratch.data);
    int kept = total;
    if (total > room)
    {
        // Where the kept records end: the end of the last record that lies within the room.
        kept = 0;
        auto measure = [&] (const juce::uint8* d, int bucket) noexcept
        {
            const int end = counts[(size_t) bucket] + recordLength (d);
            counts[(size_t) bucket] = end;
            if (end <= room)
                kept = juce::jmax (kept, end);
        };
        forEachMerged (target, sources, numSources, numSamples, bucketOf, measure);

        // Back to where each bucket starts.
        int start = 0;
        for (size_t b = 0; b < counts.size(); ++b)
        {
            const int end = counts[b];
            counts[b] = start;
            start = end;
        }
    }

    auto& out = scratch.data;
    out.clearQuick();
    out.insertMultiple (0, 0, kept); // within the reserve: no allocation
    auto* base = out.begin();
    int dropped = 0;

    auto scatter = [&] (const juce::uint8* d, int bucket) noexcept
    {
        const int size = recordLength (d);
        const int at = counts[(size_t) bucket];
        counts[(size_t) bucket] = at + size;
        if (at + size <= kept)
            memcpy (base + at, d, (size_t) size);
        else
            ++dropped;
    };
    forEachMerged (target, sources, numSources, numSamples, bucketOf, scatter);

    adopt (target, scratch);
    countIfAny (dropped);
}

void extractRange (juce::MidiBuffer& buffer, juce::MidiBuffer& destination, int start, int numSamples,
                   juce::MidiBuffer& scratch) noexcept
{
    auto* begin = buffer.data.begin();
    auto* end = buffer.data.end();
    if (begin == end)
        return;

    // The buffer is sorted: the range is one run of records.
    auto* first = begin;
    while (first < end && recordPosition (first) < start)
        first += recordLength (first);
    auto* last = first;
    while (last < end && recordPosition (last) < start + numSamples)
        last += recordLength (last);

    if (first == last)
        return;

    if (first == begin && last == end && destination.data.isEmpty())
    {
        // Everything moves: the two storages change places.
        buffer.data.swapWith (destination.data);
        return;
    }

    int dropped = 0;
    appendRecords (destination.data, first, last, dropped);

    auto& kept = scratch.data;
    kept.clearQuick();
    appendRecords (kept, begin, first, dropped);
    appendRecords (kept, last, end, dropped);
    adopt (buffer, scratch);
    countIfAny (dropped);
}

void removeRange (juce::MidiBuffer& buffer, int start, int numSamples, juce::MidiBuffer& scratch) noexcept
{
    auto* begin = buffer.data.begin();
    auto* end = buffer.data.end();

    auto* first = begin;
    while (first < end && recordPosition (first) < start)
        first += recordLength (first);
    auto* last = first;
    while (last < end && recordPosition (last) < start + numSamples)
        last += recordLength (last);

    if (first == last)
        return;

    if (first == begin && last == end)
    {
        buffer.data.clearQuick();
        return;
    }

    int dropped = 0;
    auto& kept = scratch.data;
    kept.clearQuick();
    appendRecords (kept, begin, first, dropped);
    appendRecords (kept, last, end, dropped);
    adopt (buffer, scratch);
    countIfAny (dropped);
}

void shiftPositions (juce::MidiBuffer& buffer, int delta, int maxPosition) noexcept
{
    for (juce::uint8* d = buffer.data.begin(); d < buffer.data.end(); d += recordLength (d))
        setRecordPosition (d, juce::jmin (recordPosition (d) + delta, maxPosition));
}

int addEventLength (const juce::uint8* bytes, int numBytes) noexcept
{
    if (bytes == nullptr || numBytes <= 0)
        return 0;

    const int first = bytes[0];

    if (first == 0xF0 || first == 0xF7)
    {
        int i = 1;
        while (i < numBytes)
            if (bytes[i++] == 0xF7)
                break;
        return i;
    }

    if (first == 0xFF)
    {
        if (numBytes == 1)
            return 1;
        const auto length = juce::MidiMessage::readVariableLengthValue (bytes + 1, numBytes - 1);
        return juce::jmin (numBytes, length.value + 2 + length.bytesUsed);
    }

    if (first >= 0x80)
        return juce::jmin (numBytes, juce::MidiMessage::getMessageLengthFromFirstByte ((juce::uint8) first));

    return 0;
}

//==============================================================================
juce::uint8* OrderedInserter::add (const juce::uint8* bytes, int numBytes, int position) noexcept
{
    if (buffer == nullptr || bytes == nullptr || numBytes <= 0 || numBytes > 0xFFFF)
        return nullptr;

    auto& data = buffer->data;
    const int size = headerSize + numBytes;

    // An event earlier than the last one added may belong before the cursor.
    if (position < lastPosition || offset > data.size())
        offset = 0;

    const juce::uint8* d = data.begin() + offset;
    while (d < data.end() && recordPosition (d) <= position)
        d += recordLength (d);

    const int at = (int) (d - data.begin());

    if (d == data.end())
    {
        // The usual case, an append. The record is written in place: one made on the stack
        // and copied in stalls on reading back the bytes just stored there.
        const int oldSize = data.size();
        data.resize (oldSize + size);
        auto* record = data.begin() + oldSize;
        writeRecordHeader (record, position, numBytes);
        std::memcpy (record + headerSize, bytes, (size_t) numBytes);
        offset = at + size;
        lastPosition = position;
        return record + headerSize;
    }

    data.insertMultiple (at, 0, size);

    auto* record = data.begin() + at;
    writeRecordHeader (record, position, numBytes);
    std::memcpy (record + headerSize, bytes, (size_t) numBytes);

    offset = at + size;
    lastPosition = position;
    return record + headerSize;
}

namespace
{
/** Copies one record exactly; the usual short ones in two overlapping word copies instead of
    a call per record. */
inline void copyRecord (juce::uint8* to, const juce::uint8* from, int size) noexcept
{
    if (size >= 8 && size <= 16)
    {
        juce::uint64 head, tail;
        std::memcpy (&head, from, 8);
        std::memcpy (&tail, from + size - 8, 8);
        std::memcpy (to, &head, 8);
        std::memcpy (to + size - 8, &tail, 8);
    }
    else
    {
        std::memcpy (to, from, (size_t) size);
    }
}
} // namespace

void appendRouted (juce::MidiBuffer* const* targets, juce::uint32 live, juce::uint32 appendable,
                   const juce::uint8* const* records, const juce::uint32* masks, int numRecords) noexcept
{
    appendable &= live;

    // Targets that held events before: each record goes in after those at its position.
    for (auto rest = live & ~appendable; rest != 0; rest &= rest - 1)
    {
        const int k = __builtin_ctz (rest);
        OrderedInserter inserter (*targets[k]);
        for (int i = 0; i < numRecords; ++i)
            if ((masks[i] & (1u << k)) != 0)
                inserter.add (records[i] + headerSize, recordLength (records[i]) - headerSize, recordPosition (records[i]));
    }

    if (appendable == 0)
        return;

    // One pass over the records per step, visiting only the targets each one goes to: a pass
    // per target would test every record against every output, a guess missed at random.
    int bytes[32] = {};
    juce::uint32 used = 0;
    for (int i = 0; i < numRecords; ++i)
    {
        const int size = recordLength (records[i]);
        auto m = masks[i] & appendable;
        used |= m;
        for (; m != 0; m &= m - 1)
            bytes[__builtin_ctz (m)] += size;
    }

    // All room made first: were two targets one buffer, a later resize would move the earlier one.
    int start[32];
    for (auto m = used; m != 0; m &= m - 1)
    {
        const int k = __builtin_ctz (m);
        auto& data = targets[k]->data;
        start[k] = data.size();
        data.insertMultiple (start[k], 0, bytes[k]); // grows only past the reserve
    }

    juce::uint8* write[32];
    for (auto m = used; m != 0; m &= m - 1)
    {
        const int k = __builtin_ctz (m);
        write[k] = targets[k]->data.begin() + start[k];
    }

    for (int i = 0; i < numRecords; ++i)
    {
        const auto* record = records[i];
        const int size = recordLength (record);
        for (auto m = masks[i] & appendable; m != 0; m &= m - 1)
        {
            const int k = __builtin_ctz (m);
            copyRecord (write[k], record, size);
            write[k] += size;
        }
    }
}

} // namespace brivota::MidiBufferTools
