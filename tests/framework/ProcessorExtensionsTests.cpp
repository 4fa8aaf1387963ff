/*
 * Tests the record that is attached to an audio processor and found again by the processor's
 * address. The record holds port activity, which MIDI sets to a hold time in milliseconds and
 * silent blocks count down, and a queue of pending MIDI that is merged into the next buffers. The
 * last tests cover the slot map behind the activity values: its key range, runs over neighbouring
 * keys, and growth while other threads read and write.
 */
#include <thread>
#include <gtest/gtest.h>
#include "support/PlainProcessor.h"

#include "support/AllocationCounter.h"
#include "framework/MidiBufferTools.h"
#include "framework/ProcessorExtensions.h"

namespace brivota::test
{
namespace
{

/** Stands in for a hosted plug-in: a processor the system does not write. */
class HostedLikeProcessor : public brivota::test::PlainProcessor
{
public:
    // The rate must be set before activity is counted down, since a block's duration comes from
    // it: 512 samples at 48000 Hz last about 10.67 ms.
    HostedLikeProcessor (bool accepts, bool produces) : acceptsMidiFlag (accepts), producesMidiFlag (produces)
    {
        setRateAndBufferSizeDetails (48000.0, 512);
    }

    const juce::String getName() const override { return "Hosted"; }
    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool acceptsMidi() const override { return acceptsMidiFlag; }
    bool producesMidi() const override { return producesMidiFlag; }

    bool acceptsMidiFlag, producesMidiFlag;
};

// The tests for activity only need a buffer that is not empty; the note and its position 3 have no
// further meaning.
juce::MidiBuffer oneNote()
{
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 3);
    return b;
}

TEST (ProcessorExtensions, InitialValues)
{
    HostedLikeProcessor p (true, true);
    ProcessorExtensions record (p);
    EXPECT_EQ (record.portActivityHoldTime, 100.0);
    EXPECT_TRUE (record.portActivityEnabled);
    EXPECT_TRUE (record.pendingMidi.isEmpty());
    EXPECT_EQ (record.inputPortActivity.get (0), 0.0);
    EXPECT_EQ (record.outputPortActivity.get (2), 0.0);
}

// Constructing the record makes it findable and destroying it ends that, so a lookup after the
// inner scope gives null, not a dangling pointer.
TEST (ProcessorExtensions, RecordIsFoundUnderItsProcessorWhileItLives)
{
    HostedLikeProcessor p (true, false), other (true, false);
    EXPECT_EQ (ProcessorExtensions::find (&p), nullptr);
    {
        ProcessorExtensions record (p);
        EXPECT_EQ (ProcessorExtensions::find (&p), &record);
        EXPECT_EQ (ProcessorExtensions::find (&other), nullptr);
    }
    EXPECT_EQ (ProcessorExtensions::find (&p), nullptr);
}

// One call of countDown: carried tells whether the block had MIDI, previous and expected are
// milliseconds, and the hold time is fixed at 100 by the test.
struct CountDownCase
{
    double previous;
    bool carried;
    int numSamples;
    double rate;
    double expected;
};

class CountDownTest : public ::testing::TestWithParam<CountDownCase> {};

TEST_P (CountDownTest, HoldOrFallByTheBlockDuration)
{
    const auto c = GetParam();
    EXPECT_NEAR (ProcessorExtensions::countDown (c.previous, c.carried, c.numSamples, c.rate, 100.0), c.expected, 1e-12);
}

// A block with MIDI restarts the hold at 100 whatever came before, so 37 becomes 100. A silent one
// subtracts numSamples * 1000 / rate: 441 samples at 44100 Hz are 10 ms, which takes 100 to 90.
// With 5 ms left, a block of 10.67 ms ends at 0. The lambda builds names such as Case0, as
// googletest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P (CountDown, CountDownTest, ::testing::Values (
    CountDownCase { 0.0, true, 512, 48000.0, 100.0 },
    CountDownCase { 37.0, true, 512, 48000.0, 100.0 },
    CountDownCase { 100.0, false, 512, 48000.0, 100.0 - 512000.0 / 48000.0 },
    CountDownCase { 5.0, false, 512, 48000.0, 0.0 },         // never below 0
    CountDownCase { 100.0, false, 4800, 48000.0, 0.0 },      // exactly 100 ms of samples
    CountDownCase { 100.0, false, 441, 44100.0, 90.0 },
    CountDownCase { 50.0, false, 0, 0.0, 0.0 },              // no rate yet: idle, not NaN
    CountDownCase { 50.0, false, 64, 0.0, 0.0 }),
    [] (const auto& info) { return "Case" + std::to_string (info.index); });

