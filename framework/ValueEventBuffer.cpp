/*
 * Keeps timed values as one flat run of doubles, a position followed by its value for each event,
 * ordered by position. The base array counts doubles while the methods here count events, hence
 * the factors of two. insertEvent finds the place of a new event and may allocate. appendWithin,
 * copyWithinReserve and mergeWithinReserve instead stay within the room reserved beforehand and
 * report what did not fit. The iterator walks the pairs with a cursor counted in events.
 */
#include "framework/ValueEventBuffer.h"

#include <cmath>

namespace brivota
{

ValueEventBuffer::ValueEventBuffer (const ValueEventBuffer& other) : Base (other) {}

ValueEventBuffer::ValueEventBuffer (ValueEventBuffer&& other) noexcept
    : Base (std::move (other)), roomInEvents (other.roomInEvents)
{
    // The storage has moved away with its room, so the source goes back to the initial figure.
    other.roomInEvents = reservedEvents;
}

ValueEventBuffer& ValueEventBuffer::operator= (const ValueEventBuffer& other)
{
    // Reuses the storage: copies between reserved buffers happen on the audio thread.
    if (this != &other)
    {
        // clearQuick keeps the allocation, so addArray allocates only when the other buffer holds
        // more than fits. Without the self check, the clear would lose the events.
        clearQuick();
        addArray (other.getRawDataPointer(), other.size());
    }
    return *this;
}

ValueEventBuffer::~ValueEventBuffer()
{
    clearQuick();
}

void ValueEventBuffer::swap (ValueEventBuffer& other) noexcept
{
    Base::swapWith (other);
    std::swap (roomInEvents, other.roomInEvents);
}

// Finds the first event whose position is greater, so equal positions are passed over and a new
// event lands after those already there. With events at 0, 4, 4 and 9, position 4 gives the event
// at 9.
const double* ValueEventBuffer::upperBound (const double* first, const double* last, double position) noexcept
{
    // A NaN position is never less than an event, so it goes after all of them.
    auto greater = [position] (const double* e) noexcept { return position < e[0]; };

    // A linear scan: a block holds few events, and most insertions happen at the end.
    while (last - first >= 8)
    {
        if (greater (first))     return first;
        if (greater (first + 2)) return first + 2;
        if (greater (first + 4)) return first + 4;
        if (greater (first + 6)) return first + 6;
        first += 8;
    }

    for (; first < last; first += 2)
        if (greater (first))
            return first;

    return last;
}

void ValueEventBuffer::ensureStorageAllocated (int numEvents)
{
    Base::ensureStorageAllocated (2 * numEvents);
    // The recorded room does not shrink when fewer events are asked for later.
    roomInEvents = juce::jmax (roomInEvents, numEvents);
}

void ValueEventBuffer::insertEvent (double position, double value)
{
    const double* data = getRawDataPointer();
    // The index counts doubles and is even, so a pair is not split. With events at 0 and 8,
    // position 5 gives index 2 and the event at 8 moves up by one pair.
    const int numDoubles = 2 * getNumEvents();
    // Most events go at the end: no search for them.
    const int index = data == nullptr || numDoubles == 0 || position >= data[numDoubles - 2]
                          ? numDoubles
                          : (int) (upperBound (data, data + numDoubles, position) - data);
    const double pair[2] = { position, value };
    insertArray (index, pair, 2);
}

void ValueEventBuffer::add (double value, double position)
{
    insertEvent (position, value);
}

// Copies the events from start up to, but not including, start + length, shifted by offset; a
// negative length means no end. With start 10, length 5 and offset -10, an event at 14 arrives at
// 4 and one at 15 ends the copy.
void ValueEventBuffer::addFrom (ValueEventBuffer& destination, const ValueEventBuffer& source,
                                double start, double length, double offset)
{
    const int n = source.getNumEvents();
    int i = 0;

    while (i < n && source.getPosition (i) < start)
        ++i;

    for (; i < n; ++i)
    {
        const double p = source.getPosition (i);
        if (length >= 0.0 && p >= start + length)
            break;
        destination.add (source.getValueAt (i), p + offset);
    }
}

bool ValueEventBuffer::appendWithin (double value, int numSamples) noexcept
{
    const int n = getNumEvents();
    // Checked before anything is written, so a full buffer stays unchanged and the insertion below
    // finds its room.
    if (2 * (n + 1) > getRoomInDoubles())
        return false;

    const double last = n == 0 ? -1.0 : getLastPosition();
    const double end = (double) juce::jmax (0, numSamples - 1);
    // One sample after the last event, held inside the block. With 64 samples, an empty buffer
    // gives 0, a last position of 10 gives 11, and 63 stays 63. After a last position of 70 the
    // result is 63, which is inserted before it.
    const double position = std::isnan (last) ? end : juce::jlimit (0.0, end, last + 1.0);
    const double pair[2] = { position, value };

    // Usually after every event; before the later ones that someone else put past the block.
    if (n == 0 || position >= last)
        addArray (pair, 2);
    else
        insertEvent (position, value);
    return true;
}

int ValueEventBuffer::copyWithinReserve (const ValueEventBuffer& source) noexcept
{
    if (this == &source)
        return 0;
    // Clearing the lowest bit keeps whole pairs. The earliest events are the ones kept: 5 events
    // into room for 3 copies 3 and returns 2.
    const int fitting = juce::jmin (source.size(), getRoomInDoubles()) & ~1;
    clearQuick();
    addArray (source.getRawDataPointer(), fitting);
    return (source.size() - fitting) / 2;
}

// Merges the source events from 0 up to, but not including, length into destination, and returns
// how many events found no room. scratch must be a third buffer, because it is cleared while the
// other two are still being read. For destination 0, 4 and source -1, 4, 9 with length 8, the
// result is 0, 4, 4.
int ValueEventBuffer::mergeWithinReserve (ValueEventBuffer& destination, const ValueEventBuffer& source,
                                          double length, ValueEventBuffer& scratch) noexcept
{
    const double* b = source.getRawDataPointer();
    const double* bEnd = b + 2 * source.getNumEvents();
    while (b < bEnd && b[0] < 0.0)
        b += 2;
    const double* bLimit = b;
    while (bLimit < bEnd && bLimit[0] < length)
        bLimit += 2;

    if (b == bLimit)
        return 0;

    const double* a = destination.getRawDataPointer();
    const double* aEnd = a + 2 * destination.getNumEvents();
    const int room = scratch.getRoomInDoubles() / 2;
    int written = 0, dropped = 0;
    scratch.clearQuick();

    auto put = [&] (const double* e) noexcept
    {
        // Events arrive in order, so the latest ones are dropped, whichever buffer they come from.
        if (written < room)
        {
            scratch.addArray (e, 2);
            ++written;
        }
        else
        {
            ++dropped;
        }
    };

    // A NaN position sorts after every event, as add places it.
    while (a < aEnd || b < bLimit)
    {
        // The negated comparison lets destination go first on equal positions, as if the source
        // events had been added later.
        if (b >= bLimit || (a < aEnd && ! (b[0] < a[0])))
        {
            put (a);
            a += 2;
        }
        else
        {
            put (b);
            b += 2;
        }
    }

    // Hands the result over without copying; scratch is left with destination's former events.
    destination.swapWith (scratch);
    return dropped;
}

void ValueEventBuffer::removeRange (double start, double length)
{
    if (getRawDataPointer() == nullptr)
        return;

    // The range excludes low and includes high. With start 10 and length 5 it is above 9 up to 14:
    // whole positions 10 to 14 go, and so does 9.5, while 14.5 stays.
    const double low = start - 1.0;
    const double high = start + length - 1.0;
    int write = 0;
    const int n = getNumEvents();
    double* data = getRawDataPointer();

    // Kept events slide down over removed ones in a single pass, which preserves their order; the
    // leftover tail is cut off once at the end.
    for (int read = 0; read < n; ++read)
    {
        const double p = data[2 * read];
        if (p > low && p <= high)
            continue;
        if (write != read)
        {
            data[2 * write] = p;
            data[2 * write + 1] = data[2 * read + 1];
        }
        ++write;
    }

    if (write < n)
        Base::removeRange (2 * write, 2 * (n - write));
}

double ValueEventBuffer::getLastValue (double defaultValue) const noexcept
{
    const int n = getNumEvents();
    return n == 0 ? defaultValue : getValueAt (n - 1);
}

double ValueEventBuffer::getValue (int index, double defaultValue) const noexcept
{
    const int n = getNumEvents();
    if (n == 0)
        return defaultValue;
    // An index out of range gives the nearest event: -3 reads the first, a too large one the last.
    return getValueAt (juce::jlimit (0, n - 1, index));
}

double ValueEventBuffer::getLastPosition() const noexcept
{
    const int n = getNumEvents();
    // -1 stands for an empty buffer, though an event may itself lie at a negative position.
    return n == 0 ? -1.0 : getPosition (n - 1);
}

//==============================================================================
bool ValueEventBuffer::Iterator::getNextEvent (double& value, double& position) noexcept
{
    // At the end, value and position keep what the caller had in them.
    if (cursor >= buffer.getNumEvents())
        return false;
    position = buffer.getPosition (cursor);
    value = buffer.getValueAt (cursor);
    ++cursor;
    return true;
}

bool ValueEventBuffer::Iterator::getNextEventPointer (double*& value, double& position) noexcept
{
    if (cursor >= buffer.getNumEvents())
        return false;
    // The iterator reads through a const reference; handing out the value for in-place edits
    // is its documented purpose.
    auto* data = const_cast<double*> (buffer.getRawDataPointer());
    position = data[2 * cursor];
    // Points into the buffer's own storage, so it holds only until the buffer is reallocated or
    // its events move.
    value = data + 2 * cursor + 1;
    ++cursor;
    return true;
}

double ValueEventBuffer::Iterator::setNextSamplePosition (double position) noexcept
{
    const int n = buffer.getNumEvents();
    // Searches from the beginning, so the cursor can also go back. The event found is not
    // consumed: the next getNextEvent returns it.
    cursor = 0;
    while (cursor < n && buffer.getPosition (cursor) < position)
        ++cursor;
    return cursor < n ? buffer.getPosition (cursor) : -1.0;
}

bool ValueEventBuffer::Iterator::getNextEventAtOrAfter (double start, double& value, double& position,
                                                        double defaultValue) noexcept
{
    // The cursor ends up behind the event returned, or at the end of the buffer when there is
    // none.
    setNextSamplePosition (start);
    if (getNextEvent (value, position))
        return true;
    value = defaultValue;
    position = -1.0;
    return false;
}

} // namespace brivota
