/*
 * Passes MIDI messages through a MIDITypeFilter and compares its output buffers with the expected
 * ones. For the table test, a RoutingCase row gives the settings, one message and the typed
 * outputs that should carry it; the settings go into a new filter, the filter is prepared, the
 * message enters at port 0, and one block is processed. Input and outputs share one PortBuffers
 * object, so a test that runs a second block has to clear it first. Three further tests cover what
 * a single message cannot show: order and block limits, a long SysEx, and settings changed between
 * blocks.
 */
#include <set>
#include <gtest/gtest.h>

#include "MidiPorts.h"
#include "blocks/midi_transform/MIDITypeFilter.h"

namespace brivota::test
{
namespace
{

using Filter = MIDITypeFilter;

/** Channel, data 1 and data 2 ranges and the all-but switch. */
struct Settings
{
    // Channels count from 1, while the low half of a status byte counts from 0: 0x91 is channel 2
    // and 0xEF is channel 16. Both ends of a range belong to it.
    int channelMin = 1, channelMax = 16;
    int data1Min = 0, data1Max = 127;
    int data2Min = 0, data2Max = 127;
    bool allBut = false;

    // Writes all seven parameters, so a row with empty settings tests the values of this struct,
    // not whatever the filter starts with.
    void applyTo (Filter& f) const
    {
        *f.channelRangeMin = channelMin;
        *f.channelRangeMax = channelMax;
        *f.data1RangeMin = data1Min;
        *f.data1RangeMax = data1Max;
        *f.data2RangeMin = data2Min;
        *f.data2RangeMax = data2Max;
        *f.allButMode = allBut;
    }
};

// Nothing here puts lo and hi in order, so channels (5, 3) yields the inverted range that some
// rows need.
Settings channels (int lo, int hi) { Settings s; s.channelMin = lo; s.channelMax = hi; return s; }
Settings data1 (int lo, int hi)    { Settings s; s.data1Min = lo; s.data1Max = hi; return s; }
Settings data2 (int lo, int hi)    { Settings s; s.data2Min = lo; s.data2Max = hi; return s; }
// Takes the settings by value, so it can wrap another helper: allBut (channels (2, 3)) has both
// the narrowed range and the switch.
Settings allBut (Settings s = {})  { s.allBut = true; return s; }

// Relies on the typed outputs having the indexes from 0 up to, but not including, thruOutput. An
// index outside that range excludes nothing.
std::set<int> allTypedOutputsBut (int excluded)
{
    std::set<int> outputs;
    for (int k = 0; k < Filter::thruOutput; ++k)
        if (k != excluded)
            outputs.insert (k);
    return outputs;
}

// No output has index -1, so the set is complete. It is what all-but mode should give for a
// message that fails a range.
const std::set<int> allTyped = allTypedOutputsBut (-1);

struct RoutingCase
{
    const char* name;
    Settings settings;
    // Kept as int so that the row's list can go into an Event without conversion.
    std::vector<int> bytes;
    std::set<int> typedOutputs;   // "Thru" always carries the message as well
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same one as
// RoutingCase. Without it, a failure would print the struct as raw bytes instead of the row's
// name.
void PrintTo (const RoutingCase& c, std::ostream* os) { *os << c.name; }

class TypeFilterRouting : public ::testing::TestWithParam<RoutingCase> {};

TEST_P (TypeFilterRouting, SendsTheMessageToItsOutputsAndThru)
{
    const auto& c = GetParam();
    Filter filter;
    c.settings.applyTo (filter);
    filter.prepareToPlay (48000.0, 64);

    PortBuffers ports (Filter::numOutputs);
    // Position 17 lies within the 64 samples of the block, so the filter has to route the message.
    // Events outside the block follow another rule, tested further down.
    const Event message { c.bytes, 17 };
    // Some rows hold bytes that do not begin with a status byte, such as 0x3C, 0x64.
    ports.addRaw (0, message);
    process (filter, ports, 64);

    // Visits the outputs that should stay empty too, so a stray copy fails the test as surely as a
    // missing one.
    for (int k = 0; k < Filter::numOutputs; ++k)
    {
        // Thru is added here and not in the rows. A row with an empty set, such as channel 1
        // (0x90) against the range 2 to 3, therefore still expects the message on Thru.
        const bool carries = k == Filter::thruOutput || c.typedOutputs.count (k) > 0;
        EXPECT_EQ (ports.get (k), carries ? Events { message } : Events {}) << "output " << k;
    }
}

using F = Filter;

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores. Rows often differ by one value around a limit: the SysEx byte 0x43 is 67, inside 60
// to 72 but below 68, and 0x7F is 127, one above the limit 0x7E. In the inverted range 80 to 20, a
// value of 50 is neither at least 80 nor at most 20, so it fails.
INSTANTIATE_TEST_SUITE_P (Table, TypeFilterRouting, ::testing::Values (
    // Every kind to its own output with the defaults.
    RoutingCase { "NoteOn", {}, { 0x90, 60, 100 }, { F::noteOnOutput } },
    RoutingCase { "NoteOnVelocity0IsANoteOff", {}, { 0x93, 60, 0 }, { F::noteOffOutput } },
    RoutingCase { "NoteOff", {}, { 0x80, 60, 64 }, { F::noteOffOutput } },
    RoutingCase { "ChannelPressure", {}, { 0xD2, 50 }, { F::channelPressureOutput } },
    RoutingCase { "KeyPressure", {}, { 0xA0, 60, 30 }, { F::keyPressureOutput } },
    RoutingCase { "ControlChange", {}, { 0xB5, 7, 100 }, { F::controlChangeOutput } },
    RoutingCase { "ProgramChange", {}, { 0xC0, 5 }, { F::programChangeOutput } },
    RoutingCase { "PitchBend", {}, { 0xEF, 0, 64 }, { F::pitchBendOutput } },
    RoutingCase { "SysEx", {}, { 0xF0, 0x43, 0x10, 0x4C, 0xF7 }, { F::sysExOutput } },
    RoutingCase { "MachineControlSixBytes", {}, { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 }, { F::machineControlOutput } },
    RoutingCase { "MachineControlFiveBytesIsSysEx", {}, { 0xF0, 0x7F, 0x7F, 0x06, 0xF7 }, { F::sysExOutput } },
    RoutingCase { "NonRealTimeUniversalIsSysEx", {}, { 0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7 }, { F::sysExOutput } },
    RoutingCase { "RealTimeUniversalOtherThanMachineControlIsSysEx", {}, { 0xF0, 0x7F, 0x7F, 0x04, 0x01, 0xF7 }, { F::sysExOutput } },
    RoutingCase { "Clock", {}, { 0xF8 }, { F::realTimeOutput } },
    RoutingCase { "ActiveSensing", {}, { 0xFE }, { F::realTimeOutput } },
    RoutingCase { "Reset", {}, { 0xFF }, { F::realTimeOutput } },
    RoutingCase { "SongPosition", {}, { 0xF2, 0x00, 0x10 }, { F::systemCommonOutput } },
    RoutingCase { "TuneRequest", {}, { 0xF6 }, { F::systemCommonOutput } },
    RoutingCase { "EndOfExclusiveAlone", {}, { 0xF7 }, { F::systemCommonOutput } },
    RoutingCase { "DataByteFirstIsOther", {}, { 0x3C, 0x64 }, { F::otherOutput } },

    // Channel range: system messages ignore it; a minimum above the maximum passes no channel.
    RoutingCase { "ChannelBelowTheRange", channels (2, 3), { 0x90, 60, 100 }, {} },
    RoutingCase { "ChannelAtTheRangesStart", channels (2, 3), { 0x91, 60, 100 }, { F::noteOnOutput } },
    RoutingCase { "ChannelAtTheRangesEnd", channels (2, 3), { 0xB2, 1, 1 }, { F::controlChangeOutput } },
    RoutingCase { "ChannelAboveTheRange", channels (2, 3), { 0x93, 60, 100 }, {} },
    RoutingCase { "ClockIgnoresTheChannelRange", channels (2, 3), { 0xF8 }, { F::realTimeOutput } },
    RoutingCase { "SysExIgnoresTheChannelRange", channels (2, 3), { 0xF0, 0x43, 0x10, 0xF7 }, { F::sysExOutput } },
    RoutingCase { "InvertedChannelRangePassesNothing", channels (5, 3), { 0x93, 60, 100 }, {} },

    // Data ranges by message length; SysEx bytes 1 and 2 count as data.
    RoutingCase { "ProgramOutsideData1", data1 (60, 72), { 0xC0, 0x05 }, {} },
    RoutingCase { "ProgramInsideData1", data1 (60, 72), { 0xC0, 0x3C }, { F::programChangeOutput } },
    RoutingCase { "NoteAboveData1", data1 (60, 72), { 0x90, 73, 100 }, {} },
    RoutingCase { "NoteAtData1End", data1 (60, 72), { 0x90, 72, 100 }, { F::noteOnOutput } },
    RoutingCase { "OneByteIgnoresData1", data1 (60, 72), { 0xF8 }, { F::realTimeOutput } },
    RoutingCase { "SysExSecondByteInsideData1", data1 (60, 72), { 0xF0, 0x43, 0x10, 0x4C, 0xF7 }, { F::sysExOutput } },
    RoutingCase { "SysExSecondByteOutsideData1", data1 (68, 72), { 0xF0, 0x43, 0x10, 0x4C, 0xF7 }, {} },
    RoutingCase { "MachineControlOutsideData1", data1 (0, 0x7E), { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 }, {} },
    RoutingCase { "NoteOnVelocity0FailsData2FromOne", data2 (1, 127), { 0x90, 60, 0 }, {} },
    RoutingCase { "NoteOnInsideData2", data2 (1, 127), { 0x90, 60, 1 }, { F::noteOnOutput } },
    RoutingCase { "TwoBytesIgnoreData2", data2 (100, 110), { 0xC0, 0x05 }, { F::programChangeOutput } },
    RoutingCase { "SysExThirdByteOutsideData2", data2 (100, 110), { 0xF0, 0x43, 0x10, 0x4C, 0xF7 }, {} },
    RoutingCase { "SongPositionOutsideData2", data2 (100, 110), { 0xF2, 0x00, 0x10 }, {} },
    RoutingCase { "OneByteIgnoresBothDataRanges", [] { auto s = data1 (10, 5); s.data2Min = 10; s.data2Max = 5; return s; }(),
                  { 0xF6 }, { F::systemCommonOutput } },
    RoutingCase { "InvertedData1PassesNothing", data1 (80, 20), { 0xB0, 50, 1 }, {} },

    // All-but mode: every typed output but the passing message's own.
    RoutingCase { "AllButControlChange", allBut(), { 0xB0, 7, 100 }, allTypedOutputsBut (F::controlChangeOutput) },
    RoutingCase { "AllButMachineControl", allBut(), { 0xF0, 0x7F, 0x00, 0x06, 0x01, 0xF7 }, allTypedOutputsBut (F::machineControlOutput) },
    RoutingCase { "AllButOther", allBut(), { 0x3C, 0x64 }, allTypedOutputsBut (F::otherOutput) },
    RoutingCase { "AllButPassingChannel", allBut (channels (2, 3)), { 0x91, 60, 100 }, allTypedOutputsBut (F::noteOnOutput) },
    RoutingCase { "AllButFailingChannelGoesToAllTwelve", allBut (channels (2, 3)), { 0x90, 60, 100 }, allTyped },
    RoutingCase { "AllButFailingDataGoesToAllTwelve", allBut (data1 (60, 72)), { 0xC0, 0x05 }, allTyped }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (TypeFilter, KeepsOrderAndPositionsAndLeavesEventsOutsideTheBlockOnTheFirstOutput)
{
    Filter filter;
    filter.prepareToPlay (48000.0, 512);
    PortBuffers ports (Filter::numOutputs);

    // A block of 512 samples covers positions 0 to 511. The event at 511 is thus the last to be
    // routed, and those at -3 and 512 lie just outside on either side.
    const Event before { { 0x90, 1, 1 }, -3 };
    const Event noteA { { 0x90, 60, 100 }, 0 };
    // Shares position 0 with noteA, as clock shares position 5 with noteB, so Thru also shows that
    // events at one position keep their order.
    const Event controller { { 0xB0, 7, 90 }, 0 };
    const Event noteB { { 0x90, 62, 100 }, 5 };
    const Event clock { { 0xF8 }, 5 };
    const Event release { { 0x80, 60, 0 }, 511 };
    const Event after { { 0x80, 62, 0 }, 512 };
    ports.add (0, { before, noteA, controller, noteB, clock, release, after });
    process (filter, ports, 512);

    // The event at 512 is a note-off, yet it is expected among the note-ons: events outside the
    // block are not sorted by type.
    EXPECT_EQ (ports.get (F::noteOnOutput), (Events { before, noteA, noteB, after }));
    EXPECT_EQ (ports.get (F::controlChangeOutput), (Events { controller }));
    EXPECT_EQ (ports.get (F::realTimeOutput), (Events { clock }));
    EXPECT_EQ (ports.get (F::noteOffOutput), (Events { release }));
    // Thru carries only what lies within the block, so the first and last events are absent.
    EXPECT_EQ (ports.get (F::thruOutput), (Events { noteA, controller, noteB, clock, release }));
}

TEST (TypeFilter, LongSysExLeavesWhole)
{
    Filter filter;
    filter.prepareToPlay (48000.0, 512);
    PortBuffers ports (Filter::numOutputs);

    Event sysex { { 0xF0, 0x43 }, 100 };
    // The mask keeps body bytes below 0x80, since a higher one would be a status byte: i = 128
    // gives 0. With the two bytes before and the 0xF7 after, the message is 303 bytes long.
    for (int i = 0; i < 300; ++i)
        sysex.bytes.push_back (i & 0x7F);
    sysex.bytes.push_back (0xF7);
    ports.add (0, sysex);
    process (filter, ports, 512);

    EXPECT_EQ (ports.get (F::sysExOutput), (Events { sysex }));
    EXPECT_EQ (ports.get (F::thruOutput), (Events { sysex }));
}

// The switch is changed without a second call to prepareToPlay, so processing itself has to pick
// up the new value.
TEST (TypeFilter, ChangedSettingsApplyFromTheNextBlock)
{
    Filter filter;
    filter.prepareToPlay (48000.0, 64);
    PortBuffers ports (Filter::numOutputs);
    const Event note { { 0x90, 60, 100 }, 3 };

    ports.add (0, note);
    process (filter, ports, 64);
    EXPECT_EQ (ports.get (F::noteOnOutput), (Events { note }));

    *filter.allButMode = true;
    // The buffers still hold the output of the first block, which would otherwise enter the second
    // one as input.
    ports.clearAll();
    ports.add (0, note);
    process (filter, ports, 64);
    EXPECT_TRUE (ports.get (F::noteOnOutput).empty());
    // The note-off output stands in for the other typed outputs here; the table checks the full
    // set.
    EXPECT_EQ (ports.get (F::noteOffOutput), (Events { note }));
}

} // namespace
} // namespace brivota::test
