/*
 * Turns the graph's nodes and wires into one linear sequence of render operations working on
 * numbered, reused buffer slots. The constructor does the whole build: it orders the nodes,
 * indexes who reads which output until when, then walks the steps, finding input slots, recording
 * copies, delays, mixes and clears, and adding each node's process operation. The slot pools, the
 * output records and the release lists are shared by these steps, and all of them rely on the
 * index being complete and on the current step being set first. A source without a slot yet, as in
 * a feedback loop, is read as silence.
 */
#include "engine/RenderSequenceBuilder.h"
#include "engine/AudioGraphIOProcessor.h"
#include "framework/InternalPlugin.h"

#include <algorithm>
#include <tuple>

namespace brivota
{

namespace
{
// Audio, MIDI and value ports share one channel numbering: a MIDI port's index is its channel
// minus midiBase, a value port's its channel minus valueBase, and audio channels count from 0,
// which is also the kind passed for them below.
constexpr int midiBase = AudioProcessorGraph::midiChannelBase;
constexpr int valueBase = AudioProcessorGraph::valueChannelBase;

int kindOf (int channel) noexcept { return AudioProcessorGraph::getChannelKind (channel); }

/** Index of each node of a list, looked up by address: a sorted table instead of a hash map,
    which would allocate once per node. */
class IndexOfNode
{
public:
    template <typename NodeType>
    IndexOfNode (NodeType* const* nodes, int numNodes)
    {
        // Reserved in one go: in scratch memory, storage that a vector outgrows is not reused
        // until the memory is released.
        table.reserve ((size_t) numNodes);
        for (int i = 0; i < numNodes; ++i)
            table.push_back ({ nodes[i], i });
        std::sort (table.begin(), table.end());
    }

