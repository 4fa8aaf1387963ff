/*
 * Runs the MIDI Zones and MIDI Notes Filter blocks inside a graph and compares what comes out,
 * message by message and with its position in time. Each fixture wires up one block in SetUp; a
 * test then sets ranges, queues input with send, calls renderOnce and reads recorded (0). Other
 * tests look at the parameter layout, carry a saved state into a second block and check the text
 * made for a note range.
 */
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDINotesFilter.h"
#include "blocks/midi_transform/MIDIZones.h"
#include "midi_transform/MidiBlockGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// Fixture around one zones block. The pointer refers to the block that wireBlock returns, and the
// cast to a reference throws if that is of another type, so no test runs with a null pointer.
class Zones : public MidiBlockGraph
{
protected:
    void SetUp() override { zones = &dynamic_cast<MIDIZones&> (wireBlock ("MIDI Zones")); }

    // Zones count from 1. The minimum may lie above the maximum, which the tests use for inverted
    // zones.
    void setZone (int zone, bool active, int minimum, int maximum)
    {
        zones->getActive (zone) = active;
        *zones->getRange (zone).minimum = minimum;
        *zones->getRange (zone).maximum = maximum;
    }

    MIDIZones* zones = nullptr;
};

class NotesFilter : public MidiBlockGraph
{
protected:
    void SetUp() override { filter = &dynamic_cast<MIDINotesFilter&> (wireBlock ("MIDI Notes Filter")); }

    // Channels count from 1, so channel 2 is the one with note-on status 0x91.
    void setRange (int channel, int minimum, int maximum)
    {
        *filter->getRange (channel).minimum = minimum;
        *filter->getRange (channel).maximum = maximum;
    }

    MIDINotesFilter* filter = nullptr;
};
} // namespace

// Zone 1 alone is active here with the full range. The upper half of the status byte is kept and
// the channel is replaced by the zone's: 0x94 becomes 0x90, 0xE3 becomes 0xE0. A note-on with
// velocity 0 stays a note-on.
TEST_F (Zones, NewBlockSendsEveryChannelMessageOnChannelOneAndDropsSystemMessages)
{
    send ({ { 0, { 0x94, 60, 100 } }, { 1, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7 } },
            { 2, { 0xF8 } }, { 3, { 0x8F, 0, 0 } }, { 4, { 0xBA, 1, 20 } }, { 5, { 0xE3, 0, 64 } },
            { 6, { 0x9C, 127, 0 } } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x90, 60, 100), at (3, 0x80, 0, 0), at (4, 0xB0, 1, 20),
                                         at (5, 0xE0, 0, 64), at (6, 0x90, 127, 0) }));
}

TEST_F (Zones, SplitZonesSendNotesByRangeAndOtherMessagesToEveryActiveZoneInZoneOrder)
{
    // The zones meet between 59 and 60 without overlapping, so each note has exactly one way out.
    setZone (1, true, 0, 59);
    setZone (2, true, 60, 127);

    send ({ { 0, { 0x93, 59, 100 } }, { 0, { 0x93, 60, 100 } }, { 10, { 0xB3, 64, 127 } }, { 11, { 0xC0, 7 } },
            { 20, { 0x83, 59, 0 } }, { 20, { 0x93, 60, 0 } } });
    renderOnce();
    // Controller and program messages have no note to sort by and leave once per active zone, on
    // channels 1 and 2. The note-on with velocity 0 is sorted by its note like any other.
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x90, 59, 100), at (0, 0x91, 60, 100),
                                         at (10, 0xB0, 64, 127), at (10, 0xB1, 64, 127),
                                         at (11, 0xC0, 7), at (11, 0xC1, 7),
                                         at (20, 0x80, 59, 0), at (20, 0x91, 60, 0) }));
}

TEST_F (Zones, ANoteInOverlappingZonesLeavesOncePerZoneInZoneOrder)
{
    setZone (1, true, 0, 127);
    setZone (2, false, 0, 127);    // inactive: nothing, whatever its range
    setZone (3, true, 48, 72);
    // A zone of a single note: both ends are inclusive, so 72 passes and 73 does not. Zone 16
    // sends on status 0x90 + 15 = 0x9F.
    setZone (16, true, 72, 72);

    send ({ { 0, { 0x90, 60, 90 } }, { 1, { 0x90, 40, 90 } }, { 2, { 0x90, 72, 90 } }, { 3, { 0x90, 73, 90 } } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x90, 60, 90), at (0, 0x92, 60, 90),
                                         at (1, 0x90, 40, 90),
                                         at (2, 0x90, 72, 90), at (2, 0x92, 72, 90), at (2, 0x9F, 72, 90),
                                         at (3, 0x90, 73, 90) }));
}

