/*
 * Tests the blocks that turn MIDI into value events and back, by placing one between a scripted
 * source and a recorder. A typical test calls build(), queues events on the source, calls run() to
 * render one block, and compares what the recorder received. Value events are compared as pairs
 * whose position is the event's index within its own output, while the source places its events at
 * sample positions. The tested block keeps state from one run to the next, such as held notes and
 * last input values, so the order of the runs inside a test matters.
 */
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "blocks/values/Constant.h"
#include "blocks/values/MidiValueBridges.h"
#include "blocks/values/Readout.h"
#include "support/AllocationCounter.h"
#include "values/ValueGraphFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using Bytes = std::vector<int>;
using ValueEvents = std::vector<std::pair<double, double>>; // (position, value)

class Bridges : public ValueGraph
{
protected:
    /** Source (MIDI and two value outputs) -> block -> recorder of its MIDI and value outputs. */
    void build (const juce::String& name, int midiIns, int valueIns, int blockSize = 64)
    {
        source = &add (std::make_unique<SourceBlock> (1, 2), sourceId);
        testedId = addByName (name);
        // ASSERT_NE only compiles in a function returning void, so build() hands its results over
        // through the fields. An id of 0 means that no node was made.
        ASSERT_NE (testedId, 0u);
        auto* block = graph.getNodeForId (testedId)->getBlock();
        // Sized from the tested block's own port counts, so output i can be wired to recorder
        // input i. That is why valuesAt (4) reads the fifth value output.
        recorder = &add (std::make_unique<RecordingBlock> (0, block->getNumMidiOutputPorts(), block->getNumValueOutputPorts()), recorderId);
        if (midiIns > 0)
            connect (sourceId, midi, testedId, midi);
        // The source has two value outputs, so at most two inputs are wired here. A block with
        // more value inputs, such as Pack MIDI, gets the others from sources the test adds itself.
        for (int i = 0; i < juce::jmin (2, valueIns); ++i)
            connect (sourceId, value + i, testedId, value + i);
        for (int i = 0; i < block->getNumMidiOutputPorts(); ++i)
            connect (testedId, midi + i, recorderId, midi + i);
        for (int i = 0; i < block->getNumValueOutputPorts(); ++i)
            connect (testedId, value + i, recorderId, value + i);
        prepare (blockSize);
        settle();
    }

    // Queues one message for the next rendered block. The position is a sample index, and a
    // message may have at most eight bytes, the size of the local array.
    void addMidi (std::initializer_list<int> bytes, int position)
    {
        juce::uint8 data[8] {};
        int n = 0;
        for (auto b : bytes)
            data[n++] = (juce::uint8) b;
        source->nextMidi.addEvent (data, n, position);
    }

    /** The value events of one recorder input, and forgets nothing. */
    ValueEvents valuesAt (int port) const
    {
        ValueEvents e;
        // The recorder keeps the events of all its ports in one list. Filtering leaves those of
        // one port in the order they were recorded.
        for (auto& v : recorder->valueEvents)
            if (v.port == port)
                e.push_back ({ v.position, v.value });
        return e;
    }

    /** The MIDI the recorder got: position then bytes. */
    std::vector<std::pair<int, Bytes>> midiReceived() const
    {
        // Reads wholeMessages instead of midiEvents because the latter shows three bytes whatever
        // the message's length: a lone 0xF8 appears there as 0xF8, 0, 0. Here a message of two
        // bytes can be told from one of three.
        std::vector<std::pair<int, Bytes>> result;
        for (auto& m : recorder->wholeMessages)
        {
            Bytes b;
            for (auto x : recorder->bytesOf (m))
                b.push_back (x);
            result.push_back ({ m.position, b });
        }
        return result;
    }

