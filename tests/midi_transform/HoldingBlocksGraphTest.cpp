/*
 * Runs the "MIDI Buffer" block inside a real graph and checks at which sample of which 512-sample
 * block its held messages come out, then does the same for "MIDI Delay". BufferGraph wires three
 * sources into the buffer and the buffer's output into a recorder. Its block() schedules input,
 * renders once and returns what was recorded, so consecutive calls are consecutive blocks of one
 * timeline. The queue, the mode and the last delay value carry over between calls, so the order of
 * calls within a test matters.
 */
#include <gtest/gtest.h>

#include "midi_transform/MidiBlockGraph.h"
#include "blocks/midi_transform/MIDIBuffer.h"
#include "blocks/midi_transform/MIDIDelay.h"
#include "support/PortKinds.h"

using namespace brivota;
using namespace brivota::test;
using NodeID = AudioProcessorGraph::NodeID;
using RecordedEvent = RecordingBlock::MidiEvent;
using RecordedEvents = std::vector<RecordedEvent>;

namespace
{

// Channel 1 and velocity 100 have to match the bytes that note() expects (0x90, n, 100), or the
// comparisons fail.
void addNote (juce::MidiBuffer& b, int n, int position)
{
    b.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100), position);
}

/** "MIDI Buffer" made by name, fed by three sources (messages, triggers, and a block with a
    value output for "Delay"), its output recorded. */
class BufferGraph : public MidiBlockGraph
{
protected:
    void SetUp() override
    {
        input = &add (std::make_unique<SourceBlock> (1, 0), inputId);
        triggers = &add (std::make_unique<SourceBlock> (1, 0), triggersId);
        delay = &add (std::make_unique<SourceBlock> (0, 1), delayId);
        bufferId = addByName ("MIDI Buffer");
        recorder = &add (std::make_unique<RecordingBlock> (0, 1, 0), recorderId);
        connect (inputId, midi, bufferId, midi);
        // The second MIDI input takes the triggers; the first takes the messages to hold.
        connect (triggersId, midi, bufferId, midi + 1);
        connect (delayId, value, bufferId, value);
        connect (bufferId, midi, recorderId, midi);
        prepare (512);
    }

    MIDIBuffer& buffer() { return blockOf<MIDIBuffer> (bufferId); }
    // Modes by number: 0 milliseconds, 1 samples, 2 blocks, 3 one message per trigger, 4 a group
    // of messages per trigger.
    void setMode (int mode) { buffer().setProperty ("Mode", mode, true); }

    /** Renders one block: notes (number, position) on "In", triggers at the positions, a value on
        "Delay" when given. Returns what left "Buffered". */
    RecordedEvents block (std::initializer_list<std::pair<int, int>> notes, std::initializer_list<int> triggerPositions = {},
                  std::optional<double> delayValue = {})
    {
        for (auto [n, position] : notes)
            addNote (input->nextMidi, n, position);
        for (int p : triggerPositions)
            triggers->nextMidi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), p);
        // Without a new value the buffer goes on using the last one it received, so a test gives
        // the delay once and leaves it out afterwards.
        if (delayValue)
            delay->nextValues[0].add (*delayValue, 0.0);

        // The recorder accumulates, so it is emptied first and the result holds this block's
        // events alone.
        recorder->clearRecords();
        render (512);
        // Triggers are controller messages on channel 1, status 0xB0, while the notes start with
        // 0x90, so the first byte tells a leaked trigger apart.
        for (const auto& e : recorder->midiEvents)
            EXPECT_NE (e.bytes[0], 0xB0) << "a trigger was passed on";
        return recorder->midiEvents;
    }

    void unplugDelay()
    {
        // Removing the wire does not by itself tell the blocks here, so both ends are notified by
        // hand; the buffer's own notification is what resets its delay value.
        ASSERT_TRUE (graph.removeConnection (makeWire (delayId, value, bufferId, value)));
        // As the structure editor does after removing a wire.
        blockOf<InternalPlugin> (delayId).portDisconnected (0, false, value);
        buffer().portDisconnected (0, true, value);
        // Waits for the graph to take over the new wiring, so that the next render runs without
        // the wire.
        ASSERT_TRUE (pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0; }));
    }

    NodeID inputId, triggersId, delayId, bufferId, recorderId;
    SourceBlock* input = nullptr;
    SourceBlock* triggers = nullptr;
    SourceBlock* delay = nullptr;
    RecordingBlock* recorder = nullptr;
};
} // namespace

