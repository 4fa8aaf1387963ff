/*
 * Holds timed MIDI messages in a ring ordered by key, with equal keys in arrival order. push
 * checks for room, puts long messages into a separate byte store and hands the entry to stage,
 * which appends it or gathers it for mergeStaged. For each sounding note a slot is kept back, so
 * that its note-off still fits when other messages are refused. removeFront takes messages off the
 * head and gives their long bytes back.
 */
#include "blocks/midi_transform/ScheduledMidiQueue.h"
#include "blocks/midi_transform/MidiMessageView.h"

namespace brivota
{

// A power of two also lets a negative index wrap: with 8 slots, (2 - 5) & 7 is 5. mergeStaged
// relies on this when it moves the head back.
static_assert ((ScheduledMidiQueue::capacity & (ScheduledMidiQueue::capacity - 1)) == 0, "the ring index is masked");

namespace
{
constexpr juce::uint32 releasedFlag = 1;
constexpr int headerBytes = 4;

int noteIndex (const MidiMessageView& view) noexcept
{
    // Note-on and note-off of one key share an index, as only the channel bits of the status
    // count: 0x93 and 0x83 with note 60 both give 3 * 128 + 60 = 444.
    return (view.getStatus() & 0x0F) * 128 + (view.getData1() & 0x7F);
}
} // namespace

ScheduledMidiQueue::ScheduledMidiQueue()
    : ring ((size_t) capacity), staged ((size_t) stagingCapacity), store ((size_t) longMessageBytes)
{
}

const juce::uint8* ScheduledMidiQueue::dataOf (const Entry& e) const noexcept
{
    if (e.numBytes <= (juce::uint32) inlineBytes)
        return e.bytes;
    // A long message keeps its offset into the store in the first four of its inline bytes.
    return store.data() + juce::readUnaligned<juce::uint32> (e.bytes);
}

//==============================================================================
bool ScheduledMidiQueue::hasRoomFor (const juce::uint8* data, int numBytes, bool queued) const noexcept
{
    const int free = capacity - size();
    const MidiMessageView view (data, numBytes);
    const bool pending = view.isNoteMessage() && notePending[(size_t) noteIndex (view)];

    // The note-off of a pending note takes its own reserved slot.
    if (pending && view.isNoteOff())
        return ! queued || free >= 1;

    // With two notes pending, queueing a new note-on needs 1 + 2 + 1 = 4 free slots: its own, the
    // two held back and one for its note-off. A controller needs 3.
    const int needed = (queued ? 1 : 0) + reserved + (view.isNoteOn() && ! pending ? 1 : 0);
    return free >= needed;
}

void ScheduledMidiQueue::noteTaken (const juce::uint8* data, int numBytes) noexcept
{
    const MidiMessageView view (data, numBytes);
    if (! view.isNoteMessage())
        return;

    // reserved equals the number of set flags, so a repeated note-on reserves nothing more and a
    // stray note-off gives nothing back.
    auto& pending = notePending[(size_t) noteIndex (view)];
    if (view.isNoteOn() && ! pending)
    {
        pending = true;
        ++reserved;
    }
    else if (view.isNoteOff() && pending)
    {
        pending = false;
        --reserved;
    }
}

bool ScheduledMidiQueue::refuse() noexcept
{
    dropped.add();
    return false;
}

bool ScheduledMidiQueue::admit (const juce::uint8* data, int numBytes) noexcept
{
    // Nothing is stored here: the message takes no slot itself, but a note-on still reserves one
    // for its note-off.
    if (! hasRoomFor (data, numBytes, false))
        return refuse();
    noteTaken (data, numBytes);
    return true;
}

bool ScheduledMidiQueue::push (juce::int64 key, const juce::uint8* data, int numBytes) noexcept
{
    // An empty message counts as accepted: nothing is stored and no drop is counted.
    if (data == nullptr || numBytes <= 0)
        return true;

    if (! hasRoomFor (data, numBytes, true))
        return refuse();

    Entry e { key, (juce::uint32) numBytes, {} };
    if (numBytes <= inlineBytes)
    {
        std::memcpy (e.bytes, data, (size_t) numBytes);
    }
    else
    {
        const int offset = allocateBytes (numBytes);
        if (offset < 0)
            return refuse();
        std::memcpy (store.data() + offset, data, (size_t) numBytes);
        juce::writeUnaligned<juce::uint32> (e.bytes, (juce::uint32) offset);
    }

    // Noted only once nothing can fail any more, so a refused message leaves the reservations as
    // they were.
    noteTaken (data, numBytes);
    stage (e);
    return true;
}

//==============================================================================
void ScheduledMidiQueue::stage (const Entry& e) noexcept
{
    if (numStaged == stagingCapacity)
        mergeStaged();

    // In key order and nothing gathered before it: the usual case, an append.
    if (numStaged == 0 && (count == 0 || e.key >= at (count - 1).key))
    {
        at (count) = e;
        ++count;
        return;
    }

    // Insertion from the back; comparing with > places a message after the gathered ones of equal
    // key.
    int j = numStaged;
    while (j > 0 && staged[(size_t) j - 1].key > e.key)
    {
        staged[(size_t) j] = staged[(size_t) j - 1];
        --j;
    }
    staged[(size_t) j] = e;
    ++numStaged;
}

int ScheduledMidiQueue::upperBound (juce::int64 key) noexcept
{
    // Finds the first message whose key is greater, or count if there is none: for keys 3, 5, 5, 8
    // and key 5 the result is 3.
    int lo = 0, hi = count;
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (at (mid).key > key)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void ScheduledMidiQueue::mergeStaged() noexcept
{
    // At least one message must be gathered, since the first and last of them are read below.
    const int k = numStaged;
    numStaged = 0;

    // Messages of equal keys stay in arrival order: the queued ones before the gathered ones.
    const int firstMoved = upperBound (staged[0].key);           // merging at the back moves [firstMoved, count)
    const int lastMoved = upperBound (staged[(size_t) k - 1].key); // merging at the front moves [0, lastMoved)

    // The side with fewer queued messages to move is chosen. With keys 2, 7 queued and 5 gathered,
    // both sides would move one, so the back is taken: 7 goes to index 2 and 5 to index 1.
    if (count - firstMoved <= lastMoved)
    {
        // Filling from the end keeps w exactly j + 1 slots ahead of i, so no queued message is
        // overwritten before it has moved. Once the gathered ones are placed, the rest already
        // stand right.
        int i = count - 1, j = k - 1, w = count + k - 1;
        while (j >= 0)
        {
            if (i >= firstMoved && at (i).key > staged[(size_t) j].key)
                at (w--) = at (i--);
            else
                at (w--) = staged[(size_t) j--];
        }
    }
    else
    {
        // The queue opens k slots before its head; the old i-th message is now at i + k.
        head = (head - k) & (capacity - 1);
        int i = 0, j = 0, w = 0;
        while (j < k)
        {
            if (i < lastMoved && at (i + k).key <= staged[(size_t) j].key)
                at (w++) = at (k + i++);
            else
                at (w++) = staged[(size_t) j++];
        }
    }

    count += k;
}

void ScheduledMidiQueue::removeFront (int n) noexcept
{
    settle();
    n = juce::jlimit (0, count, n);
    // Long bytes are released before head moves, because at() counts from the head.
    for (int i = 0; i < n; ++i)
        if (at (i).numBytes > (juce::uint32) inlineBytes)
            releaseBytes (at (i));

    head = (head + n) & (capacity - 1);
    count -= n;
}

//==============================================================================
int ScheduledMidiQueue::allocateBytes (int numBytes) noexcept
{
    const int cap = (int) store.size();
    // A header plus the data rounded up to four bytes: 10 bytes take 4 + 12 = 16.
    const int need = headerBytes + ((numBytes + 3) & ~3);
    if (need > cap)
        return -1;

    if (numChunks == 0)
        storeHead = storeTail = 0;

    // A chunk has to be contiguous. If storeHead equals storeTail while chunks exist, the store is
    // full and neither branch below applies.
    int start = -1;
    if (numChunks == 0 || storeHead > storeTail)
    {
        if (storeHead + need <= cap)
        {
            start = storeHead;
        }
        else if (need <= storeTail)
        {
            if (storeHead < cap)
                juce::writeUnaligned<juce::uint32> (store.data() + storeHead, 0u); // back to the start
            start = 0;
        }
    }
    else if (storeHead < storeTail && need <= storeTail - storeHead)
    {
        start = storeHead;
    }

    if (start < 0)
        return -1;

    // The size is stored doubled to leave the lowest bit for releasedFlag: 16 becomes 32, and 33
    // once released. It is never 0, which marks the jump to the start.
    juce::writeUnaligned<juce::uint32> (store.data() + start, (juce::uint32) need * 2);
    storeHead = start + need;
    ++numChunks;
    return start + headerBytes;
}

void ScheduledMidiQueue::releaseBytes (const Entry& e) noexcept
{
    // Messages leave in key order but were stored in arrival order, so a release first only marks
    // its chunk. With A stored before B, releasing B frees nothing yet; releasing A then frees
    // both.
    auto* header = store.data() + juce::readUnaligned<juce::uint32> (e.bytes) - headerBytes;
    juce::writeUnaligned<juce::uint32> (header, juce::readUnaligned<juce::uint32> (header) | releasedFlag);

    // Chunks are freed in arrival order: the oldest ones released so far give their room back.
    const int cap = (int) store.size();
    while (numChunks > 0)
    {
        if (storeTail >= cap)
        {
            storeTail = 0;
            continue;
        }

        const auto h = juce::readUnaligned<juce::uint32> (store.data() + storeTail);
        if (h == 0)
        {
            storeTail = 0;
            continue;
        }
        if ((h & releasedFlag) == 0)
            break;

        // The shift drops the flag and leaves the chunk's size.
        storeTail += (int) (h >> 1);
        --numChunks;
    }

    if (numChunks == 0)
        storeHead = storeTail = 0;
}

} // namespace brivota