    /** -1 for a node that is not in the list. */
    int operator() (const void* node) const noexcept
    {
        // Stored indices start at 0, so a pair with -1 sorts just before the entry of the same
        // address and the search lands on that entry if it exists.
        auto it = std::lower_bound (table.begin(), table.end(), std::pair<const void*, int> { node, -1 });
        return it != table.end() && it->first == node ? it->second : -1;
    }

private:
    // Uses the memory of the ScopedScratch living on this thread when the table is made, else the
    // heap.
    RenderOpMemory::ScratchVector<std::pair<const void*, int>> table;
};
} // namespace

// Runs the whole build; the object holds only its working state. The order of the calls matters:
// indexConnections needs the ordered nodes, and every slot assignment needs the output records it
// fills in.
template <typename FloatType>
RenderSequenceBuilder<FloatType>::RenderSequenceBuilder (AudioProcessorGraph& g, GraphRenderSequence<FloatType>& s)
    : graph (g), sequence (s)
{
    orderedNodes = orderNodes (graph.getNodes());
    const int numSteps = (int) orderedNodes.size();

    // Slot 0 of every pool is taken from the start and never enters the free heap, so no node is
    // given it to write. Audio inputs that have nothing to read and no output of the same index
    // share it.
    for (auto* pool : { &audioBuffers, &midiBuffers, &valueBuffers })
        pool->entries.push_back ({ zeroNodeID, 0 });

    indexConnections();
    // Zero until a node is built, so a feedback source later in the order counts as having no
    // delay.
    delays.assign ((size_t) numSteps, 0);
    // One more entry than there are steps, because an output last read at the final step is due
    // for release one step after it.
    firstRelease.assign ((size_t) numSteps + 1, -1);

    for (int step = 0; step < numSteps; ++step)
    {
        // assign() looks up output records and works out release steps from currentStep, so it has
        // to be set before the node is built. Slots are released only after the node's operations
        // are in place, so nothing the node still reads is handed to one of its own outputs.
        currentStep = step;
        createRenderingOpsForNode (*orderedNodes[(size_t) step], step);
        markAnyUnusedBuffersAsFree (step);
    }

    if (totalLatency != graph.getLatencySamples())
        graph.setLatencySamples (totalLatency); // tells the listeners too

    // Pools only grow and freed slots are reused, so the number of entries, slot 0 included, is
    // the number of buffers the sequence needs.
    sequence.numBuffersNeeded = (int) audioBuffers.entries.size();
    sequence.numMidiBuffersNeeded = (int) midiBuffers.entries.size();
    sequence.numValueBuffersNeeded = (int) valueBuffers.entries.size();
}

//==============================================================================
template <typename FloatType>
RenderOpMemory::ScratchVector<AudioProcessorGraph::Node*> RenderSequenceBuilder<FloatType>::orderNodes (const juce::ReferenceCountedArray<Node>& nodes)
{
    // Inserting each node before the first ordered node it reaches keeps every node ahead of
    // the nodes it feeds (within a feedback loop, the loop's members in insertion order).
    // The same order is found here without one search per pair: the wires are grouped into
    // strongly connected parts, which form a DAG; a node that reaches no node stored before
    // it goes to the end at once, and otherwise a search that stops at each part holding an
    // ordered node finds the earliest ordered node it reaches. Positions are compared through
    // labels that grow along the order.
    const int n = nodes.size();
    // Numbers below are indices in stored order, not addresses, so comparing two of them tells
    // which node was stored first.
    const IndexOfNode indexOf (nodes.begin(), n);

    // A flat successor table: node i feeds succ[succStart[i]] up to, but not including,
    // succ[succStart[i + 1]]. With two wires out of node 0 and one out of node 1 the starts are 0,
    // 2, 3. Wires to nodes outside the list are dropped.
    Table<int> succStart ((size_t) n + 1, 0), succ;
    for (int i = 0; i < n; ++i)
    {
        succStart[(size_t) i] = (int) succ.size();
        for (auto& w : nodes.getObjectPointerUnchecked (i)->outputs)
        {
            const int j = indexOf (w.otherNode);
            if (j >= 0)
                succ.push_back (j);
        }
    }
    succStart[(size_t) n] = (int) succ.size();

    // Strongly connected parts (iterative Tarjan): parts come out sinks first, so every part
    // a part reaches has a lower number.
    Table<int> part ((size_t) n, -1), lowLink ((size_t) n, 0), visitIndex ((size_t) n, -1);
    Table<char> onStack ((size_t) n, 0);
    Table<int> tarjanStack, callStack, edgeCursor ((size_t) n, 0);
    int numParts = 0, counter = 0;

    for (int root = 0; root < n; ++root)
    {
        if (visitIndex[(size_t) root] >= 0)
            continue;

        callStack.push_back (root);
        while (! callStack.empty())
        {
            // v stays on the call stack until all its wires are followed. It is met here again
            // after each child it descended into, and edgeCursor makes it go on with the next wire
            // instead of starting over.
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
                // Only nodes still on the Tarjan stack count. One that has left it belongs to a
                // finished part, and lowering the link through it would keep v from closing its
                // own part.
                if (onStack[(size_t) w])
                    lowLink[(size_t) v] = std::min (lowLink[(size_t) v], visitIndex[(size_t) w]);
            }
            if (descended)
                continue;

            callStack.pop_back();
            if (! callStack.empty())
            {
                const int parent = callStack.back();
                // What the finished child could reach back to, its parent can reach too; an
                // explicit stack has to pass this on where a recursive version would do it on
                // return.
                lowLink[(size_t) parent] = std::min (lowLink[(size_t) parent], lowLink[(size_t) v]);
            }

            // v reaches nothing visited earlier that is still open, so it and everything above it
            // on the stack form one part. A node in no loop comes out as a part of its own.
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

    // Per part: its successor parts (a flat table, partSuccStart by part), whether it is a
    // loop, and the lowest stored index in the part and everything it reaches.
    Table<int> partSuccStart ((size_t) numParts + 1, 0), partSucc;
    Table<char> isLoop ((size_t) numParts, 0);
    Table<int> partSize ((size_t) numParts, 0), reachMin ((size_t) numParts, n), downMin ((size_t) numParts, n);

    // Counts the wires leaving each part one place further on, so that the running sum below turns
    // counts into starts: counts 2, 0, 1 are stored as 0, 2, 0, 1 and become 0, 2, 2, 3.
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
                ++partSuccStart[(size_t) p + 1];
        }
    }