// The fraction is cut off before the conversion: 100 + 480 = 580, which is 68 in the next block.
// Using 10.9 ms in full would give a later position.
TEST_F (BufferGraph, TimeInMillisecondsFromATruncatedDelay)
{
    EXPECT_EQ ((int) buffer().getProperty ("Mode", -1), 0);
    EXPECT_EQ (block ({ { 60, 100 } }, {}, 10.9), RecordedEvents {}); // 10 ms: 480 samples
    EXPECT_EQ (block ({}), (RecordedEvents { note (0, 68, 60) }));
}

TEST_F (BufferGraph, TimeInSamples)
{
    setMode (1);
    EXPECT_EQ (block ({ { 60, 10 }, { 61, 11 } }, {}, 700.0), RecordedEvents {});
    // 10 + 700 = 710 and 710 - 512 = 198; the neighbouring note keeps its distance of one sample.
    EXPECT_EQ (block ({}), (RecordedEvents { note (0, 198, 60), note (0, 199, 61) }));
    EXPECT_EQ (block ({}), RecordedEvents {});
}

TEST_F (BufferGraph, TimeInBlocks)
{
    setMode (2);
    // Two blocks are 1024 samples, so the note skips one whole block and keeps its position of 100
    // in the third.
    EXPECT_EQ (block ({ { 60, 100 } }, {}, 2.0), RecordedEvents {});
    EXPECT_EQ (block ({}), RecordedEvents {});
    EXPECT_EQ (block ({}), (RecordedEvents { note (0, 100, 60) }));
}

TEST_F (BufferGraph, TriggerReleasesAGroupWithTheDelayCountsTriggerOfALaterBlock)
{
    setMode (4);
    // With a count of 2 both notes wait for the second trigger that follows in later blocks.
    EXPECT_EQ (block ({ { 60, 5 }, { 61, 300 } }, { 400 }, 2.0), RecordedEvents {}); // its own block's trigger does not count
    // This trigger moves the first group up to slot 0, and note 62 then queues behind it in slot
    // 1.
    EXPECT_EQ (block ({ { 62, 7 } }, { 50 }), RecordedEvents {});                     // first trigger: slot 0 is empty
    // Two triggers at one position: slot 0 at 10, slot 1 one sample later.
    EXPECT_EQ (block ({}, { 10, 10 }), (RecordedEvents { note (0, 10, 60), note (0, 10, 61), note (0, 11, 62) }));
    EXPECT_EQ (block ({}, { 10, 20 }), RecordedEvents {});
}

TEST_F (BufferGraph, TriggerWithADelayCountBelowOnePassesMessagesAndKeepsTheQueue)
{
    setMode (4);
    block ({ { 60, 5 } }, {}, 1.0);
    EXPECT_EQ (block ({ { 61, 40 } }, { 30 }, 0.0), (RecordedEvents { note (0, 40, 61) })); // slot 0 stays queued
    EXPECT_EQ (buffer().getNumQueued(), 1);
    // The trigger at 30 was ignored while the count was 0; with the count back at 1, this one
    // releases the old note.
    EXPECT_EQ (block ({}, { 70 }, 1.0), (RecordedEvents { note (0, 70, 60) }));
}

TEST_F (BufferGraph, TriggerAtTheBlocksEndKeepsItsGroupsInsideTheBlock)
{
    setMode (4);
    block ({ { 60, 0 } }, {}, 2.0);
    // The trigger at 100 finds slot 0 empty and moves note 60 into it, so the two notes end up in
    // slots 0 and 1.
    block ({ { 61, 0 } }, { 100 });
    // The second trigger's group would land one sample past the block: it takes the last sample.
    EXPECT_EQ (block ({}, { 510, 511 }), (RecordedEvents { note (0, 510, 60), note (0, 511, 61) }));
}

TEST_F (BufferGraph, TriggerQueuedReleasesOneMessagePerTrigger)
{
    setMode (3);
    // A message can leave on a trigger of its own block, whatever their order.
    EXPECT_EQ (block ({ { 60, 300 } }, { 20 }), (RecordedEvents { note (0, 20, 60) }));
    EXPECT_EQ (block ({ { 61, 1 }, { 62, 2 }, { 63, 3 } }), RecordedEvents {});
    // Five triggers meet three messages: the first three release one each in order of arrival, and
    // the last two find nothing.
    EXPECT_EQ (block ({}, { 5, 5, 9, 100, 200 }), (RecordedEvents { note (0, 5, 61), note (0, 5, 62), note (0, 9, 63) }));
    EXPECT_EQ (buffer().getNumQueued(), 0);
}

