#include "engine/AudioProcessorGraph.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphRenderSequence.h"
#include "engine/RenderSequenceBuilder.h"
#include "framework/AudioThreadMark.h"
#include "framework/InternalPlugin.h"
#include "framework/MidiBufferTools.h"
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
    WithProperties::masterReference.clear();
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
    extensions->bypassedByNode.store (shouldBeBypassed, std::memory_order_relaxed);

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

void AudioProcessorGraph::Node::storePropertyQuietly (const juce::String& name, const juce::var& value)
{
    if (processorProperties != nullptr)
        processorProperties->storePropertyValue (name, value);
    else
        ProcessorWithProperties::storePropertyValue (name, value);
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
    dropReporter.reset();
    spareBuffers.reset();
    dropRenderSequences();
    nodes.clear();
    masterReference.clear();
}

AudioProcessorGraph::Node* AudioProcessorGraph::getNodeForId (NodeID id) const
{
    auto it = nodesByID.find (id);
    return it != nodesByID.end() ? it->second : nullptr;
}

juce::int64 AudioProcessorGraph::getNumDroppedEvents() noexcept
{
    return MidiBufferTools::getNumDroppedEvents();
}

juce::int64 AudioProcessorGraph::reportDroppedEvents()
{
    // The counter serves every graph of the process: the first graph to see new drops
    // reports them.
    static std::atomic<juce::int64> reported { 0 };
    const auto now = getNumDroppedEvents();
    auto last = reported.load();

    while (now > last)
    {
        if (reported.compare_exchange_weak (last, now))
        {
            juce::Logger::writeToLog (getName() + ": " + juce::String (now - last)
                                      + " MIDI or value events were dropped because a buffer of the graph was full"
                                      + " (per block, a MIDI buffer holds " + juce::String (MidiBufferTools::reservedBytes)
                                      + " bytes, each message taking its own bytes plus "
                                      + juce::String (MidiBufferTools::recordHeaderBytes) + ": "
                                      + juce::String (MidiBufferTools::eventsInReserve (3)) + " three-byte messages, "
                                      + juce::String (MidiBufferTools::eventsInReserve (2)) + " two-byte, "
                                      + juce::String (MidiBufferTools::eventsInReserve (1)) + " one-byte; a value buffer holds "
                                      + juce::String (ValueEventBuffer::reserveForBlockSize (getBlockSize())) + " events); "
                                      + juce::String (now) + " since the program started.");
            return now - last;
        }
    }
    return 0;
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

    if (ownedProcessors.count (processor.get()) != 0)
    {
        // Already owned by its node: the call must not take it away from there.
        processor.release();
        return nullptr;
    }

    // lastNodeID is the highest ID in use or kept back, so the one after it is free.
    if (nodesByID.count (id) != 0)
        id = ++lastNodeID;

    if (id > lastNodeID)
        lastNodeID = id;

    processor->setPlayHead (getPlayHead());

    Node::Ptr node (new Node (id, std::move (processor)));
    nodes.add (node);
    nodesByID[id] = node.get();
    ownedProcessors.insert (node->getProcessor());
    node->setParentGraph (this);
    topologyChanged();
    return node;
}

bool AudioProcessorGraph::orderNodes (const juce::Array<NodeID>& order)
{
    juce::ReferenceCountedArray<Node> ordered;
    ordered.ensureStorageAllocated (nodes.size());
    std::unordered_set<const Node*> placed;
    for (auto id : order)
        if (auto* node = getNodeForId (id); node != nullptr && placed.insert (node).second)
            ordered.add (node);
    for (auto* node : nodes)
        if (placed.insert (node).second)
            ordered.add (node);

    bool changed = false;
    for (int i = 0; i < nodes.size() && ! changed; ++i)
        changed = nodes.getUnchecked (i) != ordered.getUnchecked (i);
    if (! changed)
        return false;

    nodes.swapWith (ordered);
    topologyChanged();
    return true;
}

bool AudioProcessorGraph::removeNode (NodeID id)
{
    return removeNodes ({ id }) > 0;
}

