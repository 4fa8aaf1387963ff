#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/AudioProcessorGraph.h"
#include "framework/MidiBufferTools.h"
#include "framework/ValueEventBuffer.h"

namespace brivota
{

/** The flat list of rendering operations of a graph for one sample type, with the pools of
    audio channels, MIDI buffers and value buffers they work on. Built and prepared on the
    message thread, then only walked by the audio thread. */
template <typename FloatType>
class GraphRenderSequence
{
public:
    using Node = AudioProcessorGraph::Node;

    /** What every operation receives. */
    struct Context
    {
        FloatType* const* audioBuffers;
        juce::MidiBuffer* midiBuffers;
        ValueEventBuffer* valueBuffers;
        juce::AudioPlayHead* audioPlayHead;
        int numSamples;
    };

    /** A readable summary of one operation, so that the shape of a sequence can be checked. */
    struct OpInfo
    {
        enum Kind
        {
            clearChannel, copyChannel, addChannel, delayChannel,
            clearMidi, copyMidi, addMidi,
            clearValue, copyValue, addValue,
            process
        };

        Kind kind;
        int source = -1;  // slot read (copy, add)
        int target = -1;  // slot written (clear, copy, add, delay)
        int delay = 0;
        AudioProcessorGraph::NodeID node = 0;

        bool operator== (const OpInfo& o) const noexcept
        {
            return kind == o.kind && source == o.source && target == o.target && delay == o.delay && node == o.node;
        }
    };

    struct RenderingOp
    {
        virtual ~RenderingOp() = default;
        virtual void perform (const Context&) = 0;
        virtual void prepare (int /*blockSize*/) {}
        virtual void appendInfos (juce::Array<OpInfo>& infos) const { infos.add (info); }
        OpInfo info;
    };

    /** The MIDI of several wires added into one input: all sources merged in one pass, in
        the order of the wires. Reads as one add operation per source. */
    struct MergeMidiOp final : RenderingOp
    {
        MergeMidiOp (GraphRenderSequence& owner, int target) : sequence (owner), targetBuffer (target) {}
        void perform (const Context& c) override;
        void appendInfos (juce::Array<OpInfo>& infos) const override;

        GraphRenderSequence& sequence;
        const int targetBuffer;
        std::vector<int> sourceBuffers;
        std::vector<const juce::MidiBuffer*> sourcePointers;
    };

    /** One small function over pool slots: the clear, copy and add operations. */
    template <typename Function>
    struct LambdaOp final : RenderingOp
    {
        explicit LambdaOp (Function&& f) : function (std::move (f)) {}
        void perform (const Context& c) override { function (c); }
        Function function;
    };

    /** Delays one audio slot through a ring that starts silent. */
    struct DelayChannelOp final : RenderingOp
    {
        DelayChannelOp (int slot, int delay);
        void perform (const Context& c) override;

        juce::HeapBlock<FloatType> buffer;
        const int channel, bufferSize;
        int readIndex = 0, writeIndex;
    };

    class ProcessOp;

    GraphRenderSequence();
    ~GraphRenderSequence();

    //==============================================================================
    void addClearChannelOp (int slot);
    void addCopyChannelOp (int source, int target);
    void addAddChannelOp (int source, int target);
    void addDelayChannelOp (int slot, int delaySamples);
    void addClearMidiBufferOp (int buffer);
    void addCopyMidiBufferOp (int source, int target);
    void addAddMidiBufferOp (int source, int target);
    void addClearValueBufferOp (int buffer);
    void addCopyValueBufferOp (int source, int target);
    void addAddValueBufferOp (int source, int target);
    void addProcessOp (const Node::Ptr& node,
                       const juce::Array<int>& audioChannels, int totalChans,
                       const juce::Array<int>& midiBuffers, int numMidi,
                       const juce::Array<int>& valueBuffers, int numValue);

    /** Sizes the pools for the block size; all allocation of a render happens here. */
    void prepareBuffers (int blockSize);

    /** Shrinks the buffers to the least, for a graph that is no longer prepared. */
    void releaseBuffers();

    /** Renders one block; blocks longer than the prepared size are rendered in slices. */
    void perform (juce::AudioBuffer<FloatType>& audio, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead);