    for (int p = 0; p < numParts; ++p)
        partSuccStart[(size_t) p + 1] += partSuccStart[(size_t) p];
    partSucc.resize ((size_t) partSuccStart[(size_t) numParts]);
    {
        // A copy of the starts serves as write positions, leaving partSuccStart itself intact for
        // the lookups. A part may be listed twice when several wires lead to it; the search skips
        // repeats.
        auto fill = partSuccStart;
        for (int i = 0; i < n; ++i)
        {
            const int p = part[(size_t) i];
            for (int e = succStart[(size_t) i]; e < succStart[(size_t) i + 1]; ++e)
            {
                const int q = part[(size_t) succ[(size_t) e]];
                if (q != p)
                    partSucc[(size_t) fill[(size_t) p]++] = q;
            }
        }
    }

    auto successorsOf = [&] (int p)
    {
        return std::make_pair (partSucc.begin() + partSuccStart[(size_t) p], partSucc.begin() + partSuccStart[(size_t) p + 1]);
    };

    // Rising part numbers visit sinks first, so the reachMin of every successor is final when it
    // is read here. downMin leaves out the part itself, reachMin includes it.
    for (int p = 0; p < numParts; ++p)
    {
        // A single node wired to itself was marked above; two or more nodes in one part are a loop
        // in any case.
        isLoop[(size_t) p] = isLoop[(size_t) p] || partSize[(size_t) p] > 1;
        for (auto [q, end] = successorsOf (p); q != end; ++q)
            downMin[(size_t) p] = std::min (downMin[(size_t) p], reachMin[(size_t) *q]);
        reachMin[(size_t) p] = std::min (reachMin[(size_t) p], downMin[(size_t) p]);
    }

    // The order as a linked list with growing labels.
    constexpr std::int64_t gap = (std::int64_t) 1 << 20;
    Table<int> prev ((size_t) n, -1), next ((size_t) n, -1), firstOrdered ((size_t) numParts, -1);
    Table<int> searched ((size_t) numParts, -1), searchStack;
    Table<std::int64_t> label ((size_t) n, 0);
    int head = -1, tail = -1;

    // Spreads the labels evenly again, in the current order. Comparisons between labels come out
    // the same before and after, so nothing found earlier changes, firstOrdered included.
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

        // Nodes below v in stored order are exactly those already placed. If v reaches none of
        // them no search is needed. A member of a loop also reaches the other members, so there
        // its own part counts as well.
        if ((isLoop[(size_t) p] ? reachMin[(size_t) p] : downMin[(size_t) p]) < v)
        {
            auto consider = [&] (int x)
            {
                // A smaller label means an earlier place in the order, so the target ends up as
                // the earliest placed node that v feeds, directly or through others.
                if (target < 0 || label[(size_t) x] < label[(size_t) target])
                    target = x;
            };

            if (isLoop[(size_t) p] && firstOrdered[(size_t) p] >= 0)
                consider (firstOrdered[(size_t) p]);

            auto [firstSucc, endSucc] = successorsOf (p);
            searchStack.assign (firstSucc, endSucc);
            while (! searchStack.empty())
            {
                const int q = searchStack.back();
                searchStack.pop_back();
                // Marks hold the node the search was made for, so they need no clearing between
                // searches: a mark left by an earlier node never equals v.
                if (searched[(size_t) q] == v)
                    continue;
                searched[(size_t) q] = v;

                // Ordered nodes downstream of an ordered part all come after it.
                if (firstOrdered[(size_t) q] >= 0)
                    consider (firstOrdered[(size_t) q]);
                else if (reachMin[(size_t) q] < v)
                {
                    // No member of q is placed yet, but something further down is, so the search
                    // goes on through its successors. Parts with nothing placed at or below them
                    // were ruled out by reachMin.
                    auto [from, to] = successorsOf (q);
                    searchStack.insert (searchStack.end(), from, to);
                }
            }
        }

        if (target < 0)
        {
            // Nothing placed so far is fed by v, so the end of the order is right for it, and the
            // label grows by a full gap to leave room for later insertions.
            label[(size_t) v] = tail < 0 ? 0 : label[(size_t) tail] + gap;
            prev[(size_t) v] = tail;
            if (tail >= 0) next[(size_t) tail] = v; else head = v;
            tail = v;
        }
        else
        {
            // The new label is halfway between its neighbours: between 0 and 1048576 it is 524288.
            // Each insertion before the same target halves the room, so after twenty of them the
            // difference is 1, no whole number lies between, and the list is relabelled first.
            // Before the head a full gap is subtracted, so labels may be negative.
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

        // Keeps the earliest placed member of each part, which is all a later search needs to know
        // about that part.
        if (firstOrdered[(size_t) p] < 0 || label[(size_t) v] < label[(size_t) firstOrdered[(size_t) p]])
            firstOrdered[(size_t) p] = v;
    }