int AudioProcessorGraph::removeNodes (const juce::Array<NodeID>& ids)
{
    std::unordered_set<const Node*> gone;
    for (auto id : ids)
        if (auto* node = getNodeForId (id))
            gone.insert (node);
    if (gone.empty())
        return 0;

    for (auto* node : gone)
        disconnectNode (node->nodeID);

    // Wires drawn at their pins (a macro's) keep their ends but lose them as their drawn end:
    // no record may point at a node that is gone. One pass for all of them.
    for (auto* other : nodes)
        for (auto* side : { &other->inputs, &other->outputs })
            for (auto& w : *side)
                if (w.otherVisibleNode != nullptr && gone.count (w.otherVisibleNode) != 0)
                {
                    w.otherVisibleNode = nullptr;
                    w.otherVisibleChannel = -1;
                }

    // The live sequence keeps the nodes alive until the next one replaces it.
    juce::ReferenceCountedArray<Node> remaining;
    remaining.ensureStorageAllocated (nodes.size() - (int) gone.size());
    for (auto* node : nodes)
    {
        if (gone.count (node) == 0)
        {
            remaining.add (node);
            continue;
        }
        nodesByID.erase (node->nodeID);
        ownedProcessors.erase (node->getProcessor());
    }
    nodes.swapWith (remaining);

    for (size_t i = 0; i < gone.size(); ++i)
        topologyChanged();
    return (int) gone.size();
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
    nodesByID.clear();
    ownedProcessors.clear();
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
    else
    {
        // Nothing to rebuild, but whoever shows the graph still hears of the change.
        sendChangeMessage();
    }
}

//==============================================================================
void AudioProcessorGraph::handleAsyncUpdate()
{
    buildRenderingSequence();
    isPrepared = 1;
    pendingTopologyChanges = 0;

    if (dropReporter == nullptr)
    {
        struct Reporter final : juce::Timer
        {
            explicit Reporter (AudioProcessorGraph& g) : graph (g) {}
            void timerCallback() override { graph.reportDroppedEvents(); }
            AudioProcessorGraph& graph;
        };
        dropReporter = std::make_unique<Reporter> (*this);
    }
    if (! dropReporter->isTimerRunning())
        dropReporter->startTimer (1000);

    sendChangeMessage();
}

namespace
{
/** Adds reserved buffers to the spares until they hold as many as a sequence needs. */
void topUpSpares (SpareRenderBuffers& spares, int midiNeeded, int valuesNeeded, int blockSize)
{
    if (spares.midi.size() < midiNeeded)
    {
        spares.midi.ensureStorageAllocated (midiNeeded);
        while (spares.midi.size() < midiNeeded)
        {
            juce::MidiBuffer b;
            b.ensureSize ((size_t) GraphRenderSequence<float>::midiBufferReserveBytes);
            spares.midi.add (std::move (b));
        }
    }

    if (spares.values.size() < valuesNeeded)
    {
        spares.values.ensureStorageAllocated (valuesNeeded);
        while (spares.values.size() < valuesNeeded)
        {
            spares.values.add (ValueEventBuffer());
            spares.values.getReference (spares.values.size() - 1).ensureStorageAllocated (ValueEventBuffer::reserveForBlockSize (blockSize));
        }
    }
}
} // namespace

