#include "blocks/midi_generators/MIDIRandomGenerator.h"

#include <cstring>
#include <limits>

#include "blocks/midi_generators/RandomDraws.h"

namespace brivota
{

namespace
{
// Status and length of the messages of outputs 0 to 6.
constexpr juce::uint8 typedStatus[] { 0x90, 0x80, 0xB0, 0xC0, 0xD0, 0xA0, 0xE0 };
constexpr juce::uint8 typedSize[] { 3, 3, 3, 2, 2, 3, 3 };

} // namespace

MIDIRandomGenerator::MIDIRandomGenerator()
    : MidiTransformBlock (getIdentifier(), 1,
                          { "Trigger signal" },
                          { "Note On", "Note Off", "Control Change", "Program Change", "Channel Pressure",
                            "Polyphonic Key Pressure", "Pitch Bend", "Same as input trigger", "Random message type" },
                          { "TriggIn" },
                          { "NoteOn", "NoteOff", "CC", "PC", "ChPress", "KeyPress", "PitchBend", "Cloned", "RndType" }),
      randomSource (juce::Time::currentTimeMillis())
{
    useInputAsClock = addBlockParameter<juce::AudioParameterBool> ("useInputAsClock", "Use MIDI input as trigger", true);
    probability = addBlockParameter<juce::AudioParameterFloat> ("probability", "Probability of 1 message per second",
                                                                juce::NormalisableRange<float> (0.0f, 1.0f), 0.1f);
    isChanRand = addBlockParameter<juce::AudioParameterBool> ("isChanRand", "Use random MIDI channel", true);
    chanNum = addBlockParameter<juce::AudioParameterInt> ("chanNum", "Manual channel", 1, 16, 1);
    isData1Rand = addBlockParameter<juce::AudioParameterBool> ("isData1Rand", "Use random data byte1", true);
    data1Num = addBlockParameter<juce::AudioParameterInt> ("data1Num", "Manual data byte1", 0, 127, 0);
    isData2Rand = addBlockParameter<juce::AudioParameterBool> ("isData2Rand", "Use random data byte2", true);
    data2Num = addBlockParameter<juce::AudioParameterInt> ("data2Num", "Manual data byte2", 0, 127, 0);

    // A few messages per output for a block processed before it is prepared.
    reserveQueues (64, 0);
}

MIDIRandomGenerator::~MIDIRandomGenerator() = default;

void MIDIRandomGenerator::prepareToPlay (double sampleRate, int blockSize)
{
    MidiTransformBlock::prepareToPlay (sampleRate, blockSize);

    // No output buffer holds more messages than this in a block (two-byte ones, the shortest).
    reserveQueues (MidiBufferTools::eventsInReserve (2), blockSize);
}

void MIDIRandomGenerator::reserveQueues (int messagesPerOutput, int blockSize)
{
    pendingPerOutput = messagesPerOutput;
    // One more per output: a message that does not fit is written past the last one kept.
    const int stride = pendingPerOutput + 1;
    pendingStorage.malloc ((size_t) (numOutputs * stride));
    lastByteStorage.malloc ((size_t) (numOutputs * stride));
    countedSamples = juce::jmax (0, blockSize);
    countStorage.calloc ((size_t) (numOutputs * (countedSamples + 1)));
    // An output's records with what it held: the most its buffer takes in a block.
    recordStorage.malloc ((size_t) juce::jmax (MidiBufferTools::reservedBytes, pendingPerOutput * 9));
    for (int k = 0; k < numOutputs; ++k)
    {
        queues[k] = {};
        queues[k].heads = pendingStorage.get() + k * stride;
        queues[k].lastBytes = lastByteStorage.get() + k * stride;
        queues[k].bytesAt = countStorage.get() + k * (countedSamples + 1);
    }
}

namespace
{
using Settings = MIDIRandomGenerator::Settings;

Settings settingsOf (const MIDIRandomGenerator& b) noexcept
{
    return { b.isChanRand->get(), b.isData1Rand->get(), b.isData2Rand->get(),
             b.chanNum->get() - 1, b.data1Num->get(), b.data2Num->get() };
}

/** The bytes that are not drawn: the trigger's (a byte it lacks reads 0), else the manual
    values. trigger is null in rate mode. */
MIDIRandomGenerator::MessageBytes fixedBytes (const Settings& s, const juce::uint8* trigger, int numBytes) noexcept
{
    if (trigger == nullptr)
        return { s.channel, s.data1, s.data2 };

    // A byte above 127 (the end of a short SysEx) would turn into a status byte, so only its
    // seven data bits count. A system message has no channel: channel 1.
    const int channel = numBytes > 0 && trigger[0] < 0xF0 ? (trigger[0] & 0x0F) : 0;
    return { channel, numBytes > 1 ? (trigger[1] & 0x7F) : 0, numBytes > 2 ? (trigger[2] & 0x7F) : 0 };
}

/** The bytes of one message: a draw (draw (m), a number below m) for each switch that is on,
    in the order channel, data 1, data 2, else the fixed byte. */
template <typename Draw>
MIDIRandomGenerator::MessageBytes choose (Draw&& draw, const Settings& s, const MIDIRandomGenerator::MessageBytes& fixed) noexcept
{
    MIDIRandomGenerator::MessageBytes m = fixed;
    if (s.channelRandom)
        m.channel = draw (16);
    if (s.data1Random)
        m.data1 = draw (128);
    if (s.data2Random)
        m.data2 = draw (128);
    return m;
}

/** The length of a channel message by its status: two bytes for program change and channel
    pressure, three for the others. */
constexpr int channelMessageSize (int status) noexcept
{
    return (status & 0xE0) == 0xC0 ? 2 : 3;
}
} // namespace

MIDIRandomGenerator::MessageBytes MIDIRandomGenerator::chooseMessageBytes (const juce::MidiMessageMetadata* trigger) noexcept
{
    const auto s = settingsOf (*this);
    const auto fixed = trigger != nullptr ? fixedBytes (s, trigger->data, trigger->numBytes) : fixedBytes (s, nullptr, 0);
    return choose ([this] (int m) { return randomSource.nextInt (m); }, s, fixed);
}

void MIDIRandomGenerator::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    // An empty block has no position to draw.
    if (numSamples <= 0)
        return;

