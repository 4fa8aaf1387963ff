/*
 * Renders the type filter and the velocity amplifier inside a graph, between a source that sends
 * chosen messages and blocks that record each output. The filter tests send one set of messages of
 * every kind and compare all outputs with a routing table, under the defaults, channel and data
 * ranges and "all but" mode. Further tests cover edits between blocks, allocation with long
 * messages, and the amplifier's arithmetic.
 */
#include <gtest/gtest.h>

#include "MidiBlockGraph.h"
#include "blocks/midi_transform/MIDITypeFilter.h"
#include "blocks/midi_transform/MIDIVelocityAmp.h"
#include "engine/RenderTestBlocks.h"
#include "support/AllocationCounter.h"

using namespace brivota;
using namespace brivota::test;
using Filter = MIDITypeFilter;

namespace
{
/** A position and the message's bytes, as MidiBlockGraph::send takes them. */
using Message = std::pair<int, std::vector<juce::uint8>>;
using Messages = std::vector<Message>;

/** How a recording block sees a message: the first three bytes. */
RecordingBlock::MidiEvent recorded (const Message& m)
{
    // The bytes start at zero, so a message shorter than three bytes compares as if padded: 0xC6
    // 12 becomes 0xC6 12 0. Of a long SysEx just the first three bytes are compared.
    RecordingBlock::MidiEvent r { 0, m.first, {} };
    for (size_t i = 0; i < juce::jmin ((size_t) 3, m.second.size()); ++i)
        r.bytes[i] = m.second[i];
    return r;
}

/** A "MIDI Filter" made by the factory, with a source and a recording block on each output. */
class TypeFilterGraph : public MidiBlockGraph
{
protected:
    void SetUp() override
    {
        filter = dynamic_cast<Filter*> (&wireBlock ("MIDI Filter", 256));
        // A fatal failure in SetUp() keeps the test body from running, so the tests can use the
        // pointer without checking it.
        ASSERT_NE (filter, nullptr);
        ASSERT_EQ (outputs.size(), (size_t) Filter::numOutputs);
    }

    /** Renders one block with these messages; what each output carried, by output. */
    std::vector<Recorded> run (const Messages& messages)
    {
        // A test may call run() more than once; clearing first keeps messages of an earlier call
        // out of this block.
        sources[0]->nextMidi.clear();
        send (messages);
        renderOnce (256);

        std::vector<Recorded> carried;
        for (int k = 0; k < Filter::numOutputs; ++k)
            carried.push_back (recorded (k));
        return carried;
    }

    /** The expected outputs: each message at the typed outputs listed with it, all of them on "Thru". */
    static std::vector<Recorded> expected (const std::vector<std::pair<Message, std::vector<int>>>& routes)
    {
        // Routes must be listed in the order in which the messages are sent, as the lists are
        // compared element by element. The free function is called as ::recorded because the
        // fixture's own recorded(), which takes an output number, hides it inside the class.
        std::vector<Recorded> carried (Filter::numOutputs);
        for (const auto& [message, typed] : routes)
        {
            for (int k : typed)
                carried[(size_t) k].push_back (::recorded (message));
            carried[Filter::thruOutput].push_back (::recorded (message));
        }
        return carried;
    }

    // Set in SetUp() and not owned here; the tests change the block's parameters through it.
    Filter* filter = nullptr;
};

// These messages have ascending positions from 0 to 14, so each can be told apart in the
// recordings. The channel messages use channels 1 to 8 in turn, which lets a channel range split
// them.
const Message aNoteOn { 0, { 0x90, 60, 100 } };
// Velocity 0 makes this note-on count as a note-off.
const Message noteOnZero { 1, { 0x91, 61, 0 } };
const Message aNoteOff { 2, { 0x82, 62, 40 } };
const Message channelPressure { 3, { 0xD3, 70 } };
const Message keyPressure { 4, { 0xA4, 60, 30 } };
const Message controller { 5, { 0xB5, 7, 90 } };
const Message program { 6, { 0xC6, 12 } };
const Message pitchBend { 7, { 0xE7, 0, 64 } };
const Message sysex { 8, { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 } };
const Message clockTick { 9, { 0xF8 } };
const Message songPosition { 10, { 0xF2, 0x10, 0x20 } };
// Six bytes, the shortest length that counts as machine control here; the next message is one byte
// shorter and counts as SysEx.
const Message machineControl { 11, { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 } };
const Message shortMachineControl { 12, { 0xF0, 0x7F, 0x7F, 0x06, 0xF7 } };
// Starts with a data byte instead of a status byte, so it fits none of the other kinds.
const Message other { 13, { 0x3C, 0x64 } };
const Message tuneRequest { 14, { 0xF6 } };

const Messages everyKind { aNoteOn, noteOnZero, aNoteOff, channelPressure, keyPressure, controller, program, pitchBend,
                           sysex, clockTick, songPosition, machineControl, shortMachineControl, other, tuneRequest };
} // namespace