void AudioProcessorGraph::buildRenderingSequence()
{
    // Only the sequence of the precision the graph runs in: the other is built when the
    // precision changes (the player prepares the graph again then).
    std::unique_ptr<GraphRenderSequence<float>> newFloat;
    std::unique_ptr<GraphRenderSequence<double>> newDouble;
    const bool isDouble = getProcessingPrecision() == doublePrecision;

    // The operations are made in the memory the sequences retired before this one left.
    if (spareBuffers == nullptr)
        spareBuffers = std::make_unique<SpareRenderBuffers>();

    {
        const juce::MessageManagerLock mml;
        // The builder's working tables go in scratch memory that the next build takes again.
        RenderOpMemory scratch;
        scratch.takeChunksFrom (&spareBuffers->scratch);
        {
            const RenderOpMemory::ScopedScratch working (scratch);
            if (isDouble)
            {
                newDouble = std::make_unique<GraphRenderSequence<double>>();
                newDouble->takeMemoryFrom (spareBuffers.get());
                RenderSequenceBuilder<double> builder (*this, *newDouble);
                newDouble->takeMemoryFrom (nullptr);
            }
            else
            {
                newFloat = std::make_unique<GraphRenderSequence<float>>();
                newFloat->takeMemoryFrom (spareBuffers.get());
                RenderSequenceBuilder<float> builder (*this, *newFloat);
                newFloat->takeMemoryFrom (nullptr);
            }
        }
        // What this build took, and some more, stays for the next ones.
        const auto scratchSizes = scratch.getChunkSizesWithRoom();
        scratch.releaseChunks (&spareBuffers->scratch);
        spareBuffers->scratch.keepLike (scratchSizes, false);
    }

    // The new sequence is not live yet: its buffers are sized without holding up the audio
    // thread, while the previous sequence goes on rendering.
    if (newFloat != nullptr) newFloat->prepareBuffers (getBlockSize(), spareBuffers.get());
    if (newDouble != nullptr) newDouble->prepareBuffers (getBlockSize(), spareBuffers.get());

    juce::Array<Node*> unprepared;
    for (auto* n : nodes)
        if (! n->isPrepared)
            unprepared.add (n);

    if (! unprepared.isEmpty())
    {
        // Nodes added since the last build are not in the live sequence: they are prepared
        // while it renders. A node of the live sequence is unprepared only after
        // releaseResources, when nothing renders; should one be, the graph goes silent first.
        if (liveSequenceRuns (unprepared))
            dropRenderSequences();

        for (auto* n : unprepared)
            n->prepare (getSampleRate(), getBlockSize(), this, getProcessingPrecision());
    }

    // Which MIDI outputs of each block have wires, for blocks that skip the work of the
    // others; handed over with the sequence that renders those wires.
    wiredOutputs.clear();
    for (auto* n : nodes)
        if (auto* block = n->getBlock())
        {
            juce::uint64 mask = 0;
            for (auto& w : n->outputs)
            {
                const int port = w.thisChannel - midiChannelBase;
                if (getChannelKind (w.thisChannel) == midiChannelBase && port < 64)
                    mask |= (juce::uint64) 1 << port;
            }
            wiredOutputs.push_back ({ block, mask });
        }

    {
        const juce::ScopedLock sl (getCallbackLock());
        std::swap (renderSequenceFloat, newFloat);
        std::swap (renderSequenceDouble, newDouble);
        for (auto& [block, mask] : wiredOutputs)
            block->setWiredMidiOutputs (mask);
    }
    // The old sequence dies outside the lock, and with it the nodes removed meanwhile; its
    // buffers serve the next build.
    retire (std::move (newFloat), std::move (newDouble));

    // The next edit builds its sequence while this one renders, from spare buffers and spare
    // memory for its operations: when no retired sequence left enough (the first build after
    // a prepare), they are made now, their pages touched, so that the first edit is as quick
    // as the later ones.
    {
        int midiNeeded = 0, valuesNeeded = 0;
        if (renderSequenceFloat != nullptr)
        {
            midiNeeded = renderSequenceFloat->numMidiBuffersNeeded;
            valuesNeeded = renderSequenceFloat->numValueBuffersNeeded;
            spareBuffers->operations.keepLike (renderSequenceFloat->getOpMemory().getChunkSizesWithRoom(), true);
        }
        if (renderSequenceDouble != nullptr)
        {
            midiNeeded = juce::jmax (midiNeeded, renderSequenceDouble->numMidiBuffersNeeded);
            valuesNeeded = juce::jmax (valuesNeeded, renderSequenceDouble->numValueBuffersNeeded);
            spareBuffers->operations.keepLike (renderSequenceDouble->getOpMemory().getChunkSizesWithRoom(), true);
        }
        topUpSpares (*spareBuffers, midiNeeded + GraphRenderSequence<float>::ownMidiBuffers,
                     valuesNeeded + GraphRenderSequence<float>::ownValueBuffers, getBlockSize());
    }
}

bool AudioProcessorGraph::liveSequenceRuns (const juce::Array<Node*>& candidates) const
{
    // Usually a few new nodes against a large live sequence: the few are sorted and looked up.
    std::vector<const Node*> sorted (candidates.begin(), candidates.end());
    std::sort (sorted.begin(), sorted.end());

    bool found = false;
    auto search = [&] (auto* sequence)
    {
        if (sequence != nullptr)
            for (int i = 0; i < sequence->getNumOps() && ! found; ++i)
                if (auto* op = dynamic_cast<typename std::remove_pointer_t<decltype (sequence)>::ProcessOp*> (sequence->getOp (i)))
                    found = std::binary_search (sorted.begin(), sorted.end(), op->node.get());
    };
    search (renderSequenceFloat.get());
    search (renderSequenceDouble.get());
    return found;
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
    retire (std::move (oldFloat), std::move (oldDouble));
}

void AudioProcessorGraph::retire (std::unique_ptr<GraphRenderSequence<float>> oldFloat,
                                  std::unique_ptr<GraphRenderSequence<double>> oldDouble)
{
    // Outside the lock: the sequences no longer render. Their buffers serve the next ones
    // while the graph is prepared.
    if (spareBuffers != nullptr && isPrepared.load() != 0)
    {
        if (oldFloat != nullptr)  oldFloat->giveBuffersTo (*spareBuffers);
        if (oldDouble != nullptr) oldDouble->giveBuffersTo (*spareBuffers);
    }
}

