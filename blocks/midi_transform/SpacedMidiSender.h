#pragma once

#include <atomic>
#include <vector>

#include "engine/MidiMessageQueue.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

/** Messages sent one after the other, each a fixed number of samples per byte of the message
    before it later than that one: a list a block sends whole, as its batch. Built on the
    message thread, then only read. */
class SpacedMidiBatch
{
public:
    explicit SpacedMidiBatch (int samplesPerByte);

    /** Appends a message (one or more bytes). */
    void add (const juce::uint8* data, int numBytes);

    int getNumMessages() const noexcept { return (int) messages.size(); }
    const juce::uint8* getData (int i) const noexcept { return bytes.data() + messages[(size_t) i].start; }
    int getNumBytes (int i) const noexcept { return messages[(size_t) i].numBytes; }

    /** Where message i goes, in samples from the batch's start. */
    juce::int64 getOffset (int i) const noexcept { return messages[(size_t) i].offset; }

    /** Where a following batch may start, in samples from this one's start. */
    juce::int64 getLength() const noexcept { return length; }

    /** The room that messages i to the last take when they are carried (SpacedMidiSender). */
    juce::int64 getCarryCostFrom (int i) const noexcept { return carryCost - messages[(size_t) i].carryCostBefore; }

    int getLongestMessage() const noexcept { return longest; }

private:
    struct Message
    {
        size_t start;
        int numBytes;
        juce::int64 offset, carryCostBefore;
    };

    const int samplesPerByte;
    std::vector<juce::uint8> bytes;
    std::vector<Message> messages;
    juce::int64 length = 0, carryCost = 0;
    int longest = 0;
};

/** Sends batches into a block's MIDI output, one processing block after the other. The
    messages of a batch that fall at or after the end of the processing block are carried into
    the following blocks, in order and with their spacing; they go out there before anything
    sent in that block.

    A batch starts at the position it is sent from or where the previous batch ended, whichever
    is later, so batches never interleave. The carry is bounded and reserved at construction: a
    batch whose carried part would not fit (or holds a message longer than maxMessageBytes) is
    not started at all, and counted; a batch is never cut in half.

    Audio thread: beginBlock, send, endBlock, in that order, once per processing block. */
class SpacedMidiSender
{
public:
    SpacedMidiSender (int carryCapacityBytes, int maxMessageBytes);

    /** Forgets what is carried and starts counting positions afresh; not while processing. */
    void reset() noexcept;

    /** Starts a processing block: the carried messages that fall into it go to the output. */
    void beginBlock (juce::MidiBuffer& output, int numSamples) noexcept;

    /** Sends the batch from a position in the current block (or from the end of the previous
        batch, when that is later); false, and counted, when the batch was refused. */
    bool send (const SpacedMidiBatch& batch, int position) noexcept;

    void endBlock() noexcept;

    /** Messages waiting for a later block. */
    int getNumCarried() const noexcept { return numCarried; }

    /** Batches refused since construction; readable on any thread. */
    juce::uint32 getNumRefused() const noexcept { return refused.load (std::memory_order_relaxed); }

private:
    static constexpr int positionBytes = (int) sizeof (juce::int64);

    bool carry (juce::int64 position, const juce::uint8* data, int numBytes) noexcept;

    MidiMessageQueue carried;
    std::vector<juce::uint8> scratch;
    const int maxMessageBytes;
    int numCarried = 0;

    MidiBufferTools::OrderedInserter output;
    juce::int64 blockStart = 0, blockEnd = 0;   // in samples since the last reset
    juce::int64 nextFree = 0;                   // where the next batch may start

    std::atomic<juce::uint32> refused { 0 };

    JUCE_DECLARE_NON_COPYABLE (SpacedMidiSender)
};

} // namespace brivota