    Table<Node*> ordered;
    ordered.reserve ((size_t) n);
    for (int x = head; x >= 0; x = next[(size_t) x])
        ordered.push_back (nodes.getObjectPointerUnchecked (x));
    return ordered;
}

// Tells whether the node has this input at all. A block states its own numbers of MIDI and value
// ports; any other processor has one MIDI input and two value inputs here, whatever it does with
// them.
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
    const int numSteps = (int) orderedNodes.size();
    // Gives -1 for a source that is not among the ordered nodes. Such an input is kept, but it
    // never gets an output record and so reads as silence.
    const IndexOfNode stepOf (orderedNodes.data(), numSteps);

    struct Use
    {
        // One reading of one output. Sorting leaves the destination channel out, so all readings
        // of an output lie together with the latest step at the end.
        int sourceStep, sourceChannel, step, channel;
        bool operator< (const Use& o) const noexcept
        {
            return std::tie (sourceStep, sourceChannel, step) < std::tie (o.sourceStep, o.sourceChannel, o.step);
        }
    };
    Table<Use> uses;

    size_t numWires = 0;
    for (auto* n : orderedNodes)
        numWires += (size_t) n->inputs.size();
    inputs.reserve (numWires);
    uses.reserve (numWires);
    // The extra last entry lets the inputs of any step be read as the range from its own start to
    // the next one's.
    inputStart.assign ((size_t) numSteps + 1, 0);

    for (int step = 0; step < numSteps; ++step)
    {
        auto* destination = orderedNodes[(size_t) step];
        const auto first = inputs.size();
        inputStart[(size_t) step] = (int) first;

        for (auto& w : destination->inputs)
        {
            const Source source { w.otherNode->nodeID, w.otherChannel, stepOf (w.otherNode) };
            inputs.push_back ({ w.thisChannel, source });

            // A use counts when it reaches an existing input of the output's own kind.
            if (source.step >= 0 && kindOf (w.thisChannel) == kindOf (w.otherChannel) && isValidInput (*destination, w.thisChannel))
                uses.push_back ({ source.step, source.channel, step, w.thisChannel });
        }

        // The sources of each input in the order of the graph's wire list (source node, then
        // source channel), each once.
        auto order = [] (const Input& a, const Input& b)
        {
            return std::tie (a.channel, a.source.nodeID, a.source.channel) < std::tie (b.channel, b.source.nodeID, b.source.channel);
        };
        auto same = [] (const Input& a, const Input& b)
        {
            return a.channel == b.channel && a.source.nodeID == b.source.nodeID && a.source.channel == b.source.channel;
        };
        // Sorts and thins out only what this step added; earlier steps are finished. The lookup by
        // channel is a binary search and depends on this order, and a wire left in twice would be
        // mixed in twice.
        std::stable_sort (inputs.begin() + (std::ptrdiff_t) first, inputs.end(), order);
        inputs.erase (std::unique (inputs.begin() + (std::ptrdiff_t) first, inputs.end(), same), inputs.end());
    }
    inputStart[(size_t) numSteps] = (int) inputs.size();

    // Per output read later: the last step that reads it and the channels it reaches there.
    std::sort (uses.begin(), uses.end());
    outputStart.assign ((size_t) numSteps + 1, 0);
    outputs.reserve (uses.size());
    lastChannels.reserve (uses.size());

    for (size_t i = 0; i < uses.size();)
    {
        size_t j = i;
        while (j < uses.size() && uses[j].sourceStep == uses[i].sourceStep && uses[j].sourceChannel == uses[i].sourceChannel)
            ++j;

        // An output read at step 3 by channel 0 and at step 5 by channels 0 and 1 gets lastStep 5
        // and the channels 0 and 1; step 3 is not kept, as only the last reading decides how long
        // the slot must hold. With feedback the last step can be earlier than the source's own.
        const int lastStep = uses[j - 1].step;
        Output o { uses[i].sourceChannel, lastStep, (int) lastChannels.size(), 0 };
        for (size_t k = i; k < j; ++k)
            if (uses[k].step == lastStep)
                lastChannels.push_back (uses[k].channel);
        o.endLastChannel = (int) lastChannels.size();
        outputs.push_back (o);
        // Counted one place further on, so that the sum below gives each step the start of its
        // range in outputs.
        ++outputStart[(size_t) uses[i].sourceStep + 1];
        i = j;
    }

    for (int step = 0; step < numSteps; ++step)
        outputStart[(size_t) step + 1] += outputStart[(size_t) step];
}

