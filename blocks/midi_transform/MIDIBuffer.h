#pragma once

#include "blocks/midi_transform/DelayModeProperty.h"
#include "blocks/midi_transform/MidiTransformBlock.h"
#include "blocks/midi_transform/ScheduledMidiQueue.h"
#include "blocks/midi_transform/TimedMidiRelease.h"

namespace brivota
{

/** Holds incoming messages back and releases them after a delay in milliseconds, samples or
    processing blocks, or on trigger messages: a whole group per trigger, or one message per
    trigger. The size of the delay (or the number of triggers to wait for) is the last value
    that arrived on "Delay"; "Mode" is a property edited in the side panel.

    The queue is bounded (see ScheduledMidiQueue); a message that does not fit is counted and
    the count shows on the block's label. Keys are counted from a running origin, so a release
    moves the origin instead of rewriting the queue: key - origin is a message's sample position
    (from the next block's start) in the timed modes and its slot in the trigger modes, and a
    change of mode reads the same numbers the other way. */
class MIDIBuffer : public MidiTransformBlock
{
public:
    MIDIBuffer();
    ~MIDIBuffer() override;

    static juce::String getIdentifier() { return "MIDI Buffer"; }

    int getNumMidiInputPorts() const override   { return 2; }
    int getNumMidiOutputPorts() const override  { return 1; }
    int getNumValueInputPorts() const override  { return 1; }
    int getNumValueOutputPorts() const override { return 0; }
    bool acceptsMidi() const override  { return true; }
    bool producesMidi() const override { return true; }

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;
    using MidiTransformBlock::processPorts;

    void portDisconnected (int portIndex, bool isInput, int portKind) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** The delay count the last "Delay" value gives: 0 for a negative or not-a-number value,
        else its truncation, limited to the 32-bit range. */
    static juce::int64 delayCountOf (double value) noexcept;

    /** The delay in samples of a timed mode, limited to the 32-bit range; 0 for other modes. */
    static juce::int64 delaySamplesOf (int mode, juce::int64 count, double sampleRate, int numSamples) noexcept;

    int getNumQueued() const noexcept { return queue.size(); }
    juce::uint32 getNumDropped() const noexcept { return queue.getNumDropped(); }
    juce::Value& getModeValue() noexcept { return mode.value; }

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    void takeDelayValue (const juce::Array<ValueEventBuffer*>& values, int numSamples) noexcept;
    void releaseTimed (juce::MidiBuffer* out, int numSamples) noexcept;
    void releaseGroups (MidiBufferTools::OrderedInserter& out, int numSamples) noexcept;
    void releaseOnePerTrigger (MidiBufferTools::OrderedInserter& out) noexcept;
    void passThrough (MidiBufferTools::OrderedInserter& out) noexcept;

    ScheduledMidiQueue queue;
    juce::int64 origin = 0; // the key of position (or slot) 0

    DelayModeProperty mode { *this };
    int blockMode = DelayModeProperty::timeMs; // read once per block

    TimedMidiRelease timed { queue };
    juce::int64 delayCount = 0; // from the last "Delay" value, per block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIBuffer)
};

} // namespace brivota
