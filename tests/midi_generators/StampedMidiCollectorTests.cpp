// The generators' queue on a clock driven by hand: where a stamp lands in the block that drains
// it, what is dropped, what the processing thread queues, and the rate.

#include <algorithm>
#include <gtest/gtest.h>

#include "blocks/midi_generators/StampedMidiCollector.h"
#include "midi_transform/MidiPorts.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

double nowMs = 0.0;
double handClock() { return nowMs; }

/** A collector on the hand clock, its processing scope within reach. */
class Collector : public StampedMidiCollector
{
public:
    using StampedMidiCollector::ProcessingScope;

    explicit Collector (double rate = 48000.0, int handOverBytes = defaultHandOverBytes)
        : StampedMidiCollector (handOverBytes)
    {
        setClock (&handClock);
        if (rate > 0.0)
            resetCollector (rate);
    }

    /** Queues at a time of the hand clock, a hundredth of a millisecond late: positions are
        truncated, and a whole number of samples could come out a hair below itself. */
    bool queueAt (double ms, std::vector<juce::uint8> bytes)
    {
        return addMessageToQueue (bytes.data(), (int) bytes.size(), (ms + 0.01) * 0.001);
    }

    /** Drains at a time of the hand clock. */
    Events drainAt (double ms, int numSamples)
    {
        nowMs = ms;
        juce::MidiBuffer out;
        MidiBufferTools::reserve (out);
        removeNextBlockOfMessages (out, numSamples);
        return eventsOf (out);
    }
};

constexpr double t0 = 4.0e7;   // the hand clock when each collector starts: 11 hours on

class StampedMidiCollectorTest : public ::testing::Test
{
protected:
    void SetUp() override { nowMs = t0; }
};

//==============================================================================
struct PlacementCase
{
    const char* what;
    double queuedAt, drainedAt;   // ms after t0
    int numSamples;
    int expected;                 // -1: dropped
};

void PrintTo (const PlacementCase& c, std::ostream* os) { *os << c.what; }

class PlacementTest : public StampedMidiCollectorTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P (PlacementTest, AStampLandsWhereJucesCollectorPutsIt)
{
    const auto& c = GetParam();
    Collector collector;
    ASSERT_TRUE (collector.queueAt (t0 + c.queuedAt, { 0x90, 60, 100 }));

    const auto out = collector.drainAt (t0 + c.drainedAt, c.numSamples);
    if (c.expected < 0)
    {
        EXPECT_TRUE (out.empty());
        return;
    }
    EXPECT_EQ (out, (Events { { { 0x90, 60, 100 }, c.expected } }));
}

// At 48 kHz one millisecond is 48 samples.
INSTANTIATE_TEST_SUITE_P (Rules, PlacementTest, ::testing::Values (
    // Less time than the block: towards its end, p + numSamples - elapsed.
    PlacementCase { "shorter than the block", 1.0, 10.0, 512, 48 + 512 - 480 },
    // More: squeezed in, numSamples * 1024 / elapsed in fixed point.
    PlacementCase { "longer than the block", 1.0, 20.0, 512, (48 * (512 * 1024 / 960)) >> 10 },
    // Far more: only the last 32 blocks count, earlier messages go.
    PlacementCase { "before the last 32 blocks", 1.0, 100.0, 64, -1 },
    PlacementCase { "within the last 32 blocks", 90.0, 100.0, 64, ((4320 - (4800 - 2048)) * 32) >> 10 },
    // Stamped after the drain: the block's last sample.
    PlacementCase { "stamped in the future", 20.0, 5.0, 512, 511 },
    // Stamped well before the previous drain: the block's first sample.
    PlacementCase { "stamped before the last drain", -20.0, 5.0, 512, 0 },
    // Hours before: no overflow, still the first sample.
    PlacementCase { "stamped hours ago", -3.6e7, 5.0, 512, 0 }));

TEST_F (StampedMidiCollectorTest, ACollectorNeverResetCountsAt44100)
{
    Collector collector (0.0);
    EXPECT_EQ (collector.getCollectorSampleRate(), 44100.0);
    ASSERT_TRUE (collector.queueAt (t0 + 10.0, { 0xB0, 7, 1 }));
    // 441 samples after the drain, 882 gone by, a block of 1024.
    EXPECT_EQ (collector.drainAt (t0 + 20.0, 1024), (Events { { { 0xB0, 7, 1 }, 441 + 1024 - 882 } }));
}