// Returns the range of inputs wired to this channel, empty when there is none. It points into the
// inputs table, so that table must not change while the range is in use.
template <typename FloatType>
typename RenderSequenceBuilder<FloatType>::Sources
RenderSequenceBuilder<FloatType>::getSourcesForChannel (int step, int channel) const noexcept
{
    auto* first = inputs.data() + inputStart[(size_t) step];
    auto* last = inputs.data() + inputStart[(size_t) step + 1];
    auto lower = std::lower_bound (first, last, channel, [] (const Input& in, int c) { return in.channel < c; });
    auto upper = std::upper_bound (lower, last, channel, [] (int c, const Input& in) { return c < in.channel; });
    return { lower, upper };
}

// Gives the index of the record of an output that some valid input reads, or -1 when nothing reads
// it or the step is unknown. An output without a record needs its slot no longer than its own
// step.
template <typename FloatType>
int RenderSequenceBuilder<FloatType>::findOutput (int step, int channel) const noexcept
{
    if (step < 0)
        return -1;
    for (int i = outputStart[(size_t) step]; i < outputStart[(size_t) step + 1]; ++i)
        if (outputs[(size_t) i].channel == channel)
            return i;
    return -1;
}

// The slot that holds the source's output now, or -1 if it has none: the source is not built yet,
// or its slot has passed to something else. Callers treat -1 as silence.
template <typename FloatType>
int RenderSequenceBuilder<FloatType>::findSlot (const Source& source, int inputKind) const noexcept
{
    // A wire between ports of two kinds has no slot of the input's kind to read.
    if (kindOf (source.channel) != inputKind)
        return -1;

    const int output = findOutput (source.step, source.channel);
    return output >= 0 ? outputs[(size_t) output].slot : -1;
}

// Finds a free slot without taking it: until assign() gives it an owner, the next call returns the
// same one. Callers therefore assign a slot before asking for another that must differ from it.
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

// The one place where a slot changes hands, which keeps three things in step: the pool entry, the
// slot number in the output records, and the list of releases due. An entry for a real node must
// belong to the node at currentStep, as its record is looked up there.
template <typename FloatType>
void RenderSequenceBuilder<FloatType>::assign (Pool& pool, int slot, Assigned entry)
{
    // The former output loses its slot, so a later lookup finds none instead of reading the new
    // owner's data. The comparison spares a record that already points to another slot.
    auto& current = pool.entries[(size_t) slot];
    if (current.output >= 0 && outputs[(size_t) current.output].slot == slot)
        outputs[(size_t) current.output].slot = -1;

    // An output of the node being built: its record of later uses, if it has one.
    if (entry.nodeID < anonNodeID)
        entry.output = findOutput (currentStep, entry.channel);
    else
        entry.output = -1;

    current = entry;

    if (entry.isFree())
    {
        pool.freeSlots.push (slot);
        return;
    }

    if (entry.output >= 0)
        outputs[(size_t) entry.output].slot = slot;

    // The reserved slot is never due for release, so it gets no record.
    if (entry.nodeID >= zeroNodeID)
        return;

    // Released after the first step from which nothing reads it any more.
    int releaseStep = currentStep;
    // An output built at step 2 and last read at step 5 is due at step 6; one that nobody reads,
    // or a slot for a mix, at the current step. Taking the larger of the two matters with
    // feedback, where the last reading may lie before the current step, whose releases would
    // otherwise have been dealt with already.
    if (entry.output >= 0)
        releaseStep = std::max (releaseStep, outputs[(size_t) entry.output].lastStep + 1);

    if ((size_t) releaseStep < firstRelease.size())
    {
        // Releases due at the same step form a linked list by index, the newest first.
        releases.push_back ({ &pool, slot, entry, firstRelease[(size_t) releaseStep] });
        firstRelease[(size_t) releaseStep] = (int) releases.size() - 1;
    }
}