void AudioProcessorGraph::prepareToPlay (double, int)
{
    dropRenderSequences();
    triggerAsyncUpdate();
}

void AudioProcessorGraph::releaseResources()
{
    isPrepared = 0;
    if (dropReporter != nullptr)
        dropReporter->stopTimer();

    for (auto* n : nodes)
        n->unprepare();

    {
        const juce::ScopedLock sl (getCallbackLock());
        if (renderSequenceFloat != nullptr)
            renderSequenceFloat->releaseBuffers();
        if (renderSequenceDouble != nullptr)
            renderSequenceDouble->releaseBuffers();
    }
    spareBuffers.reset();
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
    // Blocks changed from this thread hand work they cannot do at once to a later block.
    const AudioThreadMark renderThread;

    if (isPrepared.load() == 0 && juce::MessageManager::existsAndIsCurrentThread())
    {
        // Rebuilt here and now: the rebuild already posted would only do it again.
        cancelPendingUpdate();
        handleAsyncUpdate();
    }

    // A pending change does not silence the graph: the live sequence renders until the new
    // one is swapped in, so no MIDI is lost to an edit.
    if (nonRealtime.load())
    {
        while (isPrepared.load() == 0)
            juce::Thread::sleep (1);

        const juce::ScopedLock sl (getCallbackLock());
        if (sequence != nullptr)
            sequence->perform (audio, midi, getPlayHead(), getSampleRate());
        else
        {
            audio.clear();
            midi.clear();
        }
        return;
    }

    const juce::ScopedLock sl (getCallbackLock());
    if (isPrepared.load() != 0 && sequence != nullptr)
        sequence->perform (audio, midi, getPlayHead(), getSampleRate());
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

    // A mutable wire's kinds have been checked by its caller (its port takes the kind of what it
    // is wired to); it still needs two distinct nodes and channels that name port positions.
    if (c.isMutable ? ! isPlausibleMutableWire (*source, c.source.channel, *destination, c.destination.channel)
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
    // The notices of many wires made in a row go out with one posted call, in order.
    const bool firstWaiting = pendingPortNotices.empty();
    pendingPortNotices.push_back ({ source.nodeID, &source, sourceChannel, false });
    pendingPortNotices.push_back ({ destination.nodeID, &destination, destinationChannel, true });

    if (firstWaiting)
    {
        juce::WeakReference<AudioProcessorGraph> graph (this);
        juce::MessageManager::callAsync ([graph]
        {
            if (auto* g = graph.get())
                g->deliverPortNotices();
        });
    }
}

void AudioProcessorGraph::deliverPortNotices()
{
    std::vector<PortNotice> notices;
    notices.swap (pendingPortNotices);

    // A notice's call may remove nodes: each one looks its node up when its turn comes.
    for (auto& notice : notices)
    {
        auto* n = getNodeForId (notice.nodeID);
        if (n == nullptr || (const void*) n != notice.identity)
            continue;
        if (auto* block = n->getBlock())
        {
            const int kind = getChannelKind (notice.channel);
            block->portConnected (notice.channel - kind, notice.isInput, kind);
        }
    }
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

    const int numWires = node->inputs.size() + node->outputs.size();
    if (numWires == 0)
        return false;

    // Every wire goes, so each neighbour drops its records of this node in one pass: the
    // same result as removing the wires one by one, without rescanning a busy node per wire.
    std::unordered_set<Node*> neighbours;
    for (auto& w : node->inputs)  neighbours.insert (w.otherNode);
    for (auto& w : node->outputs) neighbours.insert (w.otherNode);

    for (auto* other : neighbours)
        for (auto* side : { &other->inputs, &other->outputs })
            side->removeIf ([node] (const Node::Wire& w) { return w.otherNode == node; });

    node->inputs.clear();
    node->outputs.clear();

    for (int i = 0; i < numWires; ++i)
        topologyChanged();
    return true;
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
    std::unordered_set<const Node*> visited { &destination };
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
                if (visited.insert (w.otherNode).second)
                    next.push_back (w.otherNode);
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

AudioProcessorGraph::Connection AudioProcessorGraph::makeConnection (const Node::Wire& record, const Node& node,
                                                                      bool isInputRecord, const Node::Wire* partner)
{
    auto idOf = [] (const Node* p) { return p != nullptr ? p->nodeID : (NodeID) 0; };

    // The drawn end of this node lies in the partner record, the other end's in this one.
    NodeAndChannel here, there;
    here.nodeID = node.nodeID;
    here.channel = record.thisChannel;
    if (partner != nullptr)
    {
        here.visibleNodeID = idOf (partner->otherVisibleNode);
        here.visibleChannel = partner->otherVisibleChannel;
    }
    there.nodeID = idOf (record.otherNode);
    there.channel = record.otherChannel;
    there.visibleNodeID = idOf (record.otherVisibleNode);
    there.visibleChannel = record.otherVisibleChannel;

    return isInputRecord ? Connection (there, here, record.colour, record.tension, record.hidden, record.isMutable)
                         : Connection (here, there, record.colour, record.tension, record.hidden, record.isMutable);
}

void AudioProcessorGraph::getNodeConnections (const Node& node, std::vector<Connection>& result) const
{
    auto& n = const_cast<Node&> (node);

    for (auto& p : n.inputs)
        result.push_back (makeConnection (p, n, true, findMatchingRecord (*p.otherNode, false, &n, p.otherChannel, p.thisChannel)));

    for (auto& q : n.outputs)
        result.push_back (makeConnection (q, n, false, findMatchingRecord (*q.otherNode, true, &n, q.otherChannel, q.thisChannel)));
}

std::vector<AudioProcessorGraph::Connection> AudioProcessorGraph::getConnections() const
{
    // Each wire's drawn ends sit in the partner record at its other end: the partners are
    // indexed once, instead of scanning a node's records for every wire it has.
    struct RecordKey
    {
        const Node* at;
        const Node* other;
        int thisChannel, otherChannel;
        bool operator== (const RecordKey& k) const noexcept
        {
            return at == k.at && other == k.other && thisChannel == k.thisChannel && otherChannel == k.otherChannel;
        }
    };
    struct RecordHash
    {
        size_t operator() (const RecordKey& k) const noexcept
        {
            auto h = std::hash<const void*>() (k.at) * 31 + std::hash<const void*>() (k.other);
            return h * 1000003u + (size_t) (juce::uint32) k.thisChannel * 8191u + (size_t) (juce::uint32) k.otherChannel;
        }
    };

    std::unordered_map<RecordKey, const Node::Wire*, RecordHash> inputRecords, outputRecords;
    size_t numRecords = 0;
    for (auto* n : nodes)
        numRecords += (size_t) n->inputs.size();
    inputRecords.reserve (numRecords);
    outputRecords.reserve (numRecords);

    // The first record wins, as a scan from the start finds it.
    for (auto* n : nodes)
    {
        for (auto& w : n->inputs)  inputRecords.emplace (RecordKey { n, w.otherNode, w.thisChannel, w.otherChannel }, &w);
        for (auto& w : n->outputs) outputRecords.emplace (RecordKey { n, w.otherNode, w.thisChannel, w.otherChannel }, &w);
    }

    auto partnerOf = [] (const auto& index, const Node* at, const Node* other, int thisChannel, int otherChannel) -> const Node::Wire*
    {
        auto it = index.find (RecordKey { at, other, thisChannel, otherChannel });
        return it != index.end() ? it->second : nullptr;
    };

    std::vector<Connection> all;
    all.reserve (numRecords * 2);
    for (auto* n : nodes)
    {
        for (auto& p : n->inputs)
            all.push_back (makeConnection (p, *n, true, partnerOf (outputRecords, p.otherNode, n, p.otherChannel, p.thisChannel)));
        for (auto& q : n->outputs)
            all.push_back (makeConnection (q, *n, false, partnerOf (inputRecords, q.otherNode, n, q.otherChannel, q.thisChannel)));
    }

    std::stable_sort (all.begin(), all.end());
    all.erase (std::unique (all.begin(), all.end()), all.end());
    return all;
}

bool AudioProcessorGraph::isPlausibleMutableWire (const Node& source, int a, const Node& destination, int b)
{
    // The kind of a mutable port follows its wire, so the position is checked against the
    // largest count of that side, whatever the kind: no negative channel, none beyond a port.
    auto positionExists = [] (const Node& node, int channel, bool isInput)
    {
        if (channel < 0)
            return false;
        const auto c = getPortCounts (*node.getProcessor());
        const int ports = isInput ? juce::jmax (c.audioIns, c.midiIns, c.valueIns)
                                  : juce::jmax (c.audioOuts, c.midiOuts, c.valueOuts);
        return channel - getChannelKind (channel) < ports;
    };

    return &source != &destination && positionExists (source, a, false) && positionExists (destination, b, true);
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
