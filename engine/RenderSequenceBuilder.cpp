#include "engine/RenderSequenceBuilder.h"
#include "engine/AudioGraphIOProcessor.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

namespace
{
constexpr int midiBase = AudioProcessorGraph::midiChannelBase;
constexpr int valueBase = AudioProcessorGraph::valueChannelBase;

int kindOf (int channel) noexcept { return AudioProcessorGraph::getChannelKind (channel); }
} // namespace

template <typename FloatType>
RenderSequenceBuilder<FloatType>::RenderSequenceBuilder (AudioProcessorGraph& g, GraphRenderSequence<FloatType>& s)
    : graph (g), sequence (s)
{
    for (auto* pool : { &audioBuffers, &midiBuffers, &valueBuffers })
        pool->push_back ({ zeroNodeID, 0 });

    orderNodes();
    indexConnections();

    for (int step = 0; step < orderedNodes.size(); ++step)
    {
        createRenderingOpsForNode (*orderedNodes.getUnchecked (step), step);
        markAnyUnusedBuffersAsFree (audioBuffers, step);
        markAnyUnusedBuffersAsFree (midiBuffers, step);
        markAnyUnusedBuffersAsFree (valueBuffers, step);
    }

    if (totalLatency != graph.getLatencySamples())
        graph.setLatencySamples (totalLatency); // tells the listeners too

    sequence.numBuffersNeeded = (int) audioBuffers.size();
    sequence.numMidiBuffersNeeded = (int) midiBuffers.size();
    sequence.numValueBuffersNeeded = (int) valueBuffers.size();
}

//==============================================================================
template <typename FloatType>
void RenderSequenceBuilder<FloatType>::orderNodes()
{
    // Each node goes before the first ordered node it feeds, directly or not. Reachability
    // from the node is computed once per node, instead of one search per ordered node.
    auto& nodes = graph.getNodes();
    std::unordered_map<const Node*, int> indexOf;
    for (int i = 0; i < nodes.size(); ++i)
        indexOf[nodes.getObjectPointerUnchecked (i)] = i;

    std::vector<int> reachedBy ((size_t) nodes.size(), -1);
    std::vector<const Node*> stack;

    for (int i = 0; i < nodes.size(); ++i)
    {
        auto* node = nodes.getObjectPointerUnchecked (i);

        stack.clear();
        stack.push_back (node);
        while (! stack.empty())
        {
            auto* n = stack.back();
            stack.pop_back();
            for (auto& w : n->outputs)
            {
                auto it = indexOf.find (w.otherNode);
                if (it != indexOf.end() && reachedBy[(size_t) it->second] != i)
                {
                    reachedBy[(size_t) it->second] = i;
                    stack.push_back (w.otherNode);
                }
            }
        }

        int position = orderedNodes.size();
        for (int p = 0; p < orderedNodes.size(); ++p)
        {
            if (reachedBy[(size_t) indexOf[orderedNodes.getUnchecked (p)]] == i)
            {
                position = p;
                break;
            }
        }
        orderedNodes.insert (position, node);
    }
}

template <typename FloatType>
bool RenderSequenceBuilder<FloatType>::isValidInput (const Node& node, int channel) const
{
    auto* p = node.getProcessor();
    auto* block = node.getBlock();
    const int kind = kindOf (channel);

    if (kind == midiBase)
        return block != nullptr ? channel - midiBase < block->getNumMidiInputPorts() : channel == midiBase;
    if (kind == valueBase)
        return block != nullptr ? channel - valueBase < block->getNumValueInputPorts()
                                : (channel == valueBase || channel == valueBase + 1);
    return channel >= 0 && channel < p->getTotalNumInputChannels();
}

template <typename FloatType>
void RenderSequenceBuilder<FloatType>::indexConnections()
{
    std::unordered_map<NodeID, int> stepOf;
    for (int i = 0; i < orderedNodes.size(); ++i)
        stepOf[orderedNodes.getUnchecked (i)->nodeID] = i;

    for (auto& c : graph.getConnections())
    {
        sourcesByInput[key (c.destination.nodeID, c.destination.channel)].push_back ({ c.source.nodeID, c.source.channel });
        sourceNodesOf[c.destination.nodeID].push_back (c.source.nodeID);

        // A use counts when it reaches an existing input of the output's own kind.
        auto* destination = graph.getNodeForId (c.destination.nodeID);
        if (destination != nullptr && kindOf (c.destination.channel) == kindOf (c.source.channel)
            && isValidInput (*destination, c.destination.channel))
            usesByOutput[key (c.source.nodeID, c.source.channel)].push_back ({ stepOf[c.destination.nodeID], c.destination.channel });
    }
}

