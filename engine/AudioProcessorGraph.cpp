#include "engine/AudioProcessorGraph.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphRenderSequence.h"
#include "engine/RenderSequenceBuilder.h"
#include "framework/InternalPlugin.h"
#include "framework/TextPropertyComponent.h"

#include <algorithm>

namespace brivota
{

//==============================================================================
AudioProcessorGraph::Connection::Connection (const NodeAndChannel& s, const NodeAndChannel& d,
                                             juce::uint32 c, int t, bool h, bool m)
    : source (s), destination (d), colour (c), tension (t), hidden (h), isMutable (m)
{
}

bool AudioProcessorGraph::Connection::operator== (const Connection& o) const noexcept
{
    return source.nodeID == o.source.nodeID && source.channel == o.source.channel
        && destination.nodeID == o.destination.nodeID && destination.channel == o.destination.channel;
}

bool AudioProcessorGraph::Connection::operator< (const Connection& o) const noexcept
{
    if (source.nodeID != o.source.nodeID)           return source.nodeID < o.source.nodeID;
    if (destination.nodeID != o.destination.nodeID) return destination.nodeID < o.destination.nodeID;
    if (source.channel != o.source.channel)         return source.channel < o.source.channel;
    return destination.channel < o.destination.channel;
}

//==============================================================================
AudioProcessorGraph::Node::Node (NodeID id, std::unique_ptr<juce::AudioProcessor> p)
    : nodeID (id), processor (std::move (p))
{
    block = dynamic_cast<InternalPlugin*> (processor.get());
    processorProperties = dynamic_cast<ProcessorWithProperties*> (processor.get());

    extensions = ProcessorExtensions::find (processor.get());
    if (extensions == nullptr)
    {
        ownExtensions = std::make_unique<ProcessorExtensions> (*processor);
        extensions = ownExtensions.get();
    }

    title = processor->getName() + " Processor";
}

AudioProcessorGraph::Node::~Node()
{
    masterReference.clear();
    inputs.clear();
    outputs.clear();
    // The record is registered under the processor's address: gone before the processor is.
    ownExtensions.reset();
    processor.reset();
}

bool AudioProcessorGraph::Node::isBypassed() const noexcept
{
    if (auto* bypass = processor->getBypassParameter())
        return bypass->getValue() != 0.0f;
    return bypassed;
}

void AudioProcessorGraph::Node::setBypassed (bool shouldBeBypassed)
{
    if (auto* bypass = processor->getBypassParameter())
        bypass->setValueNotifyingHost (shouldBeBypassed ? 1.0f : 0.0f);

    bypassed = shouldBeBypassed;

    if (block != nullptr)
        block->clearOutputActivity();
    else
        extensions->outputPortActivity.set (0, 0.0);
}

void AudioProcessorGraph::Node::setParentGraph (AudioProcessorGraph* graph) const
{
    if (auto* io = dynamic_cast<AudioGraphIOProcessor*> (processor.get()))
        io->setParentGraph (graph);
}

void AudioProcessorGraph::Node::prepare (double sampleRate, int blockSize, AudioProcessorGraph* graph,
                                         ProcessingPrecision precision)
{
    if (isPrepared)
        return;

    isPrepared = true;
    setParentGraph (graph);
    processor->setProcessingPrecision (processor->supportsDoublePrecisionProcessing() ? precision
                                                                                      : singlePrecision);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
}

void AudioProcessorGraph::Node::unprepare()
{
    if (isPrepared)
    {
        isPrepared = false;
        processor->releaseResources();
    }
}

juce::NamedValueSet AudioProcessorGraph::Node::getPropertyValues()
{
    if (processorProperties != nullptr)
        return processorProperties->getPropertyValues();
    return ProcessorWithProperties::getPropertyValues();
}

void AudioProcessorGraph::Node::storePropertyValue (const juce::String& name, const juce::var& value)
{
    if (processorProperties != nullptr)
        processorProperties->setProperty (name, value, true);
    else
        ProcessorWithProperties::storePropertyValue (name, value);

    for (int i = propertyListeners.size(); --i >= 0;)
    {
        juce::WeakReference<WithProperties> listener (propertyListeners.getUnchecked (i));
        juce::MessageManager::callAsync ([listener, name, value]
        {
            if (auto* l = listener.get())
                l->propertyChanged (name, value);
        });
    }
}

juce::var AudioProcessorGraph::Node::readPropertyValue (const juce::String& name, const juce::var& defaultValue)
{
    if (processorProperties != nullptr)
        return processorProperties->readPropertyValue (name, defaultValue);
    return ProcessorWithProperties::readPropertyValue (name, defaultValue);
}

void AudioProcessorGraph::Node::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components,
                                                       WithProperties* target)
{
    auto* holder = target != nullptr ? target : static_cast<WithProperties*> (this);

    components.add (new TextPropertyComponent (holder, "NameID", "Name | ID", 64, false, false));
    components.add (new TextPropertyComponent (holder, "displayName", "Label", 64, false, true));
    components.add (new TextPropertyComponent (holder, "Note", "Note", 64000, true, true));

    for (auto* key : { "X", "Y", "Width", "Height" })
        components.add (new NumericalPropertyComponent (holder, key, key, true));

    setPropertyComponents (components);
}

