#pragma once

#include <vector>

#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Sends random channel messages: each firing puts one message on each typed output (note-on,
    note-off, controller, program change, channel pressure, key pressure, pitch bend), one of
    the trigger's type and one of a random type, each at a random position in the block.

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

    /** One firing: a message for every output, collected until the next flush. */
    void generateMessages (const juce::Array<juce::MidiBuffer*>& midi, const juce::MidiMessageMetadata* trigger,
                           int numSamples) noexcept;

    /** Writes the collected messages into their outputs, each output's in position order (in
        firing order at one position). */
    void flush (const juce::Array<juce::MidiBuffer*>& midi) noexcept;

    // A collected message: output, position and bytes.
    struct Pending
    {
        juce::uint16 position;
        juce::uint8 output, size;
        juce::uint8 bytes[3];
    };

    // Firings collected between two flushes.
    static constexpr int firingsPerFlush = 512;

    juce::Random randomSource;
    std::vector<Pending> pending, sorted;
    std::vector<int> counts; // per output and position, for the sort
    int countedSamples = 0;  // the block length counts has room for

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIRandomGenerator)
};

} // namespace brivota