    startBlock (midi, numSamples);

    // The switches hold for the whole block.
    const auto s = settingsOf (*this);
    if (useInputAsClock->get())
    {
        // The firings go in batches whose draws are all taken at once.
        draws.setSeed (randomSource.getSeed());
        int batch = 0;
        const auto& input = midiPortBuffers.getUnchecked (0)->data;
        for (const auto *e = input.begin(), *end = input.end(); e < end; e += MidiBufferTools::recordLength (e))
        {
            setFiring (batch++, s, e + MidiBufferTools::recordHeaderBytes, MidiBufferTools::recordMessageSize (e));
            if (batch == maxBatch)
            {
                fire (s, batch, numSamples);
                batch = 0;
            }
        }
        if (batch > 0)
            fire (s, batch, numSamples);
    }
    else
    {
        // At most one firing per block, with the chance n x probability / rate: on average
        // "probability" firings per second. What arrives at the input is dropped.
        const double rate = getSampleRate();
        const double r = (double) (juce::uint32) randomSource.nextInt() / 4294967296.0;
        draws.setSeed (randomSource.getSeed());
        if (rate > 0.0 && numSamples * (double) probability->get() / rate > r)
        {
            setFiring (0, s, nullptr, 0);
            fire (s, 1, numSamples);
        }
    }
    randomSource.setSeed (draws.getSeed());

    writeOutputs (midi, numSamples);
}

