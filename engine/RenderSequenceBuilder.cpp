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
    orderedNodes = orderNodes (graph.getNodes());
    const auto numSteps = (size_t) orderedNodes.size() + 1;

    for (auto* pool : { &audioBuffers, &midiBuffers, &valueBuffers })
    {
        pool->entries.push_back ({ zeroNodeID, 0 });
        pool->releases.resize (numSteps);
    }

    indexConnections();

    for (int step = 0; step < orderedNodes.size(); ++step)
    {
        currentStep = step;
        createRenderingOpsForNode (*orderedNodes.getUnchecked (step), step);
        markAnyUnusedBuffersAsFree (audioBuffers, step);
        markAnyUnusedBuffersAsFree (midiBuffers, step);
        markAnyUnusedBuffersAsFree (valueBuffers, step);
    }

    if (totalLatency != graph.getLatencySamples())
        graph.setLatencySamples (totalLatency); // tells the listeners too

    sequence.numBuffersNeeded = (int) audioBuffers.entries.size();
    sequence.numMidiBuffersNeeded = (int) midiBuffers.entries.size();
    sequence.numValueBuffersNeeded = (int) valueBuffers.entries.size();
}

//==============================================================================
template <typename FloatType>
juce::Array<AudioProcessorGraph::Node*> RenderSequenceBuilder<FloatType>::orderNodes (const juce::ReferenceCountedArray<Node>& nodes)
{
    // Inserting each node before the first ordered node it reaches keeps every node ahead of
    // the nodes it feeds (within a feedback loop, the loop's members in insertion order).
    // The same order is found here without one search per pair: the wires are grouped into
    // strongly connected parts, which form a DAG; a node that reaches no node stored before
    // it goes to the end at once, and otherwise a search that stops at each part holding an
    // ordered node finds the earliest ordered node it reaches. Positions are compared through
    // labels that grow along the order.
    const int n = nodes.size();
    std::unordered_map<const Node*, int> indexOf;
    indexOf.reserve ((size_t) n * 2);
    for (int i = 0; i < n; ++i)
        indexOf[nodes.getObjectPointerUnchecked (i)] = i;

    std::vector<int> succStart ((size_t) n + 1, 0), succ;
    for (int i = 0; i < n; ++i)
    {
        succStart[(size_t) i] = (int) succ.size();
        for (auto& w : nodes.getObjectPointerUnchecked (i)->outputs)
        {
            auto it = indexOf.find (w.otherNode);
            if (it != indexOf.end())
                succ.push_back (it->second);
        }
    }
    succStart[(size_t) n] = (int) succ.size();

    // Strongly connected parts (iterative Tarjan): parts come out sinks first, so every part
    // a part reaches has a lower number.
    std::vector<int> part ((size_t) n, -1), lowLink ((size_t) n, 0), visitIndex ((size_t) n, -1);
    std::vector<char> onStack ((size_t) n, 0);
    std::vector<int> tarjanStack, callStack, edgeCursor ((size_t) n, 0);
    int numParts = 0, counter = 0;

    for (int root = 0; root < n; ++root)
    {
        if (visitIndex[(size_t) root] >= 0)
            continue;

        callStack.push_back (root);
        while (! callStack.empty())
        {
            const int v = callStack.back();
            if (visitIndex[(size_t) v] < 0)
            {
                visitIndex[(size_t) v] = lowLink[(size_t) v] = counter++;
                edgeCursor[(size_t) v] = succStart[(size_t) v];
                tarjanStack.push_back (v);
                onStack[(size_t) v] = 1;
            }

            bool descended = false;
            while (edgeCursor[(size_t) v] < succStart[(size_t) v + 1])
            {
                const int w = succ[(size_t) edgeCursor[(size_t) v]++];
                if (visitIndex[(size_t) w] < 0)
                {
                    callStack.push_back (w);
                    descended = true;
                    break;
                }
                if (onStack[(size_t) w])
                    lowLink[(size_t) v] = std::min (lowLink[(size_t) v], visitIndex[(size_t) w]);
            }
            if (descended)
                continue;

            callStack.pop_back();
            if (! callStack.empty())
            {
                const int parent = callStack.back();
                lowLink[(size_t) parent] = std::min (lowLink[(size_t) parent], lowLink[(size_t) v]);
            }

            if (lowLink[(size_t) v] == visitIndex[(size_t) v])
            {
                int w;
                do
                {
                    w = tarjanStack.back();
                    tarjanStack.pop_back();
                    onStack[(size_t) w] = 0;
                    part[(size_t) w] = numParts;
                } while (w != v);
                ++numParts;
            }
        }
    }

    // Per part: its successor parts, whether it is a loop, and the lowest stored index in the
    // part and everything it reaches.
    std::vector<std::vector<int>> partSucc ((size_t) numParts);
    std::vector<char> isLoop ((size_t) numParts, 0);
    std::vector<int> partSize ((size_t) numParts, 0), reachMin ((size_t) numParts, n), downMin ((size_t) numParts, n);

    for (int i = 0; i < n; ++i)
    {
        const int p = part[(size_t) i];
        ++partSize[(size_t) p];
        reachMin[(size_t) p] = std::min (reachMin[(size_t) p], i);
        for (int e = succStart[(size_t) i]; e < succStart[(size_t) i + 1]; ++e)
        {
            const int q = part[(size_t) succ[(size_t) e]];
            if (q == p)
                isLoop[(size_t) p] = 1;
            else
                partSucc[(size_t) p].push_back (q);
        }
    }

    for (int p = 0; p < numParts; ++p)
    {
        isLoop[(size_t) p] = isLoop[(size_t) p] || partSize[(size_t) p] > 1;
        for (int q : partSucc[(size_t) p])
            downMin[(size_t) p] = std::min (downMin[(size_t) p], reachMin[(size_t) q]);
        reachMin[(size_t) p] = std::min (reachMin[(size_t) p], downMin[(size_t) p]);
    }

    // The order as a linked list with growing labels.
    constexpr std::int64_t gap = (std::int64_t) 1 << 20;
    std::vector<int> prev ((size_t) n, -1), next ((size_t) n, -1), firstOrdered ((size_t) numParts, -1);
    std::vector<int> searched ((size_t) numParts, -1), searchStack;
    std::vector<std::int64_t> label ((size_t) n, 0);
    int head = -1, tail = -1;

    auto relabel = [&]
    {
        std::int64_t l = 0;
        for (int x = head; x >= 0; x = next[(size_t) x], l += gap)
            label[(size_t) x] = l;
    };

    for (int v = 0; v < n; ++v)
    {
        const int p = part[(size_t) v];
        int target = -1;

        if ((isLoop[(size_t) p] ? reachMin[(size_t) p] : downMin[(size_t) p]) < v)
        {
            auto consider = [&] (int x)
            {
                if (target < 0 || label[(size_t) x] < label[(size_t) target])
                    target = x;
            };

            if (isLoop[(size_t) p] && firstOrdered[(size_t) p] >= 0)
                consider (firstOrdered[(size_t) p]);

            searchStack.assign (partSucc[(size_t) p].begin(), partSucc[(size_t) p].end());
            while (! searchStack.empty())
            {
                const int q = searchStack.back();
                searchStack.pop_back();
                if (searched[(size_t) q] == v)
                    continue;
                searched[(size_t) q] = v;

                // Ordered nodes downstream of an ordered part all come after it.
                if (firstOrdered[(size_t) q] >= 0)
                    consider (firstOrdered[(size_t) q]);
                else if (reachMin[(size_t) q] < v)
                    searchStack.insert (searchStack.end(), partSucc[(size_t) q].begin(), partSucc[(size_t) q].end());
            }
        }

        if (target < 0)
        {
            label[(size_t) v] = tail < 0 ? 0 : label[(size_t) tail] + gap;
            prev[(size_t) v] = tail;
            if (tail >= 0) next[(size_t) tail] = v; else head = v;
            tail = v;
        }
        else
        {
            const int before = prev[(size_t) target];
            if (before >= 0 && label[(size_t) target] - label[(size_t) before] < 2)
                relabel();

            label[(size_t) v] = before < 0 ? label[(size_t) target] - gap
                                           : label[(size_t) before] + (label[(size_t) target] - label[(size_t) before]) / 2;
            prev[(size_t) v] = before;
            next[(size_t) v] = target;
            prev[(size_t) target] = v;
            if (before >= 0) next[(size_t) before] = v; else head = v;
        }

        if (firstOrdered[(size_t) p] < 0 || label[(size_t) v] < label[(size_t) firstOrdered[(size_t) p]])
            firstOrdered[(size_t) p] = v;
    }

    juce::Array<Node*> ordered;
    ordered.ensureStorageAllocated (n);
    for (int x = head; x >= 0; x = next[(size_t) x])
        ordered.add (nodes.getObjectPointerUnchecked (x));
    return ordered;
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
    // Read from the wire records at the destinations: the graph's sorted wire list would
    // have to look up the partner record of every wire for drawn ends the build never reads.
    std::unordered_map<NodeID, int> stepOf;
    stepOf.reserve ((size_t) orderedNodes.size() * 2);
    for (int i = 0; i < orderedNodes.size(); ++i)
        stepOf[orderedNodes.getUnchecked (i)->nodeID] = i;

    for (auto* destination : orderedNodes)
    {
        const auto id = destination->nodeID;
        for (auto& w : destination->inputs)
        {
            const Endpoint source { w.otherNode->nodeID, w.otherChannel };
            sourcesByInput[key (id, w.thisChannel)].push_back (source);

            // A use counts when it reaches an existing input of the output's own kind.
            if (kindOf (w.thisChannel) == kindOf (w.otherChannel) && isValidInput (*destination, w.thisChannel))
            {
                auto& uses = usesByOutput[key (source.nodeID, source.channel)];
                const int step = stepOf[id];
                if (step > uses.lastStep)
                {
                    uses.lastStep = step;
                    uses.channelsAtLastStep.clear();
                }
                if (step == uses.lastStep)
                    uses.channelsAtLastStep.push_back (w.thisChannel);
            }
        }
    }

    // Sources in the order of the graph's wire list (source node, then source channel), each once.
    for (auto& [k, sources] : sourcesByInput)
    {
        auto less = [] (const Endpoint& a, const Endpoint& b)
        {
            return a.nodeID != b.nodeID ? a.nodeID < b.nodeID : a.channel < b.channel;
        };
        auto same = [] (const Endpoint& a, const Endpoint& b) { return a.nodeID == b.nodeID && a.channel == b.channel; };
        std::stable_sort (sources.begin(), sources.end(), less);
        sources.erase (std::unique (sources.begin(), sources.end(), same), sources.end());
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
    auto it = pool.slotOf.find (key (source.nodeID, source.channel));
    return it != pool.slotOf.end() ? it->second : -1;
}

template <typename FloatType>
int RenderSequenceBuilder<FloatType>::getFreeBuffer (Pool& pool)
{
    // The lowest free slot; heap entries of slots taken since they were freed are dropped.
    while (! pool.freeSlots.empty())
    {
        const int slot = pool.freeSlots.top();
        if (pool.entries[(size_t) slot].isFree())
            return slot;
        pool.freeSlots.pop();
    }

    pool.entries.push_back ({ freeNodeID, 0 });
    const int slot = (int) pool.entries.size() - 1;
    pool.freeSlots.push (slot);
    return slot;
}

template <typename FloatType>
void RenderSequenceBuilder<FloatType>::assign (Pool& pool, int slot, Assigned entry)
{
    auto& current = pool.entries[(size_t) slot];
    if (current.nodeID < anonNodeID)
    {
        auto it = pool.slotOf.find (key (current.nodeID, current.channel));
        if (it != pool.slotOf.end() && it->second == slot)
            pool.slotOf.erase (it);
    }

    current = entry;

    if (entry.isFree())
    {
        pool.freeSlots.push (slot);
        return;
    }

    if (entry.nodeID < anonNodeID)
        pool.slotOf.emplace (key (entry.nodeID, entry.channel), slot);

    // Released after the first step from which nothing reads it any more.
    int releaseStep = currentStep;
    if (entry.nodeID < anonNodeID)
    {
        auto it = usesByOutput.find (key (entry.nodeID, entry.channel));
        if (it != usesByOutput.end())
            releaseStep = std::max (releaseStep, it->second.lastStep + 1);
    }

    if ((size_t) releaseStep < pool.releases.size() && entry.nodeID < zeroNodeID)
        pool.releases[(size_t) releaseStep].push_back ({ slot, entry });
}

template <typename FloatType>
bool RenderSequenceBuilder<FloatType>::isBufferNeededLater (int step, int inputChannelToIgnore,
                                                           NodeID nodeID, int channel) const
{
    auto it = usesByOutput.find (key (nodeID, channel));
    if (it == usesByOutput.end() || it->second.lastStep < step)
        return false;
    if (it->second.lastStep > step)
        return true;

    for (int c : it->second.channelsAtLastStep)
        if (c != inputChannelToIgnore)
            return true;
    return false;
}

template <typename FloatType>
void RenderSequenceBuilder<FloatType>::markAnyUnusedBuffersAsFree (Pool& pool, int step)
{
    auto& due = pool.releases[(size_t) step];
    for (auto& [slot, entry] : due)
        if (pool.entries[(size_t) slot] == entry)
            assign (pool, slot, { freeNodeID, 0 });
    due.clear();
    due.shrink_to_fit();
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
    for (auto& w : node.inputs)
        maxLatency = juce::jmax (maxLatency, getNodeDelay (w.otherNode->nodeID));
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
        clearBeforeProcess (0, inputChannel, slot);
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
            clearBeforeProcess (0, inputChannel, slot);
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
        assign (audioBuffers, result, { anonNodeID, 0 });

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
            clearBeforeProcess (kind, channel - kind, slot);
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
            clearBeforeProcess (kind, channel - kind, slot);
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
        assign (pool, result, { anonNodeID, 0 });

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
    nodeClears = {};

    juce::Array<int> audioChannels, midiSlots, valueSlots;

    for (int c = 0; c < numIns; ++c)
    {
        const int slot = findBufferForInputAudioChannel (node, c, step, maxLatency);
        audioChannels.add (slot);
        if (c < numOuts)
            assign (audioBuffers, slot, { id, c });
    }

    for (int c = numIns; c < numOuts; ++c)
    {
        const int slot = getFreeBuffer (audioBuffers);
        audioChannels.add (slot);
        assign (audioBuffers, slot, { id, c });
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
            assign (pool, slot, { id, base + k });
        }

        for (int k = numInputs; k < numOutputs; ++k)
        {
            const int slot = getFreeBuffer (pool);
            clearBeforeProcess (base, k, slot);
            slots.add (slot);
            assign (pool, slot, { id, base + k });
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
            assign (midiBuffers, slot, { id, midiBase });
        numMidi = 1;

        auto* io = dynamic_cast<AudioGraphIOProcessor*> (processor);

        if (io == nullptr || io->getType() == AudioGraphIOProcessor::parametersOutputNode)
        {
            // Value ports of a hosted plug-in (or the host's parameter outputs): index and value.
            for (int k = 0; k < 2; ++k)
            {
                const int v = findBufferForInputValueChannel (node, step, valueBase + k);
                valueSlots.add (v);
                assign (valueBuffers, v, { id, valueBase + k });
            }
            numValue = 2;
        }
        else if (io->getType() == AudioGraphIOProcessor::parametersInputNode)
        {
            for (int k = 0; k < 2; ++k)
            {
                const int v = getFreeBuffer (valueBuffers);
                clearBeforeProcess (valueBase, k, v);
                valueSlots.add (v);
                assign (valueBuffers, v, { id, valueBase + k });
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

    sequence.addProcessOp (&node, audioChannels, totalChans, midiSlots, numMidi, valueSlots, numValue, nodeClears);
}

template <typename FloatType>
void RenderSequenceBuilder<FloatType>::clearBeforeProcess (int kind, int port, int slot)
{
    // The slot is fresh and the node's own, and no operation before the node's touches it:
    // the node's operation clears it as it starts.
    if (! Clears::fits (port))
    {
        if (kind == midiBase)       sequence.addClearMidiBufferOp (slot);
        else if (kind == valueBase) sequence.addClearValueBufferOp (slot);
        else                        sequence.addClearChannelOp (slot);
        return;
    }

    const auto bit = (juce::uint64) 1 << port;
    if (kind == midiBase)       nodeClears.midi |= bit;
    else if (kind == valueBase) nodeClears.value |= bit;
    else                        nodeClears.audio |= bit;
}

template class RenderSequenceBuilder<float>;
template class RenderSequenceBuilder<double>;

} // namespace brivota
