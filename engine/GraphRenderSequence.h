#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

#include "engine/AudioProcessorGraph.h"
#include "engine/RenderOpMemory.h"
#include "framework/MidiBufferTools.h"
#include "framework/ValueEventBuffer.h"

namespace brivota
{

/** The storage of MIDI and value buffers, and the memory of the operations, that a sequence no
    longer rendering has left, for the next sequence to take instead of allocating its own: a
    rebuild of thousands of buffers then neither allocates nor frees their reserves. Message
    thread only. */
struct SpareRenderBuffers
{
    juce::Array<juce::MidiBuffer> midi;
    juce::Array<ValueEventBuffer> values;
    RenderOpMemory::Spares operations;
    RenderOpMemory::Spares scratch; // of the builders
};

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

    /** How many addresses of each operation the render fetches ahead (getLinesReadFirst). */
    static constexpr int linesReadFirst = 9;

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

        /** The audio channels of the view the operation hands its node (0: no node). */
        virtual int getNumViewChannels() const noexcept { return 0; }

        /** Points the operation at the pools of the context; the sequence calls it before the
            first render after the pools were sized or dropped, so no render looks them up. */
        virtual void bind (const Context&) noexcept {}

        /** A processor left with the play head `from` is given `to` instead (a slice's play
            head lives only while its slice renders). */
        virtual void replacePlayHead (juce::AudioPlayHead* /*from*/, juce::AudioPlayHead* /*to*/) noexcept {}
        virtual void appendInfos (juce::Array<OpInfo>& infos) const = 0;

