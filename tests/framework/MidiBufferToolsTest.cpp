/*
 * Checks the MidiBufferTools functions against explicit event lists and against what JUCE's own
 * MidiBuffer operations give for the same input. Buffers are built from (position, note) pairs by
 * bufferOf and read back by eventsOf, or by records where the exact bytes matter. The tests about
 * memory follow a fixed order: reserve or warm up the buffers, start a ScopedAllocationCounter,
 * run the operation, then read the count. Scratch buffers and position counts belong to the caller
 * and are reused between calls, so nothing left in them may affect the next result.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <vector>
#include "framework/MidiBufferTools.h"
#include "framework/ValueEventBuffer.h"
#include "framework/TestBlocks.h"
#include "support/AllocationCounter.h"

using namespace brivota;
using brivota::test::ScopedAllocationCounter;

namespace
{
using Events = std::vector<std::pair<int, int>>; // (position, note)

// addEvent sorts by position and puts an event after those already at the same position, so the
// list need not be in order: { 7, 8, 0 } is stored as 0, 7, 8.
juce::MidiBuffer bufferOf (const Events& events)
{
    juce::MidiBuffer b;
    for (auto [position, note] : events)
        b.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
    return b;
}

/** Every record as stored: position and message bytes. */
std::vector<std::pair<int, std::vector<juce::uint8>>> records (const juce::MidiBuffer& b)
{
    // The bytes are copied because meta.data points into the buffer's own storage and would not
    // survive a change to it.
    std::vector<std::pair<int, std::vector<juce::uint8>>> r;
    for (const auto meta : b)
        r.push_back ({ meta.samplePosition, { meta.data, meta.data + meta.numBytes } });
    return r;
}

// Takes the second byte as the note, so each message must have at least two bytes. Buffers that
// hold clocks or other one-byte messages are compared through records instead.
Events eventsOf (const juce::MidiBuffer& b)
{
    Events e;
    for (const auto meta : b)
        e.emplace_back (meta.samplePosition, (int) meta.data[1]);
    return e;
}
} // namespace

TEST (MidiBufferTools, MergeKeepsPositionOrderAndTheRange)
{
    struct Case { Events target, source; int numSamples; Events expected; };
    // The range is half open: with 64 samples, source events at 0 and 63 are taken and those at -1
    // and 64 are not. At equal positions the target's event stays ahead of the source's, as with
    // notes 2 and 4 at position 10. The last case shows that the target's own events outside the
    // range are left alone.
    const Case cases[] = {
        { { { 0, 1 }, { 10, 2 } }, { { 5, 3 }, { 10, 4 } }, 64, { { 0, 1 }, { 5, 3 }, { 10, 2 }, { 10, 4 } } },
        { {}, { { -1, 5 }, { 0, 6 }, { 63, 7 }, { 64, 8 } }, 64, { { 0, 6 }, { 63, 7 } } },
        { { { 3, 1 } }, {}, 64, { { 3, 1 } } },
        { { { 3, 1 } }, { { 70, 2 } }, 64, { { 3, 1 } } },
        { { { -4, 1 }, { 99, 9 } }, { { 0, 2 } }, 64, { { -4, 1 }, { 0, 2 }, { 99, 9 } } },
    };
    // One scratch buffer serves all cases, so whatever one merge leaves in it must not leak into
    // the next.
    juce::MidiBuffer scratch;
    for (auto& c : cases)
    {
        auto target = bufferOf (c.target);
        MidiBufferTools::merge (target, bufferOf (c.source), c.numSamples, scratch);
        EXPECT_EQ (eventsOf (target), c.expected);
    }
}

TEST (MidiBufferTools, MergedAndCopiedBuffersMatchJucesOwnOperations)
{
    const Events a { { 0, 60 }, { 7, 61 }, { 7, 62 }, { 30, 63 } };
    const Events b { { 7, 70 }, { 8, 71 }, { 0, 72 } };

    auto ours = bufferOf (a);
    auto theirs = bufferOf (a);
    juce::MidiBuffer scratch;
    // A length of 31 covers positions 0 to 30, which just includes the last event of the first
    // list. Three events meet at position 7, where the order must be 61, 62, 70.
    MidiBufferTools::merge (ours, bufferOf (b), 31, scratch);
    theirs.addEvents (bufferOf (b), 0, 31, 0);
    EXPECT_EQ (eventsOf (ours), eventsOf (theirs));

    juce::MidiBuffer copy;
    MidiBufferTools::copy (copy, ours);
    EXPECT_EQ (eventsOf (copy), eventsOf (ours));
    // Copying a buffer onto itself must leave it as it was; clearing the destination before
    // reading the source would lose everything.
    MidiBufferTools::copy (copy, copy);
    EXPECT_EQ (eventsOf (copy), eventsOf (ours));
}