    /** The positions of the MIDI the recorder got, each checked to be a Timing Clock. */
    std::vector<int> clockPositions() const
    {
        std::vector<int> positions;
        for (auto& e : recorder->midiEvents)
        {
            // An EXPECT and not an ASSERT, since a fatal assertion cannot be used in a function
            // that returns a value.
            EXPECT_EQ (e.bytes[0], 0xF8);
            positions.push_back (e.position);
        }
        return positions;
    }

    // Clears the records before rendering, so whatever a test reads afterwards belongs to this one
    // block. Events not checked before the next run() are lost.
    void run (int blockSize = 64)
    {
        recorder->clearRecords();
        render (blockSize);
    }

    // Plain pointers that own nothing: the unique_ptr of each block was handed to add(). They are
    // null until build(), or the test itself, has set them.
    SourceBlock* source = nullptr;
    RecordingBlock* recorder = nullptr;
    NodeID sourceId = 0, testedId = 0, recorderId = 0;
};

/** The values of an Unpack MIDI's five outputs for one block, one row per output. */
struct Unpacked
{
    // The order must match the output ports 0 to 4, because the lambda in the test fills this
    // struct by position.
    ValueEvents status, channel, data1, data2, gate;
};
} // namespace

//==============================================================================
TEST_F (Bridges, UnpackMidiSplitsMessagesAndKeepsTheGate)
{
    build ("Unpack MIDI", 1, 0);
    const auto unpacked = [this]
    {
        return Unpacked { valuesAt (0), valuesAt (1), valuesAt (2), valuesAt (3), valuesAt (4) };
    };

    // The new wire closes the gate once.
    run();
    // Taken in a block without MIDI, so that this Gate 0 does not turn up among the Gate events
    // expected of the first step.
    EXPECT_EQ (valuesAt (4), (ValueEvents { { 0, 0 } }));

    // One rendered block: the messages sent in it and the events expected on each output. An empty
    // list means that the output must send nothing.
    struct Step
    {
        const char* what;
        std::vector<std::vector<int>> messages;
        ValueEvents status, channel, data1, data2, gate;
    };
    // The steps share one block and its count of held notes, so they cannot be reordered. The
    // third step shows it: two note-ons send Gate 1 twice, then the note-off lowers the count from
    // 2 to 1 and sends no Gate, giving two Gate events for three messages. The note still held is
    // what the fourth step releases, and only then does Gate 0 follow.
    const Step steps[] = {
        { "note-on", { { 0x90, 60, 100 } }, { { 0, 9 } }, { { 0, 0 } }, { { 0, 60 } }, { { 0, 100 } }, { { 0, 1 } } },
        { "its note-off closes", { { 0x80, 60, 0 } }, { { 0, 8 } }, { { 0, 0 } }, { { 0, 60 } }, { { 0, 0 } }, { { 0, 0 } } },
        { "two on, one off: the gate stays open", { { 0x91, 1, 1 }, { 0x91, 2, 1 }, { 0x81, 1, 0 } },
          { { 0, 9 }, { 1, 9 }, { 2, 8 } }, { { 0, 1 }, { 1, 1 }, { 2, 1 } }, { { 0, 1 }, { 1, 2 }, { 2, 1 } },
          { { 0, 1 }, { 1, 1 }, { 2, 0 } }, { { 0, 1 }, { 1, 1 } } },
        { "a note-on of velocity 0 releases the last", { { 0x91, 2, 0 } }, { { 0, 9 } }, { { 0, 1 } }, { { 0, 2 } }, { { 0, 0 } }, { { 0, 0 } } },
        { "program change: no Data 2, the gate opens", { { 0xC3, 5 } }, { { 0, 12 } }, { { 0, 3 } }, { { 0, 5 } }, {}, { { 0, 1 } } },
        { "system messages are skipped", { { 0xF8 }, { 0xF0, 1, 0xF7 }, { 0xFE } }, {}, {}, {}, {}, {} },
        // Data 2 runs one event behind after a two-byte message: each output appends on its own.
        { "outputs append on their own", { { 0xD0, 7 }, { 0xB0, 7, 9 } }, { { 0, 13 }, { 1, 11 } }, { { 0, 0 }, { 1, 0 } },
          { { 0, 7 }, { 1, 7 } }, { { 0, 9 } }, { { 0, 1 }, { 1, 1 } } },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        int position = 0;
        for (auto& m : s.messages)
        {
            juce::uint8 data[4] {};
            for (size_t i = 0; i < m.size(); ++i)
                data[i] = (juce::uint8) m[i];
            // Messages go in at samples 3, 6, 9 while the expected positions are 0, 1, 2, so an
            // output that passed on sample positions would fail.
            source->nextMidi.addEvent (data, (int) m.size(), position += 3);
        }
        run();
        const auto u = unpacked();
        EXPECT_EQ (u.status, s.status);
        EXPECT_EQ (u.channel, s.channel);
        EXPECT_EQ (u.data1, s.data1);
        EXPECT_EQ (u.data2, s.data2);
        EXPECT_EQ (u.gate, s.gate);
    }
}