TEST_F (BufferGraph, UnpluggingDelayResetsTheCountAtOnce)
{
    setMode (1);
    EXPECT_EQ (block ({ { 60, 0 } }, {}, 1000.0), RecordedEvents {});
    unplugDelay();
    EXPECT_DOUBLE_EQ (buffer().lastValues[0], 0.0);

    // New messages leave at their own positions; the one queued keeps its time.
    EXPECT_EQ (block ({ { 61, 50 } }), (RecordedEvents { note (0, 50, 61), note (0, 488, 60) }));

    connect (delayId, value, bufferId, value);
    ASSERT_TRUE (pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0; }));
    EXPECT_EQ (block ({ { 62, 5 } }), (RecordedEvents { note (0, 5, 62) })); // still 0 until a value arrives
    EXPECT_EQ (block ({ { 63, 5 } }, {}, 600.0), RecordedEvents {});
    // 5 + 600 - 512 = 93.
    EXPECT_EQ (block ({}), (RecordedEvents { note (0, 93, 63) }));
}

TEST_F (BufferGraph, BypassLeavesTheQueueAlone)
{
    setMode (1);
    block ({ { 60, 10 } }, {}, 700.0); // due at 198 in the next block
    graph.getNodeForId (bufferId)->setBypassed (true);
    // While bypassed, the block neither takes in new notes nor moves time forward, so the queued
    // note is still due at 198 afterwards.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (block ({ { 61, 0 } }, { 4 }), RecordedEvents {});
    EXPECT_EQ (buffer().getNumQueued(), 1);

    graph.getNodeForId (bufferId)->setBypassed (false);
    EXPECT_EQ (block ({}), (RecordedEvents { note (0, 198, 60) }));
    EXPECT_EQ (block ({}), RecordedEvents {});
}

TEST_F (BufferGraph, AModeChangeReadsTheQueueUnderTheNewMode)
{
    // Slots become positions...
    setMode (3);
    block ({ { 60, 100 }, { 61, 200 }, { 62, 300 } });
    setMode (1);
    // The three messages hold slots 0, 1 and 2, which the sample mode reads as positions 0, 1 and
    // 2.
    EXPECT_EQ (block ({}, {}, 0.0), (RecordedEvents { note (0, 0, 60), note (0, 1, 61), note (0, 2, 62) }));

    // ...and positions slots: a message 612 samples ahead is the first to go on a trigger, once.
    setMode (2);
    // 100 + 2 * 512 = 1124, less the block just rendered, leaves 612.
    block ({ { 63, 100 } }, {}, 2.0);
    setMode (3);
    EXPECT_EQ (block ({}, { 7 }), (RecordedEvents { note (0, 7, 63) }));
    EXPECT_EQ (block ({}, { 7, 8 }), RecordedEvents {});
    setMode (1);
    EXPECT_EQ (block ({}, {}, 0.0), RecordedEvents {});
}

TEST_F (BufferGraph, ADelayCountOfZeroPassesEveryMessageInItsOwnBlock)
{
    for (int mode : { 0, 1, 2 })
    {
        setMode (mode);
        // A negative value and NaN both count as 0. Positions 0 and 511 are the two ends of the
        // block, and the trigger has no effect in these modes.
        EXPECT_EQ (block ({ { 60, 0 }, { 61, 511 } }, { 3 }, mode == 0 ? -4.0 : std::numeric_limits<double>::quiet_NaN()),
                   (RecordedEvents { note (0, 0, 60), note (0, 511, 61) }))
            << "mode " << mode;
    }
}

//==============================================================================
TEST_F (MidiBlockGraph, MidiDelayByNameSendsDelayedAndThru)
{
    NodeID sourceId, delayedId, thruId;
    auto& source = add (std::make_unique<SourceBlock> (1, 0), sourceId);
    const auto delayNode = addByName ("MIDI Delay");
    auto& delayed = add (std::make_unique<RecordingBlock> (0, 1, 0), delayedId);
    auto& thru = add (std::make_unique<RecordingBlock> (0, 1, 0), thruId);
    connect (sourceId, midi, delayNode, midi);
    connect (delayNode, midi, delayedId, midi);
    connect (delayNode, midi + 1, thruId, midi);
    prepare (512);

    addNote (source.nextMidi, 60, 10);
    // The delayed copy appears at 9 * 512 + 202 = 4810, which is 4800 samples after the note at
    // 10. Two further blocks show that it is not repeated.
    for (int b = 0; b < 12; ++b)
    {
        delayed.clearRecords();
        thru.clearRecords();
        render (512);
        EXPECT_EQ (thru.midiEvents, b == 0 ? RecordedEvents { note (0, 10, 60) } : RecordedEvents {}) << "block " << b;
        EXPECT_EQ (delayed.midiEvents, b == 9 ? RecordedEvents { note (0, 202, 60) } : RecordedEvents {}) << "block " << b;
    }
}