TEST (MidiBufferTools, RemoveRangeKeepsEventsOutsideAndTheStorage)
{
    auto b = bufferOf ({ { -1, 1 }, { 0, 2 }, { 511, 3 }, { 512, 4 } });
    juce::MidiBuffer scratch;
    // A stored three-byte event takes 9 bytes: 4 for the position, 2 for the length and 3 for the
    // message. The loop below needs 102 * 9 = 918 bytes at most, which fits into 1024.
    scratch.ensureSize (1024);
    b.ensureSize (1024);
    MidiBufferTools::removeRange (b, 0, 512, scratch);
    EXPECT_EQ (eventsOf (b), (Events { { -1, 1 }, { 512, 4 } }));

    // Warm: removing and refilling again and again allocates nothing.
    ScopedAllocationCounter allocations;
    const juce::uint8 note[] = { 0x90, 64, 100 };
    for (int round = 0; round < 50; ++round)
    {
        for (int i = 0; i < 100; ++i)
            b.addEvent (note, 3, i);
        // Removing the 100 new events each round must leave the buffer's capacity in place, or the
        // next refill would have to allocate.
        MidiBufferTools::removeRange (b, 0, 512, scratch);
    }
    // The count is read before eventsOf runs, since that builds vectors of its own.
    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_EQ (eventsOf (b), (Events { { -1, 1 }, { 512, 4 } }));
}

TEST (MidiBufferTools, BypassedBlockDoesNotAllocateOnTheNextBlocks)
{
    brivota::test::ConfigurableBlock block;
    block.setCounts (0, 1, 1, 0, 1, 1);
    block.prepareToPlay (48000.0, 512);

    juce::MidiBuffer port;
    port.ensureSize (776);
    ValueEventBuffer values;
    values.ensureStorageAllocated (772);
    // The pointer arrays are built before counting starts, so their own storage is not part of the
    // result.
    juce::Array<juce::MidiBuffer*> midi { &port };
    juce::Array<ValueEventBuffer*> valueList { &values };
    juce::AudioBuffer<float> audio (0, 512);
    const juce::uint8 note[] = { 0x90, 64, 100 };

    auto fill = [&]
    {
        for (int i = 0; i < 100; ++i)
            port.addEvent (note, 3, i);
        // 700 values over 512 positions wrap around: positions 0 to 187 get a second value, added
        // after later ones, so the values do not arrive in ascending order.
        for (int i = 0; i < 700; ++i)
            values.add (0.5, i % 512);
    };

    // 100 notes of 9 bytes are 900 bytes, more than the 776 reserved for the port, so it grows
    // here. That happens before counting starts; the later rounds pass only if the room gained is
    // still there after each call.
    fill();
    block.processPortsBypassed (audio, midi, valueList); // warm-up
    ScopedAllocationCounter allocations;
    for (int round = 0; round < 20; ++round)
    {
        fill();
        block.processPortsBypassed (audio, midi, valueList);
        // Both inputs must be emptied by every call. Events left behind would pile up from round
        // to round and make the buffers grow.
        EXPECT_TRUE (port.isEmpty());
        EXPECT_EQ (values.getNumEvents(), 0);
    }
    EXPECT_EQ (allocations.getCount(), 0);
}

TEST (MidiBufferTools, ExtractRangeMovesTheBlocksEventsInOnePass)
{
    struct Case { Events buffer; int start, numSamples; Events moved, kept; };
    // The first case holds the edges: -1 and 512 stay behind while 0 and both events at 5 move, in
    // their original order. The others cover everything moved, nothing moved and an empty buffer.
    const Case cases[] = {
        { { { -1, 1 }, { 0, 2 }, { 5, 3 }, { 5, 4 }, { 512, 5 } }, 0, 512, { { 0, 2 }, { 5, 3 }, { 5, 4 } }, { { -1, 1 }, { 512, 5 } } },
        { { { 1, 1 }, { 2, 2 } }, 0, 512, { { 1, 1 }, { 2, 2 } }, {} },
        { { { 600, 1 } }, 0, 512, {}, { { 600, 1 } } },
        { {}, 0, 512, {}, {} },
    };
    juce::MidiBuffer scratch;
    for (auto& c : cases)
    {
        auto buffer = bufferOf (c.buffer);
        auto destination = bufferOf ({ { 0, 99 } }); // moved events are appended
        MidiBufferTools::extractRange (buffer, destination, c.start, c.numSamples, scratch);
        // The event that was in the destination beforehand must stay first, even ahead of moved
        // events.
        Events expectedMoved { { 0, 99 } };
        expectedMoved.insert (expectedMoved.end(), c.moved.begin(), c.moved.end());
        EXPECT_EQ (eventsOf (destination), expectedMoved);
        EXPECT_EQ (eventsOf (buffer), c.kept);
    }
}

