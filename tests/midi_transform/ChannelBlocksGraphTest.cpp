/*
 * Checks the channel remap, filter and splitter blocks by sending timed messages through a graph
 * and comparing what each output recorded, byte for byte and in order. A test wires its block
 * first, sets the parameters, then sends, renders and reads the recording. Several tests share one
 * mixed input and the list of channel messages that should survive it. Parameters and port names
 * count channels from 1, while the low four bits of a status byte and the output index count from
 * 0. The last test looks at the parameters themselves and at saving and restoring them.
 */
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDIChFilter.h"
#include "blocks/midi_transform/MIDIChModifier.h"
#include "midi_transform/MidiBlockGraph.h"

using namespace brivota;
using namespace brivota::test;
using Bytes = std::vector<juce::uint8>;

namespace
{
/** A SysEx longer than the 8 bytes a juce::MidiMessage holds in place. */
const Bytes longSysEx { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xF7 };

class ChannelBlocks : public MidiBlockGraph
{
protected:
    /** Channel messages on several channels, interleaved with system messages. */
    void sendMixed()
    {
        // Positions 0, 3 and 9 each hold a channel message followed by a system message, so
        // dropping one must not disturb its neighbour at the same position.
        send ({ { 0, { 0x90, 60, 100 } },     // note-on, channel 1
                { 0, { 0xF8 } },              // clock
                { 3, { 0x8F, 60, 64 } },      // note-off, channel 16
                { 3, longSysEx },
                { 5, { 0x94, 61, 0 } },       // note-on with velocity 0, channel 5
                { 7, { 0xFA } },              // start
                { 9, { 0xB2, 64, 127 } },     // sustain, channel 3
                { 9, { 0xFC } },              // stop
                { 10, { 0xC9, 5 } },          // program change, channel 10
                { 11, { 0xA6, 62, 30 } },     // poly pressure, channel 7
                { 12, { 0xDB, 90 } },         // channel pressure, channel 12
                { 13, { 0xFE } },             // active sensing
                { 14, { 0xED, 0x00, 0x40 } }, // pitch bend, channel 14
                { 20, { 0xF2, 0x10, 0x20 } } });
    }

    // The eight channel messages among the fourteen of sendMixed(), at the same positions and in
    // the same order. The two lists have to be changed together, because the tests derive their
    // expectations from this one.
    static Recorded mixedChannelMessages()
    {
        return { at (0, 0x90, 60, 100), at (3, 0x8F, 60, 64), at (5, 0x94, 61, 0), at (9, 0xB2, 64, 127),
                 at (10, 0xC9, 5), at (11, 0xA6, 62, 30), at (12, 0xDB, 90), at (14, 0xED, 0x00, 0x40) };
    }
};

class NewChannelBlock : public ChannelBlocks, public ::testing::WithParamInterface<const char*> {};
} // namespace

// Works because a new block is neutral: each remap target starts at its own channel and each
// filter switch starts on.
TEST_P (NewChannelBlock, PassesEveryChannelMessageUnchangedInOrderAndDropsSystemMessages)
{
    wireBlock (GetParam());
    sendMixed();
    renderOnce();
    EXPECT_EQ (recorded (0), mixedChannelMessages());
}

INSTANTIATE_TEST_SUITE_P (RemapAndFilter, NewChannelBlock, ::testing::Values ("MIDI Ch Remap", "MIDI Ch Filter"));

TEST_F (ChannelBlocks, RemapMovesEachSourceChannelToItsTarget)
{
    auto& remap = dynamic_cast<MIDIChModifier&> (wireBlock ("MIDI Ch Remap"));
    // Channel 1 goes to 16, 2 to 15 and so on, so no channel keeps its number and a message left
    // unmapped would show.
    for (int n = 1; n <= 16; ++n)
        remap.getTarget (n) = 17 - n;   // reversed

    sendMixed();
    renderOnce();

    Recorded expected;
    for (auto e : mixedChannelMessages())
    {
        // Status bits hold the channel minus one, so target 17 - channel is written as 16 -
        // channel. For 0x94, channel 5 becomes 12 and the byte 0x9B; the upper four bits, the
        // message type, stay.
        const int channel = (e.bytes[0] & 0x0F) + 1;
        e.bytes[0] = (juce::uint8) ((e.bytes[0] & 0xF0) | (16 - channel));
        expected.push_back (e);
    }
    EXPECT_EQ (recorded (0), expected);
}

