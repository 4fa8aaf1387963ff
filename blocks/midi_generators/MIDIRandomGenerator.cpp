#include "blocks/midi_generators/MIDIRandomGenerator.h"

#include <cstring>

namespace brivota
{

namespace
{
// Status and length of the messages of outputs 0 to 6.
constexpr juce::uint8 typedStatus[] { 0x90, 0x80, 0xB0, 0xC0, 0xD0, 0xA0, 0xE0 };
constexpr juce::uint8 typedSize[] { 3, 3, 3, 2, 2, 3, 3 };

// The switches and manual values as they stand at one firing.
struct Settings
{
    bool channelRandom, data1Random, data2Random;
    int channel, data1, data2;
};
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

    pending.reserve ((size_t) (firingsPerFlush * numOutputs));
    sorted.reserve ((size_t) (firingsPerFlush * numOutputs));
}

MIDIRandomGenerator::~MIDIRandomGenerator() = default;

void MIDIRandomGenerator::prepareToPlay (double sampleRate, int blockSize)
{
    MidiTransformBlock::prepareToPlay (sampleRate, blockSize);
    countedSamples = juce::jmax (0, blockSize);
    counts.assign ((size_t) (numOutputs * countedSamples + 1), 0);
}

namespace
{
Settings settingsOf (const MIDIRandomGenerator& b) noexcept
{
    return { b.isChanRand->get(), b.isData1Rand->get(), b.isData2Rand->get(),
             b.chanNum->get() - 1, b.data1Num->get(), b.data2Num->get() };
}

MIDIRandomGenerator::MessageBytes choose (juce::Random& random, const Settings& s,
                                          const juce::MidiMessageMetadata* trigger) noexcept
{
    // A byte the trigger does not have reads 0; one above 127 (the end of a short SysEx) would
    // turn into a status byte, so only its seven data bits count.
    const auto triggerByte = [trigger] (int i) -> int
    {
        return i < trigger->numBytes ? (trigger->data[i] & 0x7F) : 0;
    };

    MIDIRandomGenerator::MessageBytes m;
    if (s.channelRandom)
        m.channel = random.nextInt (16);
    else if (trigger != nullptr)
        m.channel = trigger->numBytes > 0 && trigger->data[0] < 0xF0 ? (trigger->data[0] & 0x0F) : 0;
    else
        m.channel = s.channel;

    if (s.data1Random)
        m.data1 = random.nextInt (128);
    else
        m.data1 = trigger != nullptr ? triggerByte (1) : s.data1;

    if (s.data2Random)
        m.data2 = random.nextInt (128);
    else
        m.data2 = trigger != nullptr ? triggerByte (2) : s.data2;
    return m;
}
} // namespace

MIDIRandomGenerator::MessageBytes MIDIRandomGenerator::chooseMessageBytes (const juce::MidiMessageMetadata* trigger) noexcept
{
    return choose (randomSource, settingsOf (*this), trigger);
}

void MIDIRandomGenerator::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    // An empty block has no position to draw.
    if (numSamples <= 0)
        return;

    if (useInputAsClock->get())
    {
        for (const auto meta : *midiPortBuffers.getUnchecked (0))
            generateMessages (midi, &meta, numSamples);
    }
    else
    {
        // At most one firing per block, with the chance n x probability / rate: on average
        // "probability" firings per second. What arrives at the input is dropped.
        const double rate = getSampleRate();
        const double r = (double) (juce::uint32) randomSource.nextInt() / 4294967296.0;
        if (rate > 0.0 && numSamples * (double) probability->get() / rate > r)
            generateMessages (midi, nullptr, numSamples);
    }

    flush (midi);
}

