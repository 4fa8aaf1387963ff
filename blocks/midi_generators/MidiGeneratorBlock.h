#pragma once

#include <atomic>

#include "blocks/midi_generators/StampedMidiCollector.h"
#include "blocks/midi_transform/MidiTransformBlock.h"

namespace brivota
{

/** Base of the blocks that make MIDI messages outside the flow of the graph: from their
    editors, after a project load and for every message at a trigger input. Whatever makes a
    message queues it in the block's collector; the block drains the collector into its first
    MIDI output once per processing block.

    Processing one block:
    1. input activity;
    2. every input's events of the block move to its working buffer: no input event reaches
       an output unless the block puts it there;
    3. the block's own work (generate): by default one queueing of the block's message or
       sequence for every event at input 0, of whatever kind, in order; a pending request of a
       project load is served first;
    4. the drain into output 0: what step 3 queued leaves in this block, what other threads
       queued since the last drain leaves here too, placed by the collector's rules;
    5. output activity. */
class MidiGeneratorBlock : public MidiTransformBlock,
                           public StampedMidiCollector
{
public:
    MidiGeneratorBlock (const juce::String& name, int numMidiBuffers,
                        const juce::StringArray& inputPortNames, const juce::StringArray& outputPortNames,
                        const juce::StringArray& inputPortIds, const juce::StringArray& outputPortIds,
                        int handOverBytes = defaultHandOverBytes);

    /** Also sets the collector's rate (see StampedMidiCollector::resetCollector). */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Blocks that send on load (sendsOnLoad) queue their message or sequence once, in the
        next processing block: a flag that block takes, so that a graph prepared again after
        the load neither loses nor repeats it. */
    void projectLoaded() override;

    /** Whether a load's sending waits for the next processing block. */
    bool isSendOnLoadPending() const noexcept { return sendOnLoadPending.load(); }

protected:
    /** Step 3, on the staged inputs (the working buffers). */
    virtual void generate (int numSamples);

    /** Queues, count times in a row, the message or sequence one trigger queues. */
    virtual void queueTriggeredMessages (int count) noexcept { juce::ignoreUnused (count); }

    /** Whether a project load sends the block's message; asked on the thread that tells of
        the load. */
    virtual bool sendsOnLoad() const { return false; }

    /** Queues a message of this processing block, stamped with the block's stamp. */
    bool queueInThisBlock (const juce::uint8* data, int numBytes) noexcept
    {
        return queueInBlock (data, numBytes, getBlockStamp());
    }

    /** Steps 3 and 4: generate, then drain into output 0. Blocks with more outputs drain
        into each in their own order. */
    virtual void generateAndDrain (const juce::Array<juce::MidiBuffer*>& midi, int numSamples);

    /** Drains what is queued into output `output`, when the list has a buffer for it. */
    void drainInto (const juce::Array<juce::MidiBuffer*>& midi, int output, int numSamples) noexcept;

    /** Queues it count times in a row; returns how many were queued. */
    int queueInThisBlock (const juce::uint8* data, int numBytes, int count) noexcept
    {
        return queueInBlock (data, numBytes, getBlockStamp(), count);
    }

    /** Queues a sequence count times in a row, each whole or not at all, no more than output 0
        takes in this block; returns how many were queued. */
    int queueSequenceInThisBlock (const Sequence& sequence, int count) noexcept
    {
        return queueSequenceInBlock (sequence, getBlockStamp(), count, outputRoom);
    }

private:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) final;

    std::atomic<bool> sendOnLoadPending { false };
    int outputRoom = MidiBufferTools::reservedBytes; // what output 0 takes in the block being processed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiGeneratorBlock)
};

} // namespace brivota
