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
    pendingStorage.malloc ((size_t) (numOutputs * pendingPerOutput));
    countedSamples = juce::jmax (0, blockSize);
    countStorage.calloc ((size_t) (numOutputs * (countedSamples + 1)));
    // An output's records with what it held: the most its buffer takes in a block.
    recordStorage.malloc ((size_t) juce::jmax (MidiBufferTools::reservedBytes, pendingPerOutput * 9));
    for (int k = 0; k < numOutputs; ++k)
    {
        queues[k] = {};
        queues[k].messages = pendingStorage.get() + k * pendingPerOutput;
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
/** One output's messages of a batch of firings, with the switches that draw fixed at compile
    time: the loop then keeps everything in registers. */
template <bool channelRandom, bool data1Random, bool data2Random>
struct OutputFill
{
    template <typename Put>
    static void run (int output, const juce::uint32* numbers, int perFiring, const MIDIRandomGenerator::Firing* firings,
                     int count, int positions, Put&& put) noexcept
    {
        for (int f = 0; f < count; ++f, numbers += perFiring)
        {
            const auto* d = numbers;
            const auto& fixed = firings[f].fixed;
            const int channel = channelRandom ? RandomDraws::scale (*d++, 16) : fixed.channel;
            const int data1 = data1Random ? RandomDraws::scale (*d++, 128) : fixed.data1;
            const int data2 = data2Random ? RandomDraws::scale (*d++, 128) : fixed.data2;

            if (output < MIDIRandomGenerator::clonedOut)
            {
                put (RandomDraws::scale (*d, positions), typedStatus[output] | channel, typedSize[output], data1, data2);
            }
            else if (output == MIDIRandomGenerator::clonedOut)
            {
                if (firings[f].cloneStatus != 0)
                    put (RandomDraws::scale (*d, positions), firings[f].cloneStatus | channel, firings[f].cloneSize, data1, data2);
            }
            else
            {
                const int status = 0x80 + 16 * RandomDraws::scale (*d, 7) + channel;
                put (RandomDraws::scale (d[1], positions), status, channelMessageSize (status), data1, data2);
            }
        }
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

    int first = 0;
    for (auto mask = wired; mask != 0; mask &= mask - 1, first += perMessage)
    {
        const int output = __builtin_ctzll (mask);
        auto& q = queues[output];
        int room = q.room, n = q.count, dropped = 0;
        auto* const messages = q.messages;
        auto* const bytesAt = q.bytesAt;

        const auto put = [&] (int position, int status, int size, int data1, int data2) noexcept
        {
            const int bytes = MidiBufferTools::recordHeaderBytes + size;
            if (room < bytes)
            {
                ++dropped;
                return;
            }
            room -= bytes;
            messages[n++] = { position, { (juce::uint8) status, (juce::uint8) data1, (juce::uint8) data2 }, (juce::uint8) size };
            if (counted)
                bytesAt[position + 1] += bytes;
        };

        const auto* outputNumbers = numbers + first;
        switch (switches)
        {
            case 0:  OutputFill<false, false, false>::run (output, outputNumbers, perFiring, firings, count, positions, put); break;
            case 1:  OutputFill<false, false, true>::run (output, outputNumbers, perFiring, firings, count, positions, put); break;
            case 2:  OutputFill<false, true, false>::run (output, outputNumbers, perFiring, firings, count, positions, put); break;
            case 3:  OutputFill<false, true, true>::run (output, outputNumbers, perFiring, firings, count, positions, put); break;
            case 4:  OutputFill<true, false, false>::run (output, outputNumbers, perFiring, firings, count, positions, put); break;
            case 5:  OutputFill<true, false, true>::run (output, outputNumbers, perFiring, firings, count, positions, put); break;
            case 6:  OutputFill<true, true, false>::run (output, outputNumbers, perFiring, firings, count, positions, put); break;
            default: OutputFill<true, true, true>::run (output, outputNumbers, perFiring, firings, count, positions, put); break;
        }

        q.room = room;
        q.count = n;
        droppedInBlock += dropped;
    }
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
            inserter.add (q.messages[i].bytes, q.messages[i].size, q.messages[i].position);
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

    for (int i = 0; i < q.count; ++i)
    {
        const auto& m = q.messages[i];
        auto* record = base + offsets[m.position];
        offsets[m.position] += MidiBufferTools::recordHeaderBytes + m.size;
        MidiBufferTools::writeRecordHeader (record, m.position, m.size);
        record[MidiBufferTools::recordHeaderBytes] = m.bytes[0];
        record[MidiBufferTools::recordHeaderBytes + 1] = m.bytes[1];
        if (m.size > 2)
            record[MidiBufferTools::recordHeaderBytes + 2] = m.bytes[2];
    }

    data.clearQuick();
    data.addArray (base, w);
}

} // namespace brivota
