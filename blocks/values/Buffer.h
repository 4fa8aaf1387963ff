#pragma once

#include <vector>

#include "blocks/midi_transform/DelayModeProperty.h"
#include "blocks/values/PendingValueQueue.h"
#include "blocks/values/ValueBlock.h"

namespace brivota
{

/** "Buffer": holds incoming values back and lets them out after a delay in milliseconds,
    samples or processing blocks, or on trigger values: one held value per trigger, or the
    values of a block all together at the Delay-th trigger of a later block. The size of the
    delay (or the number of triggers) is the last value that reached "Delay"; "Mode" is the
    MIDI Buffer's "Delay mode" row.

    As in the MIDI Buffer, keys count from a running origin: key - origin is a value's sample
    position (from the next block's start) in the timed modes and its slot in the trigger
    modes, and a change of mode reads the same numbers the other way. The queue is bounded; a
    value that does not fit is counted on the block's label. */
class Buffer : public ValueBlock
{
public:
    Buffer();
    ~Buffer() override;

    static juce::String getIdentifier() { return "Buffer"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    int getNumQueued() const noexcept { return queue.size(); }
    juce::uint32 getNumDropped() const noexcept { return queue.getNumDropped(); }
    juce::int64 getDelaySamples() const noexcept { return delaySamples; }
    juce::Value& getModeValue() noexcept { return mode.value; }

protected:
    void processValues (const Block& block) override;

private:
    using Entry = PendingValueQueue::Entry;

    void takeDelay (int numSamples) noexcept;
    void queueInput (juce::int64 firstKey, juce::int64 keyStep, bool byPosition) noexcept;
    void releaseTimed (ValueEventBuffer* out, int numSamples) noexcept;
    void releaseOnePerTrigger (ValueEventBuffer* out) noexcept;
    void releaseGroups (ValueEventBuffer* out, int numSamples) noexcept;
    void passThrough (ValueEventBuffer* out) noexcept;
    void releaseCarried (ValueEventBuffer* out, int numSamples) noexcept;
    void send (ValueEventBuffer* out, double value, juce::int64 position) noexcept;

    static constexpr int stagingCapacity = 4096;

    PendingValueQueue queue;
    std::vector<Entry> staging;
    std::vector<Entry> carried; // releases past a block's end, by position in the next block
    int numCarried = 0;
    juce::int64 origin = 0; // the key of position (or slot) 0

    DelayModeProperty mode { *this };
    int blockMode = -1;           // the mode the delay was last worked out for
    juce::int64 delay = -1;       // the last "Delay" count taken
    juce::int64 delaySamples = 0; // in the timed modes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Buffer)
};

} // namespace brivota