void AudioProcessorGraph::Node::removePropertyValue (const juce::String& name)
{
    if (processorProperties != nullptr)
        processorProperties->removePropertyValue (name);
    else
        ProcessorWithProperties::removePropertyValue (name);
}

void AudioProcessorGraph::Node::clearPropertyValues()
{
    if (processorProperties != nullptr)
        processorProperties->clearPropertyValues();
    else
        ProcessorWithProperties::clearPropertyValues();
}

bool AudioProcessorGraph::Node::containsPropertyValue (const juce::String& name)
{
    const juce::var absent (juce::String::charToString (1) + "absent");
    return ! readPropertyValue (name, absent).equalsWithSameType (absent);
}

//==============================================================================
AudioProcessorGraph::PortCounts AudioProcessorGraph::getPortCounts (const juce::AudioProcessor& p)
{
    PortCounts c;
    if (auto* block = dynamic_cast<const InternalPlugin*> (&p))
    {
        c.audioIns = block->getNumAudioInputPorts();
        c.audioOuts = block->getNumAudioOutputPorts();
        c.midiIns = block->getNumMidiInputPorts();
        c.midiOuts = block->getNumMidiOutputPorts();
        c.valueIns = block->getNumValueInputPorts();
        c.valueOuts = block->getNumValueOutputPorts();
        return c;
    }

    // Input/output nodes and hosted plug-ins: their channels and one MIDI port per side when
    // they speak MIDI; a hosted plug-in has two value ports each way for its parameters, of the
    // I/O nodes only the host's parameter nodes have value ports.
    c.audioIns = p.getTotalNumInputChannels();
    c.audioOuts = p.getTotalNumOutputChannels();
    c.midiIns = p.acceptsMidi() ? 1 : 0;
    c.midiOuts = p.producesMidi() ? 1 : 0;

    if (auto* io = dynamic_cast<const AudioGraphIOProcessor*> (&p))
    {
        c.valueIns = io->getType() == AudioGraphIOProcessor::parametersOutputNode ? 2 : 0;
        c.valueOuts = io->getType() == AudioGraphIOProcessor::parametersInputNode ? 2 : 0;
        return c;
    }

    c.valueIns = 2;
    c.valueOuts = 2;
    return c;
}

//==============================================================================
AudioProcessorGraph::AudioProcessorGraph() = default;

AudioProcessorGraph::~AudioProcessorGraph()
{
    cancelPendingUpdate();
    dropRenderSequences();
    nodes.clear();
    masterReference.clear();
}

AudioProcessorGraph::Node* AudioProcessorGraph::getNodeForId (NodeID id) const
{
    for (auto* n : nodes)
        if (n->nodeID == id)
            return n;
    return nullptr;
}

