#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "blocks/values/ValueBlock.h"
#include "framework/GlobalTimer.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using ValueEvents = std::vector<std::pair<double, double>>; // (position, value)

ValueEvents eventsOf (const ValueEventBuffer& b)
{
    ValueEvents e;
    for (int i = 0; i < b.getNumEvents(); ++i)
        e.push_back ({ b.getPosition (i), b.getValueAt (i) });
    return e;
}

/** A value block with two value inputs, one MIDI input and one value output that notes what
    its work finds, and emits the sum of its last values once per request. Shows input 0's last
    value. */
class Probe : public ValueBlock
{
public:
    Probe() : ValueBlock ("Probe", { 1, 2, 0, 1 }, { "MIDI", "A", "B" }, { "Out" }, { "M", "A", "B" }, { "Out" })
    {
        getCustomActions().labelText = [this] { return juce::String (getShownValue()); };
        makeShownValue();
    }

    void processValues (const Block& block) override
    {
        ++calls;
        if (recording)
        {
            copies[0] = eventsOf (inputEvents (0));
            copies[1] = eventsOf (inputEvents (1));
        }
        lasts[0] = lastValue (0);
        lasts[1] = lastValue (1);
        portsEmptyDuringWork = block.values[0]->isEmpty() && (block.values.size() < 2 || block.values[1]->isEmpty());
        midiCopied = midiPortBuffers[0]->getNumEvents();
        showValue (lastValue (0));

        for (int i = takeRequests(); --i >= 0;)
            emit (block, 0, lastValue (0) + lastValue (1));
    }

    int calls = 0;
    bool recording = true; // the notes allocate
    ValueEvents copies[2];
    double lasts[2] {};
    bool portsEmptyDuringWork = false;
    int midiCopied = -1;
};

/** The buffers the graph hands a block for one processing call. */
struct Call
{
    explicit Call (int numSamples) : audio (1, numSamples)
    {
        for (int i = 0; i < 2; ++i)
        {
            auto* v = valueStore.add (new ValueEventBuffer());
            v->ensureStorageAllocated (ValueEventBuffer::reservedEvents);
            values.add (v);
        }
        midiStore.add (new juce::MidiBuffer());
        midi.add (midiStore[0]);
    }

    void run (InternalPlugin& block) { block.processPorts (audio, midi, values); }

    juce::AudioBuffer<float> audio;
    juce::OwnedArray<ValueEventBuffer> valueStore;
    juce::Array<ValueEventBuffer*> values;
    juce::OwnedArray<juce::MidiBuffer> midiStore;
    juce::Array<juce::MidiBuffer*> midi;
};
} // namespace

TEST (ValueBlock, TakesOnlyTheEventsInsideTheBlockAndEmptiesThePortsBeforeItsWork)
{
    Probe probe;
    probe.prepareToPlay (48000.0, 64);
    Call call (64);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Outside: before 0, at numSamples and beyond, NaN. Inside: 0, 10 and 63.5.
    for (auto [p, v] : ValueEvents { { -1, 1 }, { 0, 2 }, { 10, 3 }, { 63.5, 4 }, { 64, 5 }, { 100, 6 }, { nan, 7 } })
        call.values[0]->add (v, p);
    // All inside: taken whole.
    call.values[1]->add (8, 0);
    call.values[1]->add (9, 63);
    call.midi[0]->addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    call.midi[0]->addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 64);
    call.run (probe);

    EXPECT_EQ (probe.copies[0], (ValueEvents { { 0, 2 }, { 10, 3 }, { 63.5, 4 } }));
    EXPECT_EQ (probe.copies[1], (ValueEvents { { 0, 8 }, { 63, 9 } }));
    EXPECT_EQ (probe.lasts[0], 4.0);
    EXPECT_EQ (probe.lasts[1], 9.0);
    EXPECT_TRUE (probe.portsEmptyDuringWork);
    EXPECT_EQ (probe.midiCopied, 1);
    // The MIDI event after the block stays in the port buffer and leaves with the output.
    ASSERT_EQ (call.midi[0]->getNumEvents(), 1);
    EXPECT_EQ ((*call.midi[0]->begin()).samplePosition, 64);

    // Only events outside: nothing taken, the last values stand.
    for (auto* v : call.values)
        v->clearQuick();
    call.values[0]->add (11, -0.5);
    call.values[1]->add (12, 64);
    call.run (probe);
    EXPECT_TRUE (probe.copies[0].empty());
    EXPECT_TRUE (probe.copies[1].empty());
    EXPECT_EQ (probe.lasts[0], 4.0);
    EXPECT_EQ (probe.lasts[1], 9.0);
    EXPECT_TRUE (call.values[0]->isEmpty());
    EXPECT_TRUE (call.values[1]->isEmpty());

    // Nothing at all: the copies are emptied, the last values stand.
    call.run (probe);
    EXPECT_TRUE (probe.copies[0].empty());
    EXPECT_EQ (probe.lasts[0], 4.0);
}