TEST (MidiBufferTools, ShiftPositionsKeepsOrderAndLimit)
{
    auto b = bufferOf ({ { 0, 1 }, { 10, 2 }, { 62, 3 }, { 63, 4 } });
    // The result is clamped to the limit instead of dropped: 62 + 2 = 64 and 63 + 2 = 65 both end
    // at 63, with note 3 still ahead of note 4.
    MidiBufferTools::shiftPositions (b, 2, 63);
    EXPECT_EQ (eventsOf (b), (Events { { 2, 1 }, { 12, 2 }, { 63, 3 }, { 63, 4 } }));
}

TEST (MidiBufferTools, OrderedInserterPlacesEventsAsJucesAddEventDoes)
{
    // Ascending additions, additions at equal positions and one earlier than the last.
    const Events existing { { -2, 1 }, { 0, 2 }, { 10, 3 }, { 10, 4 }, { 40, 5 } };
    const Events added { { 0, 20 }, { 5, 21 }, { 10, 22 }, { 10, 23 }, { 39, 24 }, { 3, 25 }, { 99, 26 } };

    auto ours = bufferOf (existing);
    auto theirs = bufferOf (existing);
    // One inserter stays bound to the buffer for all additions. The event at 3 comes after the one
    // at 39, so it has to go back and land between 0 and 5. The notes end up as 1, 2, 20, 25, 21,
    // 3, 4, 22, 23, 24, 5, 26.
    MidiBufferTools::OrderedInserter inserter (ours);
    for (auto [position, note] : added)
    {
        const auto m = juce::MidiMessage::noteOn (1, note, (juce::uint8) 100);
        // A null result would mean that the event was not stored, so the test stops there instead
        // of comparing incomplete buffers.
        ASSERT_NE (inserter.add (m.getRawData(), m.getRawDataSize(), position), nullptr);
        theirs.addEvent (m, position);
    }
    EXPECT_EQ (eventsOf (ours), eventsOf (theirs));
}

TEST (MidiBufferTools, MergeManyGivesTheOrderOfAddingTheSourcesOneAfterTheOther)
{
    // Random sources, with events before, inside and after the block, many at equal
    // positions: the one-pass merge must equal adding each source in turn (JUCE's addEvents).
    std::mt19937 random (7);
    juce::MidiBuffer scratch;
    MidiBufferTools::reserve (scratch);
    std::vector<int> counts;
    // The counts need one slot per sample of the block, so the 64 here goes with the 64 passed to
    // mergeMany below.
    MidiBufferTools::reservePositionCounts (counts, 64);

    for (int round = 0; round < 40; ++round)
    {
        auto randomEvents = [&] (int maxEvents)
        {
            Events e;
            const int n = (int) (random() % (size_t) (maxEvents + 1));
            // The positions run from -8 to 71, so some fall before the block and some at 64 or
            // later. With so few values and up to nine sources, equal positions come up often, and
            // that is where the order could go wrong.
            for (int i = 0; i < n; ++i)
                e.emplace_back ((int) (random() % 80) - 8, (int) (random() % 128));
            return bufferOf (e);
        };

        auto ours = randomEvents (10);
        MidiBufferTools::reserve (ours);
        // Copied before the merge, so both versions start from the same events.
        auto theirs = ours;
        std::vector<juce::MidiBuffer> sources;
        for (int s = 0; s < 1 + round % 9; ++s)
            sources.push_back (randomEvents (12));

        // The pointers are collected only once the vector is complete. Taken while it was still
        // growing, they would dangle after a reallocation.
        std::vector<const juce::MidiBuffer*> pointers;
        for (auto& s : sources)
        {
            pointers.push_back (&s);
            theirs.addEvents (s, 0, 64, 0);
        }

        MidiBufferTools::mergeMany (ours, pointers.data(), (int) pointers.size(), 64, scratch, counts);
        ASSERT_EQ (eventsOf (ours), eventsOf (theirs)) << "round " << round;
    }
}