AudioProcessorGraph::Node::Ptr AudioProcessorGraph::addNode (std::unique_ptr<juce::AudioProcessor> processor, NodeID id)
{
    if (processor == nullptr || processor.get() == this)
    {
        // Never delete ourselves through the owning pointer.
        if (processor.get() == this)
            processor.release();
        return nullptr;
    }

    if (id == 0 || id >= firstReservedNodeID)
        id = ++lastNodeID;

    for (auto* n : nodes)
    {
        if (n->getProcessor() == processor.get())
        {
            // Already owned by its node: the call must not take it away from there.
            processor.release();
            return nullptr;
        }

        if (n->nodeID == id)
            id = ++lastNodeID;
    }

    if (id > lastNodeID)
        lastNodeID = id;

    processor->setPlayHead (getPlayHead());

    Node::Ptr node (new Node (id, std::move (processor)));
    nodes.add (node);
    node->setParentGraph (this);

    if (isPrepared.load() != 0)
    {
        ++pendingTopologyChanges;
        triggerAsyncUpdate();
    }

    return node;
}

bool AudioProcessorGraph::removeNode (NodeID id)
{
    for (int i = nodes.size(); --i >= 0;)
    {
        if (nodes.getUnchecked (i)->nodeID == id)
        {
            disconnectNode (id);
            nodes.remove (i);

            if (isPrepared.load() != 0)
            {
                ++pendingTopologyChanges;
                triggerAsyncUpdate();
            }
            return true;
        }
    }
    return false;
}

void AudioProcessorGraph::reserveNodeIDsUpTo (NodeID id) noexcept
{
    if (id < firstReservedNodeID && id > lastNodeID)
    {
        lastNodeID = id;
        hasReservedNodeIDs = true;
    }
}

void AudioProcessorGraph::clear()
{
    if (nodes.isEmpty())
    {
        // IDs kept back for nodes that could not be created restart too.
        if (hasReservedNodeIDs)
            lastNodeID = 0;
        hasReservedNodeIDs = false;
        return;
    }

    lastNodeID = 0;
    hasReservedNodeIDs = false;

    for (auto* n : nodes)
    {
        n->inputs.clear();
        n->outputs.clear();
    }
    nodes.clear();
    topologyChanged();
}

void AudioProcessorGraph::topologyChanged()
{
    if (isPrepared.load() != 0)
    {
        ++pendingTopologyChanges;
        triggerAsyncUpdate();
    }
}

//==============================================================================
void AudioProcessorGraph::handleAsyncUpdate()
{
    buildRenderingSequence();
    isPrepared = 1;
    pendingTopologyChanges = 0;
    sendChangeMessage();
}

void AudioProcessorGraph::buildRenderingSequence()
{
    auto newFloat = std::make_unique<GraphRenderSequence<float>>();
    auto newDouble = std::make_unique<GraphRenderSequence<double>>();

    {
        const juce::MessageManagerLock mml;
        RenderSequenceBuilder<float> floatBuilder (*this, *newFloat);
        RenderSequenceBuilder<double> doubleBuilder (*this, *newDouble);
    }

    // The new sequences are not live yet: their buffers are sized without holding up the
    // audio thread.
    newFloat->prepareBuffers (getBlockSize());
    newDouble->prepareBuffers (getBlockSize());

    bool anyUnprepared = false;
    for (auto* n : nodes)
        anyUnprepared = anyUnprepared || ! n->isPrepared;

    if (anyUnprepared)
    {
        // Preparing a plug-in can take long: no sequence is live meanwhile, the graph is silent.
        dropRenderSequences();

        for (auto* n : nodes)
            n->prepare (getSampleRate(), getBlockSize(), this, getProcessingPrecision());
    }

    {
        const juce::ScopedLock sl (getCallbackLock());
        std::swap (renderSequenceFloat, newFloat);
        std::swap (renderSequenceDouble, newDouble);
    }
    // The old sequences die here, outside the lock.
}

void AudioProcessorGraph::dropRenderSequences()
{
    std::unique_ptr<GraphRenderSequence<float>> oldFloat;
    std::unique_ptr<GraphRenderSequence<double>> oldDouble;
    {
        const juce::ScopedLock sl (getCallbackLock());
        oldFloat = std::move (renderSequenceFloat);
        oldDouble = std::move (renderSequenceDouble);
    }
    // Deleted here, outside the lock.
}