TEST_F (StampedMidiCollectorTest, AMessageASecondLaterDropsWhatWasQueuedASecondBefore)
{
    Collector collector;
    ASSERT_TRUE (collector.queueAt (t0 + 10.0, { 0x90, 1, 1 }));     // 480
    ASSERT_TRUE (collector.queueAt (t0 + 700.0, { 0x90, 2, 1 }));    // 33600
    ASSERT_TRUE (collector.queueAt (t0 + 1500.0, { 0x90, 3, 1 }));   // 72000: drops below 24000

    // 76800 samples gone by fit 32 blocks of 4096: scaled by 4096 * 1024 / 76800.
    const int scale = 4096 * 1024 / 76800;
    EXPECT_EQ (collector.drainAt (t0 + 1600.0, 4096),
               (Events { { { 0x90, 2, 1 }, (33600 * scale) >> 10 }, { { 0x90, 3, 1 }, (72000 * scale) >> 10 } }));
}

TEST_F (StampedMidiCollectorTest, EqualPositionsKeepTheOrderOfQueueingAcrossThreads)
{
    Collector collector;
    std::thread other ([&] { collector.queueAt (t0 + 2.0, { 0xC0, 1 }); });
    other.join();

    nowMs = t0 + 2.01;
    {
        const Collector::ProcessingScope processing (collector);
        // Queued by the processing thread: stamped with the block's stamp, after the message
        // the other thread queued first.
        const juce::uint8 cc[] = { 0xB0, 1, 2 };
        EXPECT_TRUE (collector.addMessageToQueue (cc, 3));
        EXPECT_TRUE (collector.queueInBlock (cc, 3, 0.0));
        EXPECT_EQ (collector.getBlockStamp(), (t0 + 2.01) * 0.001);
    }

    const auto out = collector.drainAt (t0 + 4.0, 512);
    const int at = 96 + 512 - 192;
    EXPECT_EQ (out, (Events { { { 0xC0, 1 }, at }, { { 0xB0, 1, 2 }, at }, { { 0xB0, 1, 2 }, at } }));
}

TEST_F (StampedMidiCollectorTest, AMessageOfTheProcessingThreadLeavesInItsBlockAnotherThreadsNotBeforeItWasQueued)
{
    Collector collector;
    collector.drainAt (t0 + 10.0, 512);

    nowMs = t0 + 20.0;
    {
        const Collector::ProcessingScope processing (collector);
        const juce::uint8 note[] = { 0x91, 64, 90 };
        collector.addMessageToQueue (note, 3);
        // 480 samples since the drain, drained at once: the block's last sample.
        EXPECT_EQ (collector.drainAt (t0 + 20.0, 512), (Events { { { 0x91, 64, 90 }, 511 } }));
    }

    // Another thread's message waits for the next drain.
    std::thread other ([&] { collector.queueAt (t0 + 25.0, { 0x81, 64, 0 }); });
    other.join();
    EXPECT_EQ (collector.drainAt (t0 + 30.0, 512), (Events { { { 0x81, 64, 0 }, 240 + 512 - 480 } }));
    EXPECT_TRUE (collector.drainAt (t0 + 40.0, 512).empty());
}

TEST_F (StampedMidiCollectorTest, OnlyANewRateEmptiesTheQueue)
{
    Collector collector;
    collector.queueAt (t0 + 1.0, { 0x90, 60, 1 });
    collector.resetCollector (48000.0);
    EXPECT_EQ (collector.drainAt (t0 + 10.0, 512).size(), 1u);

    collector.queueAt (t0 + 11.0, { 0x90, 61, 1 });
    collector.resetCollector (96000.0);
    EXPECT_EQ (collector.getCollectorSampleRate(), 96000.0);
    EXPECT_TRUE (collector.drainAt (t0 + 20.0, 512).empty());

    // Counted from the reset, at the new rate: 96 samples per millisecond.
    nowMs = t0 + 30.0;
    collector.resetCollector (48000.0);
    collector.resetCollector (96000.0);
    collector.queueAt (t0 + 31.0, { 0x90, 62, 1 });
    EXPECT_EQ (collector.drainAt (t0 + 32.0, 512), (Events { { { 0x90, 62, 1 }, 96 + 512 - 192 } }));
}