    //==============================================================================
    juce::Array<OpInfo> getOpInfos() const;
    int getNumOps() const noexcept { return renderOps.size(); }
    RenderingOp* getOp (int index) const noexcept { return renderOps[index]; }

    int numBuffersNeeded = 0;
    int numMidiBuffersNeeded = 0;
    int numValueBuffersNeeded = 0;

    juce::AudioBuffer<FloatType> renderingBuffer;
    juce::AudioBuffer<FloatType> currentAudioOutputBuffer;
    juce::AudioBuffer<FloatType>* currentAudioInputBuffer = nullptr;
    juce::MidiBuffer* currentMidiInputBuffer = nullptr;
    juce::MidiBuffer currentMidiOutputBuffer;
    juce::MidiBuffer tempMIDI;
    juce::Array<juce::MidiBuffer> midiBuffers;
    juce::Array<ValueEventBuffer> valueBuffers;
    juce::OwnedArray<RenderingOp> renderOps;

    /** Storage reserved for every MIDI and value buffer of the pools: dense MIDI fits, what
        would not is dropped and counted (MidiBufferTools::getNumDroppedEvents). */
    static constexpr int midiBufferReserveBytes = MidiBufferTools::reservedBytes;
    static constexpr int valueBufferReserveEvents = MidiBufferTools::reservedEvents;

    /** Where the pools' MIDI and value buffers are rebuilt on the audio thread. */
    juce::MidiBuffer mergeScratch;
    ValueEventBuffer valueScratch;

private:
    template <typename Function>
    void createOp (OpInfo info, Function&& f);

    void renderSlice (juce::AudioBuffer<FloatType>& audio, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead);

    std::vector<int> positionCounts;

    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (GraphRenderSequence)
};

/** Runs one node: blocks through their port hooks, other processors through JUCE's processing
    call with their parameters driven from value input pair 0/1 and reported on the outputs. */
template <typename FloatType>
class GraphRenderSequence<FloatType>::ProcessOp : public GraphRenderSequence<FloatType>::RenderingOp
{
public:
    using OtherType = std::conditional_t<std::is_same_v<FloatType, float>, double, float>;

    ProcessOp (GraphRenderSequence& sequence, const Node::Ptr& node,
               const juce::Array<int>& audioChannelsToUse, int totalChans,
               const juce::Array<int>& midiBuffersToUse, int numMidi,
               const juce::Array<int>& valueBuffersToUse, int numValue);

    void perform (const Context&) override;
    void prepare (int blockSize) override;

    void callProcess (juce::AudioBuffer<FloatType>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                      const juce::Array<ValueEventBuffer*>& values, int numSamples);

    const Node::Ptr node;
    juce::AudioProcessor& processor;

    juce::Array<double> parameterCache;
    juce::Array<std::pair<int, double>> pendingParameterChanges;
    int lastProgram = -1;
    juce::Array<int> audioChannelsToUse, midiBuffersToUse, valueBuffersToUse;
    juce::Array<FloatType*> audioChannels;
    juce::AudioBuffer<OtherType> tempBuffer;
    const int totalChans, numMidi, numValue;
    int lastParameterIndex = 0;

private:
    template <typename Sample>
    void processWith (juce::AudioBuffer<Sample>& audio, juce::MidiBuffer& midi, bool bypassed);
    void handleParameters (const juce::Array<ValueEventBuffer*>& values, int numSamples);
    void reportParameters (const juce::Array<ValueEventBuffer*>& values, int numSamples);
    const juce::Array<juce::AudioProcessorParameter*>* getParameterList() const;

    bool isBypassed() const noexcept;

    juce::Array<juce::MidiBuffer*> midiList;
    juce::Array<ValueEventBuffer*> valueList;
    GraphRenderSequence& sequence;
    ProcessorExtensions& extensions;
    InternalPlugin* const block;
    AudioProcessorGraph::AudioGraphIOProcessor* const io;
    juce::AudioProcessorParameter* const bypassParameter;
};

extern template class GraphRenderSequence<float>;
extern template class GraphRenderSequence<double>;

} // namespace brivota