        /** The memory the operation reads first when it runs (the operation itself unless it
            says more), for the render to fetch ahead while the operation before it runs. */
        virtual void getLinesReadFirst (const void* (&lines)[linesReadFirst]) const noexcept
        {
            std::fill (std::begin (lines), std::end (lines), static_cast<const void*> (this));
        }
    };

    /** An operation that reads as one summary. */
    struct SingleOp : RenderingOp
    {
        void appendInfos (juce::Array<OpInfo>& infos) const override { infos.add (info); }
        OpInfo info;
    };

    /** Ports of a node whose slots start each block empty: cleared by the node's own
        operation just before it runs, instead of by operations of their own. A bit per port
        index, by kind; ports from 32 on keep their own clear operation. */
    struct ClearsBeforeProcess
    {
        juce::uint32 audio = 0, midi = 0, value = 0;

        static constexpr int maxPorts = 32;
        static bool fits (int port) noexcept { return port >= 0 && port < maxPorts; }
    };

    /** The MIDI of several wires added into one input: all sources merged in one pass, in
        the order of the wires. Reads as one add operation per source. */
    struct MergeMidiOp final : RenderingOp
    {
        MergeMidiOp (GraphRenderSequence& owner, int target)
            : sequence (owner), targetBuffer (target), sourceBuffers (owner.opMemory), sourcePointers (owner.opMemory) {}
        void perform (const Context& c) override;
        void bind (const Context& c) noexcept override;
        void appendInfos (juce::Array<OpInfo>& infos) const override;

        GraphRenderSequence& sequence;
        const int targetBuffer;
        RenderOpMemory::List<int> sourceBuffers;
        RenderOpMemory::List<const juce::MidiBuffer*> sourcePointers;
    };

    /** One small function over pool slots: the clear, copy and add operations. */
    template <typename Function>
    struct LambdaOp final : SingleOp
    {
        explicit LambdaOp (Function&& f) : function (std::move (f)) {}
        void perform (const Context& c) override { function (c); }
        Function function;
    };

    /** Delays one audio slot through a ring that starts silent. */
    struct DelayChannelOp final : SingleOp
    {
        DelayChannelOp (int slot, int delay);
        void perform (const Context& c) override;

        juce::HeapBlock<FloatType> buffer;
        const int channel, bufferSize;
        int readIndex = 0, writeIndex;
    };

    class ProcessOp;

    /** The pool slots of a node's ports, kept in the operations' memory. */
    class Slots
    {
    public:
        Slots() = default;
        Slots (int* s, int n) noexcept : items (s), count (n) {}

        int size() const noexcept { return count; }
        int operator[] (int i) const noexcept { return i >= 0 && i < count ? items[i] : 0; }
        int getUnchecked (int i) const noexcept { return items[i]; }
        const int* begin() const noexcept { return items; }
        const int* end() const noexcept { return items + count; }

    private:
        int* items = nullptr;
        int count = 0;
    };

    GraphRenderSequence();
    ~GraphRenderSequence();

    /** Where the operations' memory comes from while the sequence is built: the spares of the
        sequences retired before it (null: new memory). */
    void takeMemoryFrom (SpareRenderBuffers* spares) noexcept { opMemory.takeChunksFrom (spares != nullptr ? &spares->operations : nullptr); }

    /** The memory the operations take. */
    const RenderOpMemory& getOpMemory() const noexcept { return opMemory; }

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
                       const juce::Array<int>& valueBuffers, int numValue,
                       ClearsBeforeProcess clears = {});

    /** Sizes the pools for the block size; all allocation of a render happens here. Buffers
        are taken from the spares first, when given. */
    void prepareBuffers (int blockSize, SpareRenderBuffers* spares = nullptr);

    /** Hands the pools' MIDI and value buffers and the operations' memory over, once the
        sequence no longer renders: its operations go (and with them its hold on the nodes). */
    void giveBuffersTo (SpareRenderBuffers& spares);

    /** Shrinks the buffers to the least, for a graph that is no longer prepared. */
    void releaseBuffers();

    /** Renders one block; blocks longer than the prepared size are rendered in slices, each
        seeing the play head moved on by the samples before it (at the given rate). The MIDI
        handed in is read by the "MIDI Input (from host)" nodes and replaced by what the
        "MIDI Output (to host)" nodes put out: empty in a graph without them. */
    void perform (juce::AudioBuffer<FloatType>& audio, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead,
                  double sampleRate = 0.0);

    //==============================================================================
    juce::Array<OpInfo> getOpInfos() const;
    int getNumOps() const noexcept { return renderOps.size(); }
    RenderingOp* getOp (int index) const noexcept { return renderOps[index]; }

    int numBuffersNeeded = 0;
    int numMidiBuffersNeeded = 0;
    int numValueBuffersNeeded = 0;

    juce::AudioBuffer<FloatType> renderingBuffer;
    juce::AudioBuffer<FloatType> currentAudioOutputBuffer;
    // Without an "Audio Output" node nothing is mixed into that buffer: the block's audio is
    // silence, with no buffer to clear and copy (a graph of MIDI blocks only).
    bool mixesAudioOutput = false;
    juce::AudioBuffer<FloatType>* currentAudioInputBuffer = nullptr;
    juce::MidiBuffer* currentMidiInputBuffer = nullptr;
    juce::MidiBuffer currentMidiOutputBuffer;
    juce::MidiBuffer tempMIDI;
    juce::MidiBuffer hostMidiOutput; // what the host gets over the slices of a long block
    juce::Array<juce::MidiBuffer> midiBuffers;
    juce::Array<ValueEventBuffer> valueBuffers;

    /** Storage reserved for every MIDI and value buffer of the pools: dense MIDI fits, and a
        value for every sample of the prepared block size
        (ValueEventBuffer::reserveForBlockSize); what would not is dropped and counted
        (MidiBufferTools::getNumDroppedEvents). */
    static constexpr int midiBufferReserveBytes = MidiBufferTools::reservedBytes;

    /** Where the pools' MIDI and value buffers are rebuilt on the audio thread. */
    juce::MidiBuffer mergeScratch;
    ValueEventBuffer valueScratch;

    /** The MIDI and value buffers of the sequence's own besides the pools' (the host's output,
        a slice's MIDI, the merge's and the value merge's scratch), which it takes from the
        spares and gives back with the pools'. */
    static constexpr int ownMidiBuffers = 4, ownValueBuffers = 1;