void AudioProcessorGraph::prepareToPlay (double, int)
{
    dropRenderSequences();
    triggerAsyncUpdate();
}

void AudioProcessorGraph::releaseResources()
{
    isPrepared = 0;

    for (auto* n : nodes)
        n->unprepare();

    const juce::ScopedLock sl (getCallbackLock());
    if (renderSequenceFloat != nullptr)
        renderSequenceFloat->releaseBuffers();
    if (renderSequenceDouble != nullptr)
        renderSequenceDouble->releaseBuffers();
}

void AudioProcessorGraph::reset()
{
    const juce::ScopedLock sl (getCallbackLock());
    for (auto* n : nodes)
        n->getProcessor()->reset();
}

void AudioProcessorGraph::setNonRealtime (bool isNonRealtime) noexcept
{
    const juce::ScopedLock sl (getCallbackLock());
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    nonRealtime = isNonRealtime;
    for (auto* n : nodes)
        n->getProcessor()->setNonRealtime (isNonRealtime);
}

template <typename FloatType>
void AudioProcessorGraph::processBlockOf (juce::AudioBuffer<FloatType>& audio, juce::MidiBuffer& midi,
                                          std::unique_ptr<GraphRenderSequence<FloatType>>& sequence)
{
    if (isPrepared.load() == 0 && juce::MessageManager::existsAndIsCurrentThread())
    {
        // Rebuilt here and now: the rebuild already posted would only do it again.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }

    const int pending = pendingTopologyChanges.load();

    if (nonRealtime.load())
    {
        while (isPrepared.load() == 0)
            juce::Thread::sleep (1);

        const juce::ScopedLock sl (getCallbackLock());
        if (sequence != nullptr && pending == 0)
            sequence->perform (audio, midi, getPlayHead());
        else
        {
            audio.clear();
            midi.clear();
        }
        return;
    }

    const juce::ScopedLock sl (getCallbackLock());
    if (isPrepared.load() != 0 && sequence != nullptr && pending == 0)
        sequence->perform (audio, midi, getPlayHead());
    else
    {
        audio.clear();
        midi.clear();
    }
}

void AudioProcessorGraph::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    processBlockOf (audio, midi, renderSequenceFloat);
}

void AudioProcessorGraph::processBlock (juce::AudioBuffer<double>& audio, juce::MidiBuffer& midi)
{
    processBlockOf (audio, midi, renderSequenceDouble);
}

//==============================================================================
bool AudioProcessorGraph::canConnect (const Connection& c, bool allowExisting, bool allowMixedKinds) const
{
    auto* source = getNodeForId (c.source.nodeID);
    auto* destination = getNodeForId (c.destination.nodeID);
    return source != nullptr && destination != nullptr
        && canConnectChannels (source, c.source.channel, destination, c.destination.channel,
                               allowExisting, allowMixedKinds);
}

bool AudioProcessorGraph::canConnectChannels (Node* s, int a, Node* d, int b,
                                              bool allowExisting, bool allowMixedKinds) const
{
    if (s == nullptr || d == nullptr || a < 0 || b < 0 || s == d)
        return false;

    const int kindA = getChannelKind (a), kindB = getChannelKind (b);
    if (! allowMixedKinds && kindA != kindB)
        return false;

    auto* sp = s->getProcessor();
    auto* dp = d->getProcessor();

    if (kindA == midiChannelBase && ! sp->producesMidi())
        return false;

    const auto sc = getPortCounts (*sp);
    const int outs = kindA == 0 ? sc.audioOuts : kindA == midiChannelBase ? sc.midiOuts : sc.valueOuts;
    if (a - kindA >= outs)
        return false;

    if (kindB == midiChannelBase && ! dp->acceptsMidi())
        return false;

    const auto dc = getPortCounts (*dp);
    const int ins = kindB == 0 ? dc.audioIns : kindB == midiChannelBase ? dc.midiIns : dc.valueIns;
    if (b - kindB >= ins)
        return false;

    if (! allowExisting)
        for (auto& w : s->outputs)
            if (w.otherNode == d && w.thisChannel == a && w.otherChannel == b)
                return false;

    return true;
}