TEST (MidiBufferTools, BuffersAreNeverGrownBeyondTheReserveAndDropsAreCounted)
{
    juce::MidiBuffer target, source, scratch;
    for (auto* b : { &target, &source, &scratch })
        MidiBufferTools::reserve (*b);

    // Source filled to the reserve; merged into a target that holds events already.
    const juce::uint8 note[] = { 0x90, 64, 100 };
    // 9 is the size of a stored note: 6 bytes of position and length and 3 of message. The
    // division rounds down, so the source is as full as whole records allow.
    const int capacityEvents = MidiBufferTools::reservedBytes / 9;
    for (int i = 0; i < capacityEvents; ++i)
        source.addEvent (note, 3, i % 512);
    for (int i = 0; i < 100; ++i)
        target.addEvent (note, 3, i);

    // The count of dropped events keeps adding up across calls and tests, so only the difference
    // is meaningful.
    const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
    ScopedAllocationCounter allocations;
    MidiBufferTools::merge (target, source, 512, scratch);
    const juce::MidiBuffer* sources[] = { &source, &source };
    std::vector<int> counts; // no room reserved: merged one source after the other
    MidiBufferTools::mergeMany (target, sources, 2, 512, scratch, counts);
    EXPECT_EQ (allocations.getCount(), 0);

    EXPECT_EQ (target.getNumEvents(), capacityEvents);
    // The first merge offers 100 events more than fit, so 100 are lost. The target is then full,
    // and both copies of the source in the second call are dropped entirely.
    EXPECT_EQ (MidiBufferTools::getNumDroppedEvents() - droppedBefore, 100 + 2 * capacityEvents);
    EXPECT_GE (MidiBufferTools::reservedEvents, 2048);
}

TEST (MidiBufferTools, OrderedInserterKeepsTheBytesAsGivenAndReturnsThem)
{
    juce::MidiBuffer b;
    MidiBufferTools::OrderedInserter inserter (b);

    // A data byte first (addEvent drops it) and a clock with a stray byte (addEvent trims it).
    const juce::uint8 other[] = { 0x3C, 0x64 };
    const juce::uint8 clock[] = { 0xF8, 0x01 };
    std::vector<juce::uint8> sysex { 0xF0, 0x43 };
    // The message ends up 401 bytes long with its final byte, too long for a length kept in a
    // single byte.
    sysex.resize (400, 0x22);
    sysex.push_back (0xF7);

    auto* stored = inserter.add (other, 2, 1);
    ASSERT_NE (stored, nullptr);
    // Written straight away, before the next add, which may shift or move the buffer's storage and
    // make the pointer stale.
    stored[1] = 0x65;   // the returned bytes are the stored ones
    inserter.add (clock, 2, 2);
    inserter.add (sysex.data(), (int) sysex.size(), 3);

    std::vector<std::vector<juce::uint8>> messages;
    std::vector<int> positions;
    for (const auto meta : b)
    {
        messages.emplace_back (meta.data, meta.data + meta.numBytes);
        positions.push_back (meta.samplePosition);
    }
    // The messages come back untrimmed: the leading data byte and the stray byte after the clock
    // are still there, as is the change made through the returned pointer.
    EXPECT_EQ (messages, (std::vector<std::vector<juce::uint8>> { { 0x3C, 0x65 }, { 0xF8, 0x01 }, sysex }));
    EXPECT_EQ (positions, (std::vector<int> { 1, 2, 3 }));

    // Nothing to add: no bytes, too many bytes, no buffer.
    EXPECT_EQ (inserter.add (other, 0, 4), nullptr);
    // MidiBuffer stores a message's length in 16 bits, so 65535 bytes is the most a record can
    // describe and 70000 must be refused.
    std::vector<juce::uint8> huge (70000, 0x01);
    EXPECT_EQ (inserter.add (huge.data(), (int) huge.size(), 4), nullptr);
    // An inserter made without a buffer has nowhere to store the event and must return null
    // instead of failing.
    EXPECT_EQ (MidiBufferTools::OrderedInserter().add (other, 2, 0), nullptr);
    // The refused additions must leave no partial record behind.
    EXPECT_EQ (b.getNumEvents(), 3);
}