private:
    // Where the operations and the lists below live (the operations go first, in the
    // destructor).
    RenderOpMemory opMemory;

public:
    /** The operations, in the order they run; they live in opMemory. */
    RenderOpMemory::List<RenderingOp*> renderOps { opMemory };

private:
    template <typename Function>
    void createOp (OpInfo info, Function&& f);

    /** Destroys every operation; their memory stays. */
    void destroyOps() noexcept;

    /** A copy of a node's slot list in the operations' memory, with zeros up to atLeast. */
    Slots makeSlots (const juce::Array<int>& slots, int atLeast);

    void renderSlice (juce::AudioBuffer<FloatType>& audio, juce::MidiBuffer& midi, juce::AudioPlayHead* playHead);

    std::vector<int> positionCounts;

    /** linesReadFirst addresses per operation, in order, and one more set at the end: made
        when the buffers are prepared, read one operation ahead by the render. A long chain's
        nodes are cold by the time they run again (each node's events pass through the cache
        in between), so without this every node waits on memory for its operation, its
        processor's flags and its queue before any work starts. */
    const void** linesAhead = nullptr; // in opMemory
    size_t numLinesAhead = 0, linesAheadCapacity = 0;
    void collectLinesAhead();

    /** The lists handed to nodes with few ports, one per length: filled just before each node
        runs, they stay in cache from node to node. Each has room for the longest, so that a
        node fills its list in one fixed-size copy. */
    static constexpr int maxSharedListLength = 4;
    juce::Array<juce::MidiBuffer*> sharedMidiLists[maxSharedListLength + 1];
    juce::Array<ValueEventBuffer*> sharedValueLists[maxSharedListLength + 1];

    /** Changes whenever the pools are sized or dropped: the operations are bound again before
        the next render. */
    juce::uint32 poolGeneration = 1, boundGeneration = 0;

    /** The audio view handed to each node in turn: filled per node instead of made and
        destroyed per node, and kept in cache from node to node. */
    juce::AudioBuffer<FloatType> nodeView;

    /** Nodes of this many channels or more get the wide view instead: JUCE's buffer keeps a
        list of that length on the heap, made anew whenever it is pointed at other channels. */
    static constexpr int wideViewChannels = 32;

    /** The view of the wide nodes, with storage reserved for the widest node of the sequence
        and the block size: pointed at a node's channels in place, it never allocates. */
    juce::AudioBuffer<FloatType> wideNodeView;
    void pointWideViewAt (FloatType* const* channels, int numChannels, int numSamples) noexcept;

    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (GraphRenderSequence)
};

/** Runs one node: blocks through their port hooks, other processors through JUCE's processing
    call with their parameters driven from value input pair 0/1 and reported on the outputs.

    The pool pointers a node works on are found once per preparation of the pools, not per
    block, and the members the render reads come first: a render of thousands of nodes is
    bound by the memory it touches per node. */
template <typename FloatType>
class GraphRenderSequence<FloatType>::ProcessOp final : public GraphRenderSequence<FloatType>::RenderingOp
{
public:
    using OtherType = std::conditional_t<std::is_same_v<FloatType, float>, double, float>;

    ProcessOp (GraphRenderSequence& sequence, const Node::Ptr& node,
               const juce::Array<int>& audioChannelsToUse, int totalChans,
               const juce::Array<int>& midiBuffersToUse, int numMidi,
               const juce::Array<int>& valueBuffersToUse, int numValue,
               ClearsBeforeProcess clears);

    void perform (const Context&) override;
    void prepare (int blockSize) override;
    int getNumViewChannels() const noexcept override { return totalChans; }
    void bind (const Context&) noexcept override;
    void appendInfos (juce::Array<OpInfo>& infos) const override;
    void getLinesReadFirst (const void* (&lines)[linesReadFirst]) const noexcept override;