// The parameter is the name of the block to build, so the same stream of messages is checked
// against both blocks that split MIDI.
class DenseBridges : public Bridges, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (DenseBridges, UnderDenseMidiEveryValueComesInOrderStackedOnTheLastSample)
{
    // 600 messages in one 64-sample block, more than the block gathers before it appends:
    // note-ons and program changes (no Data 2), every output counting its own events.
    // Unpack MIDI also opens its Gate (output 5) on each.
    const juce::String name = GetParam();
    const bool unpack = name == "Unpack MIDI";
    build (name, 1, 0);
    // Takes the Gate event owed for the new wire, which would otherwise add an event to the fifth
    // output.
    run();

    std::vector<ValueEvents> expected (unpack ? 5 : 4);
    // Appends the event an output should send next. Its position is the number of events already
    // expected there, held at 63, the last sample. With 600 events, the first 63 take positions 0
    // to 62 and the other 537 all sit on 63.
    const auto expect = [&] (int output, double value)
    {
        auto& e = expected[(size_t) output];
        e.push_back ({ (double) juce::jmin (63, (int) e.size()), value });
    };
    for (int i = 0; i < 600; ++i)
    {
        // The remainders keep the channel within 0 to 15 and the number within 0 to 127, so each
        // byte is a valid one.
        const int channel = i % 16, number = i % 128;
        // Every third message is a program change, so Data 2 gets 400 events while the outputs
        // before it get 600. A counter shared between outputs would give Data 2 wrong positions.
        // The velocity is 1 + i % 100 and so never 0, which would count as a release.
        const bool note = i % 3 != 0;
        if (note)
            addMidi ({ 0x90 | channel, number, 1 + i % 100 }, i / 10);
        else
            addMidi ({ 0xC0 | channel, number }, i / 10);
        expect (0, note ? 9 : 12);
        expect (1, channel);
        expect (2, number);
        if (note)
            expect (3, 1 + i % 100);
        if (unpack)
            expect (4, 1);
    }

    run();
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ (valuesAt ((int) k), expected[k]) << "output " << k + 1;
}

// GoogleTest allows only letters, digits and underscores in these names, so the block names cannot
// serve as they are. The suffix is chosen by index and must follow the order of the values.
INSTANTIATE_TEST_SUITE_P (Bridges, DenseBridges, ::testing::Values ("Unpack MIDI", "MIDI->Gate"),
                          [] (const auto& info) { return std::string (info.index == 0 ? "Unpack" : "MidiToGate"); });