TEST_F (TypeFilterGraph, WithTheDefaultsEachKindReachesItsOwnOutputAndThru)
{
    // The parentheses of expected() keep the commas in the braces from being read by the macro as
    // separate arguments.
    EXPECT_EQ (run (everyKind), expected ({
        { aNoteOn, { Filter::noteOnOutput } },
        { noteOnZero, { Filter::noteOffOutput } },
        { aNoteOff, { Filter::noteOffOutput } },
        { channelPressure, { Filter::channelPressureOutput } },
        { keyPressure, { Filter::keyPressureOutput } },
        { controller, { Filter::controlChangeOutput } },
        { program, { Filter::programChangeOutput } },
        { pitchBend, { Filter::pitchBendOutput } },
        { sysex, { Filter::sysExOutput } },
        { clockTick, { Filter::realTimeOutput } },
        { songPosition, { Filter::systemCommonOutput } },
        { machineControl, { Filter::machineControlOutput } },
        { shortMachineControl, { Filter::sysExOutput } },   // five bytes are too few
        { other, { Filter::otherOutput } },
        { tuneRequest, { Filter::systemCommonOutput } } }));
}

// The note-off on channel 3 and the key pressure on channel 5 lie exactly on the limits, so the
// test also shows that both ends are included.
TEST_F (TypeFilterGraph, ChannelRangeHoldsBackOtherChannelsButNotSystemMessages)
{
    *filter->channelRangeMin = 3;
    *filter->channelRangeMax = 5;

    // Channels 1 to 3 and 4 to 8; the data byte first reads as channel 13.
    EXPECT_EQ (run (everyKind), expected ({
        { aNoteOn, {} }, { noteOnZero, {} }, { aNoteOff, { Filter::noteOffOutput } },
        { channelPressure, { Filter::channelPressureOutput } }, { keyPressure, { Filter::keyPressureOutput } },
        { controller, {} }, { program, {} }, { pitchBend, {} },
        { sysex, { Filter::sysExOutput } }, { clockTick, { Filter::realTimeOutput } },
        { songPosition, { Filter::systemCommonOutput } }, { machineControl, { Filter::machineControlOutput } },
        { shortMachineControl, { Filter::sysExOutput } }, { other, {} },
        { tuneRequest, { Filter::systemCommonOutput } } }));
}

// In decimal, data1 has to be 16 to 67 and data2 16 to 100. Several messages sit on a limit: the
// note-on has data2 100, and the SysEx has data1 0x43 and data2 0x10. Both limits therefore have
// to be inclusive.
TEST_F (TypeFilterGraph, DataRangesApplyByLengthAndOneByteMessagesIgnoreThem)
{
    *filter->data1RangeMin = 0x10;
    *filter->data1RangeMax = 0x43;
    *filter->data2RangeMin = 0x10;
    *filter->data2RangeMax = 0x64;

    EXPECT_EQ (run (everyKind), expected ({
        { aNoteOn, { Filter::noteOnOutput } },                          // 60 and 100 are inside
        { noteOnZero, {} },                                            // data2 0 is outside
        { aNoteOff, { Filter::noteOffOutput } },
        { channelPressure, {} },                                       // data1 70 is outside
        { keyPressure, { Filter::keyPressureOutput } },
        { controller, {} },                                            // data1 7 is outside
        { program, {} },                                               // data1 12 is outside
        { pitchBend, {} },                                             // data1 0 is outside
        { sysex, { Filter::sysExOutput } },                            // 0x43, 0x10
        { clockTick, { Filter::realTimeOutput } },
        { songPosition, { Filter::systemCommonOutput } },              // 0x10, 0x20
        { machineControl, {} }, { shortMachineControl, {} },           // 0x7F is outside
        { other, {} },                                                 // data1 0x64 is outside
        { tuneRequest, { Filter::systemCommonOutput } } }));
}

TEST_F (TypeFilterGraph, AllButModeSendsEverythingButThePassingMessagesOfEachKind)
{
    *filter->allButMode = true;
    *filter->channelRangeMax = 1;

    std::vector<int> allTyped;
    for (int k = 0; k < Filter::thruOutput; ++k)
        allTyped.push_back (k);
    const auto allBut = [&] (int kind)
    {
        auto outputs = allTyped;
        // Erasing by position works because the element at index k is k itself.
        outputs.erase (outputs.begin() + kind);
        return outputs;
    };

    // With channels limited to 1, the note-on passes and misses its own output, while the
    // controller on channel 6 fails and goes to all typed outputs. The last two are system
    // messages, which the channel limit does not touch.
    EXPECT_EQ (run ({ aNoteOn, noteOnZero, controller, clockTick, machineControl }), expected ({
        { aNoteOn, allBut (Filter::noteOnOutput) },
        { noteOnZero, allTyped },                      // channel 2 fails the range
        { controller, allTyped },
        { clockTick, allBut (Filter::realTimeOutput) },
        { machineControl, allBut (Filter::machineControlOutput) } }));
}

