#pragma once

#include <queue>
#include <vector>

#include "engine/AudioProcessorGraph.h"
#include "engine/GraphRenderSequence.h"
#include "engine/RenderOpMemory.h"

namespace brivota
{

/** Turns the graph's nodes and wires into a render sequence: orders the nodes, assigns a pool
    slot to every audio channel, MIDI port and value port, and compensates audio latency.
    Lives only while it builds, which it does in its constructor, on the message thread.

    Every step is indexed (wires by input, uses by output, slots by output, free slots in a
    heap, slot releases by step) in flat tables by processing step, so a build grows with the
    number of nodes and wires, not with its square, and allocates little. */
template <typename FloatType>
class RenderSequenceBuilder
{
public:
    using NodeID = AudioProcessorGraph::NodeID;
    using Node = AudioProcessorGraph::Node;

    RenderSequenceBuilder (AudioProcessorGraph& graph, GraphRenderSequence<FloatType>& sequence);

    /** Pool entry markers. */
    static constexpr NodeID anonNodeID = 0x7ffffffd;      // held, but by no real output
    static constexpr NodeID zeroNodeID = 0x7ffffffe;      // the read-only empty slot 0
    static constexpr NodeID freeNodeID = 0x7fffffff;

    /** The processing order: each node of the graph, taken in stored order, goes before the
        first node already ordered that it feeds (directly or not), else at the end. */
    static RenderOpMemory::ScratchVector<Node*> orderNodes (const juce::ReferenceCountedArray<Node>& nodes);

    AudioProcessorGraph& graph;
    GraphRenderSequence<FloatType>& sequence;
    RenderOpMemory::ScratchVector<Node*> orderedNodes;
    int totalLatency = 0;

private:
    /** A pool entry: the output whose data the slot holds (the marker IDs aside), and that
        output's record of uses when it has one. */
    struct Assigned
    {
        NodeID nodeID;
        int channel;
        int output = -1;

        bool isFree() const noexcept { return nodeID == freeNodeID; }
        bool operator== (const Assigned& o) const noexcept { return nodeID == o.nodeID && channel == o.channel; }
    };

    /** The source end of a wire, with the processing step of its node. */
    struct Source
    {
        NodeID nodeID;
        int channel;
        int step;
    };

    /** A wire as its destination sees it. */
    struct Input
    {
        int channel;
        Source source;
    };

    /** The sources of one input, in the order of the graph's wire list. */
    struct Sources
    {
        const Input* first = nullptr;
        const Input* last = nullptr;

        bool empty() const noexcept { return first == last; }
        size_t size() const noexcept { return (size_t) (last - first); }
        const Source& operator[] (size_t i) const noexcept { return first[i].source; }
        const Source& front() const noexcept { return first->source; }
    };

    /** An output that some later input reads: the last step that reads it, the input channels
        read there, and the slot that holds it while it does. */
    struct Output
    {
        int channel;
        int lastStep;
        int firstLastChannel, endLastChannel;
        int slot = -1;
    };

    // The working tables of a build; in the build's scratch memory (RenderOpMemory).
    template <typename Type>
    using Table = RenderOpMemory::ScratchVector<Type>;

    struct Pool
    {
        Table<Assigned> entries;
        std::priority_queue<int, Table<int>, std::greater<int>> freeSlots; // lowest first
    };

    /** An entry to free after a step, if its slot still holds it. */
    struct Release
    {
        Pool* pool;
        int slot;
        Assigned entry;
        int next;
    };

    void indexConnections();
    void createRenderingOpsForNode (Node& node, int step);
    int findBufferForInputAudioChannel (Node& node, int inputChannel, int step, int maxLatency);
    int findBufferForInputMidiChannel (Node& node, int step, int channel) { return findBufferForInputEventChannel (node, step, channel, true); }
    int findBufferForInputValueChannel (Node& node, int step, int channel) { return findBufferForInputEventChannel (node, step, channel, false); }
    // MIDI and value inputs follow one rule, with the pool and operations of their kind.
    int findBufferForInputEventChannel (Node& node, int step, int channel, bool isMidi);

    Sources getSourcesForChannel (int step, int channel) const noexcept;
    int findOutput (int step, int channel) const noexcept;
    int findSlot (const Source& source, int inputKind) const noexcept;
    int getFreeBuffer (Pool& pool);
    void assign (Pool& pool, int slot, Assigned entry);
    bool isBufferNeededLater (int step, int inputChannelToIgnore, const Source& output) const noexcept;
    void markAnyUnusedBuffersAsFree (int step);
    int getNodeDelay (const Source& source) const noexcept;
    int getInputLatencyForNode (int step) const noexcept;
    bool isValidInput (const Node& node, int channel) const;

    using Clears = typename GraphRenderSequence<FloatType>::ClearsBeforeProcess;

    /** Empties a slot of the node being built as its operation starts. */
    void clearBeforeProcess (int kind, int port, int slot);
    Clears nodeClears;

    Pool audioBuffers, midiBuffers, valueBuffers;
    int currentStep = 0;

    // By step: the node's wires in (inputStart), the outputs read later (outputStart), the
    // node's delay, and the first of the entries to free after it.
    Table<Input> inputs;
    Table<int> inputStart;
    Table<Output> outputs;
    Table<int> outputStart;
    Table<int> lastChannels;
    Table<int> delays;
    Table<int> firstRelease;
    Table<Release> releases;

    // The slot lists of the node being built.
    juce::Array<int> audioSlots, midiSlots, valueSlots;
};

extern template class RenderSequenceBuilder<float>;
extern template class RenderSequenceBuilder<double>;

} // namespace brivota
