#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** The timed control values of one value port for one processing block.

    Stored flat as (position, value) pairs of doubles, sorted by position; events at equal
    positions keep the order in which they were added. Buffers are reserved up front so that
    adding events on the audio thread normally does not allocate.
*/
class ValueEventBuffer : public juce::Array<double, juce::DummyCriticalSection, 1544>
{
public:
    // Removing events never shrinks the storage below the usual reserve, so a buffer emptied
    // by a removal does not allocate again on the audio thread.
    using Base = juce::Array<double, juce::DummyCriticalSection, 1544>;

    /** The events a buffer of the render path is reserved for in one block; the audio-thread
        operations below never fill a buffer beyond that. */
    static constexpr int reservedEvents = 4096;

    ValueEventBuffer() = default;
    ValueEventBuffer (const ValueEventBuffer& other);
    ValueEventBuffer& operator= (const ValueEventBuffer& other);
    ~ValueEventBuffer();

    void swap (ValueEventBuffer& other) noexcept;

    /** First event in [first, last) whose position is greater than the given one; last when
        there is none (always for a NaN position). Pointers address event starts. */
    static const double* upperBound (const double* first, const double* last, double position) noexcept;

    int getNumEvents() const noexcept { return (size() + 1) / 2; }

    /** Removes all events, keeping the storage. */
    void clear() noexcept { clearQuick(); }

    void ensureStorageAllocated (int numEvents);

    void add (double value, double position);

    /** Adds an event one sample after the last one (at 0 when empty). */
    void append (double value);

    /** As append, but never past the block's last sample: a burst longer than the block stacks
        its tail on numSamples - 1 in the order added, where receivers still take it. Never
        grows a buffer beyond the render path's reserve: false (nothing added) when it is full. */
    bool appendWithin (double value, int numSamples) noexcept;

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
};

} // namespace brivota