TEST_F (Bridges, AStrayNoteOffIsHarmlessAndAWireChangeClosesTheGate)
{
    build ("Unpack MIDI", 1, 0);
    // Uses up the Gate 0 of the new wire, so that the empty result checked next speaks for the
    // stray note-off alone.
    run();

    // No note held: the note-off sends no Gate and the count stays at 0 ...
    addMidi ({ 0x80, 60, 0 }, 0);
    run();
    EXPECT_TRUE (valuesAt (4).empty());

    // ... so the next note opens and its note-off closes again (it once stayed open forever).
    addMidi ({ 0x90, 60, 100 }, 0);
    addMidi ({ 0x80, 60, 0 }, 1);
    run();
    EXPECT_EQ (valuesAt (4), (ValueEvents { { 0, 1 }, { 1, 0 } }));

    // A held note forgotten by a wire change: Gate 0 after the block's own events, and its
    // note-off later is stray.
    addMidi ({ 0x90, 61, 100 }, 0);
    // Leaves note 61 held when the second wire is made. The Gate 1 sent here is dropped by the
    // next run().
    run();
    NodeID secondId;
    auto& second = add (std::make_unique<SourceBlock> (1, 0), secondId);
    connect (secondId, midi, testedId, midi);
    settle();
    // A control change sends Gate 1 at index 0 without releasing a note, so the Gate 0 owed for
    // the wire has to appear behind it, at index 1.
    addMidi ({ 0xB0, 1, 1 }, 0);
    run();
    EXPECT_EQ (valuesAt (4), (ValueEvents { { 0, 1 }, { 1, 0 } }));
    // The wire change has already set the count to zero, so this note-off has nothing to release
    // and sends no Gate.
    addMidi ({ 0x80, 61, 0 }, 0);
    run();
    EXPECT_TRUE (valuesAt (4).empty());
    juce::ignoreUnused (second);

    // Removing a wire owes a Gate 0 too.
    ASSERT_TRUE (graph.removeConnection (makeWire (secondId, midi, testedId, midi)));
    // The wire was taken out directly on the graph, and the test passes the notice to the block
    // itself. It is this call's port, MIDI input 0, whose change makes the block owe a Gate 0.
    blockOf<InternalPlugin> (testedId).portDisconnected (0, true, midi);
    settle();
    run();
    EXPECT_EQ (valuesAt (4), (ValueEvents { { 0, 0 } }));
}

//==============================================================================
TEST_F (Bridges, PackMidiBuildsItsMessageByTheLengthRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double st, ch, d1, d2; Bytes expected; };
    // The first byte is status * 16 + channel, added and not masked: status 9 with channel 17 is
    // 144 + 17 = 161, or 0xA1. Status 12 and 13 give two bytes. Under status 15 the channel
    // selects the system message and with it the length: 8 gives one byte, 3 gives two, 2 gives
    // three. There 2.5 matches none of them, although a fraction is otherwise cut off, as 9.9
    // becomes 9. For data bytes, 300 becomes 300 - 256 = 44 and -1 becomes 255.
    const Case cases[] = {
        { 9, 0, 60, 100, { 0x90, 60, 100 } },
        { 8, 15, 1, 2, { 0x8F, 1, 2 } },
        { 11, 1, 7, 127, { 0xB1, 7, 127 } },
        { 12, 3, 5, 99, { 0xC3, 5 } },
        { 13, 0, 40, 99, { 0xD0, 40 } },
        { 14, 2, 0, 64, { 0xE2, 0, 64 } },
        { 15, 8, 1, 2, { 0xF8 } },
        { 15, 2, 3, 4, { 0xF2, 3, 4 } },
        { 15, 3, 9, 4, { 0xF3, 9 } },
        { 15, 0, 1, 2, {} },
        { 15, 1, 1, 2, {} },
        { 15, 2.5, 1, 2, {} },
        { 15, nan, 1, 2, {} },
        { 16, 0, 1, 2, {} },
        { nan, 0, 1, 2, {} },
        // Truncated toward zero and reduced modulo 256, no range checks.
        { 9.9, 0.7, 300, -1, { 0x90, 44, 255 } },
        { 9, 17, 60, 100, { 0xA1, 60, 100 } },
    };

    for (const auto& c : cases)
    {
        const auto m = PackMIDI::build (c.st, c.ch, c.d1, c.d2);
        Bytes got;
        // The bytes are read back from a MidiBuffer, so the comparison is with what a buffer
        // really stores. An empty expectation is met by a length of 0 or by a message the buffer
        // does not take.
        juce::MidiBuffer buffer;
        if (m.length > 0)
            buffer.addEvent (m.bytes, m.length, 0);
        for (const auto meta : buffer)
            for (int i = 0; i < meta.numBytes; ++i)
                got.push_back (meta.data[i]);
        EXPECT_EQ (got, c.expected) << "status " << c.st << ", channel " << c.ch;
    }

    // A first byte below 0x80 (a status below 8) is no MIDI message: nothing is stored.
    const auto low = PackMIDI::build (3, 0, 1, 2);
    // The length is still 3 although the first byte is 3 * 16 = 48. It is MidiBuffer that leaves
    // the message out, so a length above 0 does not promise that something is sent.
    EXPECT_EQ (low.length, 3);
    juce::MidiBuffer buffer;
    buffer.addEvent (low.bytes, low.length, 0);
    EXPECT_TRUE (buffer.isEmpty());
}