template <typename FloatType>
const std::vector<typename RenderSequenceBuilder<FloatType>::Endpoint>&
RenderSequenceBuilder<FloatType>::getSourcesForChannel (const Node& node, int channel) const
{
    static const std::vector<Endpoint> none;
    auto it = sourcesByInput.find (key (node.nodeID, channel));
    return it != sourcesByInput.end() ? it->second : none;
}

template <typename FloatType>
typename RenderSequenceBuilder<FloatType>::Pool& RenderSequenceBuilder<FloatType>::poolFor (int channel) noexcept
{
    const int kind = kindOf (channel);
    return kind == midiBase ? midiBuffers : kind == valueBase ? valueBuffers : audioBuffers;
}

template <typename FloatType>
int RenderSequenceBuilder<FloatType>::findSlot (const Endpoint& source, int inputKind)
{
    // A wire between ports of two kinds has no slot of the input's kind to read.
    if (kindOf (source.channel) != inputKind)
        return -1;

    auto& pool = poolFor (source.channel);
    for (size_t i = 0; i < pool.size(); ++i)
        if (pool[i].nodeID == source.nodeID && pool[i].channel == source.channel)
            return (int) i;
    return -1;
}

template <typename FloatType>
int RenderSequenceBuilder<FloatType>::getFreeBuffer (Pool& pool)
{
    for (size_t i = 1; i < pool.size(); ++i)
        if (pool[i].isFree())
            return (int) i;

    pool.push_back ({ freeNodeID, 0 });
    return (int) pool.size() - 1;
}

template <typename FloatType>
bool RenderSequenceBuilder<FloatType>::isBufferNeededLater (int step, int inputChannelToIgnore,
                                                           NodeID nodeID, int channel) const
{
    auto it = usesByOutput.find (key (nodeID, channel));
    if (it == usesByOutput.end())
        return false;

    for (auto& use : it->second)
        if (use.step > step || (use.step == step && use.channel != inputChannelToIgnore))
            return true;
    return false;
}

template <typename FloatType>
void RenderSequenceBuilder<FloatType>::markAnyUnusedBuffersAsFree (Pool& pool, int step)
{
    for (auto& entry : pool)
        if (entry.nodeID < zeroNodeID && ! isBufferNeededLater (step, -1, entry.nodeID, entry.channel))
            entry = { freeNodeID, 0 };
}

template <typename FloatType>
int RenderSequenceBuilder<FloatType>::getNodeDelay (NodeID id) const
{
    auto it = delays.find (id);
    return it != delays.end() ? it->second : 0;
}

template <typename FloatType>
int RenderSequenceBuilder<FloatType>::getInputLatencyForNode (const Node& node) const
{
    int maxLatency = 0;
    auto it = sourceNodesOf.find (node.nodeID);
    if (it != sourceNodesOf.end())
        for (auto id : it->second)
            maxLatency = juce::jmax (maxLatency, getNodeDelay (id));
    return maxLatency;
}

