/*
 * Runs one set of checks over five MIDI blocks that work by channel or note range. Each Case names
 * a block and prepares it; wire() puts that block into the graph and applies the preparation, and
 * has to come before the sends and renders of a test. The checks cover events positioned outside
 * the processing block, memory allocation once processing has settled, and the catalogue entry
 * with its ports. Part of the first check leaves the graph aside and hands buffers directly to the
 * block.
 */
#include <algorithm>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDIChFilter.h"
#include "blocks/midi_transform/MIDIChModifier.h"
#include "blocks/midi_transform/MIDINotesFilter.h"
#include "blocks/midi_transform/MIDIZones.h"
#include "midi_transform/MidiBlockGraph.h"
#include "midi_transform/MidiPorts.h"
#include "support/AllocationCounter.h"

using namespace brivota;
using namespace brivota::test;
using Bytes = std::vector<juce::uint8>;

namespace
{
/** A block by name, set up so that a note-on on channel 5 inside the processing block does
    not leave output 0 unchanged. */
struct Case
{
    // Used to create the block, compared with its getName(), and turned into the test's name. The
    // casts in setUp throw std::bad_cast if the name yields a block of another type.
    const char* name;
    std::function<void (InternalPlugin&)> setUp;
};

// GoogleTest prints a parameter with this operator when a test fails; without it the output would
// be the raw bytes of the struct.
std::ostream& operator<< (std::ostream& os, const Case& c) { return os << c.name; }

// With these settings the note-on 0x94 60 100 is altered or missing on output 0: the remap turns
// it into 0x95, the channel filter drops it, and the notes filter's maximum of 10 lies below note
// 60.
const Case cases[] = {
    { "MIDI Ch Remap", [] (InternalPlugin& b) { dynamic_cast<MIDIChModifier&> (b).getTarget (5) = 6; } },
    { "MIDI Ch Filter", [] (InternalPlugin& b) { dynamic_cast<MIDIChFilter&> (b).getSwitch (5) = false; } },
    { "MIDI Ch Splitter", [] (InternalPlugin&) {} },   // channel 5 leaves on "Ch5"
    { "MIDI Zones", [] (InternalPlugin&) {} },         // zone 1 sends it on channel 1
    { "MIDI Notes Filter", [] (InternalPlugin& b) { *dynamic_cast<MIDINotesFilter&> (b).getRange (5).maximum = 10; } },
};

class ChannelAndRangeBlock : public MidiBlockGraph, public ::testing::WithParamInterface<Case>
{
protected:
    InternalPlugin& wire()
    {
        auto& block = wireBlock (GetParam().name);
        GetParam().setUp (block);
        return block;
    }
};
} // namespace

TEST_P (ChannelAndRangeBlock, EventsOutsideTheProcessingBlockLeaveUnchangedOnOutputZero)
{
    auto& block = wire();
    const Bytes sysEx { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7 };
    // A block of 512 samples covers positions 0 to 511, so 100 is inside and 512 is the first
    // position past the end.
    send ({ { 100, { 0x94, 60, 100 } }, { 512, { 0x94, 60, 100 } }, { 512, sysEx } });
    renderOnce (512);

    // The one inside was handled by the block; the others were never staged.
    const auto isSent = [] (const auto& e) { return e.bytes == at (0, 0x94, 60, 100).bytes || e.bytes[0] == 0xF0; };
    // The selection compares bytes and ignores the position, so the event from position 100 would
    // show up here if it came through unaltered. The expected SysEx entry has only the first three
    // bytes of the message.
    Recorded unchanged;
    std::copy_if (recorded (0).begin(), recorded (0).end(), std::back_inserter (unchanged), isSent);
    EXPECT_EQ (unchanged, (Recorded { at (512, 0x94, 60, 100), at (512, 0xF0, 0x7E, 0x7F) }));

    // The graph's sources start at 0; a negative position only reaches a block from outside.
    PortBuffers ports (block.getNumMidiOutputPorts());
    // With 64 samples all three positions lie outside, 64 being the first past the end. They are
    // added out of order and expected back sorted by position. Port 0 serves as input before the
    // call and as output 0 after it.
    ports.add (0, { { { 0x94, 60, 100 }, -2 }, { { 0x94, 60, 100 }, 100 }, { { 0x94, 60, 100 }, 64 } });
    brivota::test::process (block, ports, 64);
    std::vector<Event> kept;
    for (const auto& e : ports.get (0))
        if (e.bytes == std::vector<int> { 0x94, 60, 100 })
            kept.push_back (e);
    EXPECT_EQ (kept, (std::vector<Event> { { { 0x94, 60, 100 }, -2 }, { { 0x94, 60, 100 }, 64 }, { { 0x94, 60, 100 }, 100 } }));
}