TEST_F (StampedMidiCollectorTest, BytesAreKeptAsAMidiBufferKeepsThem)
{
    Collector collector;
    collector.queueAt (t0, { 0x90, 0x40, 0x7F, 0x00 });                 // a note's three bytes
    collector.queueAt (t0, { 0xF0, 0x43, 0x10, 0xF7, 0x01 });           // a SysEx to its end
    EXPECT_FALSE (collector.queueAt (t0, {}));
    collector.queueAt (t0, { 0x7F, 0x7F });                             // no status: nothing
    EXPECT_EQ (collector.drainAt (t0 + 5.0, 512),
               (Events { { { 0x90, 0x40, 0x7F }, 512 - 240 }, { { 0xF0, 0x43, 0x10, 0xF7 }, 512 - 240 } }));
}

TEST_F (StampedMidiCollectorTest, AFullHandOverRefusesAndCounts)
{
    // Each three-byte message takes its size, its stamp and the bytes: 15 of 64.
    Collector collector (48000.0, 64);
    const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (collector.queueAt (t0, { 0x90, (juce::uint8) i, 1 }));
    EXPECT_FALSE (collector.queueAt (t0, { 0x90, 9, 1 }));
    EXPECT_EQ (MidiBufferTools::getNumDroppedEvents() - droppedBefore, 1);
    EXPECT_EQ (collector.drainAt (t0 + 1.0, 64).size(), 4u);

    // Drained, there is room again; a message larger than the whole room never fits.
    EXPECT_TRUE (collector.queueAt (t0 + 1.0, { 0x90, 9, 1 }));
    std::vector<juce::uint8> long_ (60, 0x01);
    long_.front() = 0xF0;
    EXPECT_FALSE (collector.queueAt (t0 + 1.0, long_));
}

TEST_F (StampedMidiCollectorTest, KeysOfAKeyboardStateAreQueued)
{
    Collector collector;
    juce::MidiKeyboardState keys;
    keys.addListener (&collector);
    keys.noteOn (2, 60, 0.5f);
    keys.noteOff (2, 60, 0.0f);
    keys.removeListener (&collector);

    const auto out = collector.drainAt (t0 + 10.0, 512);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].bytes, (std::vector<int> { 0x91, 60, 64 }));
    EXPECT_EQ (out[1].bytes[0], 0x81);
}

TEST_F (StampedMidiCollectorTest, QueueingAMessageNTimesAtOnceEqualsQueueingItNTimesInARowUpToAFullQueue)
{
    // 6,000 three-byte messages overflow the queue's room: the batch must drop and count as
    // many as the calls one by one do, and keep the same ones.
    const juce::uint8 cc[] = { 0xB3, 7, 100 };
    for (const int count : { 1, 3, 6000 })
    {
        SCOPED_TRACE (count);
        Collector one, batch;
        nowMs = t0 + 2.0;
        one.queueAt (t0 + 1.0, { 0xC0, 1 });
        batch.queueAt (t0 + 1.0, { 0xC0, 1 });

        const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
        int queuedOne = 0;
        {
            const Collector::ProcessingScope processing (one);
            for (int i = 0; i < count; ++i)
                queuedOne += one.queueInBlock (cc, 3, 0.0) ? 1 : 0;
        }
        const auto droppedOne = MidiBufferTools::getNumDroppedEvents() - droppedBefore;

        int queuedBatch = 0;
        {
            const Collector::ProcessingScope processing (batch);
            queuedBatch = batch.queueInBlock (cc, 3, 0.0, count);
        }
        const auto droppedBatch = MidiBufferTools::getNumDroppedEvents() - droppedBefore - droppedOne;

        EXPECT_EQ (queuedBatch, queuedOne);
        EXPECT_EQ (droppedBatch, droppedOne);
        EXPECT_EQ (droppedOne, (juce::int64) (count - queuedOne));
        EXPECT_EQ (queuedOne, juce::jmin (count, MidiBufferTools::eventsInReserve (3) - 1));

        const auto fromOne = one.drainAt (t0 + 4.0, 512), fromBatch = batch.drainAt (t0 + 4.0, 512);
        ASSERT_EQ (fromBatch.size(), fromOne.size());
        EXPECT_TRUE (fromBatch == fromOne);
        EXPECT_EQ (fromBatch.front().bytes, (std::vector<int> { 0xC0, 1 }));
    }
}