TEST (MidiBufferTools, OrderedInserterAllocatesNothingWithinTheReserve)
{
    juce::MidiBuffer b;
    b.ensureSize (4096);
    const juce::uint8 note[] = { 0x90, 60, 100 };

    ScopedAllocationCounter allocations;
    for (int round = 0; round < 10; ++round)
    {
        b.clear();
        // Created inside the loop, so the cost of setting up an inserter is counted as well. The
        // 200 notes take 1800 bytes, within the 4096 reserved above, and clear keeps that storage.
        MidiBufferTools::OrderedInserter inserter (b);
        for (int i = 0; i < 200; ++i)
            inserter.add (note, 3, i);
    }
    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_EQ (b.getNumEvents(), 200);
}

TEST (MidiBufferTools, MergeManyPastTheReserveKeepsTheFirstEventsOfTheMergedOrderInOnePass)
{
    // Many wires of a few events each, more than a buffer holds: what is kept must be the
    // merged order's beginning (as adding the sources one after the other gives it, cut where
    // the reserve ends), the rest counted as dropped, and nothing allocated.
    juce::MidiBuffer scratch;
    MidiBufferTools::reserve (scratch);
    std::vector<int> counts;
    MidiBufferTools::reservePositionCounts (counts, 64);

    for (const int numSources : { 1000, 2000 })
    {
        SCOPED_TRACE (numSources);
        // Sized once at the start, so the pointers gathered in the loop stay valid.
        std::vector<juce::MidiBuffer> sources ((size_t) numSources);
        std::vector<const juce::MidiBuffer*> pointers;
        for (int s = 0; s < numSources; ++s)
        {
            // The modulo keeps every position within the 64-sample block, so no source event is
            // lost to the range. The positions are not ascending: source 0 gets 0, 13, 26, 39, 52
            // and then 65 % 64 = 1, which addEvent sorts.
            for (int i = 0; i < 6; ++i)
                sources[(size_t) s].addEvent (juce::MidiMessage::noteOn (1, (s + i) % 128, (juce::uint8) 100), (s * 7 + i * 13) % 64);
            pointers.push_back (&sources[(size_t) s]);
        }

        // The events at -1 and 70 lie outside the block but still belong to the merged order. The
        // one at 70 sorts last, so it is cut off once the reserve runs out.
        auto ours = bufferOf ({ { -1, 1 }, { 0, 2 }, { 30, 3 }, { 70, 4 } });
        MidiBufferTools::reserve (ours);

        // The reference: adding each event after those at positions up to its own, in the
        // order of the sources, is a stable sort by position; then the merged order's first
        // records as far as the reserve goes.
        Events all = eventsOf (ours);
        for (auto& s : sources)
            for (auto e : eventsOf (s))
                all.push_back (e);
        std::stable_sort (all.begin(), all.end(), [] (auto& a, auto& b) { return a.first < b.first; });
        // Each note takes the record header plus 3 bytes, so the quotient is the number of whole
        // records that fit. The list must hold at least that many events for the iterator range to
        // be valid.
        const Events expected (all.begin(), all.begin() + MidiBufferTools::reservedBytes / (MidiBufferTools::recordHeaderBytes + 3));

        const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
        {
            ScopedAllocationCounter allocations;
            MidiBufferTools::mergeMany (ours, pointers.data(), (int) pointers.size(), 64, scratch, counts);
            EXPECT_EQ (allocations.getCount(), 0);
        }
        EXPECT_EQ (eventsOf (ours), expected);
        EXPECT_EQ (MidiBufferTools::getNumDroppedEvents() - droppedBefore, (juce::int64) (all.size() - expected.size()));
        // The helper is given the message length without the header and must arrive at the same
        // number of records.
        EXPECT_EQ (MidiBufferTools::eventsInReserve (3), (int) expected.size());
    }
}

TEST (MidiBufferTools, OrderedInserterAddEventStoresWhatJucesAddEventStores)
{
    // Messages addEvent trims (a stray byte after a clock, a note with four bytes, a SysEx
    // with bytes after its end) or drops (a data byte first), at rising and equal positions.
    const std::vector<std::pair<int, std::vector<juce::uint8>>> added {
        { 0, { 0x90, 60, 100 } }, { 0, { 0xF8, 0x01 } }, { 2, { 0x3C, 0x64 } }, { 2, { 0x80, 61, 0, 7 } },
        { 5, { 0xF0, 0x43, 0x10, 0xF7, 0x22 } }, { 5, { 0xC3, 9 } }, { 9, { 0xE1, 0, 64 } } };

    juce::MidiBuffer ours, theirs;
    // An event already at position 3 makes the additions at 0 and 2 go in front of it and those at
    // 5 and 9 behind it.
    ours.addEvent (juce::MidiMessage::noteOn (2, 1, (juce::uint8) 1), 3);
    theirs = ours;
    MidiBufferTools::OrderedInserter inserter (ours);
    for (auto& [position, bytes] : added)
    {
        // Unlike add, which keeps the bytes as given, this call has to trim and drop messages
        // exactly as JUCE does. Whole records are therefore compared below, not just notes.
        inserter.addEvent (bytes.data(), (int) bytes.size(), position);
        theirs.addEvent (bytes.data(), (int) bytes.size(), position);
    }

    EXPECT_EQ (records (ours), records (theirs));
}

