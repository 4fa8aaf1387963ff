#pragma once

#include <atomic>
#include <memory>
#include <vector>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/AudioProcessorGraph.h"
#include "engine/MidiBackend.h"
#include "engine/MidiBlockClock.h"
#include "engine/MidiMessageQueue.h"

namespace brivota
{

template <typename FloatType> class GraphRenderSequence;

/** The node through which the graph meets the outside: the audio device's channels, one MIDI
    device or all of them, and in the plug-in edition the host's MIDI and parameters.

    MIDI input nodes collect their devices' messages and release them into the graph at each
    block; MIDI output nodes send what reaches them to their devices. Devices are held by shared
    ownership, so an output closed elsewhere is never used after its close.

    With a MIDI block clock (given by the binding) and a block related to it, MIDI keeps its
    sample both ways: a message that arrived at a frame of the clock is released at its sample
    one cycle later, and a message at sample p of the block is sent for frame p of the next
    cycle. Otherwise messages are placed by their time stamps and sent at once.

    An input node's device messages wait in a queue of its own from its first preparation on,
    however long the graph does not run (an xrun, a server restart, a device change): each
    reaches the graph once, in the order it arrived; one that waited longer than a block goes
    at the block's start. Only a full queue drops (and counts) what comes. */
class AudioProcessorGraph::AudioGraphIOProcessor : public juce::AudioPluginInstance,
                                                   public juce::MidiMessageCollector,
                                                   public FrameStampedMidiReceiver
{
public:
    enum IODeviceType
    {
        audioInputNode = 0,
        audioOutputNode = 1,
        midiInputNode = 2,
        midiOutputNode = 3,
        midiInputFromHostNode = 4,
        midiOutputToHostNode = 5,
        parametersInputNode = 6,
        parametersOutputNode = 7,
        midiInputAggregatedNode = 8,
        midiOutputAggregatedNode = 9
    };

    using MidiOutputHandle = std::shared_ptr<MidiBackend::Output>;

    AudioGraphIOProcessor (IODeviceType type, const juce::String& deviceName = {}, double sampleRate = 48000.0);
    ~AudioGraphIOProcessor() override;

    IODeviceType getType() const noexcept { return type; }
    const juce::String& getDeviceName() const noexcept { return deviceName; }
    AudioProcessorGraph* getParentGraph() const noexcept { return graph; }

    /** Name and category of a type; "" and "Other" outside the table. */
    static juce::String getTypeName (int type);
    static juce::String getTypeCategory (int type);

    bool isInput() const noexcept;
    bool isOutput() const noexcept;

    /** Called by the node when it joins a graph: takes the graph's channel counts. */
    void setParentGraph (AudioProcessorGraph*);

    /** The block work, on the running sequence. */
    template <typename FloatType>
    void processAudio (GraphRenderSequence<FloatType>& sequence, juce::AudioBuffer<FloatType>& audio, juce::MidiBuffer& midi);

    /** Sends the buffer's messages at once, in order, to the bound output or, for the
        aggregated node, to every output of its list. */
    void sendToMidiOutputs (const juce::MidiBuffer& buffer);

    /** The same, each message for its sample of a block placed on a MIDI clock: the frame of
        its sample plus the latency. Sent at once when the block is not related to the clock. */
    void sendToMidiOutputs (const juce::MidiBuffer& buffer, const MidiBlockClock::Block& block);

    /** A message from a device with a frame clock (on the device's MIDI thread): queued with
        its frame, to be released on its sample; placed by its time stamp when it cannot be. */
    void handleFrameStampedMidiMessage (const juce::MidiMessage& message, MidiFrameStamp arrival) override;

    /** A message from a device without a frame clock (on the device's MIDI thread): queued, to
        be placed by its time stamp. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Asks for All Notes Off and a Note Off for every note, on every channel, at the next
        block the node renders, however long that takes (processing suspended, device stalled). */
    void sendMidiPanicToOutputs();

    /** The panic's part in an input node: what its devices sent before this call and no block
        has taken yet never reaches the graph. Any thread. */
    void dropPendingDeviceMessages() noexcept;

    //==============================================================================
    /** Binding (message thread): swapped in under the graph's callback lock; the old device is
        released outside it. */
    void setBoundOutput (MidiOutputHandle output);
    MidiOutputHandle getBoundOutput() const;
    void setAggregatedOutputs (std::vector<MidiOutputHandle> outputs);
    void addAggregatedOutput (MidiOutputHandle output);
    void removeAggregatedOutput (const MidiBackend::Output* output);
    std::vector<MidiOutputHandle> getAggregatedOutputs() const;

    /** The clock of the device manager whose devices the node is bound to (message thread). */
    void setMidiBlockClock (std::shared_ptr<MidiBlockClock> clock);
    std::shared_ptr<MidiBlockClock> getMidiBlockClock() const { return blockClock; }

    /** Bytes of device MIDI an input node holds between its devices' threads and its block. */
    static constexpr int deviceQueueBytes = 64 * 1024;

    /** The host's parameter list (plug-in edition, types 6 and 7); null otherwise. */
    const juce::Array<juce::AudioProcessorParameter*>* hostParameters = nullptr;

    //==============================================================================
    const juce::String getName() const override;
    void fillInPluginDescription (juce::PluginDescription&) const override;
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    template <typename FloatType>
    void processWithGraphSequence (juce::AudioBuffer<FloatType>&, juce::MidiBuffer&);

    template <typename Function>
    void changeBinding (Function&& change);

    /** Sets the collector to the sample rate, with its storage reserved; what is queued is
        kept unless the rate changes or the storage is reserved now, at the first preparation. */
    void resetCollector (double sampleRate);

    /** Queues a device message; false when the node has no queue yet. */
    bool queueDeviceMessage (const juce::MidiMessage& message, MidiFrameStamp arrival);

    /** Moves the device messages due in this block into midi, in the order they arrived: on
        their frames when the block is on their clock, otherwise by their time stamps. */
    void releaseDeviceMessages (int numSamples, juce::MidiBuffer& midi);

    /** A device message's arrival: its frame (epoch 0: no frame) and its time stamp. */
    struct DeviceStamp
    {
        juce::uint32 frame, epoch;
        double seconds;
    };

    const IODeviceType type;
    AudioProcessorGraph* graph = nullptr;
    const juce::String deviceName;

    MidiOutputHandle boundOutput;
    std::vector<MidiOutputHandle> aggregatedOutputs;
    juce::MidiBuffer collected; // the collector's messages of one output block, reserved
    // Not queued in the collector: it drops what waited longer than 32 blocks.
    std::atomic<bool> panicRequested { false };
    std::shared_ptr<MidiBlockClock> blockClock;
    // Input nodes: the devices' queue, made once at the first preparation and kept; until then
    // messages go to the collector.
    std::unique_ptr<MidiMessageQueue> deviceQueue;
    std::atomic<MidiMessageQueue*> deviceQueueForDevices { nullptr };
    std::atomic<juce::uint64> deviceMessagesQueued { 0 }, dropDeviceMessagesUpTo { 0 };
    juce::uint64 deviceMessagesTaken = 0;   // audio thread
    juce::HeapBlock<juce::uint8> releaseScratch;
    juce::CriticalSection unboundLock; // guards the binding while the node is in no graph
    double collectorRate = 0.0;        // the rate the collector counts in (message thread)
    bool collectorReserved = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioGraphIOProcessor)
};

using AudioGraphIOProcessor = AudioProcessorGraph::AudioGraphIOProcessor;

/** The 16 x 129 panic messages (per channel: All Notes Off, then Note Off for notes 0 to 127),
    all at position 0, replacing the node's queue of pending MIDI under the graph's lock. */
void midiPanicMessages (AudioProcessorGraph& graph, AudioProcessorGraph::Node& node);

/** The panic messages of one channel after another, in the order they are sent. */
juce::MidiBuffer makeMidiPanicBuffer();

} // namespace brivota