TEST (ProcessorExtensions, MidiActivityOfAProcessorThatIsNotABlock)
{
    HostedLikeProcessor p (true, true);
    ProcessorExtensions record (p);
    const auto note = oneNote();
    const juce::MidiBuffer empty;

    // The last argument picks the side: true stamps the input activity, false the output activity.
    // Slot 0 is the MIDI slot on both.
    record.updateMidiActivity (note, 512, true);
    EXPECT_EQ (record.inputPortActivity.get (0), 100.0);
    EXPECT_EQ (record.outputPortActivity.get (0), 0.0);

    record.updateMidiActivity (empty, 512, true);
    record.updateMidiActivity (note, 512, false);
    // The input had one silent block since its stamp, so it stands at about 89.33, while the
    // output was stamped just now.
    EXPECT_NEAR (record.inputPortActivity.get (0), 100.0 - 512000.0 / 48000.0, 1e-12);
    EXPECT_EQ (record.outputPortActivity.get (0), 100.0);

    // 100 ms worth of idle samples in one block: 0 and it stays there.
    record.updateMidiActivity (empty, 4800, false);
    EXPECT_EQ (record.outputPortActivity.get (0), 0.0);
    record.updateMidiActivity (empty, 512, false);
    EXPECT_EQ (record.outputPortActivity.get (0), 0.0);
}

TEST (ProcessorExtensions, NoStampOnASideWithoutMidi)
{
    HostedLikeProcessor p (false, false);
    ProcessorExtensions record (p);
    // Slot 0 belongs to something else when a processor has no MIDI on that side, so the MIDI
    // update must leave the 42 alone, neither stamping nor counting it down.
    record.inputPortActivity.set (0, 42.0); // e.g. value input 0 of a processor without MIDI
    record.updateMidiActivity (oneNote(), 512, true);
    record.updateMidiActivity (oneNote(), 512, false);
    EXPECT_EQ (record.inputPortActivity.get (0), 42.0);
    EXPECT_EQ (record.outputPortActivity.get (0), 0.0);
}

TEST (ProcessorExtensions, SwitchOffKeepsTheLastValues)
{
    HostedLikeProcessor p (true, true);
    ProcessorExtensions record (p);
    record.updateMidiActivity (oneNote(), 512, true);
    record.updateMidiActivity (juce::MidiBuffer(), 512, true);
    // About 89.33, a value partway down, so that a further fall and a new stamp would both be
    // noticed.
    const double last = record.inputPortActivity.get (0);

    record.portActivityEnabled = false;
    // Twenty blocks are about 213 ms, more than enough to reach 0 if the countdown still ran.
    for (int i = 0; i < 20; ++i)
        record.updateMidiActivity (juce::MidiBuffer(), 512, true);
    record.updateMidiActivity (oneNote(), 512, false);

    EXPECT_EQ (record.inputPortActivity.get (0), last);
    EXPECT_EQ (record.outputPortActivity.get (0), 0.0);
}

TEST (ProcessorExtensions, PendingMidiIsInjectedIntoEveryBufferOnce)
{
    HostedLikeProcessor p (true, false);
    ProcessorExtensions record (p);

    // Events before position 0 are dropped on injection, so the controllers at -5 and -1 must not
    // turn up, while those at 0 and 17 must.
    juce::MidiBuffer queue;
    queue.addEvent (juce::MidiMessage::controllerEvent (1, 1, 1), -5);
    queue.addEvent (juce::MidiMessage::controllerEvent (1, 2, 2), -1);
    queue.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 0);
    queue.addEvent (juce::MidiMessage::controllerEvent (2, 123, 0), 17);
    record.pendingMidi = queue;

    juce::MidiBuffer a, b, untouched;
    a.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 5);
    const juce::Array<juce::MidiBuffer*> buffers { &a, &b, &untouched };

    // Room is made beforehand in both buffers and in the scratch buffer, because the injection
    // itself may not allocate.
    a.ensureSize (256);
    b.ensureSize (256);
    juce::MidiBuffer scratch;
    MidiBufferTools::reserve (scratch);
    {
        ScopedAllocationCounter counter;
        // The count of 2 limits the injection to a and b, though the array lists three buffers.
        record.injectPendingMidi (buffers, 2, scratch);
        EXPECT_EQ (counter.getCount(), 0);
    }

    auto positions = [] (const juce::MidiBuffer& m)
    {
        std::vector<std::pair<int, int>> out; // (position, controller or note number)
        for (const auto meta : m)
        {
            const auto msg = meta.getMessage();
            out.push_back ({ meta.samplePosition, msg.isController() ? msg.getControllerNumber() : msg.getNoteNumber() });
        }
        return out;
    };

    // Injected events are merged by sample position, so the note already at 5 ends up between 0
    // and 17.
    EXPECT_EQ (positions (a), (std::vector<std::pair<int, int>> { { 0, 123 }, { 5, 60 }, { 17, 123 } }));
    EXPECT_EQ (positions (b), (std::vector<std::pair<int, int>> { { 0, 123 }, { 17, 123 } }));
    EXPECT_TRUE (untouched.isEmpty());
    EXPECT_TRUE (record.pendingMidi.isEmpty());

    // An empty queue adds nothing.
    record.injectPendingMidi (buffers, 3, scratch);
    EXPECT_EQ (a.getNumEvents(), 3);
    EXPECT_TRUE (untouched.isEmpty());
}

