#pragma once

#include <array>
#include <cstdint>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

#include "framework/MidiBufferTools.h"

namespace brivota
{

/** Where a script's send() puts its messages: the block's MIDI output for the current
    processing call, at the block's current sample position.

    What one evaluation sends is held until it ends: commit() adds it to the output, discard()
    (an evaluation that was stopped) drops it, so a stopped evaluation sends nothing.

    A message is written only when it is whole and the buffer can take it without growing:
    - nothing is sent for no bytes, or a first byte below 0x80 (a data byte);
    - a first byte 0xFF is refused (the buffer would read it as a meta event of any length);
    - a message shorter than its status needs (a note-on of one byte, a SysEx without its
      closing 0xF7) is refused; bytes beyond what the status needs are dropped, as
      juce::MidiBuffer::addEvent drops them;
    - a message the buffer has no room for (MidiBufferTools' reserve) is dropped and counted
      as MidiBufferTools counts dropped events.
    Audio thread only, apart from construction. */
class ScriptMidiOutput
{
public:
    /** The longest message a buffer record holds. */
    static constexpr int maxMessageBytes = 0xFFFF;

    /** Points the output at a buffer for one processing call (null: none, send returns 0). */
    void begin (juce::MidiBuffer* buffer) noexcept
    {
        output = buffer;
        inserter = buffer != nullptr ? MidiBufferTools::OrderedInserter (*buffer) : MidiBufferTools::OrderedInserter();
        held = 0;
    }

    /** Adds what the evaluation that just ended sent to the output, in the order sent. */
    void commit() noexcept;

    /** Drops what the evaluation that just ended sent. */
    void discard() noexcept { held = 0; }

    void setPosition (int samplePosition) noexcept { position = samplePosition; }
    bool isOpen() const noexcept { return output != nullptr; }

    /** Room for a message's bytes: fill it, then call write with the count. */
    std::uint8_t* scratchBytes() noexcept { return scratch.data(); }

    /** Holds the first numBytes of the scratch as one message under the rules above, for
        commit. Returns whether it was taken. */
    bool write (int numBytes) noexcept;

    /** How many bytes the message that starts with these needs (its status's length, a SysEx
        up to and including its 0xF7), or 0 when the bytes make no message to send: none, a
        data byte first, 0xFF first, or fewer bytes than needed. */
    static int messageLength (const std::uint8_t* bytes, int numBytes) noexcept;

    /** Messages refused or dropped since construction (all blocks' refusals are counted here
        per block; the buffer drops also in MidiBufferTools). */
    juce::int64 getNumRefused() const noexcept { return refused; }

private:
    juce::MidiBuffer* output = nullptr;
    MidiBufferTools::OrderedInserter inserter;
    int position = 0;
    juce::int64 refused = 0;

    // A message from a vector may be a long SysEx: too much for an audio thread's stack.
    std::array<std::uint8_t, maxMessageBytes> scratch {};

    // The messages of the running evaluation, as buffer records (position, size, bytes): as
    // much as an output takes in one block, or one message of the longest kind.
    static constexpr int heldCapacity = juce::jmax (MidiBufferTools::reservedBytes, maxMessageBytes + MidiBufferTools::recordHeaderBytes);
    std::vector<std::uint8_t> heldRecords = std::vector<std::uint8_t> ((size_t) heldCapacity);
    int held = 0;
};

} // namespace brivota