void MIDIRandomGenerator::generateMessages (const juce::Array<juce::MidiBuffer*>& midi,
                                            const juce::MidiMessageMetadata* trigger, int numSamples) noexcept
{
    if (pending.size() + numOutputs > pending.capacity())
        flush (midi);

    const auto s = settingsOf (*this);
    // Positions 0 to n - 2: the block's last sample is never chosen.
    const int positions = juce::jmax (1, numSamples - 1);

    const auto collect = [this] (int output, int position, juce::uint8 status, int size, const MessageBytes& m)
    {
        pending.push_back ({ (juce::uint16) position, (juce::uint8) output, (juce::uint8) size,
                             { status, (juce::uint8) m.data1, (juce::uint8) m.data2 } });
    };

    for (int output = 0; output < numOutputs; ++output)
    {
        // Nobody hears an output without a wire: its draws would only cost time.
        if (! isMidiOutputWired (output))
            continue;

        const auto m = choose (randomSource, s, trigger);
        const auto channel = (juce::uint8) m.channel;

        if (output < clonedOut)
        {
            collect (output, randomSource.nextInt (positions), (juce::uint8) (typedStatus[output] | channel), typedSize[output], m);
        }
        else if (output == clonedOut)
        {
            const int position = randomSource.nextInt (positions);
            if (trigger != nullptr && trigger->numBytes > 0)
                collect (output, position, (juce::uint8) ((trigger->data[0] & 0xF0) | channel), 3, m);
        }
        else
        {
            const int type = randomSource.nextInt (7);
            const int position = randomSource.nextInt (positions);
            collect (output, position, (juce::uint8) (0x80 + 16 * type + channel), type == 4 || type == 5 ? 2 : 3, m);
        }
    }
}

void MIDIRandomGenerator::flush (const juce::Array<juce::MidiBuffer*>& midi) noexcept
{
    if (pending.empty())
        return;

    MidiBufferTools::OrderedInserter inserters[numOutputs];
    for (int k = 0; k < juce::jmin ((int) numOutputs, midi.size()); ++k)
        if (auto* target = midi.getUnchecked (k))
            inserters[k] = MidiBufferTools::OrderedInserter (*target);

    const auto add = [&inserters] (const Pending& p) { inserters[p.output].add (p.bytes, p.size, p.position); };

    // Every position lies below the block length the counts were made for: sort by output and
    // position in one counting pass, stable, so each output takes its messages in one pass.
    // Unprepared, or a longer block than prepared: added as they came (right, only slower).
    int maxPosition = 0;
    for (const auto& p : pending)
        maxPosition = juce::jmax (maxPosition, (int) p.position);

    if (maxPosition >= countedSamples)
    {
        for (const auto& p : pending)
            add (p);
        pending.clear();
        return;
    }

    const int width = countedSamples;
    std::fill (counts.begin(), counts.end(), 0);
    for (const auto& p : pending)
        ++counts[(size_t) (p.output * width + p.position + 1)];
    for (size_t i = 1; i < counts.size(); ++i)
        counts[i] += counts[i - 1];

    sorted.resize (pending.size());
    for (const auto& p : pending)
        sorted[(size_t) counts[(size_t) (p.output * width + p.position)]++] = p;

    // Each output's messages, now in order: into an empty output in one resize (the usual case),
    // else each after what the output holds at its position.
    for (size_t first = 0; first < sorted.size();)
    {
        const int output = sorted[first].output;
        size_t end = first;
        int bytes = 0;
        while (end < sorted.size() && sorted[end].output == output)
            bytes += MidiBufferTools::recordHeaderBytes + sorted[end++].size;

        auto* target = output < midi.size() ? midi.getUnchecked (output) : nullptr;
        if (target != nullptr && target->data.isEmpty())
        {
            target->data.resize (bytes);
            auto* record = target->data.begin();
            for (size_t i = first; i < end; ++i)
            {
                const auto& p = sorted[i];
                juce::writeUnaligned<juce::int32> (record, (juce::int32) p.position);
                juce::writeUnaligned<juce::uint16> (record + sizeof (juce::int32), (juce::uint16) p.size);
                std::memcpy (record + MidiBufferTools::recordHeaderBytes, p.bytes, p.size);
                record += MidiBufferTools::recordHeaderBytes + p.size;
            }
        }
        else
        {
            for (size_t i = first; i < end; ++i)
                add (sorted[i]);
        }
        first = end;
    }

    pending.clear();
}

} // namespace brivota
