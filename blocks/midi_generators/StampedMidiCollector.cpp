#include "blocks/midi_generators/StampedMidiCollector.h"

#include <cstring>

namespace brivota
{

namespace
{
// A juce::MidiBuffer record: a 32-bit position, a 16-bit size, then the bytes.
constexpr int recordHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

// Room the queue has before its first reset: a few messages.
constexpr int unpreparedRoom = 1024;

// Positions are kept well inside an int: a stamp hours away (a message stamped when its text
// was read) still maps to the block's first or last sample instead of overflowing.
constexpr double positionLimit = 1 << 30;

// Entries of other threads up to this size are built on the stack.
constexpr int stackEntryBytes = 256;
} // namespace

StampedMidiCollector::StampedMidiCollector (int handOverBytes)
    : handOver (juce::jmax (MidiMessageQueue::costOf (stampBytes + 1), handOverBytes)),
      handOverCopy ((size_t) handOver.getCapacity()),
      lastDrainMs (clock())
{
    pending.ensureSize ((size_t) unpreparedRoom);
    scratch.ensureSize ((size_t) unpreparedRoom);
    pendingRoom = unpreparedRoom;
    inserter = MidiBufferTools::OrderedInserter (pending);
}

StampedMidiCollector::~StampedMidiCollector() = default;

void StampedMidiCollector::setClock (Clock newClock) noexcept
{
    clock = newClock != nullptr ? newClock : &juce::Time::getMillisecondCounterHiRes;
    lastDrainMs = clock();
}

//==============================================================================
bool StampedMidiCollector::addMessageToQueue (const juce::uint8* data, int numBytes, double stamp)
{
    if (data == nullptr || numBytes <= 0)
        return false;

    if (! (stamp > 0.0))
        stamp = clock() * 0.001;

    if (isProcessingThread())
        return queueInBlock (data, numBytes, stamp);

    const int entryBytes = stampBytes + numBytes;
    if (MidiMessageQueue::costOf (entryBytes) > handOver.getCapacity())
        return dropped();

    juce::uint8 onStack[stackEntryBytes];
    juce::HeapBlock<juce::uint8> onHeap;
    auto* entry = onStack;
    if (entryBytes > stackEntryBytes)
    {
        onHeap.malloc ((size_t) entryBytes);
        entry = onHeap.get();
    }

    std::memcpy (entry, &stamp, (size_t) stampBytes);
    std::memcpy (entry + stampBytes, data, (size_t) numBytes);
    return handOver.push (entry, entryBytes) || dropped();
}

bool StampedMidiCollector::addMessageToQueue (const juce::MidiMessage& message)
{
    return addMessageToQueue (message.getRawData(), message.getRawDataSize(), message.getTimeStamp());
}

void StampedMidiCollector::resetCollector (double newRate)
{
    if (! (newRate > 0.0))
        newRate = initialSampleRate;

    if (! reserved)
    {
        MidiBufferTools::reserve (pending);
        MidiBufferTools::reserve (scratch);
        pendingRoom = MidiBufferTools::reservedBytes;
        inserter = MidiBufferTools::OrderedInserter (pending);
        reserved = true;
    }

    if (newRate == sampleRate)
        return;

    // Positions counted at the old rate mean nothing at the new one: start afresh.
    sampleRate = newRate;
    handOver.clear();
    pending.clear();
    inserter = MidiBufferTools::OrderedInserter (pending);
    lastDrainMs = clock();
}

//==============================================================================
void StampedMidiCollector::beginProcessing() noexcept
{
    processingThread.store (juce::Thread::getCurrentThreadId());
    blockStamp = 0.0;
}

void StampedMidiCollector::endProcessing() noexcept
{
    processingThread.store (nullptr);
    blockStamp = 0.0;
    handOverHeld = false;
}

bool StampedMidiCollector::isProcessingThread() const noexcept
{
    return processingThread.load() == juce::Thread::getCurrentThreadId();
}

double StampedMidiCollector::getBlockStamp() noexcept
{
    if (blockStamp > 0.0)
        return blockStamp;

    const double now = clock() * 0.001;
    if (processingThread.load() != nullptr)
        blockStamp = now;
    return now;
}

bool StampedMidiCollector::dropped() noexcept
{
    MidiBufferTools::countDroppedEvents (1);
    return false;
}

int StampedMidiCollector::positionOf (double stamp) const noexcept
{
    // Truncated towards zero, as JUCE's collector converts it.
    const double samples = (stamp - 0.001 * lastDrainMs) * sampleRate;
    return (int) juce::jlimit (-positionLimit, positionLimit, samples);
}

int StampedMidiCollector::insert (const juce::uint8* data, int numBytes, double stamp, int count) noexcept
{
    // What a juce::MidiBuffer keeps of the bytes: a channel message's standard length, a SysEx
    // up to its end, nothing of a message that starts with a data byte.
    const int length = MidiBufferTools::addEventLength (data, numBytes);
    if (length == 0 || count <= 0)
        return 0;

    const int position = positionOf (stamp);
    int numQueued = 0;
    for (int i = 0; i < count; ++i)
    {
        if (pending.data.size() + recordHeaderBytes + length > pendingRoom
            || inserter.add (data, length, position) == nullptr)
        {
            // Nothing changed, so the rest finds no room either.
            MidiBufferTools::countDroppedEvents (count - i);
            break;
        }
        ++numQueued;

        // A queue left undrained for more than a second keeps only its last second (what that
        // removes lies before position, so once after the first that lands is enough).
        if (numQueued == 1 && position > sampleRate)
        {
            MidiBufferTools::removeRange (pending, 0, position - (int) sampleRate, scratch);
            inserter = MidiBufferTools::OrderedInserter (pending);
        }
    }
    return numQueued;
}

void StampedMidiCollector::takeHandedOver() noexcept
{
    if (handOverHeld)
        return;

    while (const int size = handOver.nextSize())
    {
        handOver.pop (handOverCopy.get());
        if (size <= stampBytes)
            continue;

        double stamp;
        std::memcpy (&stamp, handOverCopy.get(), (size_t) stampBytes);
        insert (handOverCopy.get() + stampBytes, size - stampBytes, stamp);
    }
}

bool StampedMidiCollector::queueInBlock (const juce::uint8* data, int numBytes, double stamp) noexcept
{
    return queueInBlock (data, numBytes, stamp, 1) == 1;
}

int StampedMidiCollector::queueInBlock (const juce::uint8* data, int numBytes, double stamp, int count) noexcept
{
    if (data == nullptr || numBytes <= 0)
        return 0;

    // What other threads queued before comes first.
    takeHandedOver();
    return insert (data, numBytes, stamp > 0.0 ? stamp : getBlockStamp(), count);
}

void StampedMidiCollector::removeNextBlockOfMessages (juce::MidiBuffer& destination, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    takeHandedOver();

    const double timeNow = clock();
    const double msElapsed = timeNow - lastDrainMs;
    lastDrainMs = timeNow;

    if (pending.isEmpty())
        return;

    // The destination is filled as far as a buffer of the render path goes.
    const int room = juce::jmax (MidiBufferTools::reservedBytes, destination.data.size());
    MidiBufferTools::OrderedInserter out (destination);
    int numDropped = 0;
    const auto emit = [&] (const juce::MidiMessageMetadata& m, juce::int64 position)
    {
        if (destination.data.size() + recordHeaderBytes + m.numBytes > room
            || out.add (m.data, m.numBytes, (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - 1, position)) == nullptr)
            ++numDropped;
    };

    const double elapsedSamples = juce::jlimit (0.0, positionLimit, msElapsed * 0.001 * sampleRate);
    int numSourceSamples = juce::jmax (1, juce::roundToInt (elapsedSamples));

    if (numSourceSamples > numSamples)
    {
        // More time went by than the block holds: squeezed in, at most the last 32 blocks.
        const int maxBlockLengthToUse = numSamples << 5;
        int startSample = 0;
        auto it = pending.cbegin();

        if (numSourceSamples > maxBlockLengthToUse)
        {
            startSample = numSourceSamples - maxBlockLengthToUse;
            numSourceSamples = maxBlockLengthToUse;
            it = pending.findNextSamplePosition (startSample);
        }

        const juce::int64 scale = ((juce::int64) numSamples << 10) / numSourceSamples;
        for (; it != pending.cend(); ++it)
        {
            const auto m = *it;
            emit (m, (((juce::int64) m.samplePosition - startSample) * scale) >> 10);
        }
    }
    else
    {
        // Less: the messages go towards the end of the block.
        const int startSample = numSamples - numSourceSamples;
        for (const auto m : pending)
            emit (m, (juce::int64) m.samplePosition + startSample);
    }

    if (numDropped > 0)
        MidiBufferTools::countDroppedEvents (numDropped);

    pending.clear();
    inserter = MidiBufferTools::OrderedInserter (pending);
}

//==============================================================================
void StampedMidiCollector::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    addMessageToQueue (juce::MidiMessage::noteOn (midiChannel, midiNoteNumber, velocity));
}

void StampedMidiCollector::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    addMessageToQueue (juce::MidiMessage::noteOff (midiChannel, midiNoteNumber, velocity));
}

void StampedMidiCollector::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    addMessageToQueue (message);
}

} // namespace brivota