// Tells whether the source's slot must stay unchanged beyond this input. Readings at later steps
// count, and so do other channels of this same step: if inputs 0 and 1 both read one output, each
// sees the other's reading and the answer is true for both, so neither may write over it.
template <typename FloatType>
bool RenderSequenceBuilder<FloatType>::isBufferNeededLater (int step, int inputChannelToIgnore,
                                                           const Source& source) const noexcept
{
    const int output = findOutput (source.step, source.channel);
    if (output < 0)
        return false;

    auto& o = outputs[(size_t) output];
    if (o.lastStep < step)
        return false;
    if (o.lastStep > step)
        return true;

    for (int i = o.firstLastChannel; i < o.endLastChannel; ++i)
        if (lastChannels[(size_t) i] != inputChannelToIgnore)
            return true;
    return false;
}

template <typename FloatType>
void RenderSequenceBuilder<FloatType>::markAnyUnusedBuffersAsFree (int step)
{
    for (int r = firstRelease[(size_t) step]; r >= 0;)
    {
        const auto release = releases[(size_t) r];
        // A slot taken over since the record was made has another entry, and its new owner has a
        // record of its own. Without the comparison this would free a slot still in use.
        if (release.pool->entries[(size_t) release.slot] == release.entry)
            assign (*release.pool, release.slot, { freeNodeID, 0 });
        r = release.next;
    }
    firstRelease[(size_t) step] = -1;
}

template <typename FloatType>
int RenderSequenceBuilder<FloatType>::getNodeDelay (const Source& source) const noexcept
{
    return source.step >= 0 ? delays[(size_t) source.step] : 0;
}

// The largest delay among everything wired to the node, MIDI and value sources included. Sources
// with delays of 128 and 512 give 512, and the audio from the first then has to wait another 384
// samples to line up.
template <typename FloatType>
int RenderSequenceBuilder<FloatType>::getInputLatencyForNode (int step) const noexcept
{
    int maxLatency = 0;
    for (int i = inputStart[(size_t) step]; i < inputStart[(size_t) step + 1]; ++i)
        maxLatency = juce::jmax (maxLatency, getNodeDelay (inputs[(size_t) i].source));
    return maxLatency;
}