//==============================================================================
TEST (PortSlots, KeysOutsideTheReservedSlotsAreNotStored)
{
    PortActivityMap map (4);
    EXPECT_TRUE (map.set (3, 7.5));
    EXPECT_FALSE (map.set (4, 1.0));
    EXPECT_FALSE (map.set (-1, 1.0));
    EXPECT_EQ (map.get (3), 7.5);
    EXPECT_EQ (map.get (4), 0.0);
    EXPECT_EQ (map.get (-1), 0.0);

    map.reserve (10);
    EXPECT_EQ (map.getCapacity(), 10);
    EXPECT_EQ (map.get (3), 7.5); // growing keeps the values
    EXPECT_TRUE (map.set (9, 2.0));
    map.reserve (2);              // never shrinks
    EXPECT_EQ (map.get (9), 2.0);

    map.clear();
    EXPECT_EQ (map.get (3), 0.0);
    EXPECT_EQ (map.get (9), 0.0);
}

TEST (PortSlots, ARunVisitsTheSlotsOfItsKeysInOrderWhereverTheyLive)
{
    // Runs inside the map's own slots, across their end into the grown storage, wholly in the
    // grown storage, and ones that reach past the reserve (nothing visited).
    struct Case { int first, count; bool visited; };
    // With 10 slots, 4 + 6 ends at key 9 and fits, while 5 + 6 would need key 10 and is refused as
    // a whole. An empty run succeeds without a visit.
    const Case cases[] = { { 0, 4, true }, { 1, 2, true }, { 2, 5, true }, { 4, 6, true },
                           { 0, 10, true }, { 0, 0, true }, { 5, 6, false }, { -1, 2, false }, { 9, 2, false } };

    PortActivityMap map (10);
    for (int key = 0; key < 10; ++key)
        map.set (key, 100.0 + key);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " + " + juce::String (c.count));
        juce::Array<double> seen;
        juce::Array<int> indices;
        const bool done = map.visitRun (c.first, c.count, [&] (std::atomic<double>& slot, int i)
        {
            seen.add (slot.load());
            indices.add (i);
            slot.store (-slot.load()); // written through: the map's own slot, not a copy
        });

        EXPECT_EQ (done, c.visited);
        EXPECT_EQ (seen.size(), c.visited ? c.count : 0);
        for (int i = 0; i < seen.size(); ++i)
        {
            // The callback's index counts from the start of the run, not from key 0: in the run 4
            // + 6, index 2 is key 6 with the value 106.
            EXPECT_EQ (indices[i], i);
            EXPECT_EQ (seen[i], 100.0 + c.first + i);
            EXPECT_EQ (map.get (c.first + i), -(100.0 + c.first + i));
            // Puts back the value the callback negated, since the cases share one map.
            map.set (c.first + i, 100.0 + c.first + i);
        }
    }
}

TEST (PortSlots, ReadersAndAWriterRunWhileTheMapGrows)
{
    // A display thread reads while the audio thread writes and the message thread grows the
    // map; every value read must be one that was written.
    PortActivityMap map (2);
    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 };

    std::thread writer ([&]
    {
        // The writer goes through all 64 keys from the start. Those beyond the current capacity
        // are refused until the map has grown to them.
        for (int i = 0; ! stop; ++i)
            for (int key = 0; key < 64; ++key)
                map.set (key, (i % 2) == 0 ? 100.0 : 50.0);
    });
    std::thread reader ([&]
    {
        while (! stop)
            for (int key = 0; key < 64; ++key)
            {
                const double v = map.get (key);
                // 0.0 is allowed because a key may lie outside the map or not be written yet.
                // Other values would mean a torn read or a wrong slot.
                if (v != 0.0 && v != 50.0 && v != 100.0)
                    ++badReads;
            }
    });

    // Growing by one slot at a time gives 62 chances to collide with the two threads, and the
    // short sleep lets them run in between.
    for (int n = 3; n <= 64; ++n)
    {
        map.reserve (n);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    // Both loops end only on this flag, so it must be set before the joins or they would wait for
    // ever.
    stop = true;
    writer.join();
    reader.join();

    EXPECT_EQ (badReads.load(), 0);
    EXPECT_EQ (map.getCapacity(), 64);
}

} // namespace
} // namespace brivota::test
