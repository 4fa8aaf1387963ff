#pragma once

#include "blocks/midi_generators/RandomDraws.h"
#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Sends random channel messages: each firing puts one message on each typed output (note-on,
    note-off, controller, program change, channel pressure, key pressure, pitch bend), one of
    the trigger's type and one of a random type, each at a random position in the block. The
    clone of a trigger has the length of its kind (two bytes for a program change or channel
    pressure); a system message, which has no channel kind, is not cloned.

    An output gets at most what its buffer has room for in a block (MidiBufferTools); the
    messages beyond are dropped and counted.

    It fires once per event at its input ("useInputAsClock"), or, without a trigger, at most
    once per block with the chance that makes "probability" the average firings per second.
    Channel and data bytes are random or fixed, one switch each. No editor: the user sets it
    through its parameters. */
class MIDIRandomGenerator : public MidiTransformBlock
{
public:
    /** The outputs, in the order of the ports. */
    enum Output
    {
        noteOnOut, noteOffOut, controllerOut, programOut, channelPressureOut, keyPressureOut, pitchBendOut,
        clonedOut, randomTypeOut,
        numOutputs
    };

    MIDIRandomGenerator();
    ~MIDIRandomGenerator() override;

    static juce::String getIdentifier() { return "MIDI Random Generator"; }
    static juce::PluginDescription getPluginDescription()
    {
        return makeBlockDescription (getIdentifier(), true, true, "MIDI Generator");
    }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return numOutputs; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Channel (0 to 15) and the two data bytes of one message. */
    struct MessageBytes
    {
        int channel = 0, data1 = 0, data2 = 0;
    };

    /** The switches and manual values as they stand at a firing. */
    struct Settings
    {
        bool channelRandom, data1Random, data2Random;
        int channel, data1, data2;
    };

    // One output's share of a block: its messages in firing order, each as its position, the
    // body of its record (length, status, data 1) in one number and its data 2, and the
    // bytes its buffer has room for.
    struct OutputQueue
    {
        juce::uint32* at = nullptr;
        juce::uint32* bodies = nullptr;
        juce::uint8* lastBytes = nullptr;
        int count = 0;
        int room = 0;
    };


    /** The bytes of one output's message: random for the switches that are on (drawn in the
        order channel, data 1, data 2), else the trigger's (a byte it lacks reads 0), else the
        manual values. trigger is null in rate mode. */
    MessageBytes chooseMessageBytes (const juce::MidiMessageMetadata* trigger) noexcept;

    /** The random source, for tests that need the draws to repeat. */
    void setSeed (juce::int64 seed) noexcept { randomSource.setSeed (seed); }

    juce::AudioParameterBool* useInputAsClock = nullptr;
    juce::AudioParameterFloat* probability = nullptr;
    juce::AudioParameterBool* isChanRand = nullptr;
    juce::AudioParameterInt* chanNum = nullptr;
    juce::AudioParameterBool* isData1Rand = nullptr;
    juce::AudioParameterInt* data1Num = nullptr;
    juce::AudioParameterBool* isData2Rand = nullptr;
    juce::AudioParameterInt* data2Num = nullptr;

private:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

    // The input's buffer is output 0's too: the triggers are taken from it in the walk over
    // them (processMidiMessages).
    bool stagesMidiInputs() const override { return false; }

    /** The events of the input past the block go back to its buffer (output 0's), after the
        walk over the triggers met them. */
    void returnEventsPastTheBlock (juce::MidiBuffer& port, juce::MidiBuffer& triggers, int numSamples) noexcept;

    /** Room for messagesPerOutput messages per output and counts for blocks of blockSize. */
    void reserveQueues (int messagesPerOutput, int blockSize);

    /** Every output starts the block empty of pending messages, with its buffer's room. */
    void startBlock (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept;

    /** How many firings take their draws at once. */
    static constexpr int maxBatch = RandomDraws::maxRows;

    /** The most draws a firing takes: four per output and a type for the random one. */
    static constexpr int maxDrawsPerFiring = 4 * numOutputs + 1;

    /** What the firings of a batch take from their triggers, one array per byte: the bytes
        that are not drawn, as raw draws that scale to them (channel << 28, data << 25), and
        the clone's length | status << 16 (0: no clone). */
    struct Firings
    {
        juce::uint32 channel[maxBatch], data1[maxBatch], data2[maxBatch], cloneKind[maxBatch];
    };

    /** Firing index of the batch, from a trigger's bytes (null in rate mode). */
    void setFiring (int index, const Settings& s, const juce::uint8* trigger, int numBytes) noexcept;

    /** Firings 0 to count - 1 of the batch: a message for every wired output each. */
    void fire (const Settings& s, int count, int numSamples) noexcept;

    /** Each output's messages into its buffer in position order (in firing order at one
        position), after what the buffer holds at each position. size is the length of every
        message of the output, 0 where it varies. */
    void writeOutputs (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) noexcept;
    void writeOutput (juce::MidiBuffer& target, const OutputQueue& queue, int size, int numSamples) noexcept;

    juce::Random randomSource;
    RandomDraws draws;
    Firings firings;
    juce::uint32 columns[maxDrawsPerFiring * maxBatch];

    // Room for every message an output buffer can hold in a block, per output, and two byte
    // counts per position of the prepared block size (see writeOutput); made by prepareToPlay.
    juce::HeapBlock<juce::uint32> positionStorage, bodyStorage;
    juce::HeapBlock<juce::uint8> lastByteStorage;
    int pendingPerOutput = 0;
    juce::HeapBlock<int> countStorage;
    juce::HeapBlock<juce::uint8> recordStorage;
    int countedSamples = 0;
    OutputQueue queues[numOutputs];
    juce::uint64 wired = 0;
    int numWired = 0;
    int droppedInBlock = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIRandomGenerator)
};

} // namespace brivota
