#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brivota
{

/** Scripts write a MIDI buffer's bytes directly: records of an int32 sample position, a uint16
    byte count n and n bytes, in ascending position. Before the graph walks a buffer a script
    has touched, the records that break that form are dropped: a record with no bytes, a
    negative position or one below the record before it is skipped; a header or byte count that
    runs past the end drops the rest. Returns the number of records dropped (the rest counts
    as one). Moves bytes in place; shrinks only when something was dropped. Any thread. */
int dropMalformedMidiRecords (juce::MidiBuffer&) noexcept;

} // namespace brivota
