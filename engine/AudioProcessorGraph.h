#pragma once

#include <atomic>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/ProcessorExtensions.h"
#include "framework/ProcessorWithProperties.h"
#include "framework/PropertyComponentsExposer.h"

namespace brivota
{

class InternalPlugin;
template <typename FloatType> class GraphRenderSequence;
struct SpareRenderBuffers;

/** The processing graph of a project: nodes holding one processor each, wires between their
    audio, MIDI and value ports, and the render sequences built from them.

    Structural edits happen on the message thread. After a change of topology the previous
    sequence keeps rendering until the message thread has built the new one, which is then
    swapped in whole under the callback lock: an edit never silences the graph, and MIDI keeps
    flowing through the old wiring meanwhile. Only the sequence of the graph's processing
    precision is built. The audio thread only ever touches the live sequence, which keeps the
    nodes it runs alive. */
class AudioProcessorGraph : public juce::AudioProcessor,
                            public juce::ChangeBroadcaster,
                            private juce::AsyncUpdater
{
public:
    using NodeID = juce::uint32;

    /** IDs from here on mark buffers in the sequence builder. */
    static constexpr NodeID firstReservedNodeID = 0x7ffffffd;

    /** Kind codes of graph channels: port index plus the kind code. */
    static constexpr int midiChannelBase = 4096;
    static constexpr int valueChannelBase = 8192;

    static int getChannelKind (int channel) noexcept
    {
        return channel >= valueChannelBase ? valueChannelBase : channel >= midiChannelBase ? midiChannelBase : 0;
    }

    class AudioGraphIOProcessor;

    //==============================================================================
    /** One end of a wire, with the end the canvas draws when the real node lies in a macro. */
    struct NodeAndChannel
    {
        NodeID nodeID = 0;
        int channel = -1;
        NodeID visibleNodeID = 0;
        int visibleChannel = -1;
        juce::String portName;
        juce::String portLabel;
        bool pinLit = false;

        /** The kind of the channel, or of the drawn channel when the channel is negative. */
        int getKind() const noexcept { return getChannelKind (channel >= 0 ? channel : visibleChannel); }
    };

    /** One wire as passed between parts of the system. Equality and order look at the two
        nodes and channels only. */
    struct Connection
    {
        Connection() = default;
        Connection (const NodeAndChannel& source, const NodeAndChannel& destination,
                    juce::uint32 colour = 0, int tension = 0, bool hidden = false, bool isMutable = false);

        NodeAndChannel source, destination;
        juce::uint32 colour = 0;
        int tension = 0;
        bool hidden = false;
        bool isMutable = false;

        bool operator== (const Connection&) const noexcept;
        bool operator!= (const Connection& other) const noexcept { return ! operator== (other); }
        bool operator< (const Connection&) const noexcept;
    };

    //==============================================================================
    class Node : public juce::ReferenceCountedObject,
                 public PropertyComponentsExposer,
                 public ProcessorWithProperties
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Node>;

        /** One wire as kept in a node, in the source's outputs and the destination's inputs. */
        struct Wire
        {
            Node* otherNode = nullptr;
            int otherChannel = 0;
            int thisChannel = 0;
            Node* otherVisibleNode = nullptr;
            int otherVisibleChannel = -1;
            juce::uint32 colour = 0;
            int tension = 0;
            bool hidden = false;
            bool isMutable = false;

            bool operator== (const Wire& w) const noexcept
            {
                return otherNode == w.otherNode && thisChannel == w.thisChannel && otherChannel == w.otherChannel;
            }
        };

        ~Node() override;

        const NodeID nodeID;

        juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

        /** The processor as a block, or null for hosted plug-ins and I/O nodes. */
        InternalPlugin* getBlock() const noexcept { return block; }

        /** The activity and pending-MIDI record of the processor. */
        ProcessorExtensions& getExtensions() const noexcept { return *extensions; }

        bool isBypassed() const noexcept;
        void setBypassed (bool shouldBeBypassed);

        /** Tells an input/output node its graph; nothing for other processors. */
        void setParentGraph (AudioProcessorGraph*) const;

        // Values of blocks live in the block; hosted processors keep them in the node.
        juce::NamedValueSet getPropertyValues() override;
        void storePropertyValue (const juce::String& name, const juce::var& value) override;
        juce::var readPropertyValue (const juce::String& name, const juce::var& defaultValue) override;
        void removePropertyValue (const juce::String& name) override;
        void clearPropertyValues() override;

        /** Stores a value without telling anyone: for the writers, which bring the stored values
            in line with what they write without that being an edit. */
        void storePropertyQuietly (const juce::String& name, const juce::var& value);

        /** The node's rows for the side panel, bound to the target (this node when null):
            "Name | ID", "Label", "Note", then "X", "Y", "Width" and "Height". */
        void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

        bool isPrepared = false;
        bool bypassed = false;
        juce::Array<Wire> inputs, outputs;

    protected:
        bool containsPropertyValue (const juce::String& name) override;

    private:
        friend class AudioProcessorGraph;
        Node (NodeID, std::unique_ptr<juce::AudioProcessor>);

        void prepare (double sampleRate, int blockSize, AudioProcessorGraph*, ProcessingPrecision);
        void unprepare();

        std::unique_ptr<juce::AudioProcessor> processor;
        InternalPlugin* block = nullptr;
        ProcessorWithProperties* processorProperties = nullptr;
        std::unique_ptr<ProcessorExtensions> ownExtensions;
        ProcessorExtensions* extensions = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Node)
    };

    //==============================================================================
    /** Port counts of a processor, as the wire rules see them. */
    struct PortCounts
    {
        int audioIns = 0, audioOuts = 0;
        int midiIns = 0, midiOuts = 0;
        int valueIns = 0, valueOuts = 0;
    };

    static PortCounts getPortCounts (const juce::AudioProcessor&);

    //==============================================================================
    AudioProcessorGraph();
    ~AudioProcessorGraph() override;

    Node::Ptr addNode (std::unique_ptr<juce::AudioProcessor> processor, NodeID wantedID = 0);
    bool removeNode (NodeID);
    /** Removes the nodes listed (IDs of no node are passed over) in one pass over the graph, as
        removeNode would one by one; returns how many went. Message thread. */
    int removeNodes (const juce::Array<NodeID>&);
    void clear();

    int getNumNodes() const noexcept { return nodes.size(); }
    Node* getNode (int index) const noexcept { return nodes[index].get(); }
    Node* getNodeForId (NodeID) const;
    const juce::ReferenceCountedArray<Node>& getNodes() const noexcept { return nodes; }

    /** Puts the listed nodes first, in the order of the list; the others follow in their own
        order. Returns whether the order changed. Message thread. */
    bool orderNodes (const juce::Array<NodeID>& order);
    NodeID getLastNodeID() const noexcept { return lastNodeID; }

    /** Keeps IDs up to this one from being handed out to new nodes (IDs that a project file
        still refers to although their nodes could not be created). */
    void reserveNodeIDsUpTo (NodeID id) noexcept;

    /** Called by whoever changes what the render depends on; any thread. */
    void topologyChanged();

    bool isGraphPrepared() const noexcept { return isPrepared.load() != 0; }
    int getPendingTopologyChanges() const noexcept { return pendingTopologyChanges.load(); }

    //==============================================================================
    bool canConnect (const Connection&, bool allowExisting, bool allowMixedKinds) const;
    bool canConnectChannels (Node* source, int sourceChannel, Node* destination, int destinationChannel,
                             bool allowExisting, bool allowMixedKinds) const;
    bool addConnection (const Connection&);
    bool removeConnection (const Connection&);
    bool disconnectNode (NodeID);
    bool isConnected (const Connection&) const;
    bool isAnInputTo (const Node& source, const Node& destination, int recursionDepth) const;
    bool isAnInputTo (const Node& source, const Node& destination) const;
    std::vector<Connection> getConnections() const;
    void getNodeConnections (const Node&, std::vector<Connection>&) const;
    bool isLegal (const Node& source, int sourceChannel, const Node& destination, int destinationChannel) const;
    /** What a mutable wire must hold: two distinct nodes and, at each end, a channel whose
        position exists among that side's ports of some kind. */
    static bool isPlausibleMutableWire (const Node& source, int sourceChannel, const Node& destination, int destinationChannel);
    bool removeIllegalConnections();
    void renumberPinConnections (NodeID, int removedChannel, int insertedChannel, bool inputSide);

    //==============================================================================
    const juce::String getName() const override { return "MIDI Graph"; }
    void prepareToPlay (double sampleRate, int estimatedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** The rebuild, on the message thread. */
    void handleAsyncUpdate() override;

    /** Runs a rebuild that is due now instead of later (message thread). */
    void rebuildNowIfPending() { handleUpdateNowIfNeeded(); }

    /** Builds and swaps in the render sequences, preparing nodes that are not prepared. */
    void buildRenderingSequence();

    GraphRenderSequence<float>* getRenderSequenceFloat() const noexcept { return renderSequenceFloat.get(); }
    GraphRenderSequence<double>* getRenderSequenceDouble() const noexcept { return renderSequenceDouble.get(); }

    /** MIDI and value events dropped on the audio thread because a buffer of the render path
        was full (its reserve is never grown there), since the program started: the counter
        for the shell to show. While a graph is prepared, new drops are also written to the
        program's log once a second (reportDroppedEvents). */
    static juce::int64 getNumDroppedEvents() noexcept;

    /** Writes the drops since the last report to the log, if any; message thread. Each drop
        is reported once, whichever graph reports it. Returns the number reported. */
    juce::int64 reportDroppedEvents();

private:
    template <typename FloatType>
    void processBlockOf (juce::AudioBuffer<FloatType>&, juce::MidiBuffer&,
                         std::unique_ptr<GraphRenderSequence<FloatType>>&);

    /** Takes the live sequences out under the callback lock: the graph renders silence. */
    void dropRenderSequences();

    /** Deletes sequences that no longer render, keeping their buffers for the next ones. */
    void retire (std::unique_ptr<GraphRenderSequence<float>>, std::unique_ptr<GraphRenderSequence<double>>);
    void postPortConnected (const Node& source, int sourceChannel, const Node& destination, int destinationChannel);
    void deliverPortNotices();
    static void removeWire (juce::Array<Node::Wire>& wires, const Node::Wire& wire);
    static Node::Wire* findMatchingRecord (Node& node, bool inInputs, Node* other, int thisChannel, int otherChannel);
    static Connection makeConnection (const Node::Wire& record, const Node& node, bool isInputRecord, const Node::Wire* partner);
    bool liveSequenceRuns (const juce::Array<Node*>& candidates) const;

    /** A port-connected notice waiting for the message loop. */
    struct PortNotice
    {
        NodeID nodeID;
        const void* identity;
        int channel;
        bool isInput;
    };

    juce::ReferenceCountedArray<Node> nodes;
    std::unordered_map<NodeID, Node*> nodesByID;
    std::unordered_set<const juce::AudioProcessor*> ownedProcessors;
    std::vector<PortNotice> pendingPortNotices;
    std::vector<std::pair<InternalPlugin*, juce::uint64>> wiredOutputs; // kept for the next rebuild
    NodeID lastNodeID = 0;
    bool hasReservedNodeIDs = false;
    std::unique_ptr<GraphRenderSequence<float>> renderSequenceFloat;
    std::unique_ptr<GraphRenderSequence<double>> renderSequenceDouble;
    std::unique_ptr<SpareRenderBuffers> spareBuffers;
    std::unique_ptr<juce::Timer> dropReporter;
    std::atomic<int> isPrepared { 0 };
    std::atomic<int> pendingTopologyChanges { 0 };
    std::atomic<bool> nonRealtime { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioProcessorGraph)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorGraph)
};

} // namespace brivota