//==============================================================================
template <typename FloatType>
int RenderSequenceBuilder<FloatType>::findBufferForInputAudioChannel (Node& node, int inputChannel, int step, int maxLatency)
{
    const int numOuts = node.getProcessor()->getTotalNumOutputChannels();
    auto& sources = getSourcesForChannel (node, inputChannel);

    if (sources.empty())
    {
        if (inputChannel >= numOuts)
            return 0;

        const int slot = getFreeBuffer (audioBuffers);
        sequence.addClearChannelOp (slot);
        return slot;
    }

    if (sources.size() == 1)
    {
        const auto& source = sources.front();
        int slot = findSlot (source, 0);

        if (slot < 0)
        {
            // A source later in the order (feedback): read silence. A channel the node also
            // writes must not be the shared empty slot, so it gets a cleared slot of its own.
            if (inputChannel >= numOuts)
                return 0;
            slot = getFreeBuffer (audioBuffers);
            sequence.addClearChannelOp (slot);
            return slot;
        }

        if (inputChannel < numOuts && isBufferNeededLater (step, inputChannel, source.nodeID, source.channel))
        {
            const int copy = getFreeBuffer (audioBuffers);
            sequence.addCopyChannelOp (slot, copy);
            slot = copy;
        }

        const int delay = getNodeDelay (source.nodeID);
        if (delay < maxLatency)
            sequence.addDelayChannelOp (slot, maxLatency - delay);

        return slot;
    }

    // Several sources: reuse a slot nobody needs later, then add the others into it.
    int reusedIndex = -1;
    int result = -1;

    for (size_t i = 0; i < sources.size(); ++i)
    {
        const auto& source = sources[i];
        const int slot = findSlot (source, 0);
        if (slot >= 0 && ! isBufferNeededLater (step, inputChannel, source.nodeID, source.channel))
        {
            reusedIndex = (int) i;
            result = slot;

            const int delay = getNodeDelay (source.nodeID);
            if (delay < maxLatency)
                sequence.addDelayChannelOp (slot, maxLatency - delay);
            break;
        }
    }

    if (reusedIndex < 0)
    {
        reusedIndex = 0;
        result = getFreeBuffer (audioBuffers);
        audioBuffers[(size_t) result] = { anonNodeID, 0 };

        const auto& first = sources.front();
        const int firstSlot = findSlot (first, 0);
        if (firstSlot >= 0)
            sequence.addCopyChannelOp (firstSlot, result);
        else
            sequence.addClearChannelOp (result);

        const int delay = getNodeDelay (first.nodeID);
        if (delay < maxLatency)
            sequence.addDelayChannelOp (result, maxLatency - delay);
    }

    for (size_t i = 0; i < sources.size(); ++i)
    {
        if ((int) i == reusedIndex)
            continue;

        const auto& source = sources[i];
        int slot = findSlot (source, 0);
        if (slot < 0)
            continue;

        const int delay = getNodeDelay (source.nodeID);
        if (delay < maxLatency)
        {
            if (! isBufferNeededLater (step, inputChannel, source.nodeID, source.channel))
            {
                sequence.addDelayChannelOp (slot, maxLatency - delay);
            }
            else
            {
                const int copy = getFreeBuffer (audioBuffers);
                sequence.addCopyChannelOp (slot, copy);
                sequence.addDelayChannelOp (copy, maxLatency - delay);
                slot = copy;
            }
        }

        sequence.addAddChannelOp (slot, result);
    }

    return result;
}

template <typename FloatType>
int RenderSequenceBuilder<FloatType>::findBufferForInputEventChannel (Node& node, int step, int channel, bool isMidi)
{
    auto& pool = isMidi ? midiBuffers : valueBuffers;
    const int kind = isMidi ? midiBase : valueBase;
    auto& sources = getSourcesForChannel (node, channel);

    auto clearOp = [&] (int slot)
    {
        if (isMidi) sequence.addClearMidiBufferOp (slot);
        else        sequence.addClearValueBufferOp (slot);
    };
    auto copyOp = [&] (int from, int to)
    {
        if (isMidi) sequence.addCopyMidiBufferOp (from, to);
        else        sequence.addCopyValueBufferOp (from, to);
    };
    auto addOp = [&] (int from, int to)
    {
        if (isMidi) sequence.addAddMidiBufferOp (from, to);
        else        sequence.addAddValueBufferOp (from, to);
    };

    if (sources.empty())
    {
        const int slot = getFreeBuffer (pool);
        auto* p = node.getProcessor();
        if (! isMidi || p->acceptsMidi() || p->producesMidi())
            clearOp (slot);
        return slot;
    }

    if (sources.size() == 1)
    {
        const auto& source = sources.front();
        int slot = findSlot (source, kind);

        if (slot < 0)
        {
            // A source later in the order (feedback): a free slot still holds what its last
            // user left there, so it starts empty.
            slot = getFreeBuffer (pool);
            clearOp (slot);
            return slot;
        }

        if (isBufferNeededLater (step, channel, source.nodeID, source.channel))
        {
            const int copy = getFreeBuffer (pool);
            copyOp (slot, copy);
            slot = copy;
        }
        return slot;
    }

    int reusedIndex = -1;
    int result = -1;

    for (size_t i = 0; i < sources.size(); ++i)
    {
        const int slot = findSlot (sources[i], kind);
        if (slot >= 0 && ! isBufferNeededLater (step, channel, sources[i].nodeID, sources[i].channel))
        {
            reusedIndex = (int) i;
            result = slot;
            break;
        }
    }

    if (reusedIndex < 0)
    {
        reusedIndex = 0;
        result = getFreeBuffer (pool);
        pool[(size_t) result] = { anonNodeID, 0 };

        const int firstSlot = findSlot (sources.front(), kind);
        if (firstSlot >= 0)
            copyOp (firstSlot, result);
        else
            clearOp (result);
    }

    for (size_t i = 0; i < sources.size(); ++i)
    {
        if ((int) i == reusedIndex)
            continue;
        const int slot = findSlot (sources[i], kind);
        if (slot >= 0)
            addOp (slot, result);
    }

    return result;
}

