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
    countedSamples = juce::jmax (0, blockSize);
    countStorage.calloc ((size_t) (numOutputs * (countedSamples + 1)));
    // An output's records with what it held: the most its buffer takes in a block.
    recordStorage.malloc ((size_t) juce::jmax (MidiBufferTools::reservedBytes, pendingPerOutput * 9));
    for (int k = 0; k < numOutputs; ++k)
    {
        queues[k] = {};
        queues[k].messages = pendingStorage.get() + k * stride;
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
    values. */
MIDIRandomGenerator::MessageBytes fixedBytes (const Settings& s, const juce::MidiMessageMetadata* trigger) noexcept
{
    if (trigger == nullptr)
        return { s.channel, s.data1, s.data2 };

    // A byte above 127 (the end of a short SysEx) would turn into a status byte, so only its
    // seven data bits count. A system message has no channel: channel 1.
    const auto byte = [trigger] (int i) -> int { return i < trigger->numBytes ? (trigger->data[i] & 0x7F) : 0; };
    const int channel = trigger->numBytes > 0 && trigger->data[0] < 0xF0 ? (trigger->data[0] & 0x0F) : 0;
    return { channel, byte (1), byte (2) };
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
    return choose ([this] (int m) { return randomSource.nextInt (m); }, s, fixedBytes (s, trigger));
}

void MIDIRandomGenerator::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    // An empty block has no position to draw.
    if (numSamples <= 0)
        return;

    startBlock (midi, numSamples);

    RandomDraws draws (randomSource.getSeed());
    if (useInputAsClock->get())
    {
        // The firings go in batches whose draws are all taken at once; the switches are read
        // for each batch.
        Firing firings[maxBatch];
        int batch = 0;
        auto s = settingsOf (*this);
        int size = batchSize (s);
        for (const auto meta : *midiPortBuffers.getUnchecked (0))
        {
            firings[batch++] = firingOf (s, &meta);
            if (batch == size)
            {
                fire (draws, s, firings, batch, numSamples);
                batch = 0;
                s = settingsOf (*this);
                size = batchSize (s);
            }
        }
        if (batch > 0)
            fire (draws, s, firings, batch, numSamples);
    }
    else
    {
        // At most one firing per block, with the chance n x probability / rate: on average
        // "probability" firings per second. What arrives at the input is dropped.
        const double rate = getSampleRate();
        const double r = (double) (juce::uint32) randomSource.nextInt() / 4294967296.0;
        draws = RandomDraws (randomSource.getSeed());
        if (rate > 0.0 && numSamples * (double) probability->get() / rate > r)
        {
            const auto s = settingsOf (*this);
            const auto firing = firingOf (s, nullptr);
            fire (draws, s, &firing, 1, numSamples);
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

int MIDIRandomGenerator::drawsPerFiring (const Settings& s) const noexcept
{
    // A position and the switches that are on for each output, and a type for the random one.
    const int perMessage = 1 + (s.channelRandom ? 1 : 0) + (s.data1Random ? 1 : 0) + (s.data2Random ? 1 : 0);
    return numWired * perMessage + (int) ((wired >> randomTypeOut) & 1);
}

int MIDIRandomGenerator::batchSize (const Settings& s) const noexcept
{
    return juce::jlimit (1, (int) maxBatch, RandomDraws::chunk / juce::jmax (1, drawsPerFiring (s)));
}

MIDIRandomGenerator::Firing MIDIRandomGenerator::firingOf (const Settings& s, const juce::MidiMessageMetadata* trigger) noexcept
{
    // A system message has no channel kind to clone, and an F0 made of it would start a SysEx
    // that never ends: the clone is the trigger's kind with its own length, or nothing.
    const int status = trigger != nullptr && trigger->numBytes > 0 ? trigger->data[0] : 0;
    const bool clones = status >= 0x80 && status < 0xF0;
    return { fixedBytes (s, trigger), clones ? (status & 0xF0) : 0, channelMessageSize (status) };
}

namespace
{
/** A message waiting for its output, in one number: one store keeps it. */
constexpr juce::uint64 pack (int position, int size, int status, int data1, int data2) noexcept
{
    return (juce::uint64) (juce::uint32) position | (juce::uint64) (juce::uint8) status << 32
           | (juce::uint64) (juce::uint8) data1 << 40 | (juce::uint64) (juce::uint8) data2 << 48 | (juce::uint64) size << 56;
}

constexpr int packedPosition (juce::uint64 m) noexcept { return (int) (juce::uint32) m; }
constexpr int packedSize (juce::uint64 m) noexcept { return (int) (m >> 56); }
constexpr juce::uint8 packedByte (juce::uint64 m, int i) noexcept { return (juce::uint8) (m >> (32 + 8 * i)); }

/** The first eight bytes of the message's record in a MIDI buffer (position, size, status and
    data 1), as one number: one store writes them. */
inline juce::uint64 recordHead (juce::uint64 m) noexcept
{
#if JUCE_LITTLE_ENDIAN
    return (m & 0xFFFFFFFFull) | (m >> 56) << 32 | ((m >> 32) & 0xFFFF) << 48;
#else
    juce::uint8 record[8];
    MidiBufferTools::writeRecordHeader (record, packedPosition (m), packedSize (m));
    record[6] = packedByte (m, 0);
    record[7] = packedByte (m, 1);
    juce::uint64 head;
    std::memcpy (&head, record, sizeof (head));
    return head;
#endif
}

/** One output's messages of a batch of firings, with the switches that draw fixed at compile
    time: the loop then keeps everything in registers. */
template <bool channelRandom, bool data1Random, bool data2Random>
struct OutputFill
{
    struct Bytes
    {
        int channel, data1, data2;
    };

    static Bytes bytesOf (const juce::uint32*& d, const MIDIRandomGenerator::MessageBytes& fixed) noexcept
    {
        const int channel = channelRandom ? RandomDraws::scale (*d++, 16) : fixed.channel;
        const int data1 = data1Random ? RandomDraws::scale (*d++, 128) : fixed.data1;
        const int data2 = data2Random ? RandomDraws::scale (*d++, 128) : fixed.data2;
        return { channel, data1, data2 };
    }

    /** Outputs 0 to 6: a fixed status and length, so the messages that fit are known before
        the loop, which then only makes them. */
    static void typed (MIDIRandomGenerator::OutputQueue& q, int output, const juce::uint32* numbers, int perFiring,
                       const MIDIRandomGenerator::Firing* firings, int count, int positions, bool counted,
                       int& dropped) noexcept
    {
        const int size = typedSize[output];
        const int bytes = MidiBufferTools::recordHeaderBytes + size;
        const int fitting = juce::jmin (count, q.room / bytes);
        const int status = typedStatus[output];
        auto* const messages = q.messages + q.count;
        auto* const bytesAt = q.bytesAt;

        for (int f = 0; f < fitting; ++f, numbers += perFiring)
        {
            const auto* d = numbers;
            const auto b = bytesOf (d, firings[f].fixed);
            const int position = RandomDraws::scale (*d, positions);
            messages[f] = pack (position, size, status | b.channel, b.data1, b.data2);
            if (counted)
                bytesAt[position + 1] += bytes;
        }

        q.count += fitting;
        q.room -= fitting * bytes;
        dropped += count - fitting;
    }

    /** Output 7 (the trigger's kind, or nothing) and output 8 (a drawn kind): the length
        varies, each message is checked against the room left. */
    template <bool cloned>
    static void varying (MIDIRandomGenerator::OutputQueue& q, const juce::uint32* numbers, int perFiring,
                         const MIDIRandomGenerator::Firing* firings, int count, int positions, bool counted,
                         int& dropped) noexcept
    {
        int room = q.room, n = q.count, missed = 0;
        auto* const messages = q.messages;
        auto* const bytesAt = q.bytesAt;

        for (int f = 0; f < count; ++f, numbers += perFiring)
        {
            const auto* d = numbers;
            const auto b = bytesOf (d, firings[f].fixed);
            int status, size;
            if (cloned)
            {
                status = firings[f].cloneStatus | b.channel;
                size = firings[f].cloneSize;
                if (firings[f].cloneStatus == 0)
                    continue;
            }
            else
            {
                status = 0x80 + 16 * RandomDraws::scale (*d++, 7) + b.channel;
                size = channelMessageSize (status);
            }
            const int position = RandomDraws::scale (*d, positions);
            const int bytes = MidiBufferTools::recordHeaderBytes + size;
            const bool fits = room >= bytes;
            messages[n] = pack (position, size, status, b.data1, b.data2);
            n += fits ? 1 : 0;
            missed += fits ? 0 : 1;
            room -= fits ? bytes : 0;
            if (counted)
                bytesAt[position + 1] += fits ? bytes : 0;
        }

        q.room = room;
        q.count = n;
        dropped += missed;
    }

    static void run (MIDIRandomGenerator::OutputQueue& q, int output, const juce::uint32* numbers, int perFiring,
                     const MIDIRandomGenerator::Firing* firings, int count, int positions, bool counted,
                     int& dropped) noexcept
    {
        if (output < MIDIRandomGenerator::clonedOut)
            typed (q, output, numbers, perFiring, firings, count, positions, counted, dropped);
        else if (output == MIDIRandomGenerator::clonedOut)
            varying<true> (q, numbers, perFiring, firings, count, positions, counted, dropped);
        else
            varying<false> (q, numbers, perFiring, firings, count, positions, counted, dropped);
    }
};
} // namespace

void MIDIRandomGenerator::fire (RandomDraws& draws, const Settings& s, const Firing* firings, int count,
                                int numSamples) noexcept
{
    // The draws of every firing of the batch, in the order a firing after the other makes
    // them: output after output, and for each the switches that are on, a type for the
    // random one, and its position. Each output then takes its share, firing after firing.
    const int perFiring = drawsPerFiring (s);
    const int perMessage = 1 + (s.channelRandom ? 1 : 0) + (s.data1Random ? 1 : 0) + (s.data2Random ? 1 : 0);
    const auto* numbers = draws.take (count * perFiring);

    // Positions 0 to n - 2: the block's last sample is never chosen.
    const int positions = juce::jmax (1, numSamples - 1);
    const bool counted = numSamples <= countedSamples;
    const int switches = (s.channelRandom ? 4 : 0) | (s.data1Random ? 2 : 0) | (s.data2Random ? 1 : 0);

    int first = 0, dropped = 0;
    for (auto mask = wired; mask != 0; mask &= mask - 1, first += perMessage)
    {
        const int output = __builtin_ctzll (mask);
        auto& q = queues[output];
        const auto* outputNumbers = numbers + first;
        switch (switches)
        {
            case 0:  OutputFill<false, false, false>::run (q, output, outputNumbers, perFiring, firings, count, positions, counted, dropped); break;
            case 1:  OutputFill<false, false, true>::run (q, output, outputNumbers, perFiring, firings, count, positions, counted, dropped); break;
            case 2:  OutputFill<false, true, false>::run (q, output, outputNumbers, perFiring, firings, count, positions, counted, dropped); break;
            case 3:  OutputFill<false, true, true>::run (q, output, outputNumbers, perFiring, firings, count, positions, counted, dropped); break;
            case 4:  OutputFill<true, false, false>::run (q, output, outputNumbers, perFiring, firings, count, positions, counted, dropped); break;
            case 5:  OutputFill<true, false, true>::run (q, output, outputNumbers, perFiring, firings, count, positions, counted, dropped); break;
            case 6:  OutputFill<true, true, false>::run (q, output, outputNumbers, perFiring, firings, count, positions, counted, dropped); break;
            default: OutputFill<true, true, true>::run (q, output, outputNumbers, perFiring, firings, count, positions, counted, dropped); break;
        }
    }
    droppedInBlock += dropped;
}

void MIDIRandomGenerator::writeOutputs (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept
{
    for (auto mask = wired; mask != 0; mask &= mask - 1)
    {
        const int k = __builtin_ctzll (mask);
        if (queues[k].count > 0)
            writeOutput (*midi.getUnchecked (k), queues[k], numSamples);
    }

    if (droppedInBlock > 0)
        MidiBufferTools::countDroppedEvents (droppedInBlock);
}

void MIDIRandomGenerator::writeOutput (juce::MidiBuffer& target, const OutputQueue& q, int numSamples) noexcept
{
    if (numSamples > countedSamples)
    {
        // Unprepared, or a longer block than prepared: added one by one (right, only slower).
        MidiBufferTools::OrderedInserter inserter (target);
        for (int i = 0; i < q.count; ++i)
        {
            const auto m = q.messages[i];
            const juce::uint8 bytes[] { packedByte (m, 0), packedByte (m, 1), packedByte (m, 2) };
            inserter.add (bytes, packedSize (m), packedPosition (m));
        }
        return;
    }

    // The records are laid out in the block's own storage, then copied in one go: where each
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
            const int size = MidiBufferTools::recordLength (e);
            std::memcpy (base + w, e, (size_t) size);
            w += size;
            e += size;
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

    // Every record at its place: its first eight bytes in one store, then data 2 when the
    // message has three bytes (a two-byte record ends there, and the next one may already lie
    // behind it).
    // The stores below may alias anything: what the loop reads is copied out first.
    const auto* const messages = q.messages;
    const int count = q.count;
    juce::uint8 spare = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto m = messages[i];
        const int position = packedPosition (m);
        const int size = packedSize (m);
        const int at = offsets[position];
        offsets[position] = at + MidiBufferTools::recordHeaderBytes + size;
        const auto head = recordHead (m);
        std::memcpy (base + at, &head, sizeof (head));
        *(size > 2 ? base + at + 8 : &spare) = packedByte (m, 2);
    }

    data.clearQuick();
    data.addArray (base, w);
}

} // namespace brivota
