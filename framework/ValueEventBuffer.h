#pragma once

#include <limits>

#include <juce_core/juce_core.h>

namespace brivota
{

/** The timed control values of one value port for one processing block.

    Stored flat as (position, value) pairs of doubles, sorted by position; events at equal
    positions keep the order in which they were added. Buffers are reserved up front so that
    adding events on the audio thread normally does not allocate.
*/
class ValueEventBuffer : public juce::Array<double, juce::DummyCriticalSection, std::numeric_limits<int>::max()>
{
public:
    // Removing events never shrinks the storage, so a buffer emptied by a removal (a bypassed
    // block's) does not allocate again on the audio thread.
    using Base = juce::Array<double, juce::DummyCriticalSection, std::numeric_limits<int>::max()>;

    /** The fewest events a buffer of the render path is reserved for in one block. */
    static constexpr int reservedEvents = 4096;

    /** The events each buffer of the render path is reserved for when blocks have up to this
        many samples: at least one per sample, so that a block sending a value for every
        sample has room for all of them. */
    static int reserveForBlockSize (int blockSize) noexcept { return juce::jmax (reservedEvents, blockSize); }

    ValueEventBuffer() = default;
    ValueEventBuffer (const ValueEventBuffer& other);
    /** Takes the storage with its room (the arrays of buffers move them when they grow). */
    ValueEventBuffer (ValueEventBuffer&& other) noexcept;
    ValueEventBuffer& operator= (const ValueEventBuffer& other);
    ~ValueEventBuffer();

    /** Exchanges the events and the storage, with the room it was reserved for. */
    void swap (ValueEventBuffer& other) noexcept;
    void swapWith (ValueEventBuffer& other) noexcept { swap (other); }

    /** First event in [first, last) whose position is greater than the given one; last when
        there is none (always for a NaN position). Pointers address event starts. */
    static const double* upperBound (const double* first, const double* last, double position) noexcept;

    int getNumEvents() const noexcept { return (size() + 1) / 2; }

    /** Removes all events, keeping the storage. */
    void clear() noexcept { clearQuick(); }

    /** Makes room for this many events; the audio-thread operations below fill the buffer up
        to the largest room made so far (reservedEvents at the least), never beyond. */
    void ensureStorageAllocated (int numEvents);

    /** The events the audio-thread operations below fill the buffer up to. */
    int getEventRoom() const noexcept { return getRoomInDoubles() / 2; }

    void add (double value, double position);

    /** Adds an event one sample after the last one (at 0 when empty), but never past the
        block's last sample: a burst longer than the block stacks its tail on numSamples - 1 in
        the order added, where receivers still take it (the position means order, not time).
        Never grows a buffer beyond the render path's reserve: false (nothing added) when it is
        full. */
    bool appendWithin (double value, int numSamples) noexcept;

    /** Appends numEvents events at the positions appendWithin gives them, with the room for
        all of them made at once, for blocks that emit many: fill (put) calls put (value)
        exactly numEvents times. Returns the number of events left out for want of reserve. */
    template <typename Fill>
    int appendEvents (int numEvents, int numSamples, Fill&& fill) noexcept
    {
        const int size = Base::size();
        const double limit = (double) juce::jmax (0, numSamples - 1);
        const double last = size > 0 ? getRawDataPointer()[size - 2] : -1.0;

        // After an event past the block's end, in a damaged buffer or at the reserve's edge:
        // one by one, by the rule.
        if (numEvents <= 0 || size % 2 != 0 || ! (last <= limit)
             || size + 2 * numEvents > getRoomInDoubles())
        {
            int leftOut = 0;
            fill ([&] (double value) noexcept { leftOut += appendWithin (value, numSamples) ? 0 : 1; });
            return leftOut;
        }

        insertMultiple (size, 0.0, 2 * numEvents);
        double* const added = getRawDataPointer() + size;
        const double first = juce::jmax (0.0, last + 1.0);

        // Each position comes from the count, not from the one before: a double carried from
        // event to event would be reloaded after every store into the buffer.
        int count = 0;
        fill ([&] (double value) noexcept
        {
            jassert (count < numEvents);
            const double p = first + count;
            added[2 * count] = p <= limit ? p : limit;
            added[2 * count + 1] = value;
            ++count;
        });
        jassert (count == numEvents);
        return 0;
    }

    /** Copies the source events with start <= position < start + length (all from start on
        when length is negative) into the destination, each moved by offset. */
    static void addFrom (ValueEventBuffer& destination, const ValueEventBuffer& source,
                         double start, double length, double offset);

    /** Makes this a copy of the source as far as the reserve goes (for the audio thread, on
        a reserved buffer: never allocates). Returns the number of events left out. */
    int copyWithinReserve (const ValueEventBuffer& source) noexcept;

    /** Inserts the source's events at positions from 0 up to length (excluded) into the
        destination in one pass, each after the destination's events at equal positions (as
        addFrom with start 0 and offset 0 does). Built in the scratch, never beyond the
        reserve; returns the number of events left out. */
    static int mergeWithinReserve (ValueEventBuffer& destination, const ValueEventBuffer& source,
                                   double length, ValueEventBuffer& scratch) noexcept;

    /** Removes events with start - 1 < position <= start + length - 1. */
    void removeRange (double start, double length);

    double getLastValue (double defaultValue) const noexcept;
    double getValue (int index, double defaultValue) const noexcept;
    double getLastPosition() const noexcept;

    double getPosition (int eventIndex) const noexcept { return getRawDataPointer()[2 * eventIndex]; }
    double getValueAt (int eventIndex) const noexcept  { return getRawDataPointer()[2 * eventIndex + 1]; }

    class Iterator
    {
    public:
        explicit Iterator (const ValueEventBuffer& b) noexcept : buffer (b) {}

        void advance() noexcept { ++cursor; }

        bool getNextEvent (double& value, double& position) noexcept;
        bool getNextEventPointer (double*& value, double& position) noexcept;

        /** Moves to the first event whose position is not less than the given one; returns its
            position, or -1 when there is none. */
        double setNextSamplePosition (double position) noexcept;

        bool getNextEventAtOrAfter (double start, double& value, double& position, double defaultValue) noexcept;

    private:
        const ValueEventBuffer& buffer;
        int cursor = 0;
    };

private:
    void insertEvent (double position, double value);

    // JUCE's arrays do not tell their capacity: a buffer of the render path has the room it
    // was reserved for (or holds more, having been given more elsewhere), and is not filled
    // beyond that.
    int getRoomInDoubles() const noexcept { return juce::jmax (2 * roomInEvents, size()); }

    // Copies start with the usual room: only ensureStorageAllocated, moves and swaps move it.
    int roomInEvents = reservedEvents;
};

} // namespace brivota