    void replacePlayHead (juce::AudioPlayHead* from, juce::AudioPlayHead* to) noexcept override
    {
        if (processor.getPlayHead() == from)
            processor.setPlayHead (to);
    }

    void callProcess (juce::AudioBuffer<FloatType>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                      const juce::Array<ValueEventBuffer*>& values, int numSamples);

private:
    static constexpr int inlineAudio = 2;
    static constexpr int inlineLists = GraphRenderSequence::maxSharedListLength;

    // Read by every block's render, together: the pointers of a node with few ports lie in
    // the operation itself.
    juce::AudioProcessor& processor;
    InternalPlugin* const block;
    ProcessorExtensions& extensions;
    juce::AudioProcessorParameter* const bypassParameter;
    GraphRenderSequence& sequence;
    const ClearsBeforeProcess clears;
    const bool holdsCallbackLock;

public:
    const int totalChans, numMidi, numValue;

private:
    // The lists handed to the node: the sequence's shared ones, filled from the inline
    // pointers before each call, or the node's own.
    juce::Array<juce::MidiBuffer*>& midiList;
    juce::Array<ValueEventBuffer*>& valueList;

    FloatType* audioInline[inlineAudio] {};
    juce::MidiBuffer* midiInline[inlineLists] {};
    ValueEventBuffer* valueInline[inlineLists] {};

    // Nodes with more ports than that have lists of their own.
    std::vector<FloatType*> audioOwn;
    juce::Array<juce::MidiBuffer*> midiOwn;
    juce::Array<ValueEventBuffer*> valueOwn;

public:
    const Node::Ptr node;

    juce::Array<double> parameterCache;
    juce::Array<std::pair<int, double>> pendingParameterChanges;
    int lastProgram = -1;
    Slots audioChannelsToUse, midiBuffersToUse, valueBuffersToUse;
    juce::AudioBuffer<OtherType> tempBuffer;
    int lastParameterIndex = 0;

private:
    template <typename Sample>
    void processWith (juce::AudioBuffer<Sample>& audio, juce::MidiBuffer& midi, bool bypassed);
    void handleParameters (const juce::Array<ValueEventBuffer*>& values, int numSamples);
    void reportParameters (const juce::Array<ValueEventBuffer*>& values, int numSamples);
    const juce::Array<juce::AudioProcessorParameter*>* getParameterList() const;

    void clearPortsBeforeProcess (int numSamples) noexcept;

    bool isBypassed() const noexcept;

    FloatType* const* getAudioChannels() const noexcept { return totalChans <= inlineAudio ? audioInline : audioOwn.data(); }
    juce::MidiBuffer* const* midiInlineOrOwn() const noexcept { return numMidi <= inlineLists ? midiInline : midiOwn.getRawDataPointer(); }

    /** The lists of the node's buffers, for the call. */
    const juce::Array<juce::MidiBuffer*>& getMidiList() noexcept
    {
        if (numMidi <= inlineLists)
            copyInline (midiInline, midiList.getRawDataPointer());
        return midiList;
    }

    const juce::Array<ValueEventBuffer*>& getValueList() noexcept
    {
        if (numValue != 0 && numValue <= inlineLists)
            copyInline (valueInline, valueList.getRawDataPointer());
        return valueList;
    }

    template <typename Pointer>
    static void copyInline (Pointer const (&source)[inlineLists], Pointer* target) noexcept
    {
        static_assert (inlineLists == 4);
        const Pointer p0 = source[0], p1 = source[1], p2 = source[2], p3 = source[3];
        target[0] = p0; target[1] = p1; target[2] = p2; target[3] = p3;
    }

    AudioProcessorGraph::AudioGraphIOProcessor* const io;
};

extern template class GraphRenderSequence<float>;
extern template class GraphRenderSequence<double>;

} // namespace brivota
