/*
 * Spreads lists of MIDI messages over time, a fixed number of samples per byte, across processing
 * blocks. A batch stores each message with running totals of time and queue cost. The sender
 * writes the messages that fall in the current block to the output and stores the rest, each
 * behind its absolute sample position, for later blocks to pick up. Positions count from the last
 * reset, and endBlock moves that clock forward.
 */
#include "blocks/midi_transform/SpacedMidiSender.h"

#include <cstring>

namespace brivota
{

SpacedMidiBatch::SpacedMidiBatch (int spacing) : samplesPerByte (spacing)
{
}

void SpacedMidiBatch::add (const juce::uint8* data, int numBytes)
{
    if (data == nullptr || numBytes <= 0)
        return;

    // The totals before this message are stored, then advanced: at 10 samples per byte, messages
    // of 3 and 2 bytes get offsets 0 and 30, and the length becomes 50.
    messages.push_back ({ bytes.size(), numBytes, length, carryCost });
    bytes.insert (bytes.end(), data, data + numBytes);
    length += (juce::int64) samplesPerByte * numBytes;
    carryCost += MidiMessageQueue::costOf ((int) sizeof (juce::int64) + numBytes);
    longest = juce::jmax (longest, numBytes);
}

//==============================================================================
SpacedMidiSender::SpacedMidiSender (int carryCapacityBytes, int maxBytes)
    : carried (carryCapacityBytes),
      scratch ((size_t) (positionBytes + maxBytes)),
      maxMessageBytes (maxBytes)
{
}

void SpacedMidiSender::reset() noexcept
{
    carried.clear();
    numCarried = 0;
    blockStart = blockEnd = nextFree = 0;
}

void SpacedMidiSender::beginBlock (juce::MidiBuffer& buffer, int numSamples) noexcept
{
    output = MidiBufferTools::OrderedInserter (buffer);
    blockEnd = blockStart + juce::jmax (0, numSamples);

    // Peeking reads the position alone, so a message that is not due yet stays in the queue.
    juce::int64 position = 0;
    while (numCarried > 0
           && carried.peek (reinterpret_cast<juce::uint8*> (&position), positionBytes) == positionBytes
           && position < blockEnd)
    {
        const int size = carried.nextSize();
        carried.pop (scratch.data());
        --numCarried;
        output.add (scratch.data() + positionBytes, size - positionBytes, (int) (position - blockStart));
    }
}

bool SpacedMidiSender::send (const SpacedMidiBatch& batch, int position) noexcept
{
    const auto start = juce::jmax (blockStart + position, nextFree);
    const int n = batch.getNumMessages();

    // With a block end of 100 and a start of 80, offsets 0 and 30 split here: the first message
    // leaves at 80, the second is carried for 110.
    int firstCarried = 0;
    while (firstCarried < n && start + batch.getOffset (firstCarried) < blockEnd)
        ++firstCarried;

    // Tested before anything is written, so a refusal leaves the output, the carry and nextFree as
    // they were.
    if (firstCarried < n
        && (batch.getCarryCostFrom (firstCarried) > carried.getFreeSpace() || batch.getLongestMessage() > maxMessageBytes))
    {
        refused.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    for (int i = 0; i < firstCarried; ++i)
        output.add (batch.getData (i), batch.getNumBytes (i), (int) (start + batch.getOffset (i) - blockStart));

    for (int i = firstCarried; i < n; ++i)
        carry (start + batch.getOffset (i), batch.getData (i), batch.getNumBytes (i));

    nextFree = start + batch.getLength();
    return true;
}

bool SpacedMidiSender::carry (juce::int64 position, const juce::uint8* data, int numBytes) noexcept
{
    std::memcpy (scratch.data(), &position, (size_t) positionBytes);
    std::memcpy (scratch.data() + positionBytes, data, (size_t) numBytes);
    if (! carried.push (scratch.data(), positionBytes + numBytes))
        return false;   // cannot happen: the room was checked for the whole batch

    ++numCarried;
    return true;
}

void SpacedMidiSender::endBlock() noexcept
{
    blockStart = blockEnd;
}

} // namespace brivota