TEST_F (Bridges, PackMidiSendsOneMessagePerTriggerAtItsIndex)
{
    // Trigger and Status from the first source, Channel ... Data 2 from two more.
    build ("Pack MIDI", 0, 2);
    NodeID moreId, lastId;
    // build() wired inputs 0 and 1, and these two sources supply inputs 2, 3 and 4. Each input
    // therefore has an output of its own and can receive a different number of events.
    auto& more = add (std::make_unique<SourceBlock> (0, 2), moreId);
    auto& last = add (std::make_unique<SourceBlock> (0, 1), lastId);
    connect (moreId, value, testedId, value + 2);
    connect (moreId, value + 1, testedId, value + 3);
    connect (lastId, value, testedId, value + 4);
    // Must come before the first run(), because midiReceived() reads the whole messages and not
    // the three-byte records.
    recorder->keepWholeMessages();
    settle();

    source->nextValues[1].add (9, 0);     // Status
    more.nextValues[0].add (0, 0);        // Channel
    more.nextValues[1].add (60, 0);       // Data 1
    last.nextValues[0].add (100, 0);      // Data 2
    // The trigger sits at sample 30 but the message is expected at 0: its position is the index of
    // the trigger within the block.
    source->nextValues[0].add (1, 30);    // one trigger, anywhere
    run();
    EXPECT_EQ (midiReceived(), (std::vector<std::pair<int, Bytes>> { { 0, { 0x90, 60, 100 } } }));

    // Three triggers: events 0, 1, 2 of each input, its last event when it has fewer, its
    // last value when it has none.
    for (int k = 0; k < 3; ++k)
        source->nextValues[0].add (1, 10 + k);
    // Message by message, Data 1 reads 61, 62 and then 62 again as its last event, while Data 2
    // reads 101, 102, 103. Status has one event, 8, used for all three. Channel has none and keeps
    // the 0 of the block before.
    more.nextValues[1].add (61, 0);
    more.nextValues[1].add (62, 1);
    last.nextValues[0].add (101, 0);
    last.nextValues[0].add (102, 1);
    last.nextValues[0].add (103, 2);
    source->nextValues[1].add (8, 0);
    run();
    EXPECT_EQ (midiReceived(), (std::vector<std::pair<int, Bytes>> {
        { 0, { 0x80, 61, 101 } }, { 1, { 0x80, 62, 102 } }, { 2, { 0x80, 62, 103 } } }));

    // No trigger: nothing.
    source->nextValues[1].add (9, 0);
    run();
    EXPECT_TRUE (midiReceived().empty());
}

