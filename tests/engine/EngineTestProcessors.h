#pragma once

#include "support/PlainProcessor.h"

#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>
#include "framework/TestBlocks.h"

namespace brivota::test
{

/** A stand-in for a hosted plug-in: audio channels, MIDI, latency, parameters and programs as
    told; it records what it was given and can add a fixed value to its audio. */
class FakeHostedProcessor : public brivota::test::PlainProcessor
{
public:
    FakeHostedProcessor (bool acceptsMidiIn = true, bool producesMidiOut = true, bool withBypass = false,
                         int numIns = 2, int numOuts = 2)
        : PlainProcessor (makeBuses (numIns, numOuts)),
          accepts (acceptsMidiIn), produces (producesMidiOut)
    {
        // Without this parameter getBypassParameter returns null, which is how a plug-in without
        // its own bypass looks to a host.
        if (withBypass)
        {
            auto p = std::make_unique<juce::AudioParameterBool> ("bypass", "Bypass", false);
            // The plain pointer is taken before release, as addParameter hands ownership to the
            // processor. Since this happens in the constructor, bypass is parameter 0 and those
            // from addParameters follow it.
            bypass = p.get();
            addParameter (p.release());
        }
    }

    static BusesProperties makeBuses (int numIns, int numOuts)
    {
        BusesProperties buses;
        // A count of 0 creates no bus at all instead of an empty one. withInput returns a changed
        // copy, so the result must be assigned back.
        if (numIns > 0)  buses = buses.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (numIns));
        if (numOuts > 0) buses = buses.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (numOuts));
        return buses;
    }

    /** Adds plain float parameters 0..1, all at 0. */
    void addParameters (int count)
    {
        // A count of 3 gives the IDs p0, p1 and p2. Numbering restarts at p0 on each call, so call
        // this once per processor to keep the IDs unique.
        for (int i = 0; i < count; ++i)
        {
            auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("p" + juce::String (i), 1), "P" + juce::String (i),
                                                                  juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
            addParameter (p.release());
        }
    }

    const juce::String getName() const override { return "Fake Synth"; }
    void prepareToPlay (double, int) override { ++prepareCalls; }
    void releaseResources() override { ++releaseCalls; }

    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override { record (audio, midi); }
    void processBlock (juce::AudioBuffer<double>& audio, juce::MidiBuffer& midi) override { record (audio, midi); }
    bool supportsDoublePrecisionProcessing() const override { return doublePrecision; }

    // Shared by the float and double overloads, so both precisions leave the same traces.
    template <typename Sample>
    void record (juce::AudioBuffer<Sample>& audio, juce::MidiBuffer& midi)
    {
        ++processCalls;
        lastNumSamples = audio.getNumSamples();
        lastNumChannels = audio.getNumChannels();
        // Counted before onProcess runs, so this is the number of incoming events, whatever the
        // hook adds or removes.
        lastMidiEvents = midi.getNumEvents();
        // Adds to the existing samples instead of replacing them: an input of 0.25 with addToAudio
        // at 0.5 leaves 0.75. Every channel in the buffer is changed, and the default of 0 leaves
        // the audio as it was.
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.getWritePointer (c)[i] += (Sample) addToAudio;
        // Runs last and may edit the buffer in place, which lets a test produce MIDI output from
        // inside the block.
        if (onProcess)
            onProcess (midi);
    }

    bool acceptsMidi() const override { return accepts; }
    bool producesMidi() const override { return produces; }
    int getNumPrograms() override { return numPrograms; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int p) override { currentProgram = p; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    bool accepts, produces;
    bool doublePrecision = false;
    // Owned by the processor's parameter list, not by this pointer.
    juce::AudioParameterBool* bypass = nullptr;
    int numPrograms = 1, currentProgram = 0;
    int prepareCalls = 0, releaseCalls = 0, processCalls = 0;
    int lastNumSamples = 0, lastNumChannels = 0, lastMidiEvents = 0;
    float addToAudio = 0.0f;
    std::function<void (juce::MidiBuffer&)> onProcess;
};

/** A block with given port counts that records the port notices it gets. */
class NoticeBlock : public ConfigurableBlock
{
public:
    // The log belongs to the caller and must outlive the block; null turns the recording off.
    // Several blocks may share one log to show the order of notices between them, but the entries
    // do not name their block.
    NoticeBlock (int audioIn, int midiIn, int valueIn, int audioOut, int midiOut, int valueOut,
                 std::vector<juce::String>* log = nullptr)
        : ConfigurableBlock ("Notice Block"), notices (log)
    {
        setCounts (audioIn, midiIn, valueIn, audioOut, midiOut, valueOut);
    }

    void portConnected (int index, bool isInput, int kind) override
    {
        ConfigurableBlock::portConnected (index, isInput, kind);
        // The number is kind plus index, so index 2 of kind 0 on the input side is logged as "in
        // 2".
        if (notices != nullptr)
            notices->push_back (juce::String (isInput ? "in " : "out ") + juce::String (kind + index));
    }

    void prepareToPlay (double rate, int size) override
    {
        ConfigurableBlock::prepareToPlay (rate, size);
        // Counted after the base class has prepared.
        ++prepareCalls;
    }

    std::vector<juce::String>* notices;
    int prepareCalls = 0;
};

} // namespace brivota::test