TEST_P (ChannelAndRangeBlock, SteadyStateProcessingAllocatesNothing)
{
    auto& block = wire();
    if (auto* zones = dynamic_cast<MIDIZones*> (&block))
        for (int zone = 1; zone <= 16; ++zone)
            zones->getActive (zone) = true;   // every message copied sixteen times

    // The schedule survives each render, so the counted loop replays the same events without
    // calling send.
    sources[0]->keepScheduled = true;
    for (int i = 0; i < 16; ++i)
    {
        // Covers all sixteen channels, 30 samples apart: i = 15 gives 0x9F at 450, 0xBF at 451 and
        // 0x8F at 452, ahead of the SysEx at 500.
        send ({ { i * 30, { (juce::uint8) (0x90 + i), (juce::uint8) (40 + i), 100 } },
                { i * 30 + 1, { (juce::uint8) (0xB0 + i), 7, (juce::uint8) i } },
                { i * 30 + 2, { (juce::uint8) (0x80 + i), (juce::uint8) (40 + i), 0 } } });
    }
    send ({ { 500, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF7 } }, { 501, { 0xF8 } } });
    // Two renders before the counter starts let buffers reach their working size, so that only
    // steady-state allocations count.
    renderOnce();
    renderOnce();

    // Shows that events really came out; a block that did nothing would also allocate nothing.
    int handled = 0;
    ScopedAllocationCounter allocations;
    for (int i = 0; i < 100; ++i)
    {
        renderOnce();
        for (size_t k = 0; k < outputs.size(); ++k)
            handled += (int) recorded ((int) k).size();
    }
    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_GT (handled, 0);
}

TEST_P (ChannelAndRangeBlock, IsCataloguedAsAMidiTransformerWithItsPorts)
{
    auto& block = wire();
    EXPECT_EQ (block.getName(), GetParam().name);
    EXPECT_EQ (block.getBlockDescription().category, "MIDI Transformer");
    EXPECT_EQ (block.getNumMidiInputPorts(), 1);
    EXPECT_EQ (block.getPortId (0, true), "In");
    // None of the counts can be negative, so a sum of 0 means that each is 0.
    EXPECT_EQ (block.getNumAudioInputPorts() + block.getNumAudioOutputPorts()
                   + block.getNumValueInputPorts() + block.getNumValueOutputPorts(), 0);
    // Blocks with more outputs, such as the splitter with its sixteen, name their ports
    // differently and are left out here.
    if (block.getNumMidiOutputPorts() == 1)
    {
        EXPECT_EQ (block.getPortName (0, true), "Input");
        EXPECT_EQ (block.getPortName (0, false), "Output");
        EXPECT_EQ (block.getPortId (0, false), "Out");
        EXPECT_TRUE (block.hasEditor());
    }
}

// GoogleTest does not accept spaces in test names, so "MIDI Ch Remap" becomes "MIDIChRemap".
INSTANTIATE_TEST_SUITE_P (Blocks, ChannelAndRangeBlock, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return juce::String (info.param.name).removeCharacters (" ").toStdString(); });