//==============================================================================
TEST_F (Bridges, MidiTriggerSendsAClockAndTheValueForEachTrigger)
{
    build ("MIDI Trigger", 1, 2);
    auto& trigger = blockOf<MIDITrigger> (testedId);

    // ValueIn 37; a note-on at sample 37.
    source->nextValues[1].add (37, 5);
    // A MIDI trigger keeps its sample, so the clock is expected at 37, while the value event goes
    // out at index 0. The 37 in that value event is the value received, which arrived at sample 5.
    addMidi ({ 0x90, 60, 100 }, 37);
    run();
    EXPECT_EQ (recorder->midiEvents, (std::vector<RecordingBlock::MidiEvent> { { 0, 37, { 0xF8, 0, 0 } } }));
    EXPECT_EQ (valuesAt (0), (ValueEvents { { 0, 37 } }));

    // Value triggers at their event indices, whatever their positions.
    source->nextValues[0].add (0, 20);
    // Both triggers carry the value 0 and still count, so it is the arrival of the event that
    // fires. ValueIn gets nothing in this block, and the 37 from the block before is sent with
    // each clock.
    source->nextValues[0].add (0, 40);
    run();
    EXPECT_EQ (clockPositions(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (valuesAt (0), (ValueEvents { { 0, 37 }, { 1, 37 } }));

    // Only the Alt double click is the block's own gesture.
    ASSERT_NE (trigger.customActions, nullptr);
    EXPECT_TRUE ((bool) trigger.customActions->onAltDoubleClick);
    EXPECT_FALSE ((bool) trigger.customActions->onAltMouseDown);
    EXPECT_FALSE ((bool) trigger.customActions->labelText);

    // Without a trigger the stored value is not sent again, and no clock appears.
    run();
    EXPECT_TRUE (recorder->midiEvents.empty());
    EXPECT_TRUE (recorder->valueEvents.empty());
}

TEST_F (Bridges, AltDoubleClicksAloneGivePositionsOneThenZero)
{
    build ("MIDI Trigger", 1, 2);
    auto& trigger = blockOf<MIDITrigger> (testedId);
    source->nextValues[1].add (4, 0);
    // Stores the 4 before the requests are made. The value alone triggers nothing, so later events
    // come from the two requests.
    run();
    trigger.requestEmission();
    trigger.requestEmission();
    run();
    EXPECT_EQ (clockPositions(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (valuesAt (0), (ValueEvents { { 0, 4 }, { 1, 4 } }));
    // Rendering has used up both requests, so the next block would not send them a second time.
    EXPECT_EQ (trigger.getPendingEmissions(), 0);
}

//==============================================================================
TEST_F (Bridges, MidiToGateSplitsChannelMessagesOnFourOutputs)
{
    build ("MIDI->Gate", 1, 0);
    addMidi ({ 0x90, 60, 100 }, 50);
    addMidi ({ 0xC0, 5 }, 51);
    addMidi ({ 0xF8 }, 52);
    addMidi ({ 0x90, 60, 0 }, 53);
    run();
    // Outputs are told apart by index: 0 the status, 1 the channel, 2 the first data byte, 3 the
    // second. The clock at sample 52 is skipped and takes no index, so the last message has index
    // 2. The program change has no second data byte, so the velocity 0 comes at index 1 on output
    // 3. That last message stays status 9 and is not turned into a note-off.
    EXPECT_EQ (valuesAt (0), (ValueEvents { { 0, 9 }, { 1, 12 }, { 2, 9 } }));
    EXPECT_EQ (valuesAt (1), (ValueEvents { { 0, 0 }, { 1, 0 }, { 2, 0 } }));
    EXPECT_EQ (valuesAt (2), (ValueEvents { { 0, 60 }, { 1, 5 }, { 2, 60 } }));
    EXPECT_EQ (valuesAt (3), (ValueEvents { { 0, 100 }, { 1, 0 } }));
}

TEST_F (Bridges, EachIsMadeByNameWithItsPortsAndMidiToGateIsNotListed)
{
    // What a block must report about itself. In the name and id lists the MIDI ports come first
    // and the value ports after them, as MIDI Trigger shows with one MIDI and two value inputs.
    // Ids are checked apart from names because they differ, as in "Trig" for "Trigger".
    struct Expected
    {
        const char* name;
        bool producesMidi, acceptsMidi;
        int midiIn, midiOut, valueIn, valueOut;
        juce::StringArray inNames, inIds, outNames, outIds;
    };
    const Expected blocks[] = {
        { "Unpack MIDI", false, true, 1, 0, 0, 5, { "MIDI In" }, { "MIDI In" },
          { "Status", "Channel", "Data 1", "Data 2", "Gate" }, { "Status", "Channel", "Data 1", "Data 2", "Gate" } },
        { "Pack MIDI", true, false, 0, 1, 5, 0, { "Trigger", "Status", "Channel", "Data 1", "Data 2" },
          { "Trig", "Status", "Channel", "Data 1", "Data 2" }, { "MIDI Output" }, { "MIDI Out" } },
        { "MIDI Trigger", true, true, 1, 1, 2, 1, { "MIDI Trigger", "Value Trigger", "Value Input" },
          { "Trigg", "VTrigg", "ValueIn" }, { "MIDI Output", "Value Output" }, { "MIDIOut", "ValueOut" } },
        // Three labels for four outputs, by position: the fourth (Data 2's byte) has none.
        { "MIDI->Gate", false, true, 1, 0, 0, 4, { "MIDI Input" }, { "MIDI In" },
          { "Gate", "Data 1", "Data 2", "" }, { "Gate", "Data1", "Data2", "" } },
    };

    for (const auto& e : blocks)
    {
        SCOPED_TRACE (e.name);
        auto instance = createByName (e.name);
        auto* block = dynamic_cast<ValueBlock*> (instance.get());
        // Leaves the test at once, since the lines below use the pointer.
        ASSERT_NE (block, nullptr);
        const auto d = block->getBlockDescription();
        EXPECT_EQ (d.name, e.name);
        EXPECT_EQ (d.category, "Events");
        EXPECT_EQ (block->producesMidi(), e.producesMidi);
        EXPECT_EQ (block->acceptsMidi(), e.acceptsMidi);
        EXPECT_FALSE (block->prefersCompactView());
        EXPECT_EQ (block->getNumMidiInputPorts(), e.midiIn);
        EXPECT_EQ (block->getNumMidiOutputPorts(), e.midiOut);
        EXPECT_EQ (block->getNumValueInputPorts(), e.valueIn);
        EXPECT_EQ (block->getNumValueOutputPorts(), e.valueOut);
        for (int i = 0; i < e.inNames.size(); ++i)
        {
            EXPECT_EQ (block->getPortName (i, true), e.inNames[i]);
            EXPECT_EQ (block->getPortId (i, true), e.inIds[i]);
        }
        for (int i = 0; i < e.outNames.size(); ++i)
        {
            EXPECT_EQ (block->getPortName (i, false), e.outNames[i]);
            EXPECT_EQ (block->getPortId (i, false), e.outIds[i]);
        }
    }

    juce::OwnedArray<juce::PluginDescription> listed;
    format.addBlockDescriptions (listed);
    juce::StringArray names;
    for (auto* d : listed)
        names.add (d->name);
    for (auto* n : { "Constant", "Readout", "Unpack MIDI", "Pack MIDI", "MIDI Trigger", "Read Variable", "Write Variable" })
    {
        EXPECT_TRUE (names.contains (n)) << n;
        EXPECT_TRUE (format.isRegistered (n)) << n;
    }
    // Being listed and being registered are separate: MIDI->Gate is missing from the list, yet
    // createByName() and build() can still make it.
    EXPECT_FALSE (names.contains ("MIDI->Gate"));
    EXPECT_TRUE (format.isRegistered ("MIDI->Gate"));
}

//==============================================================================
TEST_F (Bridges, NoneOfTheSmallBlocksAllocatesWhileRendering)
{
    // Every block of this family in one graph, fed dense MIDI and values each block; Read
    // Variable's variable unchanged, Write Variable's values changing.
    source = &add (std::make_unique<SourceBlock> (1, 2), sourceId);
    // Keeps the queued events for the blocks that follow, so the counted loop needs no refilling
    // by the test.
    source->keepScheduled = true;
    for (int i = 0; i < 200; ++i)
    {
        // Velocity alternates between 100 and 0, so both note-ons and releases pass through the
        // blocks.
        const juce::uint8 note[] = { (juce::uint8) (0x90 | (i % 16)), (juce::uint8) (i % 128), (juce::uint8) (i % 2 == 0 ? 100 : 0) };
        source->nextMidi.addEvent (note, 3, i % 64);
        // The value positions are fractions and reach 199 * 0.3 = 59.7, still inside the 64
        // samples.
        source->nextValues[0].add (i % 3, i * 0.3);
        source->nextValues[1].add (i % 17, i * 0.3);
    }

    recorder = &add (std::make_unique<RecordingBlock> (0, 2, 8), recorderId);
    // The recorder appends while allocations are counted. Room for 65536 events is made
    // beforehand, so that growth of its own lists does not spoil the count.
    recorder->valueEvents.reserve (1 << 16);
    recorder->midiEvents.reserve (1 << 16);
    const auto unpack = addByName ("Unpack MIDI"), pack = addByName ("Pack MIDI"), trigger = addByName ("MIDI Trigger"),
               gate = addByName ("MIDI->Gate"), constant = addByName ("Constant"), readout = addByName ("Readout"),
               reader = addByName ("Read Variable"), writer = addByName ("Write Variable");
    blockOf<InternalPlugin> (reader).setProperty ("Variable", "gx", true);
    blockOf<InternalPlugin> (writer).setProperty ("Variable", "gy", true);

    for (auto id : { unpack, trigger, gate })
        connect (sourceId, midi, id, midi);
    // The two source outputs feed four inputs of Pack MIDI: output 0 goes to Trigger and Channel,
    // output 1 to Status and Data 1. Data 2 stays without a wire.
    for (int i = 0; i < 2; ++i)
    {
        connect (sourceId, value + i, pack, value + i);
        connect (sourceId, value + i, pack, value + 2 + i);
        connect (sourceId, value + i, trigger, value + i);
    }
    connect (sourceId, value, writer, value);
    connect (constant, value, readout, value);
    // One output of each block that sends something goes to the recorder. Write Variable and
    // Readout are checked through the variable and the shown value instead.
    connect (unpack, value + 4, recorderId, value);
    connect (gate, value + 3, recorderId, value + 1);
    connect (trigger, value, recorderId, value + 2);
    connect (reader, value, recorderId, value + 3);
    connect (pack, midi, recorderId, midi);
    connect (trigger, midi, recorderId, midi + 1);
    prepare (64);
    settle();

    // Two blocks are rendered before counting, so memory taken on first use is not held against
    // the steady state.
    render (64);
    render (64);
    // Requested after the warm-up, so that the emission and the changed constant are handled
    // inside the counted loop, while the calls themselves stay outside it.
    blockOf<MIDITrigger> (trigger).requestEmission();
    blockOf<Const> (constant).setValue (3, true);
    recorder->clearRecords();

    int allocations = -1;
    {
        // The inner scope ends the counting before the EXPECT lines, which may allocate. The
        // result is copied out while the counter still exists.
        ScopedAllocationCounter counter;
        for (int i = 0; i < 20; ++i)
            render (64);
        allocations = counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_FALSE (recorder->midiEvents.empty());
    EXPECT_FALSE (recorder->valueEvents.empty());
    EXPECT_EQ (blockOf<Readout> (readout).getShownValue(), 3.0);
    EXPECT_EQ (format.variables.gy, (double) (199 % 3)); // the value of the block's last event
}