TEST_F (ChannelBlocks, RemapMergesTwoSourceChannelsOntoOneInStagedOrder)
{
    auto& remap = dynamic_cast<MIDIChModifier&> (wireBlock ("MIDI Ch Remap"));
    remap.getTarget (2) = 9;
    remap.getTarget (3) = 9;

    // Statuses 0x91 and 0x92 both become 0x98. The three events at position 4 must keep the order
    // they were sent in, and so must the remapped and the untouched one at position 8.
    send ({ { 4, { 0x91, 60, 100 } }, { 4, { 0x92, 64, 100 } }, { 4, { 0xB1, 7, 90 } }, { 8, { 0x82, 64, 0 } },
            { 8, { 0x90, 50, 10 } } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (4, 0x98, 60, 100), at (4, 0x98, 64, 100), at (4, 0xB8, 7, 90),
                                         at (8, 0x88, 64, 0), at (8, 0x90, 50, 10) }));
}

TEST_F (ChannelBlocks, RemapChangedWhileANoteSoundsSendsItsNoteOffOnTheNewChannel)
{
    auto& remap = dynamic_cast<MIDIChModifier&> (wireBlock ("MIDI Ch Remap"));
    remap.getTarget (2) = 4;
    send ({ { 0, { 0x91, 60, 100 } } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x93, 60, 100) }));

    // The block keeps no memory of sounding notes.
    remap.getTarget (2) = 7;
    // The note-on left on channel 4 as 0x93, but the note-off follows the target valid now and
    // leaves on channel 7 as 0x86. The expected list holds the note-off alone, since the recording
    // covers just the latest render.
    send ({ { 0, { 0x81, 60, 0 } } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x86, 60, 0) }));
}

TEST_F (ChannelBlocks, FilterDropsTheChannelsSwitchedOff)
{
    auto& filter = dynamic_cast<MIDIChFilter&> (wireBlock ("MIDI Ch Filter"));
    filter.getSwitch (3) = false;   // the sustain
    filter.getSwitch (5) = false;   // the note-on with velocity 0
    filter.getSwitch (16) = false;  // the note-off

    sendMixed();
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x90, 60, 100), at (10, 0xC9, 5), at (11, 0xA6, 62, 30),
                                         at (12, 0xDB, 90), at (14, 0xED, 0x00, 0x40) }));
}

TEST_F (ChannelBlocks, FilterSwitchedOffWhileANoteSoundsDropsItsNoteOff)
{
    auto& filter = dynamic_cast<MIDIChFilter&> (wireBlock ("MIDI Ch Filter"));
    send ({ { 0, { 0x95, 60, 100 } } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x95, 60, 100) }));

    filter.getSwitch (6) = false;
    // Sends both forms of note-off, a note-on with velocity 0 and a real 0x85; the switch acts on
    // the channel, so neither gets through although the note is sounding.
    send ({ { 0, { 0x95, 60, 0 } }, { 1, { 0x85, 60, 0 } } });
    renderOnce();
    EXPECT_TRUE (recorded (0).empty());
}

