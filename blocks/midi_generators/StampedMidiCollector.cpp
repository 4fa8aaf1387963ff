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
    lastQueuedPosition = std::numeric_limits<int>::min();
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
        lastQueuedPosition = juce::jmax (lastQueuedPosition, position);

        // What that removes lies before position, so once after the first that lands is enough.
        if (numQueued == 1)
            keepLastSecond (position);
    }
    return numQueued;
}

void StampedMidiCollector::keepLastSecond (int position) noexcept
{
    // A queue left undrained for more than a second keeps only its last second.
    if (position <= sampleRate)
        return;

    MidiBufferTools::removeRange (pending, 0, position - (int) sampleRate, scratch);
    inserter = MidiBufferTools::OrderedInserter (pending);
    if (pending.data.isEmpty())
        lastQueuedPosition = std::numeric_limits<int>::min();
}

void StampedMidiCollector::appendRecord (const juce::uint8* data, int length, int position) noexcept
{
    juce::uint8 header[recordHeaderBytes];
    MidiBufferTools::writeRecordHeader (header, position, length);
    pending.data.addArray (&header[0], recordHeaderBytes);
    pending.data.addArray (data, length);
    lastQueuedPosition = position;
}

int StampedMidiCollector::queueSequenceInBlock (const Sequence& sequence, double stamp, int count, int roomLimit) noexcept
{
    if (count <= 0)
        return 0;

    // What other threads queued before comes first.
    takeHandedOver();
    const int position = positionOf (stamp > 0.0 ? stamp : getBlockStamp());

    // The sequence's records, made once.
    juce::uint8 records[Sequence::maxMessages * (recordHeaderBytes + 3)];
    int sequenceBytes = 0, numMessages = 0;
    for (int i = 0; i < juce::jmin (sequence.numMessages, Sequence::maxMessages); ++i)
    {
        const int length = MidiBufferTools::addEventLength (sequence.bytes[i], juce::jlimit (0, 3, sequence.sizes[i]));
        if (length == 0)
            continue;
        auto* record = records + sequenceBytes;
        MidiBufferTools::writeRecordHeader (record, position, length);
        std::memcpy (record + recordHeaderBytes, sequence.bytes[i], (size_t) length);
        sequenceBytes += recordHeaderBytes + length;
        ++numMessages;
    }
    if (numMessages == 0)
        return 0;

    // Whole sequences only: the burst is cut between two of them.
    const int room = juce::jmin (pendingRoom, roomLimit) - pending.data.size();
    const int queued = juce::jlimit (0, count, room / sequenceBytes);
    if (queued < count)
        MidiBufferTools::countDroppedEvents ((count - queued) * numMessages);
    if (queued == 0)
        return 0;

    if (position >= lastQueuedPosition)
    {
        // Nothing queued lies after it: the records go at the end, one copy per sequence.
        for (int n = 0; n < queued; ++n)
            pending.data.addArray (&records[0], sequenceBytes);
        lastQueuedPosition = position;
    }
    else
    {
        for (int n = 0; n < queued; ++n)
            for (int i = 0; i < sequenceBytes;)
            {
                const int length = MidiBufferTools::recordMessageSize (records + i);
                inserter.add (records + i + recordHeaderBytes, length, position);
                i += recordHeaderBytes + length;
            }
    }

    keepLastSecond (position);
    return queued;
}

int StampedMidiCollector::queueEventsInBlock (const juce::MidiBuffer& events, double stamp, double samplesPerSecond) noexcept
{
    // What other threads queued before comes first.
    takeHandedOver();
    if (! (samplesPerSecond > 0.0))
        samplesPerSecond = sampleRate;

    int numQueued = 0, numDropped = 0;
    for (const auto* d = events.data.begin(); d < events.data.end();)
    {
        const int time = MidiBufferTools::recordPosition (d);
        const int numBytes = MidiBufferTools::recordMessageSize (d);
        const auto* bytes = d + recordHeaderBytes;
        d += recordHeaderBytes + numBytes;

        const int length = MidiBufferTools::addEventLength (bytes, numBytes);
        if (length == 0)
            continue;

        if (pending.data.size() + recordHeaderBytes + length > pendingRoom)
        {
            ++numDropped;
            continue;
        }

        const int position = positionOf (stamp + time / samplesPerSecond);
        if (position >= lastQueuedPosition)
            appendRecord (bytes, length, position);
        else
            inserter.add (bytes, length, position);
        ++numQueued;
        keepLastSecond (position);
    }

    if (numDropped > 0)
        MidiBufferTools::countDroppedEvents (numDropped);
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

    if (drainInOneCopy (destination, numSamples, msElapsed))
    {
        pending.clear();
        inserter = MidiBufferTools::OrderedInserter (pending);
        lastQueuedPosition = std::numeric_limits<int>::min();
        return;
    }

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
    lastQueuedPosition = std::numeric_limits<int>::min();
}

bool StampedMidiCollector::drainInOneCopy (juce::MidiBuffer& destination, int numSamples, double msElapsed) noexcept
{
    // The usual case, an empty destination that takes all of it: the records are copied as
    // they are and their positions placed as the drain below places them, which keeps their
    // order (the placement never lets a later position go before an earlier one).
    if (! destination.data.isEmpty())
        return false;

    const double elapsedSamples = juce::jlimit (0.0, positionLimit, msElapsed * 0.001 * sampleRate);
    int numSourceSamples = juce::jmax (1, juce::roundToInt (elapsedSamples));
    const auto* first = pending.data.begin();
    const auto* const end = pending.data.end();
    juce::int64 startSample = 0, scale = 1024;

    if (numSourceSamples > numSamples)
    {
        const int maxBlockLengthToUse = numSamples << 5;
        if (numSourceSamples > maxBlockLengthToUse)
        {
            startSample = numSourceSamples - maxBlockLengthToUse;
            numSourceSamples = maxBlockLengthToUse;
            while (first < end && MidiBufferTools::recordPosition (first) < startSample)
                first += MidiBufferTools::recordLength (first);
        }
        scale = ((juce::int64) numSamples << 10) / numSourceSamples;
    }
    else
    {
        startSample = numSourceSamples - numSamples; // positions move on by numSamples - E
    }

    const int bytes = (int) (end - first);
    if (bytes > MidiBufferTools::reservedBytes)
        return false;

    destination.data.addArray (first, bytes);
    const bool scaled = scale != 1024;
    for (auto* d = destination.data.begin(); d < destination.data.end();)
    {
        const juce::int64 t = MidiBufferTools::recordPosition (d) - startSample;
        const juce::int64 placed = scaled ? (t * scale) >> 10 : t;
        MidiBufferTools::setRecordPosition (d, (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - 1, placed));
        d += MidiBufferTools::recordLength (d);
    }
    return true;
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