TEST_F (Zones, AnInvertedZoneMatchesNoNoteButStillGetsTheOtherChannelMessages)
{
    // Zone 1 is active in a new block and would pass all of these messages.
    setZone (1, false, 0, 127);
    setZone (5, true, 80, 40);

    // Notes at both ends and between them: swapping the ends or testing only one of them would let
    // some through.
    send ({ { 0, { 0x90, 40, 90 } }, { 0, { 0x90, 60, 90 } }, { 0, { 0x90, 80, 90 } }, { 1, { 0xD0, 33 } } });
    renderOnce();
    // The channel pressure leaves on zone 5, as 0xD0 + 4 = 0xD4.
    EXPECT_EQ (recorded (0), (Recorded { at (1, 0xD4, 33) }));
}

TEST_F (Zones, NoZoneActiveSendsNothing)
{
    // The range stays as it is in a new block, so only the switch can be what silences it.
    setZone (1, false, 0, 127);
    send ({ { 0, { 0x90, 40, 90 } }, { 1, { 0xB0, 1, 1 } } });
    renderOnce();
    EXPECT_TRUE (recorded (0).empty());
}

TEST_F (Zones, ChangesWhileANoteSoundsRouteItsNoteOffAsTheyAreThen)
{
    // Note 64 starts out in zone 2 and note 50 in zone 1.
    setZone (1, true, 0, 59);
    setZone (2, true, 60, 127);
    send ({ { 0, { 0x90, 64, 90 } }, { 0, { 0x90, 50, 90 } } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x91, 64, 90), at (0, 0x90, 50, 90) }));

    // The block keeps no memory of sounding notes: a moved range sends the note-off elsewhere,
    // a zone switched off drops it.
    setZone (1, true, 0, 70);
    // Note 64 now lies in zone 1, so its note-off leaves on channel 1 although the note-on went
    // out on channel 2.
    setZone (2, true, 71, 127);
    send ({ { 0, { 0x80, 64, 0 } } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x80, 64, 0) }));

    // Note 50 lies outside zone 2, which now begins at 71, so no other zone picks up its note-off.
    zones->getActive (1) = false;
    send ({ { 0, { 0x80, 50, 0 } } });
    renderOnce();
    EXPECT_TRUE (recorded (0).empty());
}

TEST_F (Zones, ParametersPerZoneInOrderWithOnlyZoneOneActive)
{
    const auto& params = zones->getParameters();
    // Three parameters for each of 16 zones, in the order minimum, maximum, active: zone 2 has
    // indices 3, 4 and 5.
    ASSERT_EQ (params.size(), 48);
    for (int n = 1; n <= 16; ++n)
    {
        const juce::String ch ("Ch" + juce::String (n)), name ("Channel " + juce::String (n));
        auto* low = dynamic_cast<juce::AudioParameterInt*> (params[3 * (n - 1)]);
        auto* high = dynamic_cast<juce::AudioParameterInt*> (params[3 * (n - 1) + 1]);
        auto* on = dynamic_cast<juce::AudioParameterBool*> (params[3 * (n - 1) + 2]);
        // Checked before use, as a cast to the wrong parameter type gives null.
        ASSERT_TRUE (low != nullptr && high != nullptr && on != nullptr);
        EXPECT_EQ (low->paramID, ch + "Min");
        EXPECT_EQ (low->name, name + " Min");
        EXPECT_EQ (high->paramID, ch + "Max");
        EXPECT_EQ (high->name, name + " Max");
        EXPECT_EQ (on->paramID, ch + "Active");
        EXPECT_EQ (on->name, name + " Active");
        EXPECT_EQ (low->get(), 0);
        EXPECT_EQ (high->get(), 127);
        EXPECT_EQ (low->getRange().getEnd(), 127);
        EXPECT_EQ (on->get(), n == 1);
    }
}