bool AudioProcessorGraph::addConnection (const Connection& c)
{
    auto* source = getNodeForId (c.source.nodeID);
    auto* destination = getNodeForId (c.destination.nodeID);
    if (source == nullptr || destination == nullptr)
        return false;

    // A mutable wire has been checked by its caller; it still needs two distinct nodes.
    if (c.isMutable ? source == destination
                    : ! canConnectChannels (source, c.source.channel, destination, c.destination.channel, true, false))
        return false;

    auto* sourceVisible = c.source.visibleNodeID != 0 ? getNodeForId (c.source.visibleNodeID) : nullptr;
    auto* destinationVisible = c.destination.visibleNodeID != 0 ? getNodeForId (c.destination.visibleNodeID) : nullptr;

    Node::Wire out;
    out.otherNode = destination;
    out.otherChannel = c.destination.channel;
    out.thisChannel = c.source.channel;
    out.otherVisibleNode = destinationVisible;
    out.otherVisibleChannel = c.destination.visibleChannel;
    out.colour = c.colour;
    out.tension = c.tension;
    out.hidden = c.hidden;
    out.isMutable = c.isMutable;
    source->outputs.add (out);

    Node::Wire in = out;
    in.otherNode = source;
    in.otherChannel = c.source.channel;
    in.thisChannel = c.destination.channel;
    in.otherVisibleNode = sourceVisible;
    in.otherVisibleChannel = c.source.visibleChannel;
    destination->inputs.add (in);

    topologyChanged();
    postPortConnected (*source, c.source.channel, *destination, c.destination.channel);
    return true;
}

void AudioProcessorGraph::postPortConnected (const Node& source, int sourceChannel,
                                             const Node& destination, int destinationChannel)
{
    // Carries IDs, not nodes: a node removed before the notice runs is simply not found.
    juce::WeakReference<AudioProcessorGraph> graph (this);
    const NodeID sourceID = source.nodeID, destinationID = destination.nodeID;
    const void* sourceIdentity = &source;
    const void* destinationIdentity = &destination;

    juce::MessageManager::callAsync ([=]
    {
        auto* g = graph.get();
        if (g == nullptr)
            return;

        auto notify = [g] (NodeID id, const void* identity, int channel, bool isInput)
        {
            auto* n = g->getNodeForId (id);
            if (n == nullptr || (const void*) n != identity)
                return;
            if (auto* block = n->getBlock())
            {
                const int kind = getChannelKind (channel);
                block->portConnected (channel - kind, isInput, kind);
            }
        };

        notify (sourceID, sourceIdentity, sourceChannel, false);
        notify (destinationID, destinationIdentity, destinationChannel, true);
    });
}

void AudioProcessorGraph::removeWire (juce::Array<Node::Wire>& wires, const Node::Wire& wire)
{
    for (int i = wires.size(); --i >= 0;)
        if (wires.getReference (i) == wire)
            wires.remove (i);
}

bool AudioProcessorGraph::removeConnection (const Connection& c)
{
    auto* source = getNodeForId (c.source.nodeID);
    auto* destination = getNodeForId (c.destination.nodeID);
    if (source == nullptr || destination == nullptr)
        return false;

    Node::Wire out;
    out.otherNode = destination;
    out.thisChannel = c.source.channel;
    out.otherChannel = c.destination.channel;

    if (! source->outputs.contains (out))
        return false;

    Node::Wire in;
    in.otherNode = source;
    in.thisChannel = c.destination.channel;
    in.otherChannel = c.source.channel;

    removeWire (source->outputs, out);
    removeWire (destination->inputs, in);
    topologyChanged();
    return true;
}

bool AudioProcessorGraph::disconnectNode (NodeID id)
{
    auto* node = getNodeForId (id);
    if (node == nullptr)
        return false;

    std::vector<Connection> wires;
    getNodeConnections (*node, wires);
    for (auto& c : wires)
        removeConnection (c);
    return ! wires.empty();
}

