#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "framework/CustomActions.h"
#include "framework/InternalPlugin.h"
#include "framework/ShownValue.h"

namespace brivota
{

/** Base of the blocks that work on value ports.

    processPorts runs these steps, in this order:
    1. input activity: MIDI inputs, then value inputs, before anything leaves their buffers;
    2. each MIDI input's events in [0, numSamples) move into the block's own MIDI buffer of that
       index (the others stay in the port buffer and so leave with output i);
    3. each value input's events in [0, numSamples) become the block's own copy of it
       (inputEvents), its last value (lastValue) becomes that of the copy's last event (it keeps
       its value when the copy is empty), and the port buffer is emptied: from here on it
       belongs to value output i, one array serving both directions;
    4. the block's work (processValues): it reads the copies and the last values and writes its
       value outputs only by appending (emit), its MIDI outputs by adding; requests counted
       since the last block (takeRequests) are served after its own events;
    5. output activity.

    A block that departs from this (one that stops before its outputs are stamped, or that
    takes its output from a queue) overrides processPorts and calls the steps it keeps.

    Counts are read on the audio thread as they stand, but never beyond the buffers the call
    hands over, the copies the block holds or the last values it keeps. */
class ValueBlock : public InternalPlugin
{
public:
    /** How many ports of each kind and direction the block starts with. */
    struct PortCounts
    {
        int midiInputs = 0, valueInputs = 0, midiOutputs = 0, valueOutputs = 0;
        int audioInputs = 0, audioOutputs = 0;
    };

    /** What one processing call hands the block. */
    struct Block
    {
        juce::AudioBuffer<float>& audio;
        const juce::Array<juce::MidiBuffer*>& midi;
        const juce::Array<ValueEventBuffer*>& values;
        const int numSamples;
    };

    ~ValueBlock() override;

    using InternalPlugin::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override;

    /** Counts one request to send the block's current result again; any thread. */
    void requestEmission() noexcept { pendingEmits.fetch_add (1, std::memory_order_relaxed); }

    /** Requests counted and not yet served. */
    int getPendingEmissions() const noexcept { return pendingEmits.load (std::memory_order_relaxed); }

    /** The value shown on the label and in "Value" (0 for a block that shows none). */
    double getShownValue() const noexcept { return shown != nullptr ? shown->get() : 0.0; }

protected:
    /** Own MIDI buffers for the MIDI inputs and own value copies for the value inputs; the
        port names and identifiers list audio, then MIDI, then value ports. */
    ValueBlock (const juce::String& name, PortCounts counts,
                const juce::StringArray& inputPortNames, const juce::StringArray& outputPortNames,
                const juce::StringArray& inputPortIds, const juce::StringArray& outputPortIds,
                const BusesProperties& buses = BusesProperties());

    /** Step 4: the block's own work. */
    virtual void processValues (const Block& block) = 0;

    /** Steps 1 to 3. */
    void receiveInputs (const Block& block) noexcept;

    /** Step 5. */
    void stampOutputs (const Block& block) noexcept;

    /** How many value inputs this call can take: the count, within the buffers handed over,
        the copies and the last values. */
    int getNumValueInputsHeld (const Block& block) const noexcept;

    /** The own copy of a value input for this processing block. */
    const ValueEventBuffer& inputEvents (int input) const noexcept { return *valuePortBuffers.getUnchecked (input); }

    /** The value an input has: that of its last event, in this block or before (0 before any). */
    double lastValue (int input) const noexcept { return lastValues.getUnchecked (input); }

    /** The value at an event index of an input in this block: the event's, the last event's
        when the index lies past the end, the input's last value when there is none. */
    double valueAt (int input, int eventIndex) const noexcept
    {
        return inputEvents (input).getValue (eventIndex, lastValue (input));
    }

    /** Appends a value to a value output; nothing for an output the call has no buffer for
        (or that is full). */
    static void emit (const Block& block, int output, double value) noexcept
    {
        if (juce::isPositiveAndBelow (output, block.values.size()))
            block.values.getUnchecked (output)->appendWithin (value, block.numSamples);
    }

    /** Values for the first numOutputs value outputs, gathered per output and appended a run
        at a time (ValueEventBuffer::appendEvents): the same events at the same positions as
        emit gives them one by one, for blocks that emit several values per MIDI message.
        flush() before the block's work ends. */
    template <int numOutputs>
    class EmitBatch
    {
    public:
        explicit EmitBatch (const Block& b) noexcept : block (b) {}

        void put (int output, double value) noexcept
        {
            jassert (juce::isPositiveAndBelow (output, numOutputs));
            auto& n = counts[output];
            pending[output][n] = value;
            if (++n == run)
                flush (output);
        }

        void flush() noexcept
        {
            for (int k = 0; k < numOutputs; ++k)
                flush (k);
        }

    private:
        static constexpr int run = 128;

        void flush (int output) noexcept
        {
            const int n = std::exchange (counts[output], 0);
            if (n == 0 || output >= block.values.size())
                return;
            const double* const values = pending[output];
            block.values.getUnchecked (output)->appendEvents (n, block.numSamples, [values, n] (auto&& add) noexcept
            {
                for (int i = 0; i < n; ++i)
                    add (values[i]);
            });
        }

        const Block& block;
        int counts[numOutputs] {};
        double pending[numOutputs][run];
    };

    /** Takes the requests counted so far, at most as many as an output has room for (the
        rest wait for the next block); the block serves each one once. */
    int takeRequests (int most = ValueEventBuffer::reservedEvents) noexcept
    {
        // Nearly always none: a plain read, without the locked exchange below.
        int pending = pendingEmits.load (std::memory_order_relaxed);
        if (pending == 0)
            return 0;
        for (;;)
        {
            const int taken = juce::jlimit (0, juce::jmax (0, most), pending);
            if (pendingEmits.compare_exchange_weak (pending, pending - taken, std::memory_order_relaxed))
                return taken;
        }
    }

    /** Whether a value counts as changed: it differs, or either is NaN. */
    static bool differs (double a, double b) noexcept { return a != b || a != a || b != b; }

    /** A number as a property holds it: the double itself, but NaN as its text (JUCE converts
        a double property to text for every change test, and a NaN has no integer part). */
    static juce::var numberProperty (double value)
    {
        return value != value ? juce::var (juce::String (value)) : juce::var (value);
    }

    /** The block's channel to its component on the canvas, made on first use; message thread. */
    CustomActions& getCustomActions();

    /** From now on showValue hands values to the property (as juce::String (double) formats
        them) and to the label, or to onShow when one is given; message thread, once. */
    void makeShownValue (const juce::String& propertyName = "Value", ShownValue::Show onShow = {});

    /** makeShownValue for a property the block itself publishes as text and that outside
        changes also set: while the message thread writes the shown value (with notification,
        and the label refreshed), isPublishing() tells propertyChanged that the change is the
        block's own, which may lag behind what the audio thread has reached since. */
    void makePublishedValue (const juce::String& propertyName = "Value");

    bool isPublishing() const noexcept { return publishing; }

    /** Shows a value, from any thread, without a lock or an allocation; the message thread
        shows the latest one at the global timer's next tick. */
    void showValue (double value, bool forceShow = false) noexcept
    {
        if (shown != nullptr)
            shown->set (value, forceShow);
    }

    std::atomic<int> pendingEmits { 0 };

private:
    std::unique_ptr<ShownValue> shown;
    bool publishing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBlock)
};

} // namespace brivota