TEST_F (StampedMidiCollectorTest, ASequenceQueuedNTimesIsCutBetweenSequencesAndTheRestIsCounted)
{
    // A message of another thread is queued first: the room left holds 1,365 sequences of four
    // three-byte controllers and 8 bytes more, which must not take half a sequence.
    StampedMidiCollector::Sequence s;
    s.add (0xB0, 99, 1, 3);
    s.add (0xB0, 98, 2, 3);
    s.add (0xB0, 6, 3, 3);
    s.add (0xB0, 38, 4, 3);
    const int sequenceBytes = 4 * (MidiBufferTools::recordHeaderBytes + 3);

    struct Burst { int count, roomLimit; };
    for (const auto burst : { Burst { 1, MidiBufferTools::reservedBytes }, Burst { 3, MidiBufferTools::reservedBytes },
                              Burst { 4000, MidiBufferTools::reservedBytes }, Burst { 4000, 1000 }, Burst { 5, 10 } })
    {
        SCOPED_TRACE (std::to_string (burst.count) + " / " + std::to_string (burst.roomLimit));
        Collector collector;
        nowMs = t0 + 2.0;
        ASSERT_TRUE (collector.queueAt (t0 + 1.0, { 0xC0, 1 }));

        const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
        int queued = 0;
        {
            const Collector::ProcessingScope processing (collector);
            queued = collector.queueSequenceInBlock (s, 0.0, burst.count, burst.roomLimit);
        }
        const int room = juce::jmin (MidiBufferTools::reservedBytes, burst.roomLimit) - (MidiBufferTools::recordHeaderBytes + 2);
        const int expected = juce::jlimit (0, burst.count, room / sequenceBytes);
        EXPECT_EQ (queued, expected);
        EXPECT_EQ (MidiBufferTools::getNumDroppedEvents() - droppedBefore, (juce::int64) (burst.count - expected) * 4);

        const auto out = collector.drainAt (t0 + 4.0, 512);
        ASSERT_EQ (out.size(), 1 + 4 * (size_t) expected);
        EXPECT_EQ (out.front().bytes, (std::vector<int> { 0xC0, 1 }));
        for (size_t i = 1; i < out.size(); ++i)
        {
            ASSERT_EQ (out[i].bytes, (std::vector<int> { 0xB0, s.bytes[(i - 1) % 4][1], s.bytes[(i - 1) % 4][2] })) << i;
            ASSERT_GE (out[i].position, out[i - 1].position);
        }
    }
}

TEST_F (StampedMidiCollectorTest, QueueingABufferOfEventsEqualsQueueingThemOneByOne)
{
    // Mixed messages over a block, among them some that store nothing, and more than the queue
    // holds; one queue already holds a message stamped later than all of them.
    juce::MidiBuffer events;
    for (int i = 0; i < 7000; ++i)
    {
        const int kind = i % 5;
        const std::vector<juce::uint8> bytes = kind == 0 ? std::vector<juce::uint8> { 0x90, (juce::uint8) (i % 128), 100 }
                                             : kind == 1 ? std::vector<juce::uint8> { 0xC3, 5 }
                                             : kind == 2 ? std::vector<juce::uint8> { 0xF8 }
                                             : kind == 3 ? std::vector<juce::uint8> { 0xF0, 1, 2, 0xF7 }
                                                         : std::vector<juce::uint8> { 0xB1, 7, (juce::uint8) (i % 128) };
        MidiBufferTools::OrderedInserter (events).add (bytes.data(), (int) bytes.size(), i * 512 / 7000);
    }
    const double stamp = (t0 + 2.0) * 0.001;

    for (const bool laterMessageFirst : { false, true })
    {
        SCOPED_TRACE (laterMessageFirst);
        Collector one, batch;
        nowMs = t0 + 2.0;
        if (laterMessageFirst)
        {
            one.queueAt (t0 + 50.0, { 0xA0, 1, 1 });
            batch.queueAt (t0 + 50.0, { 0xA0, 1, 1 });
        }

        const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
        int queuedOne = 0;
        {
            const Collector::ProcessingScope processing (one);
            for (const auto meta : events)
                queuedOne += one.queueInBlock (meta.data, meta.numBytes, stamp + meta.samplePosition / 48000.0) ? 1 : 0;
        }
        const auto droppedOne = MidiBufferTools::getNumDroppedEvents() - droppedBefore;

        int queuedBatch = 0;
        {
            const Collector::ProcessingScope processing (batch);
            queuedBatch = batch.queueEventsInBlock (events, stamp, 48000.0);
        }
        const auto droppedBatch = MidiBufferTools::getNumDroppedEvents() - droppedBefore - droppedOne;

        EXPECT_EQ (queuedBatch, queuedOne);
        EXPECT_EQ (droppedBatch, droppedOne);
        EXPECT_GT (droppedOne, 0);
        EXPECT_TRUE (one.drainAt (t0 + 200.0, 4096) == batch.drainAt (t0 + 200.0, 4096));
    }
}