TEST (ValueBlock, AnInputWithoutAnyEventCountsAsZero)
{
    Probe probe;
    probe.prepareToPlay (48000.0, 64);
    Call call (64);
    probe.requestEmission();
    call.run (probe);
    EXPECT_EQ (eventsOf (*call.values[0]), (ValueEvents { { 0, 0.0 } }));
}

TEST (ValueBlock, ACallWithFewerBuffersThanPortsReadsNoFurther)
{
    // A render sequence made before the ports grew hands fewer buffers.
    Probe probe;
    probe.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (1, 64);
    ValueEventBuffer only;
    only.add (5, 0);
    const juce::Array<ValueEventBuffer*> values { &only };
    const juce::Array<juce::MidiBuffer*> noMidi;
    probe.requestEmission();
    probe.processPorts (audio, noMidi, values);

    EXPECT_EQ (probe.calls, 1);
    EXPECT_EQ (probe.lasts[0], 5.0);
    EXPECT_EQ (eventsOf (only), (ValueEvents { { 0, 5.0 } }));
}

TEST (ValueBlock, RequestsFromAnotherThreadAreEachServedOnce)
{
    Probe probe;
    probe.prepareToPlay (48000.0, 64);
    Call call (64);
    constexpr int requests = 20000;

    std::atomic<bool> done { false };
    std::thread asker ([&]
    {
        for (int i = 0; i < requests; ++i)
            probe.requestEmission();
        done = true;
    });

    // Requests beyond what one block's output holds wait for the next block.
    int served = 0;
    for (bool last = false; ! last;)
    {
        last = done.load() && probe.getPendingEmissions() == 0;
        call.run (probe);
        served += call.values[0]->getNumEvents();
        call.values[0]->clearQuick();
    }
    asker.join();

    EXPECT_EQ (served, requests);
    EXPECT_EQ (probe.getPendingEmissions(), 0);
}

TEST (ValueBlock, AShownValueReachesThePropertyAndTheLabelWithoutTheAudioThreadAllocating)
{
    Probe probe;
    probe.prepareToPlay (48000.0, 64);
    Call call (64);
    int refreshes = 0;
    struct Listener : juce::ActionListener
    {
        int& n;
        explicit Listener (int& c) : n (c) {}
        void actionListenerCallback (const juce::String& m) override { n += m == "refreshLabel" ? 1 : 0; }
    } listener (refreshes);
    probe.customActions->addActionListener (&listener);

    int allocations = -1;
    std::thread audio ([&]
    {
        for (auto v : { 0.25, 1.5, 1e6 })
        {
            call.values[0]->add (v, 0);
            call.run (probe);
        }
        probe.recording = false;
        ScopedAllocationCounter counter;
        call.values[0]->add (0.5, 3);
        call.run (probe);
        allocations = counter.getCount();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);

    ASSERT_TRUE (pumpUntil ([&] { return probe.getProperty ("Value", {}).toString() == "0.5" && refreshes > 0; }));
    EXPECT_EQ (probe.customActions->labelText(), "0.5");

    // A NaN counts as a change every time, and is shown as juce::String shows it.
    call.values[0]->add (std::numeric_limits<double>::quiet_NaN(), 0);
    call.run (probe);
    ASSERT_TRUE (pumpUntil ([&] { return probe.getProperty ("Value", {}).toString() == "nan"; }));
    probe.customActions->removeActionListener (&listener);
}