TEST_F (ChannelBlocks, SplitterSendsEachChannelToItsOwnOutputOnly)
{
    auto& splitter = wireBlock ("MIDI Ch Splitter");
    // An ASSERT, because the loop below reads sixteen outputs and must not run with fewer.
    ASSERT_EQ (outputs.size(), 16u);
    EXPECT_EQ (splitter.getPortName (9, false), "Channel 10");
    EXPECT_EQ (splitter.getPortId (9, false), "Ch10");
    EXPECT_EQ (splitter.getPortName (0, true), "Input signal");
    EXPECT_FALSE (splitter.hasEditor());
    EXPECT_EQ (splitter.createEditor(), nullptr);

    sendMixed();
    // Adds to the events already scheduled by sendMixed(); all of them go out in the one render.
    send ({ { 30, { 0x99, 36, 127 } }, { 31, { 0x99, 36, 0 } }, { 31, { 0x90, 40, 1 } } });
    renderOnce();

    // Every output is compared with its full list, so a message on a wrong output fails the test
    // too. Outputs whose channel has no message, such as Ch2, must stay empty.
    for (int k = 0; k < 16; ++k)
    {
        Recorded expected;
        for (const auto& e : mixedChannelMessages())
            if ((e.bytes[0] & 0x0F) == k)
                expected.push_back (e);
        // The extra events lie at 30 and 31, after the last mixed one at 20, so appending them
        // keeps the list in time order.
        if (k == 0)
            expected.push_back (at (31, 0x90, 40, 1));
        if (k == 9)
        {
            expected.push_back (at (30, 0x99, 36, 127));
            expected.push_back (at (31, 0x99, 36, 0));
        }
        EXPECT_EQ (recorded (k), expected) << "output Ch" << k + 1;
    }
}

TEST_F (ChannelBlocks, SplitterSendsASysExNowhere)
{
    wireBlock ("MIDI Ch Splitter");
    // The low four bits of these status bytes, 0 in 0xF0 and 8 in 0xF8, are not channels. A split
    // that read them as such would send the messages to Ch1 and Ch9.
    send ({ { 0, longSysEx }, { 1, { 0xF8 } } });
    renderOnce();
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE (recorded (k).empty()) << "output Ch" << k + 1;
}

TEST_F (ChannelBlocks, ParametersAreTheChannelsInOrderAndTheSavedState)
{
    auto& remap = dynamic_cast<MIDIChModifier&> (wireBlock ("MIDI Ch Remap"));
    const auto& params = remap.getParameters();
    ASSERT_EQ (params.size(), 16);
    for (int n = 1; n <= 16; ++n)
    {
        auto* p = dynamic_cast<juce::AudioParameterInt*> (params[n - 1]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, "Channel" + juce::String (n));
        EXPECT_EQ (p->name, "Channel " + juce::String (n));
        EXPECT_EQ (p->getRange().getStart(), 1);
        EXPECT_EQ (p->getRange().getEnd(), 16);
        EXPECT_EQ (p->get(), n);
    }

    // Needs no graph, since only its parameters are read.
    MIDIChFilter filter;
    for (int n = 1; n <= 16; ++n)
    {
        auto* p = dynamic_cast<juce::AudioParameterBool*> (filter.getParameters()[n - 1]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, "Channel" + juce::String (n));
        EXPECT_EQ (p->name, "Channel " + juce::String (n));
        EXPECT_TRUE (p->get());
    }

    // A restored block maps as the saved one did.
    remap.getTarget (4) = 11;
    juce::MemoryBlock state;
    remap.getStateInformation (state);
    // A new block has target 4 on channel 4, so the 11 read back can only come from the state;
    // target 5 was never changed and keeps its default.
    MIDIChModifier restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getTarget (4).get(), 11);
    EXPECT_EQ (restored.getTarget (5).get(), 5);

    juce::XmlElement xml ("X");
    remap.addStateToXml (xml);
    // The range 1 to 16 is stored as 0 to 1: target 11 gives (11 - 1) / (16 - 1), about 0.667, and
    // channel 16, still on its default 16, gives 1.
    EXPECT_NEAR (xml.getDoubleAttribute ("Channel4"), 10.0 / 15.0, 1e-6);   // normalised
    EXPECT_NEAR (xml.getDoubleAttribute ("Channel16"), 1.0, 1e-6);
}