bool AudioProcessorGraph::isConnected (const Connection& c) const
{
    auto* source = getNodeForId (c.source.nodeID);
    auto* destination = getNodeForId (c.destination.nodeID);
    if (source == nullptr || destination == nullptr)
        return false;

    for (auto& w : source->outputs)
        if (w.otherNode == destination && w.thisChannel == c.source.channel && w.otherChannel == c.destination.channel)
            return true;
    return false;
}

bool AudioProcessorGraph::isAnInputTo (const Node& source, const Node& destination, int recursionDepth) const
{
    // Breadth first from the destination with a visited set: true when the source lies within
    // recursionDepth + 1 wires upstream, the same answer as walking every path, in linear time.
    std::vector<const Node*> frontier { &destination }, next;
    std::vector<const Node*> visited { &destination };
    const int levels = juce::jmax (0, recursionDepth) + 1;

    for (int level = 0; level < levels && ! frontier.empty(); ++level)
    {
        next.clear();
        for (auto* n : frontier)
        {
            for (auto& w : n->inputs)
            {
                if (w.otherNode == &source)
                    return true;
                if (std::find (visited.begin(), visited.end(), w.otherNode) == visited.end())
                {
                    visited.push_back (w.otherNode);
                    next.push_back (w.otherNode);
                }
            }
        }
        std::swap (frontier, next);
    }
    return false;
}

bool AudioProcessorGraph::isAnInputTo (const Node& source, const Node& destination) const
{
    return isAnInputTo (source, destination, nodes.size());
}

AudioProcessorGraph::Node::Wire* AudioProcessorGraph::findMatchingRecord (Node& node, bool inInputs, Node* other,
                                                                          int thisChannel, int otherChannel)
{
    for (auto& w : inInputs ? node.inputs : node.outputs)
        if (w.otherNode == other && w.thisChannel == thisChannel && w.otherChannel == otherChannel)
            return &w;
    return nullptr;
}

void AudioProcessorGraph::getNodeConnections (const Node& node, std::vector<Connection>& result) const
{
    auto& n = const_cast<Node&> (node);
    auto idOf = [] (const Node* p) { return p != nullptr ? p->nodeID : (NodeID) 0; };

    for (auto& p : n.inputs)
    {
        Connection c;
        c.source.nodeID = idOf (p.otherNode);
        c.source.channel = p.otherChannel;
        c.source.visibleNodeID = idOf (p.otherVisibleNode);
        c.source.visibleChannel = p.otherVisibleChannel;
        c.destination.nodeID = n.nodeID;
        c.destination.channel = p.thisChannel;
        if (auto* partner = findMatchingRecord (*p.otherNode, false, &n, p.otherChannel, p.thisChannel))
        {
            c.destination.visibleNodeID = idOf (partner->otherVisibleNode);
            c.destination.visibleChannel = partner->otherVisibleChannel;
        }
        c.colour = p.colour;
        c.tension = p.tension;
        c.hidden = p.hidden;
        c.isMutable = p.isMutable;
        result.push_back (c);
    }

    for (auto& q : n.outputs)
    {
        Connection c;
        c.source.nodeID = n.nodeID;
        c.source.channel = q.thisChannel;
        if (auto* partner = findMatchingRecord (*q.otherNode, true, &n, q.otherChannel, q.thisChannel))
        {
            c.source.visibleNodeID = idOf (partner->otherVisibleNode);
            c.source.visibleChannel = partner->otherVisibleChannel;
        }
        c.destination.nodeID = idOf (q.otherNode);
        c.destination.channel = q.otherChannel;
        c.destination.visibleNodeID = idOf (q.otherVisibleNode);
        c.destination.visibleChannel = q.otherVisibleChannel;
        c.colour = q.colour;
        c.tension = q.tension;
        c.hidden = q.hidden;
        c.isMutable = q.isMutable;
        result.push_back (c);
    }
}

std::vector<AudioProcessorGraph::Connection> AudioProcessorGraph::getConnections() const
{
    std::vector<Connection> all;
    for (auto* n : nodes)
        getNodeConnections (*n, all);

    std::stable_sort (all.begin(), all.end());
    all.erase (std::unique (all.begin(), all.end()), all.end());
    return all;
}

