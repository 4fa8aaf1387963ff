/*
 * Renders an audio graph as a flat list of operations that run in order over numbered pools of
 * audio, MIDI and value buffers. The add...Op methods append operations placed in opMemory, and
 * prepareBuffers then sizes the pools, prepares the operations and raises poolGeneration. perform
 * cuts a block longer than the pools into slices; renderSlice binds the operations to the pool
 * addresses when the generation has changed, runs them and hands the result back in the caller's
 * buffers. Scratch buffers and node views belong to the sequence and are shared by its operations,
 * which works because they run one after another. giveBuffersTo passes storage to a spares object,
 * from which a later prepareBuffers can take it.
 */
#include "engine/GraphRenderSequence.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/SlicePlayHead.h"
#include "framework/InternalPlugin.h"
#include "framework/MidiBufferTools.h"

#include <cmath>
#include <limits>

namespace brivota
{

namespace
{
/** Truncates a value to an int, mapping NaN to 0 and clamping what does not fit. */
int truncateToInt (double v) noexcept
{
    // Tested first because NaN fails both comparisons below and would reach the cast, where its
    // conversion to int is undefined.
    if (std::isnan (v))
        return 0;
    // Both limits are exact as doubles, so the cast only sees values that fit: 3e9 gives
    // 2147483647, while -1.7 gives -1 and -0.5 gives 0.
    if (v >= (double) std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= (double) std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return (int) v;
}

// Converts only the channels both buffers have and leaves further ones in dest as they were. Both
// buffers must hold at least numSamples samples.
template <typename Dest, typename Source>
void convertChannels (juce::AudioBuffer<Dest>& dest, const juce::AudioBuffer<Source>& source, int numSamples)
{
    for (int c = 0; c < juce::jmin (dest.getNumChannels(), source.getNumChannels()); ++c)
    {
        auto* d = dest.getWritePointer (c);
        auto* s = source.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            d[i] = (Dest) s[i];
    }
}

// The mask must not be 0, for which the builtin has no defined result. Callers loop while bits
// remain and drop the lowest with m &= m - 1, so binary 1010 yields 1 and then 3.
int lowestBit (juce::uint64 mask) noexcept
{
    return __builtin_ctzll (mask);
}

} // namespace

//==============================================================================
template <typename FloatType>
GraphRenderSequence<FloatType>::GraphRenderSequence()
{
    // List n holds exactly n entries, so a ProcessOp with n ports picks its list by that count and
    // the list's size is already right.
    for (int n = 0; n <= maxSharedListLength; ++n)
    {
        sharedMidiLists[n].ensureStorageAllocated (maxSharedListLength);
        sharedValueLists[n].ensureStorageAllocated (maxSharedListLength);
        sharedMidiLists[n].insertMultiple (0, nullptr, n);
        sharedValueLists[n].insertMultiple (0, nullptr, n);
    }
}

template <typename FloatType>
GraphRenderSequence<FloatType>::~GraphRenderSequence()
{
    destroyOps();
}

// The operations live in opMemory and the list holds bare pointers, so their destructors are
// called by hand. This must happen before that memory is given away.
template <typename FloatType>
void GraphRenderSequence<FloatType>::destroyOps() noexcept
{
    for (auto* op : renderOps)
        op->~RenderingOp();
    renderOps.clearQuick();
}

// Copies the slot numbers into opMemory and fills up with slot 0 to at least atLeast entries: {5}
// with atLeast 3 becomes {5, 0, 0}. With nothing to hold, the result is an empty list and no
// memory is taken.
template <typename FloatType>
typename GraphRenderSequence<FloatType>::Slots GraphRenderSequence<FloatType>::makeSlots (const juce::Array<int>& slots, int atLeast)
{
    const int count = juce::jmax (slots.size(), atLeast);
    if (count == 0)
        return {};
    auto* items = opMemory.makeArray<int> ((size_t) count, 0);
    std::copy (slots.begin(), slots.end(), items);
    return { items, count };
}

// Stores the callable by value inside the operation, hence the decay. The lambdas passed here
// capture slot numbers and not buffer addresses, so they stay valid when the pools are rebuilt.
template <typename FloatType>
template <typename Function>
void GraphRenderSequence<FloatType>::createOp (OpInfo info, Function&& f)
{
    auto* op = opMemory.make<LambdaOp<std::decay_t<Function>>> (std::forward<Function> (f));
    op->info = info;
    renderOps.add (op);
}

// The ring has one entry more than the delay and starts zeroed. For a delay of 3 it has 4 entries
// and writing starts at 3, so with reading from 0 the first three samples out are silence and the
// fourth is the first one in.
template <typename FloatType>
GraphRenderSequence<FloatType>::DelayChannelOp::DelayChannelOp (int slot, int delay)
    : channel (slot), bufferSize (delay + 1), writeIndex (delay)
{
    buffer.calloc ((size_t) bufferSize);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::DelayChannelOp::perform (const Context& c)
{
    auto* data = c.audioBuffers[channel];

    for (int i = 0; i < c.numSamples; ++i)
    {
        // Written before it is read, so a delay of 0 works too: the ring then has one entry and
        // the sample comes straight back. The order also lets the channel be delayed in place.
        buffer[writeIndex] = data[i];
        data[i] = buffer[readIndex];

        // Both indices step together and wrap at the same size, so their distance stays the delay.
        // They keep their positions between blocks, which carries the tail of one block into the
        // next.
        if (++readIndex >= bufferSize) readIndex = 0;
        if (++writeIndex >= bufferSize) writeIndex = 0;
    }
}

// The -1 in the info stands for no source. Only the samples of the current slice are cleared; the
// rest of the pool channel keeps its old content.
template <typename FloatType>
void GraphRenderSequence<FloatType>::addClearChannelOp (int slot)
{
    createOp ({ OpInfo::clearChannel, -1, slot }, [slot] (const Context& c)
    {
        juce::FloatVectorOperations::clear (c.audioBuffers[slot], c.numSamples);
    });
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addCopyChannelOp (int source, int target)
{
    createOp ({ OpInfo::copyChannel, source, target }, [source, target] (const Context& c)
    {
        juce::FloatVectorOperations::copy (c.audioBuffers[target], c.audioBuffers[source], c.numSamples);
    });
}

// Sums into what the target already holds, so an earlier operation must have cleared or filled the
// target in this slice.
template <typename FloatType>
void GraphRenderSequence<FloatType>::addAddChannelOp (int source, int target)
{
    createOp ({ OpInfo::addChannel, source, target }, [source, target] (const Context& c)
    {
        juce::FloatVectorOperations::add (c.audioBuffers[target], c.audioBuffers[source], c.numSamples);
    });
}

// Built without createOp because this operation is a type of its own, with a ring that lasts
// between blocks; the info is therefore filled in here.
template <typename FloatType>
void GraphRenderSequence<FloatType>::addDelayChannelOp (int slot, int delaySamples)
{
    auto* op = opMemory.make<DelayChannelOp> (slot, delaySamples);
    op->info = { OpInfo::delayChannel, -1, slot, delaySamples };
    renderOps.add (op);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addClearMidiBufferOp (int buffer)
{
    createOp ({ OpInfo::clearMidi, -1, buffer }, [buffer] (const Context& c)
    {
        // clearQuick keeps the allocated storage, so filling the buffer again within its reserve
        // needs no allocation while rendering.
        c.midiBuffers[buffer].data.clearQuick();
    });
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addCopyMidiBufferOp (int source, int target)
{
    createOp ({ OpInfo::copyMidi, source, target }, [source, target] (const Context& c)
    {
        if (source == target)
            return;
        MidiBufferTools::copy (c.midiBuffers[target], c.midiBuffers[source]);
    });
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addAddMidiBufferOp (int source, int target)
{
    // The wires into one input come one after the other: they join one merge.
    auto* merge = renderOps.isEmpty() ? nullptr : dynamic_cast<MergeMidiOp*> (renderOps.getLast());
    // Only the last operation can be joined, since one in between might use the same buffers.
    // Adding 1 to 5, 2 to 5 and 3 to 6 gives two merges: {1, 2} into 5 and {3} into 6.
    if (merge == nullptr || merge->targetBuffer != target)
    {
        merge = opMemory.make<MergeMidiOp> (*this, target);
        renderOps.add (merge);
    }
    // The pointer list grows along with the source list, so bind only has to overwrite entries and
    // allocates nothing on the audio thread.
    merge->sourceBuffers.add (source);
    merge->sourcePointers.add (nullptr);
}

// Turns buffer numbers into addresses in the MIDI pool. These hold until the pool is rebuilt,
// which is why poolGeneration must change with it.
template <typename FloatType>
void GraphRenderSequence<FloatType>::MergeMidiOp::bind (const Context& c) noexcept
{
    for (int i = 0; i < sourceBuffers.size(); ++i)
        sourcePointers.begin()[i] = c.midiBuffers + sourceBuffers.getUnchecked (i);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::MergeMidiOp::perform (const Context& c)
{
    MidiBufferTools::mergeMany (c.midiBuffers[targetBuffer], sourcePointers.begin(), sourcePointers.size(),
                                c.numSamples, sequence.mergeScratch, sequence.positionCounts);
}

// Gives one entry for each source, so a merge of three wires reads as three additions although it
// runs as one operation.
template <typename FloatType>
void GraphRenderSequence<FloatType>::MergeMidiOp::appendInfos (juce::Array<OpInfo>& infos) const
{
    for (auto source : sourceBuffers)
        infos.add ({ OpInfo::addMidi, source, targetBuffer });
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addClearValueBufferOp (int buffer)
{
    createOp ({ OpInfo::clearValue, -1, buffer }, [buffer] (const Context& c)
    {
        c.valueBuffers[buffer].clear();
    });
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addCopyValueBufferOp (int source, int target)
{
    createOp ({ OpInfo::copyValue, source, target }, [source, target] (const Context& c)
    {
        // The copy stays within the target's reserve and returns how many events it had to drop.
        // That number goes to the shared counter, and only when it is not zero.
        if (source != target)
            if (const int dropped = c.valueBuffers[target].copyWithinReserve (c.valueBuffers[source]))
                MidiBufferTools::countDroppedEvents (dropped);
    });
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addAddValueBufferOp (int source, int target)
{
    // Captures the sequence as well, for its scratch buffer, so the operation must not outlive the
    // sequence that made it.
    createOp ({ OpInfo::addValue, source, target }, [this, source, target] (const Context& c)
    {
        if (const int dropped = ValueEventBuffer::mergeWithinReserve (c.valueBuffers[target], c.valueBuffers[source],
                                                                      (double) c.numSamples, valueScratch))
            MidiBufferTools::countDroppedEvents (dropped);
    });
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::addProcessOp (const Node::Ptr& node,
                                                   const juce::Array<int>& audioChannels, int totalChans,
                                                   const juce::Array<int>& midi, int numMidi,
                                                   const juce::Array<int>& values, int numValue,
                                                   ClearsBeforeProcess clears)
{
    // Constructing a ProcessOp also affects the sequence: one for an audio output node sets
    // mixesAudioOutput. Its info comes from appendInfos, so none is set here.
    renderOps.add (opMemory.make<ProcessOp> (*this, node, audioChannels, totalChans, midi, numMidi, values, numValue, clears));
}

// The result can be longer than renderOps, since a merge lists its sources and a ProcessOp lists
// the clears it does before its own entry.
template <typename FloatType>
juce::Array<typename GraphRenderSequence<FloatType>::OpInfo> GraphRenderSequence<FloatType>::getOpInfos() const
{
    juce::Array<OpInfo> result;
    for (auto* op : renderOps)
        op->appendInfos (result);
    return result;
}

//==============================================================================
template <typename FloatType>
void GraphRenderSequence<FloatType>::prepareBuffers (int blockSize, SpareRenderBuffers* spares)
{
    preparedBlockSize = juce::jmax (1, blockSize);
    // The pools are about to be rebuilt, so addresses bound earlier go stale. The new number makes
    // renderSlice bind again before it runs an operation.
    ++poolGeneration;
    // The lists made here go in the spares' memory too.
    if (spares != nullptr)
        takeMemoryFrom (spares);

    // One channel more than needed, so channel 0 exists even for a graph that needs none. The slot
    // 0 that makeSlots fills in for a node without audio relies on it.
    renderingBuffer.setSize (numBuffersNeeded + 1, preparedBlockSize);
    renderingBuffer.clear();
    currentAudioOutputBuffer.setSize (numBuffersNeeded + 1, preparedBlockSize);
    currentAudioOutputBuffer.clear();
    currentAudioInputBuffer = nullptr;
    currentMidiInputBuffer = nullptr;
    const int valueEvents = ValueEventBuffer::reserveForBlockSize (preparedBlockSize);

    // Every buffer takes a spare's storage first.
    const auto reserveMidi = [spares] (juce::MidiBuffer& b)
    {
        // Taken from the back, where removal moves no other element. The swap brings the spare's
        // storage along with its old events, which the clear below drops before the reserve is
        // topped up.
        if (spares != nullptr && ! spares->midi.isEmpty())
        {
            b.data.swapWith (spares->midi.getReference (spares->midi.size() - 1).data);
            spares->midi.removeLast();
        }
        b.clear();
        b.ensureSize (midiBufferReserveBytes);
    };
    // Works as for MIDI, but the reserve depends on the block size, so a spare from a sequence
    // with smaller blocks may still have to grow.
    const auto reserveValues = [spares, valueEvents] (ValueEventBuffer& b)
    {
        if (spares != nullptr && ! spares->values.isEmpty())
        {
            b.swap (spares->values.getReference (spares->values.size() - 1));
            spares->values.removeLast();
        }
        b.clear();
        b.ensureStorageAllocated (valueEvents);
    };

    // These come before the pool because giveBuffersTo puts a sequence's own MIDI buffers last and
    // spares are taken from the back. If the spares run out, it is pool buffers that allocate
    // anew.
    for (auto* own : { &currentMidiOutputBuffer, &tempMIDI, &hostMidiOutput, &mergeScratch })
        reserveMidi (*own);
    reserveValues (valueScratch);
    MidiBufferTools::reservePositionCounts (positionCounts, preparedBlockSize);

    midiBuffers.clearQuick();
    // The pool gets its final length before storage is reserved. Bound operations hold addresses
    // into it, so it must not grow without a new poolGeneration.
    midiBuffers.insertMultiple (0, juce::MidiBuffer(), numMidiBuffersNeeded);
    for (auto& b : midiBuffers)
        reserveMidi (b);

    valueBuffers.clearQuick();
    valueBuffers.insertMultiple (0, ValueEventBuffer(), numValueBuffersNeeded);
    for (auto& b : valueBuffers)
        reserveValues (b);

    // Finds the widest node while the operations allocate their own buffers, so this allocation
    // happens before rendering starts.
    int widest = 0;
    for (auto* op : renderOps)
    {
        op->prepare (preparedBlockSize);
        widest = juce::jmax (widest, op->getNumViewChannels());
    }

    // The wide view is reserved for the widest node at full block size, so pointWideViewAt can lay
    // out a smaller one within it. A sequence with no node that wide frees it.
    if (widest >= wideViewChannels)
        wideNodeView.setSize (widest, preparedBlockSize);
    else
        wideNodeView = {};

    // Runs after the operations are complete, because it asks them for addresses inside themselves
    // and their processors.
    collectLinesAhead();
    // Ends the tie to the spares, which belong to the caller and need not outlast this call.
    takeMemoryFrom (nullptr);
}

// Builds a table with a row of addresses for each operation and one extra row. renderSlice fetches
// row i + 1 while operation i runs, so the extra row gives the last operation something valid to
// fetch. Three operations at nine addresses a row make 36 entries.
template <typename FloatType>
void GraphRenderSequence<FloatType>::collectLinesAhead()
{
    numLinesAhead = (size_t) (renderOps.size() + 1) * linesReadFirst;
    // A table that is already large enough is used again, so preparing repeatedly takes no more
    // opMemory for it.
    if (numLinesAhead > linesAheadCapacity)
    {
        linesAhead = opMemory.makeArray<const void*> (numLinesAhead, nullptr);
        linesAheadCapacity = numLinesAhead;
    }
    // Fills the table with the sequence's own address, which stays in the extra row as a harmless
    // thing to fetch.
    std::fill (linesAhead, linesAhead + numLinesAhead, static_cast<const void*> (this));
    for (int i = 0; i < renderOps.size(); ++i)
    {
        // Not initialised, and copied whole below, so an implementation of getLinesReadFirst has
        // to set all of its entries.
        const void* lines[linesReadFirst];
        renderOps.getUnchecked (i)->getLinesReadFirst (lines);
        std::copy (std::begin (lines), std::end (lines), linesAhead + (ptrdiff_t) i * linesReadFirst);
    }
}

template <typename FloatType>
[[gnu::noinline]] void GraphRenderSequence<FloatType>::pointWideViewAt (FloatType* const* channels, int numChannels,
                                                                         int numSamples) noexcept
{
    // Within the reserved storage this only lays the list out again; the list is then
    // pointed at the node's channels. Taking the pointers also ends a clear mark left by
    // the node before.
    wideNodeView.setSize (numChannels, numSamples, false, false, true);
    // JUCE hands out the pointer list as const; the cast lets it be redirected in place. Calling
    // setDataToReferTo with many channels would allocate a new list on the audio thread. The
    // view's own samples are only the reserve that makes room for the list.
    auto** list = const_cast<FloatType**> (wideNodeView.getArrayOfWritePointers());
    std::copy (channels, channels + numChannels, list);
}

// Empties the sequence into the spares: afterwards it has no pools and no operations, so it needs
// new operations and prepareBuffers before it can render again.
template <typename FloatType>
void GraphRenderSequence<FloatType>::giveBuffersTo (SpareRenderBuffers& spares)
{
    // Makes room for all buffers at once, so the list does not grow step by step while they are
    // added.
    spares.midi.ensureStorageAllocated (spares.midi.size() + midiBuffers.size() + ownMidiBuffers);
    for (auto& b : midiBuffers)
        spares.midi.add (std::move (b));
    for (auto* own : { &currentMidiOutputBuffer, &tempMIDI, &hostMidiOutput, &mergeScratch })
        spares.midi.add (std::move (*own));

    spares.values.ensureStorageAllocated (spares.values.size() + valueBuffers.size() + ownValueBuffers);
    for (auto* b : { &valueScratch })
    {
        // Value buffers move by swap: an empty one is added and trades its content with the buffer
        // given away, which is left empty.
        spares.values.add (ValueEventBuffer());
        spares.values.getReference (spares.values.size() - 1).swap (*b);
    }
    for (auto& b : valueBuffers)
    {
        spares.values.add (ValueEventBuffer());
        spares.values.getReference (spares.values.size() - 1).swap (b);
    }

    midiBuffers.clear();
    valueBuffers.clear();
    ++poolGeneration;

    // The order matters. Operations and the line table lie in opMemory's chunks, so destructors
    // run and pointers are dropped before the chunks go to the spares. With numLinesAhead at 0 the
    // size check in renderSlice fails even for an empty list, which needs 9, so the table is not
    // read.
    destroyOps();
    renderOps.reset();
    linesAhead = nullptr;
    numLinesAhead = linesAheadCapacity = 0;
    opMemory.releaseChunks (&spares.operations);
}

// Frees the pools but keeps the operations and their memory, so calling prepareBuffers again is
// enough to get ready for rendering.
template <typename FloatType>
void GraphRenderSequence<FloatType>::releaseBuffers()
{
    renderingBuffer.setSize (1, 1);
    currentAudioOutputBuffer.setSize (1, 1);
    currentAudioInputBuffer = nullptr;
    currentMidiInputBuffer = nullptr;
    currentMidiOutputBuffer.clear();
    midiBuffers.clear();
    valueBuffers.clear();
    wideNodeView = {};
    preparedBlockSize = 0;
    ++poolGeneration;
}

// Audio and MIDI are both input and output here. With pools of 512 samples, a block of 1200 is
// rendered as slices of 512, 512 and 176 at offsets 0, 512 and 1024.
template <typename FloatType>
void GraphRenderSequence<FloatType>::perform (juce::AudioBuffer<FloatType>& audio, juce::MidiBuffer& midi,
                                              juce::AudioPlayHead* playHead, double sampleRate)
{
    const int numSamples = audio.getNumSamples();
    const int maxSamples = renderingBuffer.getNumSamples();

    if (numSamples > maxSamples && maxSamples > 0)
    {
        // Longer than the pools: render in slices of the prepared size.
        for (int offset = 0; offset < numSamples; offset += maxSamples)
        {
            const int length = juce::jmin (maxSamples, numSamples - offset);
            juce::AudioBuffer<FloatType> slice (audio.getArrayOfWritePointers(), audio.getNumChannels(), offset, length);
            tempMIDI.clear();
            // Event times are moved to the start of the slice: with offset 512 an event at 600
            // arrives at 88. The whole input stays in midi, as later slices still read from it.
            tempMIDI.addEvents (midi, offset, length, -offset);
            // The first slice starts where the block does, so the host's play head is right as it
            // stands. Later ones need a position moved on by the offset.
            if (playHead == nullptr || offset == 0)
            {
                renderSlice (slice, tempMIDI, playHead);
            }
            else
            {
                SlicePlayHead movedOn (playHead, offset, sampleRate);
                renderSlice (slice, tempMIDI, &movedOn);
                // The moved play head lives on the stack, and processors may still point at it
                // after the slice. They are switched back to the host's before it goes out of
                // scope.
                for (auto* op : renderOps)
                    op->replacePlayHead (&movedOn, playHead);
            }
            // The slice's input now holds what the graph handed to the host in it.
            if (offset == 0)
                hostMidiOutput.clear();
            // Moves the output back to block time, so 88 in the slice at 512 becomes 600 again.
            hostMidiOutput.addEvents (tempMIDI, 0, length, offset);
        }
        // Replaced only now that the last slice has read its input. The length of -1 takes the
        // events up to the end.
        midi.clear();
        midi.addEvents (hostMidiOutput, 0, -1, 0);
        return;
    }

    renderSlice (audio, midi, playHead);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::renderSlice (juce::AudioBuffer<FloatType>& audio, juce::MidiBuffer& midi,
                                                  juce::AudioPlayHead* playHead)
{
    const int numSamples = audio.getNumSamples();

    // Input is read from the caller's buffer while output gathers in a buffer of its own. An
    // output node that runs before an input node therefore cannot overwrite what the latter still
    // has to read.
    currentAudioInputBuffer = &audio;
    if (mixesAudioOutput)
    {
        // The last argument avoids a reallocation when the prepared storage is large enough. At
        // least one channel is kept, also for a caller with none.
        currentAudioOutputBuffer.setSize (juce::jmax (1, audio.getNumChannels()), numSamples, false, false, true);
        currentAudioOutputBuffer.clear();
    }
    currentMidiInputBuffer = &midi;
    currentMidiOutputBuffer.clear();

    const Context context { renderingBuffer.getArrayOfWritePointers(), midiBuffers.getRawDataPointer(),
                            valueBuffers.getRawDataPointer(), playHead, numSamples };

    // Binding costs a pass over the operations, so it happens once per pool generation and not per
    // slice. Code that moves a pool must raise poolGeneration, or operations would use addresses
    // of freed buffers.
    if (boundGeneration != poolGeneration)
    {
        for (auto* op : renderOps)
            op->bind (context);
        boundGeneration = poolGeneration;
    }

    const int numOps = renderOps.size();
    auto* const* ops = renderOps.begin();

    // Operations added since the buffers were prepared have no lines: none is fetched then.
    if (numLinesAhead == (size_t) (numOps + 1) * linesReadFirst)
    {
        // Starts at the second row: the first operation runs at once, so fetching its lines ahead
        // would gain nothing.
        const void* const* next = linesAhead + linesReadFirst;
        for (int i = 0; i < numOps; ++i, next += linesReadFirst)
        {
            for (int k = 0; k < linesReadFirst; ++k)
                __builtin_prefetch (next[k]);
            ops[i]->perform (context);
        }
    }
    else
    {
        for (int i = 0; i < numOps; ++i)
            ops[i]->perform (context);
    }

    // The caller's audio is overwritten only after the last operation, as it was the graph's input
    // until then. Without an audio output node nothing was mixed, and the caller gets silence.
    if (mixesAudioOutput)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom (c, 0, currentAudioOutputBuffer, c, 0, numSamples);
    else
        audio.clear();

    // The caller's MIDI becomes what the "MIDI Output (to host)" nodes put out: the incoming
    // events reach the graph only through the "MIDI Input (from host)" nodes.
    midi.clear();
    midi.addEvents (currentMidiOutputBuffer, 0, numSamples, 0);

    // Both point at objects of the caller, which may be gone once this returns.
    currentAudioInputBuffer = nullptr;
    currentMidiInputBuffer = nullptr;
}

//==============================================================================
template <typename FloatType>
GraphRenderSequence<FloatType>::ProcessOp::ProcessOp (GraphRenderSequence& owner, const Node::Ptr& n,
                                                      const juce::Array<int>& audio, int numChans,
                                                      const juce::Array<int>& midi, int midiCount,
                                                      const juce::Array<int>& values, int valueCount,
                                                      ClearsBeforeProcess clearsToDo)
    : processor (*n->getProcessor()), block (n->getBlock()), extensions (n->getExtensions()),
      bypassParameter (n->getProcessor()->getBypassParameter()), sequence (owner), clears (clearsToDo),
      holdsCallbackLock (block != nullptr && block->changesPortsWhileWired()),
      totalChans (juce::jmax (1, numChans)), numMidi (juce::jmax (0, midiCount)), numValue (juce::jmax (0, valueCount)),
      midiList (numMidi <= inlineLists ? owner.sharedMidiLists[numMidi] : midiOwn),
      valueList (numValue <= inlineLists ? owner.sharedValueLists[numValue] : valueOwn),
      node (n), audioChannelsToUse (owner.makeSlots (audio, totalChans)), midiBuffersToUse (owner.makeSlots (midi, numMidi)),
      valueBuffersToUse (owner.makeSlots (values, numValue)),
      // A block is never an input/output node: no type walk for the usual node.
      io (n->getBlock() != nullptr ? nullptr : dynamic_cast<AudioProcessorGraph::AudioGraphIOProcessor*> (n->getProcessor()))
{
    // Set when the operation is made, so renderSlice knows before the first block whether it has
    // to clear and copy the output mix.
    if (io != nullptr && io->getType() == AudioProcessorGraph::AudioGraphIOProcessor::audioOutputNode)
        owner.mixesAudioOutput = true;

    // Parameters are driven and reported for processors other than blocks only.
    if (block == nullptr)
    {
        const int numParameters = io != nullptr ? (io->hostParameters != nullptr ? io->hostParameters->size() : 0)
                                                : processor.getParameters().size();
        // The cache starts at 0, so the first block reports the parameters that are not at 0: one
        // at 0.5 is queued, one at 0 is not.
        parameterCache.insertMultiple (0, 0.0, numParameters);
        // Room for a change of every parameter and the program, so queuing never allocates.
        pendingParameterChanges.ensureStorageAllocated (numParameters + 1);
    }

    // Counts within the inline limits use arrays inside the operation. Larger ones get theirs
    // here, at their final size, because bind only fills in entries. The limits must match those
    // tested in bind.
    if (totalChans > inlineAudio)
        audioOwn.resize ((size_t) totalChans, nullptr);
    if (numMidi > inlineLists)
        midiOwn.insertMultiple (0, nullptr, numMidi);
    if (numValue > inlineLists)
        valueOwn.insertMultiple (0, nullptr, numValue);
}

// Reserves the conversion buffer for a full block. Slices are no longer than that, so the setSize
// calls in callProcess stay within this storage.
template <typename FloatType>
void GraphRenderSequence<FloatType>::ProcessOp::prepare (int blockSize)
{
    // Blocks run in single precision, so they convert only in the double sequence; other
    // processors may run in either.
    if (block == nullptr || std::is_same_v<FloatType, double>)
        tempBuffer.setSize (totalChans, blockSize);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::ProcessOp::appendInfos (juce::Array<OpInfo>& infos) const
{
    // The clears this operation does first read as operations of their own, as they are.
    auto addClears = [&infos] (juce::uint32 mask, const Slots& slots, typename OpInfo::Kind kind)
    {
        // Bit k of a mask stands for port k, so a mask of 5 lists ports 0 and 2. Ports from
        // maxPorts on have no bit and are not looked at.
        for (int k = 0; k < slots.size() && k < ClearsBeforeProcess::maxPorts; ++k)
            if ((mask >> k) & 1)
                infos.add ({ kind, -1, slots.getUnchecked (k) });
    };
    addClears (clears.audio, audioChannelsToUse, OpInfo::clearChannel);
    addClears (clears.midi, midiBuffersToUse, OpInfo::clearMidi);
    addClears (clears.value, valueBuffersToUse, OpInfo::clearValue);
    infos.add ({ OpInfo::process, -1, -1, 0, node->nodeID });
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::ProcessOp::getLinesReadFirst (const void* (&lines)[linesReadFirst]) const noexcept
{
    // The operation's members up to its inline lists, the processor's first lines (its
    // virtual table, play head and suspended flag), the queue and bypass flag of the node.
    static_assert (linesReadFirst == 9);
    const auto* self = reinterpret_cast<const char*> (this);
    // Takes the last byte of the inline lists and not the address after it, which could already
    // lie on the next cache line.
    const auto* endOfInline = reinterpret_cast<const char*> (valueInline + inlineLists) - 1;
    const auto* p = reinterpret_cast<const char*> (&processor);
    lines[0] = self;
    lines[1] = self + 64;
    lines[2] = self + 128;
    lines[3] = endOfInline;
    lines[4] = p;
    lines[5] = p + 64;
    lines[6] = &extensions.pendingMidi;
    lines[7] = &extensions.bypassedByNode;
    // Without a bypass parameter the entry repeats the operation's own address, so the row is
    // still filled.
    lines[8] = bypassParameter != nullptr ? static_cast<const void*> (bypassParameter) : self;
}

// A bypass parameter takes precedence, and any value other than 0 counts as on, even 0.01. The
// node's own flag is read only when the processor has no such parameter.
template <typename FloatType>
bool GraphRenderSequence<FloatType>::ProcessOp::isBypassed() const noexcept
{
    // As the node decides, with the bypass parameter looked up once per sequence.
    if (bypassParameter != nullptr)
        return bypassParameter->getValue() != 0.0f;
    return extensions.bypassedByNode.load (std::memory_order_relaxed);
}

// Looks up the addresses once, so that perform works with pointers and not slot numbers. It has to
// run again after the pools are rebuilt.
template <typename FloatType>
void GraphRenderSequence<FloatType>::ProcessOp::bind (const Context& c) noexcept
{
    auto** audio = totalChans <= inlineAudio ? audioInline : audioOwn.data();
    auto** midi = numMidi <= inlineLists ? midiInline : midiOwn.getRawDataPointer();
    auto** values = numValue <= inlineLists ? valueInline : valueOwn.getRawDataPointer();

    for (int k = 0; k < totalChans; ++k)
        audio[k] = c.audioBuffers[audioChannelsToUse.getUnchecked (k)];
    for (int k = 0; k < numMidi; ++k)
        midi[k] = c.midiBuffers + midiBuffersToUse.getUnchecked (k);
    for (int k = 0; k < numValue; ++k)
        values[k] = c.valueBuffers + valueBuffersToUse.getUnchecked (k);
}

// Handles all three kinds of port through the bound pointers, so bind must have run. The masks are
// copied into m, which loses its lowest set bit on each turn, and stay intact for the next block.
template <typename FloatType>
void GraphRenderSequence<FloatType>::ProcessOp::clearPortsBeforeProcess (int numSamples) noexcept
{
    auto* audio = getAudioChannels();
    auto* const* midi = midiInlineOrOwn();
    auto* const* values = numValue <= inlineLists ? valueInline : valueOwn.getRawDataPointer();

    for (auto m = clears.audio; m != 0; m &= m - 1)
        juce::FloatVectorOperations::clear (audio[lowestBit (m)], numSamples);
    for (auto m = clears.midi; m != 0; m &= m - 1)
        midi[lowestBit (m)]->data.clearQuick();
    for (auto m = clears.value; m != 0; m &= m - 1)
        values[lowestBit (m)]->clear();
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::ProcessOp::perform (const Context& c)
{
    // Setting the play head is an atomic exchange: only when it changes.
    if (processor.getPlayHead() != c.audioPlayHead)
        processor.setPlayHead (c.audioPlayHead);

    // Clears come before the queued MIDI is added below, or they would wipe it. With audio or
    // value ports to clear, the called method does the MIDI ones too; a node with only MIDI clears
    // is handled here without the call.
    if (clears.audio != 0 || clears.value != 0)
        clearPortsBeforeProcess (c.numSamples);
    else if (clears.midi != 0)
        for (auto m = clears.midi; m != 0; m &= m - 1)
            midiInlineOrOwn()[lowestBit (m)]->data.clearQuick();

    // Out of line, the rare wide node keeps the usual node's code small.
    const bool wide = totalChans >= wideViewChannels;
    // The view belongs to the sequence and is pointed at new channels by the next operation, so it
    // is valid only for this node's turn.
    auto& view = wide ? sequence.wideNodeView : sequence.nodeView;
    if (wide) [[unlikely]]
        sequence.pointWideViewAt (getAudioChannels(), totalChans, c.numSamples);
    else
        view.setDataToReferTo (getAudioChannels(), totalChans, c.numSamples);
    auto& midi = getMidiList();

    // Adds the queued messages and empties the queue, also for a suspended processor; a hosted
    // plug-in gets no more than its host passes on in a block, the rest in the next blocks.
    if (! extensions.pendingMidi.data.isEmpty())
        extensions.injectPendingMidi (midi, numMidi, sequence.mergeScratch,
                                      block != nullptr ? std::numeric_limits<int>::max()
                                                       : ProcessorExtensions::maxHostedEventsPerBlock);

    // Kept as one body so that it can run with or without the lock. The suspended flag is read
    // inside it, and so under the lock when that is held.
    auto process = [&]
    {
        if (processor.isSuspended())
        {
            // Only audio is silenced for a suspended processor; its MIDI and value buffers keep
            // what they hold.
            view.clear();
            return;
        }

        if constexpr (std::is_same_v<FloatType, float>)
        {
            // The usual case, without the detour: a block in the single-precision sequence.
            if (block != nullptr)
            {
                if (isBypassed())
                    block->processPortsBypassed (view, midi, getValueList());
                else
                    block->processPorts (view, midi, getValueList());
                return;
            }
        }

        callProcess (view, midi, getValueList(), c.numSamples);
    };

    // A block that changes its ports while wired does so under its callback lock, which is
    // held here as JUCE's graph holds every processor's; the others take no lock.
    if (holdsCallbackLock)
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        process();
    }
    else
    {
        process();
    }
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::ProcessOp::callProcess (juce::AudioBuffer<FloatType>& audio,
                                                             const juce::Array<juce::MidiBuffer*>& midi,
                                                             const juce::Array<ValueEventBuffer*>& values,
                                                             int numSamples)
{
    constexpr bool isDouble = std::is_same_v<FloatType, double>;

    if (block != nullptr)
    {
        // Blocks run in single precision only.
        if constexpr (isDouble)
        {
            // Resizes within the storage reserved by prepare. The result is converted back because
            // a block reads and writes the same channels.
            tempBuffer.setSize (totalChans, numSamples, false, false, true);
            convertChannels (tempBuffer, audio, numSamples);
            if (isBypassed())
                block->processPortsBypassed (tempBuffer, midi, values);
            else
                block->processPorts (tempBuffer, midi, values);
            convertChannels (audio, tempBuffer, numSamples);
        }
        else
        {
            if (isBypassed())
                block->processPortsBypassed (audio, midi, values);
            else
                block->processPorts (audio, midi, values);
        }
        return;
    }

    // Incoming settings are applied before processing, so they take effect in this block. A
    // processor without parameters skips the step.
    if (getParameterList() != nullptr)
        handleParameters (values, numSamples);

    // A processor that is not a block works on its first MIDI buffer only, so its node must be
    // given at least one, even if it uses no MIDI.
    auto& midi0 = *midi.getUnchecked (0);

    // The same buffer carries input and output, so input activity has to be noted before
    // processing changes the events.
    extensions.updateMidiActivity (midi0, numSamples, true);

    const bool bypassed = isBypassed();

    // An input or output node that is not bypassed exchanges data through the sequence. Other
    // processors run directly when their precision matches, and through tempBuffer when it does
    // not.
    if (processor.isUsingDoublePrecision() == isDouble)
    {
        if (io != nullptr && ! bypassed)
            io->processAudio (sequence, audio, midi0);
        else
            processWith (audio, midi0, bypassed);
    }
    else
    {
        tempBuffer.setSize (totalChans, numSamples, false, false, true);
        convertChannels (tempBuffer, audio, numSamples);
        processWith (tempBuffer, midi0, bypassed);
        convertChannels (audio, tempBuffer, numSamples);
    }

    // Two value buffers mean one for parameter indices and one for settings. They held the input
    // until now, so the report can overwrite them only after handleParameters has read them.
    if (values.size() == 2)
        reportParameters (values, numSamples);

    extensions.updateMidiActivity (midi0, numSamples, false);
}

template <typename FloatType>
template <typename Sample>
void GraphRenderSequence<FloatType>::ProcessOp::processWith (juce::AudioBuffer<Sample>& audio, juce::MidiBuffer& midi,
                                                             bool bypassed)
{
    if (bypassed)
        processor.processBlockBypassed (audio, midi);
    else
        processor.processBlock (audio, midi);
}

// Returns null when there is nothing to drive. An input or output node stands for the host's
// parameters, and its own are not looked at.
template <typename FloatType>
const juce::Array<juce::AudioProcessorParameter*>* GraphRenderSequence<FloatType>::ProcessOp::getParameterList() const
{
    if (io != nullptr)
        return io->hostParameters;

    auto& parameters = processor.getParameters();
    return parameters.isEmpty() ? nullptr : &parameters;
}

// Changes are collected before incoming settings are applied, so a value set through the graph is
// reported one block later: a parameter set to 0.7 now differs from the cache in the next call and
// is queued then.
template <typename FloatType>
void GraphRenderSequence<FloatType>::ProcessOp::handleParameters (const juce::Array<ValueEventBuffer*>& values, int numSamples)
{
    auto& parameters = *getParameterList();
    const int numParameters = parameters.size();

    // What changed since the last block is reported after this block's processing.
    for (int i = 0; i < numParameters; ++i)
    {
        const double v = (double) parameters.getUnchecked (i)->getValue();
        // A processor may have more parameters than when the operation was made. With 4 cached
        // values and i at 4, one entry is added.
        if (i >= parameterCache.size())
            parameterCache.insertMultiple (parameterCache.size(), 0.0, i + 1 - parameterCache.size());
        if (v != parameterCache.getUnchecked (i))
        {
            parameterCache.set (i, v);
            pendingParameterChanges.add ({ i, v });
        }
    }

    const int program = processor.getCurrentProgram();
    if (program != lastProgram)
    {
        lastProgram = program;
        // Index -1 marks a program change, the same meaning it has on the input side, so a report
        // can be wired into another node's parameter ports.
        pendingParameterChanges.add ({ -1, (double) program });
    }

    if (values.size() < 2)
        return;

    auto& indices = *values.getUnchecked (0);
    auto& settings = *values.getUnchecked (1);
    const int numIndices = indices.getNumEvents();

    for (int k = 0; k < settings.getNumEvents(); ++k)
    {
        // Pairs events by position. When indices run out the last one goes on: indices {2, 5} with
        // settings {0.1, 0.2, 0.3} set parameter 2 to 0.1, then 5 to 0.2 and to 0.3. Without index
        // events, the last index of an earlier block applies.
        const double indexValue = numIndices > k ? indices.getValueAt (k)
                                : numIndices > 0 ? indices.getLastValue (0.0)
                                                 : (double) lastParameterIndex;
        int index = truncateToInt (indexValue);
        const double v = settings.getValueAt (k);

        // A NaN has no place in a parameter or a program number.
        if (std::isnan (v))
            continue;

        // Truncation goes towards zero, so only values of -1 and below select a program, while
        // -0.5 addresses parameter 0.
        if (index <= -1)
        {
            const int numPrograms = processor.getNumPrograms();
            // Limited to programs that exist: with 5 of them, 9.7 selects program 4. The count is
            // checked first because with none the upper limit would be -1.
            if (numPrograms > 0)
                processor.setCurrentProgram (juce::jlimit (0, numPrograms - 1, truncateToInt (v)));
        }
        else
        {
            // An index past the end goes to the last parameter: 12 with 8 parameters sets number
            // 7.
            if (index >= numParameters)
                index = numParameters - 1;
            auto* parameter = parameters.getUnchecked (index);
            // JUCE parameters take normalised values, so a setting of 1.5 becomes 1.
            const auto value = (float) juce::jlimit (0.0, 1.0, v);
            if (io != nullptr)
            {
                // The host's own parameters: it must see a move the graph makes, as one edit.
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (value);
                parameter->endChangeGesture();
            }
            else
            {
                parameter->setValue (value);
            }
        }
    }

    // Kept for later blocks that bring settings without an index. The last index event counts even
    // if there were fewer settings than indices.
    if (numIndices > 0)
        lastParameterIndex = truncateToInt (indices.getLastValue (0.0));

    if (extensions.portActivityEnabled.load (std::memory_order_relaxed))
    {
        // MIDI, if accepted, is port 0 and moves the value ports up by one: indices and settings
        // are then ports 1 and 2, otherwise 0 and 1.
        const int key0 = processor.acceptsMidi() ? 1 : 0;
        extensions.stampPort (extensions.inputPortActivity, key0, numIndices > 0, numSamples);
        extensions.stampPort (extensions.inputPortActivity, key0 + 1, settings.getNumEvents() > 0, numSamples);
    }
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::ProcessOp::reportParameters (const juce::Array<ValueEventBuffer*>& values, int numSamples)
{
    auto& indices = *values.getUnchecked (0);
    auto& settings = *values.getUnchecked (1);
    indices.clear();
    settings.clear();

    // Both buffers are filled in step, so the event at a given position in one belongs to that in
    // the other. Parameter 3 moved to 0.7 puts 3 in indices and 0.7 in settings.
    for (auto& change : pendingParameterChanges)
    {
        indices.appendWithin ((double) change.first, numSamples);
        settings.appendWithin (change.second, numSamples);
    }

    // Keeps the storage: the queue fills again next block.
    pendingParameterChanges.clearQuick();

    // Output ports are numbered by whether the processor produces MIDI, which can differ from
    // whether it accepts it.
    const int key0 = processor.producesMidi() ? 1 : 0;
    extensions.stampPort (extensions.outputPortActivity, key0, indices.getNumEvents() > 0, numSamples);
    extensions.stampPort (extensions.outputPortActivity, key0 + 1, settings.getNumEvents() > 0, numSamples);
}

// The member templates are defined in this source file, so the two sample types are instantiated
// here for use elsewhere. Another sample type would need its own line, or linking would fail.
template class GraphRenderSequence<float>;
template class GraphRenderSequence<double>;

} // namespace brivota