//==============================================================================
template <typename FloatType>
void RenderSequenceBuilder<FloatType>::createRenderingOpsForNode (Node& node, int step)
{
    auto* processor = node.getProcessor();
    auto* block = node.getBlock();
    const auto id = node.nodeID;

    const int numIns = processor->getTotalNumInputChannels();
    const int numOuts = processor->getTotalNumOutputChannels();
    const int totalChans = juce::jmax (numIns, numOuts);
    const int maxLatency = getInputLatencyForNode (node);

    juce::Array<int> audioChannels, midiSlots, valueSlots;

    for (int c = 0; c < numIns; ++c)
    {
        const int slot = findBufferForInputAudioChannel (node, c, step, maxLatency);
        audioChannels.add (slot);
        if (c < numOuts)
            audioBuffers[(size_t) slot] = { id, c };
    }

    for (int c = numIns; c < numOuts; ++c)
    {
        const int slot = getFreeBuffer (audioBuffers);
        audioChannels.add (slot);
        audioBuffers[(size_t) slot] = { id, c };
    }

    // MIDI and value ports are processed in place: an input's slot is also the slot of the
    // output of the same index.
    auto eventPorts = [&] (int numInputs, int numOutputs, bool isMidi, juce::Array<int>& slots)
    {
        const int base = isMidi ? midiBase : valueBase;
        auto& pool = isMidi ? midiBuffers : valueBuffers;

        for (int k = 0; k < numInputs; ++k)
        {
            const int slot = (isMidi ? findBufferForInputMidiChannel (node, step, base + k) : findBufferForInputValueChannel (node, step, base + k));
            slots.add (slot);
            pool[(size_t) slot] = { id, base + k };
        }

        for (int k = numInputs; k < numOutputs; ++k)
        {
            const int slot = getFreeBuffer (pool);
            if (isMidi) sequence.addClearMidiBufferOp (slot);
            else        sequence.addClearValueBufferOp (slot);
            slots.add (slot);
            pool[(size_t) slot] = { id, base + k };
        }

        return juce::jmax (numInputs, numOutputs);
    };

    int numMidi, numValue;

    if (block != nullptr)
    {
        numMidi = eventPorts (block->getNumMidiInputPorts(), block->getNumMidiOutputPorts(), true, midiSlots);
        numValue = eventPorts (block->getNumValueInputPorts(), block->getNumValueOutputPorts(), false, valueSlots);
    }
    else
    {
        const int slot = findBufferForInputMidiChannel (node, step, midiBase);
        midiSlots.add (slot);
        if (processor->producesMidi() || processor->acceptsMidi())
            midiBuffers[(size_t) slot] = { id, midiBase };
        numMidi = 1;

        auto* io = dynamic_cast<AudioGraphIOProcessor*> (processor);

        if (io == nullptr || io->getType() == AudioGraphIOProcessor::parametersOutputNode)
        {
            // Value ports of a hosted plug-in (or the host's parameter outputs): index and value.
            for (int k = 0; k < 2; ++k)
            {
                const int v = findBufferForInputValueChannel (node, step, valueBase + k);
                valueSlots.add (v);
                valueBuffers[(size_t) v] = { id, valueBase + k };
            }
            numValue = 2;
        }
        else if (io->getType() == AudioGraphIOProcessor::parametersInputNode)
        {
            for (int k = 0; k < 2; ++k)
            {
                const int v = getFreeBuffer (valueBuffers);
                sequence.addClearValueBufferOp (v);
                valueSlots.add (v);
                valueBuffers[(size_t) v] = { id, valueBase + k };
            }
            numValue = 2;
        }
        else
        {
            numValue = 0;
        }
    }

    delays[id] = maxLatency + processor->getLatencySamples();

    if (numOuts == 0)
        totalLatency = maxLatency;

    sequence.addProcessOp (&node, audioChannels, totalChans, midiSlots, numMidi, valueSlots, numValue);
}

template class RenderSequenceBuilder<float>;
template class RenderSequenceBuilder<double>;

} // namespace brivota