bool AudioProcessorGraph::isLegal (const Node& source, int a, const Node& destination, int b) const
{
    auto sideIsLegal = [] (const Node& node, int channel, bool isInput)
    {
        const int kind = getChannelKind (channel);
        auto* p = node.getProcessor();
        auto* block = node.getBlock();

        if (kind == midiChannelBase)
        {
            if (block != nullptr)
                return channel - kind < (isInput ? block->getNumMidiInputPorts() : block->getNumMidiOutputPorts());
            return isInput ? p->acceptsMidi() : p->producesMidi();
        }

        if (kind == valueChannelBase)
        {
            if (block != nullptr)
                return channel - kind < (isInput ? block->getNumValueInputPorts() : block->getNumValueOutputPorts());
            return channel == valueChannelBase || channel == valueChannelBase + 1;
        }

        return true; // audio ends are not bounded
    };

    return sideIsLegal (source, a, false) && sideIsLegal (destination, b, true);
}

bool AudioProcessorGraph::removeIllegalConnections()
{
    bool anyRemoved = false;
    std::vector<Connection> wires;

    for (int i = 0; i < nodes.size(); ++i)
    {
        wires.clear();
        getNodeConnections (*nodes.getUnchecked (i), wires);

        for (auto& c : wires)
        {
            auto* s = getNodeForId (c.source.nodeID);
            auto* d = getNodeForId (c.destination.nodeID);
            if (s == nullptr || d == nullptr || c.isMutable)
                continue;
            if (! isLegal (*s, c.source.channel, *d, c.destination.channel))
                anyRemoved = removeConnection (c) || anyRemoved;
        }
    }
    return anyRemoved;
}

void AudioProcessorGraph::renumberPinConnections (NodeID id, int removed, int inserted, bool inputSide)
{
    auto* node = getNodeForId (id);
    if (node == nullptr)
        return;

    auto& side = inputSide ? node->inputs : node->outputs;

    // Pairs each record at this node with its partner at the other end before anything
    // changes, so that renumbered channels never make a record match the wrong partner.
    auto pairRecords = [&]
    {
        std::vector<Node::Wire*> partners;
        std::vector<const Node::Wire*> claimed;
        for (auto& w : side)
        {
            Node::Wire* partner = nullptr;
            for (auto& o : inputSide ? w.otherNode->outputs : w.otherNode->inputs)
            {
                if (o.otherNode == node && o.thisChannel == w.otherChannel && o.otherChannel == w.thisChannel
                    && std::find (claimed.begin(), claimed.end(), &o) == claimed.end())
                {
                    partner = &o;
                    break;
                }
            }
            claimed.push_back (partner);
            partners.push_back (partner);
        }
        return partners;
    };

    if (removed >= 0)
    {
        const int kind = getChannelKind (removed);

        for (int i = side.size(); --i >= 0;)
        {
            auto w = side.getReference (i);
            if (w.thisChannel != removed)
                continue;
            auto& otherSide = inputSide ? w.otherNode->outputs : w.otherNode->inputs;
            for (int j = otherSide.size(); --j >= 0;)
            {
                auto& o = otherSide.getReference (j);
                if (o.otherNode == node && o.thisChannel == w.otherChannel && o.otherChannel == removed)
                {
                    otherSide.remove (j);
                    break;
                }
            }
            side.remove (i);
        }

        auto partners = pairRecords();
        for (int i = 0; i < side.size(); ++i)
        {
            auto& w = side.getReference (i);
            if (w.thisChannel > removed && getChannelKind (w.thisChannel) == kind)
            {
                --w.thisChannel;
                if (auto* p = partners[(size_t) i])
                    --p->otherChannel;
            }
        }
    }

    if (inserted >= 0)
    {
        const int kind = getChannelKind (inserted);
        auto partners = pairRecords();
        for (int i = 0; i < side.size(); ++i)
        {
            auto& w = side.getReference (i);
            if (w.thisChannel >= inserted && getChannelKind (w.thisChannel) == kind)
            {
                ++w.thisChannel;
                if (auto* p = partners[(size_t) i])
                    ++p->otherChannel;
            }
        }
    }
}

} // namespace brivota