void MIDIRandomGenerator::startBlock (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept
{
    juce::uint64 mask = 0;
    for (int k = 0; k < numOutputs; ++k)
    {
        auto& q = queues[k];
        q.count = 0;
        q.room = 0;
        auto* target = k < midi.size() ? midi.getUnchecked (k) : nullptr;
        // Nobody hears an output without a wire: its draws would only cost time.
        if (target == nullptr || ! isMidiOutputWired (k))
            continue;

        mask |= (juce::uint64) 1 << k;
        // What the buffer has room for, and no more messages than the queue holds (every
        // message takes at least a header and two bytes).
        const int size = target->data.size();
        q.room = juce::jmin (juce::jmax (MidiBufferTools::reservedBytes, size) - size,
                             pendingPerOutput * (MidiBufferTools::recordHeaderBytes + 2));
        if (numSamples <= countedSamples)
            std::fill (q.bytesAt, q.bytesAt + numSamples + 1, 0);
    }
    wired = mask;
    numWired = __builtin_popcountll (mask);
    droppedInBlock = 0;
}

void MIDIRandomGenerator::setFiring (int index, const Settings& s, const juce::uint8* trigger, int numBytes) noexcept
{
    const auto fixed = fixedBytes (s, trigger, numBytes);
    firings.channel[index] = (juce::uint32) fixed.channel << 28;
    firings.data1[index] = (juce::uint32) fixed.data1 << 25;
    firings.data2[index] = (juce::uint32) fixed.data2 << 25;

    // A system message has no channel kind to clone, and an F0 made of it would start a SysEx
    // that never ends: the clone is the trigger's kind with its own length, or nothing.
    const int status = trigger != nullptr && numBytes > 0 ? trigger[0] : 0;
    const bool clones = status >= 0x80 && status < 0xF0;
    firings.cloneKind[index] = clones ? (juce::uint32) (channelMessageSize (status) | (status & 0xF0) << 16) : 0;
}

namespace
{
/** A message waiting for its output, but data 2: its position, then its kind (length |
    status << 16) and data 1, in one number. */
constexpr juce::uint64 headOf (juce::uint32 position, juce::uint32 kind, juce::uint32 channel, juce::uint32 data1) noexcept
{
    return (juce::uint64) position | (juce::uint64) kind << 32 | (juce::uint64) channel << 48 | (juce::uint64) data1 << 56;
}

constexpr int headPosition (juce::uint64 head) noexcept { return (int) (juce::uint32) head; }
constexpr int headSize (juce::uint64 head) noexcept { return (int) ((head >> 32) & 0xFFFF); }
constexpr juce::uint8 headStatus (juce::uint64 head) noexcept { return (juce::uint8) (head >> 48); }
constexpr juce::uint8 headData1 (juce::uint64 head) noexcept { return (juce::uint8) (head >> 56); }

/** The first eight bytes of the message's record in a MIDI buffer (position, length, status
    and data 1): on a little-endian processor the head is laid out as they are. */
inline void writeRecordHead (juce::uint8* record, juce::uint64 head) noexcept
{
#if JUCE_LITTLE_ENDIAN
    std::memcpy (record, &head, sizeof (head));
#else
    MidiBufferTools::writeRecordHeader (record, headPosition (head), headSize (head));
    record[6] = headStatus (head);
    record[7] = headData1 (head);
#endif
}

/** The heads and data 2 of a run of firings' messages to one output, from the columns of
    their draws (or of their fixed bytes, stored as the draws that make them). */
template <typename KindOf>
inline void makeHeadsWith (juce::uint64* heads, juce::uint8* lastBytes, int count, const juce::uint32* channel,
                           const juce::uint32* data1, const juce::uint32* data2, const juce::uint32* position,
                           juce::uint32 positions, KindOf kindOf) noexcept
{
    for (int f = 0; f < count; ++f)
    {
        // RandomDraws::scale, written out: nextInt (16) and nextInt (128) are shifts.
        const auto at = (juce::uint32) (((juce::uint64) position[f] * positions) >> 32);
        heads[f] = headOf (at, kindOf (f), channel[f] >> 28, data1[f] >> 25);
        lastBytes[f] = (juce::uint8) (data2[f] >> 25);
    }
}

// Each message is the same few operations on numbers side by side in columns: the loops
// below run several messages at a time.

/** Messages of one kind for every firing (outputs 0 to 6). */
BRIVOTA_WIDEST_CLONES
void makeHeads (juce::uint64* heads, juce::uint8* lastBytes, int count, const juce::uint32* channel,
                const juce::uint32* data1, const juce::uint32* data2, const juce::uint32* position,
                juce::uint32 positions, juce::uint32 kind) noexcept
{
    makeHeadsWith (heads, lastBytes, count, channel, data1, data2, position, positions, [kind] (int) { return kind; });
}

/** Messages of a kind per firing (outputs 7 and 8). */
BRIVOTA_WIDEST_CLONES
void makeHeadsOfKinds (juce::uint64* heads, juce::uint8* lastBytes, int count, const juce::uint32* channel,
                       const juce::uint32* data1, const juce::uint32* data2, const juce::uint32* position,
                       juce::uint32 positions, const juce::uint32* kinds) noexcept
{
    makeHeadsWith (heads, lastBytes, count, channel, data1, data2, position, positions, [kinds] (int f) { return kinds[f]; });
}

/** The kinds of the random type's messages from their type draws: nextInt (7) picks note-off
    to pitch bend. */
BRIVOTA_WIDEST_CLONES
void drawnKinds (juce::uint32* kinds, const juce::uint32* types, int count) noexcept
{
    for (int f = 0; f < count; ++f)
    {
        const auto status = 0x80 + 16 * (juce::uint32) (((juce::uint64) types[f] * 7) >> 32);
        kinds[f] = (juce::uint32) channelMessageSize ((int) status) | status << 16;
    }
}

/** Every message at its place in the records laid out from base: where the next one at a
    position goes is in offsets. Size is the messages' length, or 0 where it varies. */
template <int size>
void placeRecords (juce::uint8* base, int* offsets, const juce::uint64* heads, const juce::uint8* lastBytes, int count) noexcept
{
    // The stores below may alias anything: what the loop reads is copied out first.
    juce::uint8 spare = 0;
#pragma GCC unroll 4
    for (int i = 0; i < count; ++i)
    {
        const auto head = heads[i];
        const int length = size != 0 ? size : headSize (head);
        const int position = headPosition (head);
        const int at = offsets[position];
        offsets[position] = at + MidiBufferTools::recordHeaderBytes + length;
        writeRecordHead (base + at, head);
        // Data 2 when the message has three bytes: a two-byte record ends at its head, and
        // the next one may already lie behind it.
        if (size == 3)
            base[at + 8] = lastBytes[i];
        else if (size == 0)
            *(length > 2 ? base + at + 8 : &spare) = lastBytes[i];
    }
}
} // namespace

void MIDIRandomGenerator::fire (const Settings& s, int count, int numSamples) noexcept
{
    // The draws of the batch in the order a firing after the other makes them: output after
    // output, and for each the switches that are on, a type for the random one, and its
    // position. Each output then takes its columns.
    const int perMessage = 1 + (s.channelRandom ? 1 : 0) + (s.data1Random ? 1 : 0) + (s.data2Random ? 1 : 0);
    const int width = numWired * perMessage + (int) ((wired >> randomTypeOut) & 1);
    if (width == 0)
        return;
    draws.takeColumns (columns, maxBatch, count, width);

    // Positions 0 to n - 2: the block's last sample is never chosen.
    const auto positions = (juce::uint32) juce::jmax (1, numSamples - 1);
    const bool counted = numSamples <= countedSamples;

    const juce::uint32* column = columns;
    const auto nextColumn = [&column]
    {
        const auto* c = column;
        column += maxBatch;
        return c;
    };

    int dropped = 0;
    for (auto mask = wired; mask != 0; mask &= mask - 1)
    {
        const int output = __builtin_ctzll (mask);
        auto& q = queues[output];
        const auto* channel = s.channelRandom ? nextColumn() : firings.channel;
        const auto* data1 = s.data1Random ? nextColumn() : firings.data1;
        const auto* data2 = s.data2Random ? nextColumn() : firings.data2;
        const auto* types = output == randomTypeOut ? nextColumn() : nullptr;
        const auto* position = nextColumn();

        if (output < clonedOut)
        {
            // One kind: the messages that fit are known before they are made.
            const int size = typedSize[output];
            const int bytes = MidiBufferTools::recordHeaderBytes + size;
            const int fitting = juce::jmin (count, q.room / bytes);
            auto* const heads = q.heads + q.count;
            makeHeads (heads, q.lastBytes + q.count, fitting, channel, data1, data2, position, positions,
                       (juce::uint32) (size | typedStatus[output] << 16));
            if (counted)
            {
                auto* const bytesAt = q.bytesAt + 1;
#pragma GCC unroll 4
                for (int f = 0; f < fitting; ++f)
                    bytesAt[headPosition (heads[f])] += bytes;
            }

            q.count += fitting;
            q.room -= fitting * bytes;
            dropped += count - fitting;
            continue;
        }

        // The trigger's kind (or nothing) and a drawn kind: each message is checked against
        // the room left.
        juce::uint32 drawn[maxBatch];
        const juce::uint32* kinds = firings.cloneKind;
        if (types != nullptr)
        {
            drawnKinds (drawn, types, count);
            kinds = drawn;
        }
        juce::uint64 heads[maxBatch];
        juce::uint8 lastBytes[maxBatch];
        makeHeadsOfKinds (heads, lastBytes, count, channel, data1, data2, position, positions, kinds);

        int room = q.room, n = q.count, missed = 0;
        auto* const keptHeads = q.heads;
        auto* const keptLastBytes = q.lastBytes;
        auto* const bytesAt = q.bytesAt + 1;
        for (int f = 0; f < count; ++f)
        {
            const auto head = heads[f];
            // No kind: a trigger without a clone.
            if (kinds[f] == 0)
                continue;
            const int bytes = MidiBufferTools::recordHeaderBytes + headSize (head);
            const bool fits = room >= bytes;
            // Written past the last kept when it does not fit: the queue has that one more.
            keptHeads[n] = head;
            keptLastBytes[n] = lastBytes[f];
            n += fits ? 1 : 0;
            missed += fits ? 0 : 1;
            room -= fits ? bytes : 0;
            if (counted)
                bytesAt[headPosition (head)] += fits ? bytes : 0;
        }
        q.room = room;
        q.count = n;
        dropped += missed;
    }
    droppedInBlock += dropped;
}

void MIDIRandomGenerator::writeOutputs (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept
{
    for (auto mask = wired; mask != 0; mask &= mask - 1)
    {
        const int k = __builtin_ctzll (mask);
        if (queues[k].count > 0)
            writeOutput (*midi.getUnchecked (k), queues[k], k < clonedOut ? typedSize[k] : 0, numSamples);
    }

    if (droppedInBlock > 0)
        MidiBufferTools::countDroppedEvents (droppedInBlock);
}

void MIDIRandomGenerator::writeOutput (juce::MidiBuffer& target, const OutputQueue& q, int size, int numSamples) noexcept
{
    if (numSamples > countedSamples)
    {
        // Unprepared, or a longer block than prepared: added one by one (right, only slower).
        MidiBufferTools::OrderedInserter inserter (target);
        for (int i = 0; i < q.count; ++i)
        {
            const auto head = q.heads[i];
            const juce::uint8 bytes[] { headStatus (head), headData1 (head), q.lastBytes[i] };
            inserter.add (bytes, headSize (head), headPosition (head));
        }
        return;
    }

    // The records are laid out in the block's own storage, then copied in one go (or straight
    // in the buffer when it held nothing): where each
    // position's messages go is after those of the positions before it and after what the
    // output held up to that position, which keeps its place.
    auto& data = target.data;
    const juce::uint8* e = data.begin();
    const juce::uint8* const end = data.end();
    auto* base = recordStorage.get();
    auto* offsets = q.bytesAt;
    int w = 0;

    const auto copyHeldUpTo = [&] (juce::int64 lastPosition) noexcept
    {
        while (e < end && MidiBufferTools::recordPosition (e) <= lastPosition)
        {
            const int length = MidiBufferTools::recordLength (e);
            std::memcpy (base + w, e, (size_t) length);
            w += length;
            e += length;
        }
    };

    copyHeldUpTo (-1);
    for (int p = 0; p < numSamples; ++p)
    {
        if (e < end)
            copyHeldUpTo (p);
        const int bytes = offsets[p + 1];
        offsets[p] = w;
        w += bytes;
    }
    copyHeldUpTo (std::numeric_limits<juce::int64>::max());

    // An output that held nothing (the usual case) takes its records in place.
    const bool inPlace = data.isEmpty();
    if (inPlace)
    {
        data.resize (w);
        base = data.begin();
    }

    switch (size)
    {
        case 2:  placeRecords<2> (base, offsets, q.heads, q.lastBytes, q.count); break;
        case 3:  placeRecords<3> (base, offsets, q.heads, q.lastBytes, q.count); break;
        default: placeRecords<0> (base, offsets, q.heads, q.lastBytes, q.count); break;
    }

    if (! inPlace)
    {
        data.clearQuick();
        data.addArray (base, w);
    }
}

} // namespace brivota