TEST_F (Zones, ARestoredBlockRoutesAsTheSavedOne)
{
    setZone (1, true, 0, 59);
    setZone (7, true, 60, 61);
    juce::MemoryBlock state;
    zones->getStateInformation (state);

    // A block outside any graph, which starts with the defaults: what differs from them below must
    // come from the state.
    MIDIZones restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (restored.getActive (7).get());
    // Zone 8 was never touched, so a state read one zone too far would show here.
    EXPECT_FALSE (restored.getActive (8).get());
    EXPECT_EQ (restored.getRange (1).maximum->get(), 59);
    EXPECT_EQ (restored.getRange (7).minimum->get(), 60);
    EXPECT_EQ (restored.getRange (7).maximum->get(), 61);
}

//==============================================================================
TEST_F (NotesFilter, NewBlockPassesEveryNoteMessageAndNothingElse)
{
    // Polyphonic pressure (0xA0) carries a note number but is dropped as well: only note-on and
    // note-off messages pass, with their channel unchanged.
    send ({ { 0, { 0x90, 0, 1 } }, { 1, { 0x8F, 127, 0 } }, { 2, { 0x95, 60, 0 } }, { 3, { 0xB0, 64, 127 } },
            { 4, { 0xC1, 3 } }, { 5, { 0xA0, 60, 3 } }, { 6, { 0xF8 } },
            { 7, { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7 } }, { 8, { 0xEF, 0, 0 } } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x90, 0, 1), at (1, 0x8F, 127, 0), at (2, 0x95, 60, 0) }));
}

TEST_F (NotesFilter, EachChannelHasItsOwnInclusiveRange)
{
    setRange (2, 36, 48);
    setRange (3, 60, 60);
    setRange (4, 70, 10);   // inverted: nothing passes

    // Channel 2 passes 36 and 48, the ends of its range, but neither 35 nor 49. Controller 40 is
    // dropped although its number would fit the range, and note 49 passes on channel 1, whose
    // range is still the full one.
    send ({ { 0, { 0x91, 40, 100 } }, { 0, { 0x91, 49, 100 } }, { 1, { 0x91, 36, 100 } }, { 1, { 0x81, 48, 0 } },
            { 2, { 0x91, 35, 100 } }, { 2, { 0x91, 40, 0 } }, { 3, { 0xB1, 40, 1 } },
            { 4, { 0x92, 60, 1 } }, { 4, { 0x92, 61, 1 } }, { 5, { 0x93, 10, 1 } }, { 5, { 0x93, 70, 1 } },
            { 6, { 0x90, 49, 100 } } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { at (0, 0x91, 40, 100), at (1, 0x91, 36, 100), at (1, 0x81, 48, 0),
                                         at (2, 0x91, 40, 0), at (4, 0x92, 60, 1), at (6, 0x90, 49, 100) }));
}

TEST_F (NotesFilter, ParametersPerChannelInOrder)
{
    const auto& params = filter->getParameters();
    // Two parameters for each of 16 channels, minimum first: channel 2 has indices 2 and 3.
    ASSERT_EQ (params.size(), 32);
    for (int n = 1; n <= 16; ++n)
    {
        auto* low = dynamic_cast<juce::AudioParameterInt*> (params[2 * (n - 1)]);
        auto* high = dynamic_cast<juce::AudioParameterInt*> (params[2 * (n - 1) + 1]);
        ASSERT_TRUE (low != nullptr && high != nullptr);
        EXPECT_EQ (low->paramID, "Ch" + juce::String (n) + "Min");
        EXPECT_EQ (high->paramID, "Ch" + juce::String (n) + "Max");
        EXPECT_EQ (high->name, "Channel " + juce::String (n) + " Max");
        EXPECT_EQ (low->get(), 0);
        EXPECT_EQ (high->get(), 127);
    }
}

TEST (NoteRangeText, NoteNamesWithMiddleCInOctaveThree)
{
    // The octave is the note divided by 12, less 2: 0 is C-2, 60 gives 5 - 2 and so C3, and 127 is
    // 10 octaves and 7 semitones up, G8.
    EXPECT_EQ (makeNoteRangeText (0, 127), "C-2:G8");
    EXPECT_EQ (makeNoteRangeText (60, 72), "C3:C4");
    // Notes between the natural ones are written as sharps: 70 is ten semitones above C3, A#3.
    EXPECT_EQ (makeNoteRangeText (61, 70), "C#3:A#3");
}