//==============================================================================
template <typename FloatType>
int RenderSequenceBuilder<FloatType>::findBufferForInputAudioChannel (Node& node, int inputChannel, int step, int maxLatency)
{
    const int numOuts = node.getProcessor()->getTotalNumOutputChannels();
    const auto sources = getSourcesForChannel (step, inputChannel);

    // With nothing connected, a channel the node only reads can share slot 0. One it also writes
    // needs a slot of its own, cleared as the node starts.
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

        // The node writes its output over this input, so a slot that others still read is copied
        // first. The copy stays unassigned here; the caller gives it to the node right away.
        if (inputChannel < numOuts && isBufferNeededLater (step, inputChannel, source))
        {
            const int copy = getFreeBuffer (audioBuffers);
            sequence.addCopyChannelOp (slot, copy);
            slot = copy;
        }

        const int delay = getNodeDelay (source);
        if (delay < maxLatency)
            sequence.addDelayChannelOp (slot, maxLatency - delay);

        return slot;
    }

    // Several sources: reuse a slot nobody needs later, then add the others into it.
    int reusedIndex = -1;
    int result = -1;

    // The first source whose slot nobody else needs becomes the mix itself, which saves a buffer
    // and a copy. It is delayed before anything is added to it, or the other sources would be
    // delayed along with it.
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const auto& source = sources[i];
        const int slot = findSlot (source, 0);
        if (slot >= 0 && ! isBufferNeededLater (step, inputChannel, source))
        {
            reusedIndex = (int) i;
            result = slot;

            const int delay = getNodeDelay (source);
            if (delay < maxLatency)
                sequence.addDelayChannelOp (slot, maxLatency - delay);
            break;
        }
    }

    if (reusedIndex < 0)
    {
        reusedIndex = 0;
        result = getFreeBuffer (audioBuffers);
        // Holds the slot for the mix while it is being built; without this the getFreeBuffer call
        // below for a delayed copy would return the very same slot. The hold ends with this step
        // unless the node takes the slot over.
        assign (audioBuffers, result, { anonNodeID, 0 });

        // A first source without a slot counts as silence, and the clear has to be an operation of
        // its own: the adds below come before the node's operation, so a clear made as the node
        // starts would wipe the mix.
        const auto& first = sources.front();
        const int firstSlot = findSlot (first, 0);
        if (firstSlot >= 0)
            sequence.addCopyChannelOp (firstSlot, result);
        else
            sequence.addClearChannelOp (result);

        const int delay = getNodeDelay (first);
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

        const int delay = getNodeDelay (source);
        if (delay < maxLatency)
        {
            // Delaying in place would also shift the samples for other readers of the slot, so
            // those get a copy delayed instead. The copy is added to the mix at once, so the next
            // source may use the same free slot again.
            if (! isBufferNeededLater (step, inputChannel, source))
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

// The same search as for audio, for MIDI or value ports, without delays: events are not shifted to
// line up with the node's latency.
template <typename FloatType>
int RenderSequenceBuilder<FloatType>::findBufferForInputEventChannel (Node& node, int step, int channel, bool isMidi)
{
    auto& pool = isMidi ? midiBuffers : valueBuffers;
    const int kind = isMidi ? midiBase : valueBase;
    const auto sources = getSourcesForChannel (step, channel);

    // A separate operation, used only for a mix, where it has to come before the copies and adds
    // that precede the node's own operation.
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
        // A MIDI slot is left uncleared only when the processor neither accepts nor produces MIDI.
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

        // Unlike audio, the number of outputs plays no part: the node takes over the slot of every
        // event port it has, so a slot with other readers is always copied.
        if (isBufferNeededLater (step, channel, source))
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
        if (slot >= 0 && ! isBufferNeededLater (step, channel, sources[i]))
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
        // Keeps the slot out of the free ones until the caller assigns it to the node or the step
        // ends.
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
    const int maxLatency = getInputLatencyForNode (step);
    // Clears belong to one process operation, so those of the node before must not carry over.
    nodeClears = {};

    auto& audioChannels = audioSlots;
    audioChannels.clearQuick();
    midiSlots.clearQuick();
    valueSlots.clearQuick();

    // A channel that is both input and output is processed in one slot, which the node then owns.
    // An input beyond the outputs is only read, so its slot stays with whoever holds it.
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
            // Every input port takes its slot, even one without an output of the same index.
            // Nothing reads such a port later, so its slot is released at the end of this step.
            assign (pool, slot, { id, base + k });
        }

        // Outputs without an input start empty, as a free slot still holds its last user's events.
        // With one input and three outputs, ports 1 and 2 are cleared here and three slots are
        // passed on.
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
        // A processor that uses no MIDI does not become the owner, so the slot keeps its present
        // entry and a source still read elsewhere is not cut off.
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
            // This node only supplies parameter values, so it reads no inputs and gets two fresh
            // slots, cleared as it starts.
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

    // What nodes further on see as this node's delay: the latency its inputs were lined up to plus
    // its own, so 512 and 64 give 576.
    delays[(size_t) step] = maxLatency + processor->getLatencySamples();

    if (numOuts == 0)
        totalLatency = maxLatency;

    // Has to come after all slots are found, since the clears were gathered on the way and the
    // operation takes them along.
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

    // One bit per port, so port 3 sets the value 8. The check above keeps the shift within the
    // mask; a port beyond it gets a clear operation of its own, added before the node's.
    const auto bit = (juce::uint64) 1 << port;
    if (kind == midiBase)       nodeClears.midi |= bit;
    else if (kind == valueBase) nodeClears.value |= bit;
    else                        nodeClears.audio |= bit;
}

// The member templates are defined in this source file, so the two sample types are instantiated
// here for the rest of the program to link to.
template class RenderSequenceBuilder<float>;
template class RenderSequenceBuilder<double>;

} // namespace brivota