TEST_F (TypeFilterGraph, EditsApplyFromTheNextBlock)
{
    // Renders a block with the defaults first, so that the edit meets a filter that has already
    // been running. The note-on is on channel 1 and falls below the new minimum of 16; it then
    // appears on "Thru" alone.
    run (everyKind);
    *filter->channelRangeMin = 16;
    const auto carried = run ({ aNoteOn });
    EXPECT_TRUE (carried[Filter::noteOnOutput].empty());
    EXPECT_EQ (carried[Filter::thruOutput], (Recorded { ::recorded (aNoteOn) }));
}

TEST_F (TypeFilterGraph, SteadyRenderingWithLongSysExAndMachineControlDoesNotAllocate)
{
    // The velocity amplifier after "Thru", so that both blocks take the long messages.
    const auto a = addByName ("MIDI Velocity Amplifier");
    NodeID sink;
    add (std::make_unique<RecordingBlock> (0, 1, 0), sink);
    connect (blockNode, midiChannel + Filter::thruOutput, a, midiChannel);
    connect (a, midiChannel, sink, midiChannel);
    // Nodes and connections were added after SetUp(), so the graph has to be prepared again before
    // rendering.
    prepare (256);

    *filter->allButMode = true;
    *filter->data1RangeMax = 100;
    auto* amp = dynamic_cast<MIDIVelocityAmp*> (graph.getNodeForId (a)->getProcessor());
    ASSERT_NE (amp, nullptr);
    *amp->velocityAmp = 1.3f;
    *amp->includeNoteOffs = true;

    // Grows to 301 bytes with the end byte. Its data1 is 0x43, or 67, and within the limit of 100
    // set above, so in "all but" mode it misses the SysEx output alone among the typed ones.
    Message longSysex { 30, { 0xF0, 0x43 } };
    longSysex.second.resize (300, 0x21);
    longSysex.second.push_back (0xF7);
    // Grows to 41 bytes. Its data1 is 0x7F, or 127, and above the limit of 100, so in "all but"
    // mode it goes to every typed output, including its own.
    Message longMachineControl { 40, { 0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01 } };
    longMachineControl.second.resize (40, 0x05);
    longMachineControl.second.push_back (0xF7);

    auto messages = everyKind;
    messages.push_back (longSysex);
    messages.push_back (longMachineControl);
    // Positions run from 50 to 230, inside the 256-sample block and after the long messages.
    // Velocities run from 0 to 120, so the amplifier meets a zero velocity as well as ones it
    // rescales.
    for (int i = 0; i < 16; ++i)
        messages.push_back ({ 50 + i * 12, { 0x90, (juce::uint8) (40 + i), (juce::uint8) (i * 8) } });
    send (messages);
    // Has to keep the messages in place from block to block: they are sent once, yet the last of
    // 104 renders is expected to carry them all.
    sources[0]->keepScheduled = true;

    // Lets buffers reach their working size before counting begins.
    for (int i = 0; i < 4; ++i)
        renderOnce (256);

    ScopedAllocationCounter allocations;
    for (int i = 0; i < 100; ++i)
        renderOnce (256);
    EXPECT_EQ (allocations.getCount(), 0);

    // The long messages did go through.
    EXPECT_EQ (recorded (Filter::thruOutput).size(), messages.size());
    EXPECT_FALSE (recorded (Filter::machineControlOutput).empty());
    EXPECT_FALSE (recorded (Filter::sysExOutput).empty());
}

//==============================================================================
class VelocityAmpGraph : public MidiBlockGraph {};

// Each velocity is first mapped onto the range from 20 to 100 and then multiplied. Velocity 64
// gives 20 + 80 * 64 / 127 = 60.3, taken as 60, and half of that is 30. Velocity 1 gives 20.6,
// taken as 21, and 10.5 ends as 10.
TEST_F (VelocityAmpGraph, RescalesNotesAndPassesTheRest)
{
    auto* amp = dynamic_cast<MIDIVelocityAmp*> (&wireBlock ("MIDI Velocity Amplifier", 128));
    ASSERT_NE (amp, nullptr);
    *amp->rangeMin = 20;
    *amp->rangeMax = 100;
    *amp->velocityAmp = 0.5f;
    *amp->includeNoteOffs = true;

    // includeZeros stays off, so the note-on with velocity 0 keeps its value and still acts as a
    // note-off. The controller and the key pressure carry 127 too, but it is no velocity and must
    // come out unchanged.
    send ({ { 0, { 0x90, 60, 1 } },       // 21 * 0.5 = 10.5 -> 10
            { 1, { 0x90, 61, 64 } },      // 60 * 0.5 = 30
            { 2, { 0x90, 62, 127 } },     // 100 * 0.5 = 50
            { 3, { 0x90, 63, 0 } },       // zero velocity stays
            { 4, { 0x80, 64, 127 } },     // note-offs included: 50
            { 5, { 0xB0, 7, 127 } },
            { 6, { 0xA0, 60, 127 } } });
    renderOnce (128);

    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x90, 60, 10), at (1, 0x90, 61, 30), at (2, 0x90, 62, 50), at (3, 0x90, 63, 0),
                                         at (4, 0x80, 64, 50), at (5, 0xB0, 7, 127), at (6, 0xA0, 60, 127) }));
}
