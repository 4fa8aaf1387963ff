#include "blocks/midi_generators/MIDIRandomGenerator.h"

#include <cstdint>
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
    positionStorage.malloc ((size_t) (numOutputs * stride));
    bodyStorage.malloc ((size_t) (numOutputs * stride));
    lastByteStorage.malloc ((size_t) (numOutputs * stride));
    countedSamples = juce::jmax (0, blockSize);
    countStorage.calloc ((size_t) (2 * (countedSamples + 1)));
    // An output's records with what it held: the most its buffer takes in a block.
    recordStorage.malloc ((size_t) juce::jmax (MidiBufferTools::reservedBytes, pendingPerOutput * 9));
    for (int k = 0; k < numOutputs; ++k)
    {
        queues[k] = {};
        queues[k].at = positionStorage.get() + k * stride;
        queues[k].bodies = bodyStorage.get() + k * stride;
        queues[k].lastBytes = lastByteStorage.get() + k * stride;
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

    // The switches hold for the whole block.
    const auto s = settingsOf (*this);
    if (useInputAsClock->get() && ! midi.isEmpty() && midi.getUnchecked (0) != nullptr)
    {
        // The triggers are the input's events in the block. The input's buffer is output 0's
        // too: they move to the block's own buffer, all of them at once when none lies before
        // the block (the usual case), and those past the block go back once the walk over the
        // triggers meets them (an event before the block keeps its place: the general move).
        auto& port = *midi.getUnchecked (0);
        auto& triggers = *midiPortBuffers.getUnchecked (0);
        triggers.data.clearQuick();
        const bool takesAll = ! port.data.isEmpty() && MidiBufferTools::recordPosition (port.data.begin()) >= 0;
        if (takesAll)
            port.data.swapWith (triggers.data);
        else
            stageMidiInputs (midi, numSamples);

        startBlock (midi, numSamples);

        // The firings go in batches whose draws are all taken at once.
        draws.setSeed (randomSource.getSeed());
        int batch = 0;
        const auto* e = triggers.data.begin();
        const auto* const end = triggers.data.end();
        for (; e < end && MidiBufferTools::recordPosition (e) < numSamples; e += MidiBufferTools::recordLength (e))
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

        if (e < end)
            returnEventsPastTheBlock (port, triggers, numSamples);
    }
    else
    {
        // At most one firing per block, with the chance n x probability / rate: on average
        // "probability" firings per second. What arrives at the input is dropped.
        stageMidiInputs (midi, numSamples);
        startBlock (midi, numSamples);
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

void MIDIRandomGenerator::returnEventsPastTheBlock (juce::MidiBuffer& port, juce::MidiBuffer& triggers, int numSamples) noexcept
{
    MidiBufferTools::extractRange (triggers, port, numSamples, std::numeric_limits<int>::max() - numSamples, midiScratch);

    // What they take is no longer output 0's room: its last messages give way.
    auto& q = queues[noteOnOut];
    const int size = port.data.size();
    const int room = juce::jmax (MidiBufferTools::reservedBytes, size) - size;
    const int fitting = juce::jmax (0, room / (MidiBufferTools::recordHeaderBytes + typedSize[noteOnOut]));
    if (q.count > fitting)
    {
        droppedInBlock += q.count - fitting;
        q.count = fitting;
    }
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
    }
    wired = mask;
    numWired = __builtin_popcountll (mask);
    droppedInBlock = 0;
}

void MIDIRandomGenerator::setFiring (int index, const Settings& s, const juce::uint8* trigger, int numBytes) noexcept
{
    // With every switch on (the usual case) no byte of the trigger is used but its status.
    if (! (s.channelRandom && s.data1Random && s.data2Random))
    {
        const auto fixed = fixedBytes (s, trigger, numBytes);
        firings.channel[index] = (juce::uint32) fixed.channel << 28;
        firings.data1[index] = (juce::uint32) fixed.data1 << 25;
        firings.data2[index] = (juce::uint32) fixed.data2 << 25;
    }

    // A system message has no channel kind to clone, and an F0 made of it would start a SysEx
    // that never ends: the clone is the trigger's kind with its own length, or nothing. (No
    // branch on the status: triggers of all kinds come mixed.)
    const auto status = (juce::uint32) (trigger != nullptr && numBytes > 0 ? trigger[0] : 0);
    const auto clones = (juce::uint32) 0 - (juce::uint32) (status - 0x80 < 0x70);
    const auto size = 3 - (juce::uint32) ((status & 0xE0) == 0xC0);
    firings.cloneKind[index] = (size | (status & 0xF0) << 16) & clones;
}

namespace
{
/** The body of a message's record after its position: the length (two bytes), the status
    and data 1, as one little-endian number. kind is length | status << 16. */
constexpr juce::uint32 bodyOf (juce::uint32 kind, juce::uint32 channel, juce::uint32 data1) noexcept
{
    return kind | channel << 16 | data1 << 24;
}

constexpr int bodySize (juce::uint32 body) noexcept { return (int) (body & 0xFFFF); }
constexpr juce::uint8 bodyStatus (juce::uint32 body) noexcept { return (juce::uint8) (body >> 16); }
constexpr juce::uint8 bodyData1 (juce::uint32 body) noexcept { return (juce::uint8) (body >> 24); }

/** The first eight bytes of the message's record in a MIDI buffer: position, length, status
    and data 1. */
inline void writeRecordHead (juce::uint8* record, juce::uint32 position, juce::uint32 body) noexcept
{
#if JUCE_LITTLE_ENDIAN
    const auto head = (juce::uint64) position | (juce::uint64) body << 32;
    std::memcpy (record, &head, sizeof (head));
#else
    MidiBufferTools::writeRecordHeader (record, (int) position, bodySize (body));
    record[6] = bodyStatus (body);
    record[7] = bodyData1 (body);
#endif
}

/** RandomDraws::scale (number, limit) for a limit below 2^16, with 32-bit numbers only (the
    product of two halves each): vector units multiply those several at a time. */
constexpr juce::uint32 scaleBelow65536 (juce::uint32 number, juce::uint32 limit) noexcept
{
    return ((number >> 16) * limit + (((number & 0xFFFF) * limit) >> 16)) >> 16;
}

/** The positions, bodies and data 2 of a run of firings' messages to one output, from the
    columns of their draws (or of their fixed bytes, stored as the draws that make them):
    nextInt (16) and nextInt (128) are shifts. */
template <typename KindOf>
inline void makeMessagesWith (juce::uint32* __restrict at, juce::uint32* __restrict bodies, juce::uint8* __restrict lastBytes, int count,
                              const juce::uint32* channel, const juce::uint32* data1, const juce::uint32* data2,
                              const juce::uint32* position, juce::uint32 positions, KindOf kindOf) noexcept
{
    if (positions < 65536)
    {
        for (int f = 0; f < count; ++f)
        {
            at[f] = scaleBelow65536 (position[f], positions);
            bodies[f] = bodyOf (kindOf (f), channel[f] >> 28, data1[f] >> 25);
            lastBytes[f] = (juce::uint8) (data2[f] >> 25);
        }
        return;
    }

    for (int f = 0; f < count; ++f)
    {
        at[f] = (juce::uint32) RandomDraws::scale (position[f], (int) positions);
        bodies[f] = bodyOf (kindOf (f), channel[f] >> 28, data1[f] >> 25);
        lastBytes[f] = (juce::uint8) (data2[f] >> 25);
    }
}

// Each message is the same few operations on numbers side by side in columns: the loops
// below run several messages at a time.

/** Messages of one kind for every firing (outputs 0 to 6). */
BRIVOTA_WIDEST_CLONES
void makeMessages (juce::uint32* __restrict at, juce::uint32* __restrict bodies, juce::uint8* __restrict lastBytes, int count, const juce::uint32* channel,
                   const juce::uint32* data1, const juce::uint32* data2, const juce::uint32* position,
                   juce::uint32 positions, juce::uint32 kind) noexcept
{
    makeMessagesWith (at, bodies, lastBytes, count, channel, data1, data2, position, positions, [kind] (int) { return kind; });
}

/** Messages of a kind per firing (outputs 7 and 8). */
BRIVOTA_WIDEST_CLONES
void makeMessagesOfKinds (juce::uint32* __restrict at, juce::uint32* __restrict bodies, juce::uint8* __restrict lastBytes, int count,
                          const juce::uint32* channel, const juce::uint32* data1, const juce::uint32* data2,
                          const juce::uint32* position, juce::uint32 positions, const juce::uint32* kinds) noexcept
{
    makeMessagesWith (at, bodies, lastBytes, count, channel, data1, data2, position, positions, [kinds] (int f) { return kinds[f]; });
}

/** The kinds of the random type's messages from their type draws: nextInt (7) picks note-off
    to pitch bend. */
BRIVOTA_WIDEST_CLONES
void drawnKinds (juce::uint32* __restrict kinds, const juce::uint32* __restrict types, int count) noexcept
{
    for (int f = 0; f < count; ++f)
    {
        const auto status = 0x80 + 16 * scaleBelow65536 (types[f], 7);
        kinds[f] = (juce::uint32) channelMessageSize ((int) status) | status << 16;
    }
}

/** a where the condition holds, else b, without a branch: the sizes of the outputs that mix
    two- and three-byte messages follow no pattern a processor could guess. */
inline juce::uint8* select (bool condition, juce::uint8* a, juce::uint8* b) noexcept
{
    const auto mask = (std::uintptr_t) 0 - (std::uintptr_t) condition;
    return reinterpret_cast<juce::uint8*> ((reinterpret_cast<std::uintptr_t> (a) & mask) | (reinterpret_cast<std::uintptr_t> (b) & ~mask));
}

/** A record's length: the messages' size, or the body's where it varies (size 0). */
template <int size>
inline int recordBytes (juce::uint32 body) noexcept
{
    return MidiBufferTools::recordHeaderBytes + (size != 0 ? size : bodySize (body));
}

/** The messages of an output in two runs, the first half and the rest, taken side by side:
    each run has counts and offsets of its own, so the next message rarely waits for the
    count or offset the one before it has just changed. */
struct Runs
{
    int half, count;

    template <typename Function>
    void forEach (Function&& f) const noexcept
    {
        for (int i = 0; i < half; ++i)
        {
            f (0, i);
            f (1, half + i);
        }
        if (count > 2 * half)
            f (1, count - 1);
    }
};

/** The bytes of each run's messages at each position: counts[run][position]. */
template <int size>
void countRecords (int* __restrict counts0, int* __restrict counts1, const juce::uint32* __restrict at,
                   const juce::uint32* __restrict bodies, Runs runs) noexcept
{
    runs.forEach ([=] (int run, int i)
    {
        (run == 0 ? counts0 : counts1)[at[i]] += recordBytes<size> (bodies[i]);
    });
}

/** Every message at its place in the records laid out from base: where the next one of a
    run at a position goes is in offsets[run][position]. Size is the messages' length, or 0
    where it varies. */
template <int size>
void placeRecords (juce::uint8* __restrict base, int* __restrict offsets0, int* __restrict offsets1,
                   const juce::uint32* __restrict at, const juce::uint32* __restrict bodies,
                   const juce::uint8* __restrict lastBytes, Runs runs) noexcept
{
    // Where data 2 of a two-byte message goes: nowhere.
    juce::uint8 spare[1] {};
    juce::uint8* const spareByte = spare;
    runs.forEach ([=] (int run, int i)
    {
        const auto position = at[i];
        const auto body = bodies[i];
        int& offset = (run == 0 ? offsets0 : offsets1)[position];
        const int from = offset;
        offset = from + recordBytes<size> (body);
        writeRecordHead (base + from, position, body);
        // Data 2 when the message has three bytes: a two-byte record ends at its head, and
        // the next one may already lie behind it.
        if (size == 3)
            base[from + 8] = lastBytes[i];
        else if (size == 0)
            *select (bodySize (body) > 2, base + from + 8, spareByte) = lastBytes[i];
    });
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
            makeMessages (q.at + q.count, q.bodies + q.count, q.lastBytes + q.count, fitting, channel, data1, data2,
                          position, positions, (juce::uint32) (size | typedStatus[output] << 16));

            q.count += fitting;
            q.room -= fitting * bytes;
            dropped += count - fitting;
            continue;
        }

        // The trigger's kind (or nothing) and a drawn kind.
        juce::uint32 drawn[maxBatch];
        const juce::uint32* kinds = firings.cloneKind;
        if (types != nullptr)
        {
            drawnKinds (drawn, types, count);
            kinds = drawn;
        }

        constexpr int longest = MidiBufferTools::recordHeaderBytes + 3;
        if (types != nullptr && q.room >= count * longest)
        {
            // Every firing has a message, and all fit: straight into the queue.
            makeMessagesOfKinds (q.at + q.count, q.bodies + q.count, q.lastBytes + q.count, count, channel, data1, data2,
                                 position, positions, kinds);
            int bytes = 0;
            for (int f = 0; f < count; ++f)
                bytes += MidiBufferTools::recordHeaderBytes + bodySize (kinds[f]);
            q.room -= bytes;
            q.count += count;
            continue;
        }

        juce::uint32 at[maxBatch], bodies[maxBatch];
        juce::uint8 lastBytes[maxBatch];
        makeMessagesOfKinds (at, bodies, lastBytes, count, channel, data1, data2, position, positions, kinds);

        int room = q.room, n = q.count, missed = 0;
        // Through copies of the addresses: the byte stores may alias anything else.
        juce::uint32* __restrict const keptAt = q.at;
        juce::uint32* __restrict const keptBodies = q.bodies;
        juce::uint8* __restrict const keptLastBytes = q.lastBytes;
        // Written past the last kept when it is not kept: the queue has that one more. No
        // branch on whether there is a message: system messages come at random among the
        // triggers.
        const auto keep = [&] (int f)
        {
            keptAt[n] = at[f];
            keptBodies[n] = bodies[f];
            keptLastBytes[n] = lastBytes[f];
        };

        if (room >= count * longest)
        {
            // All fit: the triggers without a clone are left out.
            for (int f = 0; f < count; ++f)
            {
                keep (f);
                const int message = kinds[f] != 0 ? 1 : 0;
                n += message;
                room -= (MidiBufferTools::recordHeaderBytes + bodySize (bodies[f])) * message;
            }
        }
        else
        {
            // Each message checked against the room left.
            for (int f = 0; f < count; ++f)
            {
                const bool message = kinds[f] != 0;
                const int bytes = MidiBufferTools::recordHeaderBytes + bodySize (bodies[f]);
                const bool fits = room >= bytes;
                const bool kept = message && fits;
                keep (f);
                n += kept ? 1 : 0;
                missed += message && ! fits ? 1 : 0;
                room -= kept ? bytes : 0;
            }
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
            const auto body = q.bodies[i];
            const juce::uint8 bytes[] { bodyStatus (body), bodyData1 (body), q.lastBytes[i] };
            inserter.add (bytes, bodySize (body), (int) q.at[i]);
        }
        return;
    }

    // A counting sort by position, firing order kept at each position: the first half's
    // messages at a position go before the rest's.
    const Runs runs { q.count / 2, q.count };
    const int stride = countedSamples + 1;
    int* const counts0 = countStorage.get();
    int* const counts1 = counts0 + stride;
    std::fill (counts0, counts0 + numSamples, 0);
    std::fill (counts1, counts1 + numSamples, 0);

    switch (size)
    {
        case 2:  countRecords<2> (counts0, counts1, q.at, q.bodies, runs); break;
        case 3:  countRecords<3> (counts0, counts1, q.at, q.bodies, runs); break;
        default: countRecords<0> (counts0, counts1, q.at, q.bodies, runs); break;
    }

    // The records are laid out in the block's own storage, then copied in one go (or straight
    // in the buffer when it held nothing): where each position's messages go is after those
    // of the positions before it and after what the output held up to that position, which
    // keeps its place; the second run's messages follow the first's there.
    auto& data = target.data;
    const juce::uint8* e = data.begin();
    const juce::uint8* const end = data.end();
    auto* base = recordStorage.get();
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
        const int first = counts0[p], rest = counts1[p];
        counts0[p] = w;
        counts1[p] = w + first;
        w += first + rest;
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
        case 2:  placeRecords<2> (base, counts0, counts1, q.at, q.bodies, q.lastBytes, runs); break;
        case 3:  placeRecords<3> (base, counts0, counts1, q.at, q.bodies, q.lastBytes, runs); break;
        default: placeRecords<0> (base, counts0, counts1, q.at, q.bodies, q.lastBytes, runs); break;
    }

    if (! inPlace)
    {
        data.clearQuick();
        data.addArray (base, w);
    }
}

} // namespace brivota
