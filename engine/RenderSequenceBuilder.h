#pragma once

#include <unordered_map>
#include <vector>

#include "engine/AudioProcessorGraph.h"
#include "engine/GraphRenderSequence.h"

namespace brivota
{

/** Turns the graph's nodes and wires into a render sequence: orders the nodes, assigns a pool
    slot to every audio channel, MIDI port and value port, and compensates audio latency.
    Lives only while it builds, which it does in its constructor, on the message thread. */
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
    };

    using Pool = std::vector<Assigned>;

    struct Endpoint
    {
        NodeID nodeID;
        int channel;
    };

    /** One use of an output: the step of the node it feeds and the input channel there. */
    struct Use
    {
        int step;
        int channel;
    };

    static std::uint64_t key (NodeID id, int channel) noexcept
    {
        return ((std::uint64_t) id << 32) | (std::uint32_t) channel;
    }

    void orderNodes();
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
    static int getFreeBuffer (Pool& pool);
    bool isBufferNeededLater (int step, int inputChannelToIgnore, NodeID nodeID, int channel) const;
    void markAnyUnusedBuffersAsFree (Pool& pool, int step);
    int getNodeDelay (NodeID id) const;
    int getInputLatencyForNode (const Node& node) const;
    bool isValidInput (const Node& node, int channel) const;

    Pool audioBuffers, midiBuffers, valueBuffers;
    std::unordered_map<NodeID, int> delays;
    std::unordered_map<std::uint64_t, std::vector<Endpoint>> sourcesByInput;
    std::unordered_map<std::uint64_t, std::vector<Use>> usesByOutput;
    std::unordered_map<NodeID, std::vector<NodeID>> sourceNodesOf;
};

extern template class RenderSequenceBuilder<float>;
extern template class RenderSequenceBuilder<double>;

} // namespace brivota