TEST (MidiBufferTools, RoutedEventsLandAsJucesAddEventPutsThemAndWithinTheReserveAllocateNothing)
{
    // 700 events (more than one pass), in position order, some at equal positions; among the
    // notes, messages of every record length: a clock (1 byte), a program change (2), a short
    // and a long SysEx.
    Events source;
    // Three events share each position up to 232, and the last one, 699, stands alone at 233. The
    // long SysEx added there later still comes after it.
    for (int i = 0; i < 700; ++i)
        source.emplace_back (i / 3, i % 128);
    auto input = bufferOf (source);
    const juce::uint8 shortSysEx[] { 0xF0, 0x7D, 0x01, 0xF7 };
    juce::uint8 longSysEx[40] { 0xF0 };
    // The bytes between start and end are 1 to 38, all below 0x80, so none of them can be taken
    // for a status byte that ends the message early.
    for (int i = 1; i < 39; ++i)
        longSysEx[i] = (juce::uint8) i;
    longSysEx[39] = 0xF7;
    input.addEvent (juce::MidiMessage::midiClock(), 10);
    input.addEvent (juce::MidiMessage::programChange (3, 42), 11);
    input.addEvent (shortSysEx, (int) sizeof (shortSysEx), 12);
    input.addEvent (longSysEx, (int) sizeof (longSysEx), 13);
    input.addEvent (longSysEx, (int) sizeof (longSysEx), 233); // the last record of the source

    // Target 0 empty, target 1 holding events inside and past the block, target 2 left out,
    // target 3 empty and chosen by no event, target 4 empty and chosen by every event.
    const Events held { { 0, 1 }, { 50, 2 }, { 500, 3 } };
    juce::MidiBuffer empty, holding = bufferOf (held), unused, all;
    for (auto* b : { &empty, &holding, &unused, &all })
        MidiBufferTools::reserve (*b);
    // Bit i of the mask selects entry i of this array. The null entry is a target to be skipped
    // even though its bit is set for every event.
    juce::MidiBuffer* targets[] = { &empty, &holding, nullptr, &unused, &all };
    const auto maskOf = [] (const juce::MidiMessageMetadata& meta) noexcept
    {
        // A one-byte message such as the clock has no second byte to read and counts as note 0. It
        // then gets 1 + 2 + 4 + 16 = 23 and goes to every target except the fourth, whose bit 8 is
        // never set. Note 9 gives 22 and note 1 gives 20.
        const int note = meta.numBytes > 1 ? meta.data[1] : 0;
        return (juce::uint32) ((note % 2 == 0 ? 1u : 0u) | (note % 3 == 0 ? 2u : 0u) | 4u | 16u);
    };

    ScopedAllocationCounter allocations;
    MidiBufferTools::routeEvents (input, targets, 5, maskOf);
    // Saved at once, because building the expected buffers below allocates while the counter is
    // still running.
    const auto allocated = allocations.getCount();

    juce::MidiBuffer expectedEmpty, expectedHolding = bufferOf (held), expectedAll;
    for (const auto meta : input)
    {
        const auto mask = maskOf (meta);
        if (mask & 1u)
            expectedEmpty.addEvent (meta.data, meta.numBytes, meta.samplePosition);
        if (mask & 2u)
            expectedHolding.addEvent (meta.data, meta.numBytes, meta.samplePosition);
        // No mask test is needed here, since the bit for this target is set for every event.
        expectedAll.addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }
    EXPECT_EQ (records (empty), records (expectedEmpty));
    EXPECT_EQ (records (holding), records (expectedHolding));
    EXPECT_EQ (records (all), records (expectedAll));
    // Compares the raw storage size as well: with every event routed, the copy must take up
    // exactly as many bytes as the input.
    EXPECT_EQ (all.data.size(), input.data.size());
    EXPECT_EQ (unused.getNumEvents(), 0);
    EXPECT_EQ (allocated, 0);
}