struct DrainCase
{
    const char* name;
    double drainedAt; // ms after the collector's last drain
};

void PrintTo (const DrainCase& c, std::ostream* os) { *os << c.name; }

class DrainIntoHeldTest : public StampedMidiCollectorTest, public ::testing::WithParamInterface<DrainCase> {};

TEST_P (DrainIntoHeldTest, AnOutputThatHoldsEventsKeepsThemAndGetsTheMessagesWhereAnEmptyOneWould)
{
    // Two collectors queue the same; one drains into an empty output, the other into one that
    // holds events before and after where the messages land.
    // The messages come in the last 3 ms before the drain, so none is older than 32 blocks.
    Collector empty, held;
    const double drainAt = t0 + GetParam().drainedAt;
    for (auto* c : { &empty, &held })
        for (int i = 0; i < 40; ++i)
            c->queueAt (drainAt - 3.0 + i * 0.05, { 0x90, (juce::uint8) i, 1 });

    nowMs = drainAt;
    juce::MidiBuffer outEmpty, outHeld;
    MidiBufferTools::reserve (outEmpty);
    MidiBufferTools::reserve (outHeld);
    const juce::uint8 before[] = { 0xB0, 1, 1 }, after[] = { 0xB0, 2, 2 };
    outHeld.addEvent (before, 3, 0);
    outHeld.addEvent (after, 3, 511);
    empty.removeNextBlockOfMessages (outEmpty, 512);
    held.removeNextBlockOfMessages (outHeld, 512);

    auto expected = eventsOf (outEmpty);
    ASSERT_EQ (expected.size(), 40u);
    auto got = eventsOf (outHeld);
    ASSERT_EQ (got.size(), 42u);
    EXPECT_EQ (got.front(), (Event { { 0xB0, 1, 1 }, 0 }));
    got.erase (got.begin());
    // What lands on the last sample goes after what the output held there.
    const auto last = std::find (got.begin(), got.end(), Event { { 0xB0, 2, 2 }, 511 });
    ASSERT_NE (last, got.end());
    got.erase (last);
    EXPECT_EQ (got, expected);
}

INSTANTIATE_TEST_SUITE_P (Elapsed, DrainIntoHeldTest, ::testing::Values (
    DrainCase { "lessThanTheBlock", 5.0 }, DrainCase { "severalBlocks", 60.0 }, DrainCase { "beyond32Blocks", 400.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StampedMidiCollectorTest, TheProcessingSideAllocatesNothing)
{
    Collector collector;
    juce::MidiBuffer out;
    MidiBufferTools::reserve (out);
    const juce::uint8 sysEx[] = { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 };

    ScopedAllocationCounter allocations;
    for (int block = 0; block < 10; ++block)
    {
        nowMs += 1.0;
        const Collector::ProcessingScope processing (collector);
        for (int i = 0; i < 512; ++i)
            collector.queueInBlock (sysEx, 9, 0.0);
        out.clear();
        collector.removeNextBlockOfMessages (out, 64);
        ASSERT_EQ (out.getNumEvents(), 512);
    }
    EXPECT_EQ (allocations.getCount(), 0);
}

} // namespace
} // namespace brivota::test
