#pragma once

#include <queue>
#include <unordered_map>
#include <vector>

#include "engine/AudioProcessorGraph.h"
#include "engine/GraphRenderSequence.h"

namespace brivota
{

/** Turns the graph's nodes and wires into a render sequence: orders the nodes, assigns a pool
    slot to every audio channel, MIDI port and value port, and compensates audio latency.
    Lives only while it builds, which it does in its constructor, on the message thread.

    Every step is indexed (wires by input, uses by output, slots by endpoint, free slots in a
    heap, slot releases by step), so a build grows with the number of nodes and wires, not
    with its square. */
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
    static juce::Array<Node*> orderNodes (const juce::ReferenceCountedArray<Node>& nodes);

    AudioProcessorGraph& graph;
    GraphRenderSequence<FloatType>& sequence;
    juce::Array<Node*> orderedNodes;
    int totalLatency = 0;

private:
    struct Assigned
    {
        NodeID nodeID;
        int channel;

        bool isFree() const noexcept { return nodeID == freeNodeID; }
        bool operator== (const Assigned& o) const noexcept { return nodeID == o.nodeID && channel == o.channel; }
    };

    struct Endpoint
    {
        NodeID nodeID;
        int channel;
    };

    /** The uses of one output: the last step that reads it and the input channels read there. */
    struct Uses
    {
        int lastStep = -1;
        std::vector<int> channelsAtLastStep;
    };

    /** One pool: its entries, the free slots (lowest first), where each output lies, and the
        entries to release after each step. */
    struct Pool
    {
        std::vector<Assigned> entries;
        std::priority_queue<int, std::vector<int>, std::greater<int>> freeSlots;
        std::unordered_map<std::uint64_t, int> slotOf;
        std::vector<std::vector<std::pair<int, Assigned>>> releases;
    };

    static std::uint64_t key (NodeID id, int channel) noexcept
    {
        return ((std::uint64_t) id << 32) | (std::uint32_t) channel;
    }

    void indexConnections();
    void createRenderingOpsForNode (Node& node, int step);
    int findBufferForInputAudioChannel (Node& node, int inputChannel, int step, int maxLatency);
    int findBufferForInputMidiChannel (Node& node, int step, int channel) { return findBufferForInputEventChannel (node, step, channel, true); }
    int findBufferForInputValueChannel (Node& node, int step, int channel) { return findBufferForInputEventChannel (node, step, channel, false); }
    // MIDI and value inputs follow one rule, with the pool and operations of their kind.
    int findBufferForInputEventChannel (Node& node, int step, int channel, bool isMidi);

    const std::vector<Endpoint>& getSourcesForChannel (const Node& node, int channel) const;
    Pool& poolFor (int channel) noexcept;
    int findSlot (const Endpoint& source, int inputKind);
    int getFreeBuffer (Pool& pool);
    void assign (Pool& pool, int slot, Assigned entry);
    bool isBufferNeededLater (int step, int inputChannelToIgnore, NodeID nodeID, int channel) const;
    void markAnyUnusedBuffersAsFree (Pool& pool, int step);
    int getNodeDelay (NodeID id) const;

    using Clears = typename GraphRenderSequence<FloatType>::ClearsBeforeProcess;

    /** Empties a slot of the node being built as its operation starts. */
    void clearBeforeProcess (int kind, int port, int slot);
    Clears nodeClears;
    int getInputLatencyForNode (const Node& node) const;
    bool isValidInput (const Node& node, int channel) const;

    Pool audioBuffers, midiBuffers, valueBuffers;
    int currentStep = 0;
    std::unordered_map<NodeID, int> delays;
    std::unordered_map<std::uint64_t, std::vector<Endpoint>> sourcesByInput;
    std::unordered_map<std::uint64_t, Uses> usesByOutput;
};

extern template class RenderSequenceBuilder<float>;
extern template class RenderSequenceBuilder<double>;

} // namespace brivota
