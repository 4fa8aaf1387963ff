/*
 * Runs the patchbay, switch and gate blocks on hand-built MIDI events and compares what each port
 * holds afterwards, down to order and sample position. The usual path is to create a block,
 * prepare it, set its parameters, fill the ports, process 512 samples and read the same ports
 * back, since a port carries an input before the call and an output after it. Most checks are
 * tables of cases fed to one parameterised test per behaviour. The same pattern values drive the
 * matcher directly, the gate and the switches, so a change to matching shows up in several suites.
 */
#include <memory>
#include <gtest/gtest.h>

#include "MidiPorts.h"
#include "blocks/midi_transform/ChannelMessagePattern.h"
#include "blocks/midi_transform/MIDIGate.h"
#include "blocks/midi_transform/MIDIPatchbay.h"
#include "blocks/midi_transform/MIDISwitch.h"

namespace brivota::test
{
namespace
{

// The status byte holds the message type in its high half and the channel minus one in its low
// half: cc (16, 0, 0, 0) starts with 0xB0 + 15 = 0xBF. Channels must stay within 1 to 16, since 17
// would carry over into 0xC0, a program change.
Event cc (int channel, int number, int value, int position) { return { { 0xB0 + channel - 1, number, value }, position }; }
Event programChange (int channel, int program, int position) { return { { 0xC0 + channel - 1, program }, position }; }
Event channelPressure (int channel, int value, int position) { return { { 0xD0 + channel - 1, value }, position }; }
// The two system messages have 0xF as their high half, so no channel message type from 8 to 14
// fits them.
const Event clockTick { { 0xF8 }, 0 };
const Event identityRequest { { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }, 0 };

// setValueNotifyingHost takes a value from 0 to 1, so the plain value is first scaled to the
// parameter's own range. For a channel from 1 to 16, 16 becomes 1.0.
void set (juce::RangedAudioParameter& p, float plainValue) { p.setValueNotifyingHost (p.convertTo0to1 (plainValue)); }

/** A pattern's values in parameter order: type, channel, data 1 range, data 2 range. */
struct Pattern
{
    // These defaults equal those of a new block's parameters, so an empty pattern in a case means
    // an untouched block. Omitted trailing values keep them too: { 9, 2 } is a note on for channel
    // 2 with both data ranges fully open.
    int type = 11, channel = 1, data1Min = 0, data1Max = 127, data2Min = 0, data2Max = 127;

    // Writes all six parameters, so nothing from a pattern set earlier remains in the block.
    void applyTo (ChannelMessagePattern& p) const
    {
        set (p.type, (float) type);
        set (p.channel, (float) channel);
        set (p.data1Min, (float) data1Min);
        set (p.data1Max, (float) data1Max);
        set (p.data2Min, (float) data2Min);
        set (p.data2Max, (float) data2Max);
    }
};

//==============================================================================
struct MatchCase
{
    // Also becomes the googletest case name, so it must be unique within its suite and made of
    // letters, digits and underscores.
    const char* name;
    Pattern pattern;
    Event message;
    bool matches;
};

// googletest finds this overload by the argument's namespace and prints the case name on failure
// instead of a dump of the struct's bytes.
void PrintTo (const MatchCase& c, std::ostream* os) { *os << c.name; }

class PatternMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P (PatternMatchTest, MatchesByTypeChannelAndRanges)
{
    const auto& c = GetParam();
    // The view is built from a pointer and a size, so the bytes are held in a named vector that
    // keeps that pointer valid through both checks below.
    const auto bytes = std::vector<juce::uint8> (c.message.bytes.begin(), c.message.bytes.end());
    const MidiMessageView view (bytes.data(), (int) bytes.size());
    const auto& p = c.pattern;
    // First the static function with the raw case values, then the same values through a gate's
    // parameters. A wrong order or conversion in the parameters would make the two disagree.
    EXPECT_EQ (ChannelMessagePattern::matches (view, p.type, p.channel, p.data1Min, p.data1Max, p.data2Min, p.data2Max), c.matches);

    // The block's parameters give the same answer.
    MIDIGate gate;
    p.applyTo (gate.pattern);
    EXPECT_EQ (gate.pattern.matches (view), c.matches);
}

// The system cases use a pattern that equals the two halves of the status byte: 0xF8 gives type 15
// and channel 9, 0xF0 gives type 15 and channel 1. A matcher that merely compared those halves
// would wrongly accept them. In the channel pressure case, 0xD2 is channel 3 and 0x70 is 112,
// inside 64 to 127, while the stray third byte 0x33 lies outside 0 to 0 and must not count.
INSTANTIATE_TEST_SUITE_P (Cases, PatternMatchTest, ::testing::Values (
    MatchCase { "DefaultMatchesAnyControllerOnChannel1", {}, cc (1, 7, 100, 0), true },
    MatchCase { "OtherChannel", {}, cc (2, 7, 100, 0), false },
    MatchCase { "OtherType", {}, noteOn (1, 60, 100, 0), false },
    MatchCase { "Channel16", { 11, 16 }, cc (16, 0, 0, 0), true },
    MatchCase { "Data1BoundsIncluded", { 11, 1, 10, 20 }, cc (1, 20, 5, 0), true },
    MatchCase { "Data1BelowRange", { 11, 1, 10, 20 }, cc (1, 9, 5, 0), false },
    MatchCase { "Data2AboveRange", { 11, 1, 0, 127, 0, 99 }, cc (1, 5, 100, 0), false },
    MatchCase { "InvertedRangeMatchesNothing", { 11, 1, 50, 40 }, cc (1, 45, 0, 0), false },
    MatchCase { "NoteOnWithVelocityZeroIsANoteOn", { 9, 1, 0, 127, 0, 0 }, noteOn (1, 60, 0, 0), true },
    MatchCase { "NoteOnWithVelocityZeroIsNoNoteOff", { 8 }, noteOn (1, 60, 0, 0), false },
    MatchCase { "ProgramChangeTestsData1Only", { 12, 1, 10, 20, 100, 127 }, programChange (1, 15, 0), true },
    MatchCase { "ProgramChangeOutsideData1", { 12, 1, 10, 20 }, programChange (1, 21, 0), false },
    MatchCase { "ChannelPressureIgnoresAThirdByte", { 13, 3, 64, 127, 0, 0 }, { { 0xD2, 0x70, 0x33 }, 0 }, true },
    MatchCase { "PitchBendTestsBothBytes", { 14, 1, 0, 127, 64, 64 }, { { 0xE0, 0x00, 0x40 }, 0 }, true },
    MatchCase { "PitchBendData2Outside", { 14, 1, 0, 127, 64, 64 }, { { 0xE0, 0x00, 0x41 }, 0 }, false },
    MatchCase { "ClockNeverMatches", { 15, 9 }, clockTick, false },
    MatchCase { "SysExNeverMatches", { 15, 1 }, identityRequest, false }),
    [] (const auto& info) { return std::string (info.param.name); });

// Pins identifiers, order, ranges and defaults together. Saved states and hosts refer to
// parameters by these, so changing one breaks existing sessions.
TEST (ChannelMessagePattern, ParametersInOrderWithTheirRangesAndDefaults)
{
    MIDIGate gate;
    const auto& parameters = gate.getParameters();
    ASSERT_EQ (parameters.size(), 6);

    const struct { const char* id; int minimum, maximum, defaultValue; } expected[] = {
        { "Status", 8, 14, 11 }, { "Channel", 1, 16, 1 }, { "Data1Min", 0, 127, 0 },
        { "Data1Max", 0, 127, 127 }, { "Data2Min", 0, 127, 0 }, { "Data2Max", 0, 127, 127 }
    };
    for (int i = 0; i < 6; ++i)
    {
        // A parameter of another type gives a null pointer here, and the assertion then ends the
        // test before it is used.
        auto* p = dynamic_cast<juce::AudioParameterInt*> (parameters[i]);
        ASSERT_NE (p, nullptr) << i;
        EXPECT_EQ (p->paramID, expected[i].id);
        // The argument is a maximum length, large enough here that no name is cut short.
        EXPECT_EQ (p->getName (100), expected[i].id);
        EXPECT_EQ (p->getRange(), juce::Range<int> (expected[i].minimum, expected[i].maximum)) << expected[i].id;
        EXPECT_EQ (p->get(), expected[i].defaultValue) << expected[i].id;
    }
}

// Tells rounding from truncation: cutting off the fraction would give type 10, and the controller
// message, which has type 11, would not match.
TEST (ChannelMessagePattern, ValuesAreReadAsTheNearestInteger)
{
    MIDIGate gate;
    // 8 + 0.49 * 6 = 10.94: type 11.
    gate.pattern.type.setValueNotifyingHost (0.49f);
    EXPECT_TRUE (gate.pattern.matches (MidiMessageView (juce::MidiMessage::controllerEvent (1, 1, 1))));
}

//==============================================================================
using Switches = std::vector<std::pair<int, int>>; // (input, output), from 1

struct PatchbayCase
{
    // Used as the test name, under the same limits as in the matching cases.
    const char* name;
    int size;
    bool identity;      // a new block; otherwise only `on` is switched on
    Switches on;
    // The outer index is the port, from 0. The list may be shorter than the block's size, and the
    // remaining ports then get no events.
    std::vector<Events> inputs;
    // Outputs left off the end are expected to be empty, so {} means that nothing leaves the
    // block.
    std::vector<Events> outputs;
};

void PrintTo (const PatchbayCase& c, std::ostream* os) { *os << c.name; }

// Any size other than 4 yields the 8 by 8 block, so the cases must use 4 or 8.
std::unique_ptr<MIDIPatchbay> makePatchbay (int size)
{
    if (size == 4)
        return std::make_unique<MIDIPatchbay4>();
    return std::make_unique<MIDIPatchbay8>();
}

class PatchbayTest : public ::testing::TestWithParam<PatchbayCase> {};

TEST_P (PatchbayTest, RoutesEachInputToItsSwitchedOutputs)
{
    const auto& c = GetParam();
    auto patchbay = makePatchbay (c.size);
    patchbay->prepareToPlay (48000.0, 512);
    if (! c.identity)
    {
        // A new block has its diagonal switched on. Without clearing it first, routes such as
        // input 1 to output 1 would mix with the ones the case asks for.
        for (auto* s : patchbay->getSwitches())
            s->setValueNotifyingHost (0.0f);
        // Cases count from 1 as the parameter names do, while getSwitch counts from 0: { 1, 2 }
        // becomes getSwitch (0, 1).
        for (auto [j, k] : c.on)
            patchbay->getSwitch (j - 1, k - 1).setValueNotifyingHost (1.0f);
    }

    PortBuffers ports (c.size);
    for (size_t i = 0; i < c.inputs.size(); ++i)
        for (const auto& e : c.inputs[i])
            ports.add ((int) i, e);

    process (*patchbay, ports, 512);

    // Checks all outputs, not just those the case lists, so that an event leaking to an unexpected
    // port fails the test.
    for (int k = 0; k < c.size; ++k)
    {
        const auto expected = (size_t) k < c.outputs.size() ? c.outputs[(size_t) k] : Events {};
        EXPECT_EQ (ports.get (k), expected) << "output " << k + 1;
    }
}

// Each event differs in channel and note number, which makes its source input recognisable at any
// output.
const Event n1 = noteOn (1, 61, 100, 0), n2 = noteOn (2, 62, 100, 0), n3 = noteOn (3, 63, 100, 0), n4 = noteOn (4, 64, 100, 0);

// In the eight-port ordering case, inputs 3 and 8 both feed output 1. At position 0 and again at
// position 9 the event of input 3 comes first, although its switch is listed second. Output 8
// receives only input 3, which also proves that port 8's own input was removed before the output
// was written. A block of 512 samples covers positions 0 to 511, so -1 and 512 both lie outside
// it.
INSTANTIATE_TEST_SUITE_P (Cases, PatchbayTest, ::testing::Values (
    PatchbayCase { "NewBlockIsTheIdentity4", 4, true, {},
                   { { n1, at (n1, 300) }, { n2 }, { n3 }, { n4, at (identityRequest, 511) } },
                   { { n1, at (n1, 300) }, { n2 }, { n3 }, { n4, at (identityRequest, 511) } } },
    PatchbayCase { "NewBlockIsTheIdentity8", 8, true, {},
                   { { n1 }, { n2 }, {}, {}, {}, {}, {}, { at (n4, 7) } },
                   { { n1 }, { n2 }, {}, {}, {}, {}, {}, { at (n4, 7) } } },
    PatchbayCase { "AllOffConsumesEverything", 4, false, {},
                   { { n1 }, { n2 }, { n3 }, { n4 } }, {} },
    PatchbayCase { "FanOutOfInputOne", 4, false, { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 } },
                   { { n1, at (clockTick, 5) }, { n2 }, { n3 }, { n4 } },
                   { { n1, at (clockTick, 5) }, { n1, at (clockTick, 5) }, { n1, at (clockTick, 5) }, { n1, at (clockTick, 5) } } },
    PatchbayCase { "LowerInputFirstAtEqualPositions", 4, false, { { 1, 1 }, { 2, 1 } },
                   { { n1 }, { n2 } }, { { n1, n2 } } },
    PatchbayCase { "LowerInputFirstWhateverTheOutputOrder", 8, false, { { 8, 1 }, { 3, 1 }, { 3, 8 } },
                   { {}, {}, { n3, at (n3, 9) }, {}, {}, {}, {}, { at (n4, 0), at (n4, 9) } },
                   { { n3, at (n4, 0), at (n3, 9), at (n4, 9) }, {}, {}, {}, {}, {}, {}, { n3, at (n3, 9) } } },
    PatchbayCase { "SwappedPair", 4, false, { { 1, 2 }, { 2, 1 }, { 3, 3 } },
                   { { n1 }, { n2 }, { n3 }, { n4 } }, { { n2 }, { n1 }, { n3 } } },
    // Events outside the block are not staged: they stay on the port of their input.
    PatchbayCase { "EventsOutsideTheBlockStayOnTheirPort", 4, false, { { 1, 2 } },
                   { { at (n1, -1), at (n1, 10), at (n1, 512) } },
                   { { at (n1, -1), at (n1, 512) }, { at (n1, 10) } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MIDIPatchbay, SwitchesAreBooleanParametersInInputThenOutputOrder)
{
    MIDIPatchbay8 patchbay;
    const auto& parameters = patchbay.getParameters();
    ASSERT_EQ (parameters.size(), 64);
    for (int i = 0; i < 64; ++i)
    {
        auto* p = dynamic_cast<juce::AudioParameterBool*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        // The index runs through all outputs of one input before the next input: 10 gives 10 / 8 =
        // 1 and 10 % 8 = 2, hence I2O3.
        const auto id = "I" + juce::String (i / 8 + 1) + "O" + juce::String (i % 8 + 1);
        EXPECT_EQ (p->paramID, id);
        EXPECT_EQ (p->getName (100), id);
        EXPECT_EQ (p->getLabel(), "");
        // On where the input and output numbers are equal, which makes a new block pass each port
        // straight through.
        EXPECT_EQ (p->get(), i / 8 == i % 8) << id;
        // Compares addresses, so getSwitch must return the registered parameter itself and follow
        // the same index order.
        EXPECT_EQ (&patchbay.getSwitch (i / 8, i % 8), p);
    }
}

TEST (MIDIPatchbay, ASwitchIsOnFromHalfWay)
{
    MIDIPatchbay4 patchbay;
    patchbay.prepareToPlay (48000.0, 512);
    // This switch is on in a new block, so the empty first output shows that 0.49 turned it off.
    patchbay.getSwitch (0, 0).setValueNotifyingHost (0.49f);
    patchbay.getSwitch (0, 1).setValueNotifyingHost (0.5f);
    PortBuffers ports (4);
    ports.add (0, n1);
    process (patchbay, ports, 512);
    EXPECT_EQ (ports.get (0), Events {});
    EXPECT_EQ (ports.get (1), Events { n1 });
}

TEST (MIDIPatchbay, RestoredStateRoutesFromTheNextBlock)
{
    const auto state = input2ToOutput3State<MIDIPatchbay4>();

    MIDIPatchbay4 patchbay;
    patchbay.prepareToPlay (48000.0, 512);
    PortBuffers ports (4);
    ports.add (1, n2);
    process (patchbay, ports, 512);
    EXPECT_EQ (ports.get (1), Events { n2 });

    // The state is loaded without calling prepareToPlay again, so the new routing must take effect
    // from the parameters alone.
    patchbay.setStateInformation (state.getData(), (int) state.getSize());
    // The ports still hold the output of the previous block, which would otherwise be routed again
    // as input.
    ports.clearAll();
    ports.add (1, n2);
    process (patchbay, ports, 512);
    EXPECT_EQ (ports.get (1), Events {});
    EXPECT_EQ (ports.get (2), Events { n2 });
}

TEST (MIDIPatchbay, StampsEveryInputAndTheOutputsItWrote)
{
    MIDIPatchbay4 patchbay;
    patchbay.prepareToPlay (48000.0, 512);
    // Moves input 3 from output 3 to output 1, so that the input and the output written have
    // different indices.
    patchbay.getSwitch (2, 2).setValueNotifyingHost (0.0f);
    patchbay.getSwitch (2, 0).setValueNotifyingHost (1.0f);
    PortBuffers ports (4);
    ports.add (2, n3);
    process (patchbay, ports, 512);
    EXPECT_EQ (patchbay.inputActivity.get (2), 100.0);
    EXPECT_EQ (patchbay.outputActivity.get (0), 100.0);
    // Port 2 held an event on the way in, yet nothing was written to it as an output. The two
    // kinds of activity must therefore be kept apart.
    EXPECT_EQ (patchbay.outputActivity.get (2), 0.0);
}

//==============================================================================
struct SwitchCase
{
    const char* name;
    Pattern a, b;
    // Routes count from 0 in the data and from 1 in the case names: 0 is route 1, chosen by
    // pattern A, and 1 is route 2, chosen by pattern B.
    int initialRoute;
    Events input;   // on "In"
    Events control; // on "Control"
    int route;      // decided: the whole input goes to this output
};

void PrintTo (const SwitchCase& c, std::ostream* os) { *os << c.name; }

/** Brings a switch to route 1 or 2 with a block whose only Control message matches one
    pattern alone. */
void driveTo (MIDISwitch& block, int route, int numPorts)
{
    // Both accept pitch bend on channel 16 with a zero second data byte, and differ only in the
    // first data byte, 0 for a and 1 for b. The route number can thus be sent as that byte.
    const Pattern a = { 14, 16, 0, 0, 0, 0 }, b = { 14, 16, 1, 1, 0, 0 };
    Pattern savedA, savedB;
    // Saved so that the caller's settings survive. The restore test depends on it, as it sets a
    // channel before calling this function and expects that channel in the saved state.
    savedA = { block.patternA.type.get(), block.patternA.channel.get(), block.patternA.data1Min.get(),
               block.patternA.data1Max.get(), block.patternA.data2Min.get(), block.patternA.data2Max.get() };
    savedB = { block.patternB.type.get(), block.patternB.channel.get(), block.patternB.data1Min.get(),
               block.patternB.data1Max.get(), block.patternB.data2Min.get(), block.patternB.data2Max.get() };
    a.applyTo (block.patternA);
    b.applyTo (block.patternB);
    PortBuffers ports (numPorts);
    // Control is the last port of both switches: port 1 of two for Switch1_2 and port 2 of three
    // for Switch2_1. 0xEF is pitch bend on channel 16, so route 1 gives the bytes EF 01 00, which
    // only b matches.
    ports.add (numPorts - 1, { { 0xEF, route, 0 }, 0 });
    process (block, ports, 512);
    ASSERT_EQ (block.getSelectedRoute(), route);
    savedA.applyTo (block.patternA);
    savedB.applyTo (block.patternB);
}

class SwitchDecisionTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P (SwitchDecisionTest, Switch1_2SendsTheWholeBlockAlongTheRouteOfTheLastControlMessage)
{
    const auto& c = GetParam();
    Switch1_2 block;
    block.prepareToPlay (48000.0, 512);
    // Reaches the starting route through the block's normal processing, so prepareToPlay must come
    // first. The case's own patterns are applied afterwards.
    driveTo (block, c.initialRoute, 2);
    c.a.applyTo (block.patternA);
    c.b.applyTo (block.patternB);

    PortBuffers ports (2);
    for (const auto& e : c.input)
        ports.add (0, e);
    for (const auto& e : c.control)
        ports.add (1, e);
    process (block, ports, 512);

    EXPECT_EQ (block.getSelectedRoute(), c.route);
    // Control messages are consumed: only the input leaves.
    EXPECT_EQ (ports.get (c.route), c.input);
    // With two routes numbered 0 and 1, 1 - route is the other one. Port 1 is also where Control
    // arrives, so on route 0 this shows that the control messages were removed.
    EXPECT_EQ (ports.get (1 - c.route), Events {});
}

TEST_P (SwitchDecisionTest, Switch2_1PassesTheInputOfTheRouteAndDropsTheOther)
{
    const auto& c = GetParam();
    Switch2_1 block;
    block.prepareToPlay (48000.0, 512);
    driveTo (block, c.initialRoute, 3);
    c.a.applyTo (block.patternA);
    c.b.applyTo (block.patternB);

    // Placed at the first and last sample of the block and on channel 9, so that any event leaking
    // from the unselected input is noticed.
    const Events other { noteOn (9, 1, 1, 0), cc (9, 2, 2, 511) };
    PortBuffers ports (3);
    // The input goes to the port of the route expected after the decision, not the initial one.
    // For route 1 the block must therefore move it from port 1 to port 0, replacing what was
    // there.
    for (const auto& e : c.input)
        ports.add (c.route, e);
    for (const auto& e : other)
        ports.add (1 - c.route, e);
    for (const auto& e : c.control)
        ports.add (2, e);
    process (block, ports, 512);

    EXPECT_EQ (block.getSelectedRoute(), c.route);
    EXPECT_EQ (ports.get (0), c.input);
}

// Includes a SysEx message at the last sample, since the switch must carry the entire input and
// not just channel messages.
const Events signal { noteOn (1, 60, 100, 0), noteOff (1, 60, 0, 200), at (identityRequest, 511) };
const Pattern noteOnCh1 { 9, 1 }, noteOnCh2 { 9, 2 };

// A last message that matches both patterns flips the route, while one that matches neither leaves
// it alone. Two such matches in a block still flip it once, 0 to 1, because only the last message
// is considered; counting both would end at 0 again. For the same reason a note on channel 7 or a
// clock tick after a match cancels that match.
INSTANTIATE_TEST_SUITE_P (Cases, SwitchDecisionTest, ::testing::Values (
    SwitchCase { "DefaultPatternsToggle", {}, {}, 0, signal, { cc (1, 7, 0, 100) }, 1 },
    SwitchCase { "DefaultPatternsToggleBack", {}, {}, 1, signal, { cc (1, 7, 0, 100) }, 0 },
    SwitchCase { "TwoMessagesMatchingBothToggleOnce", {}, {}, 0, signal, { cc (1, 7, 0, 100), cc (1, 8, 0, 101) }, 1 },
    SwitchCase { "NoControlMessageKeepsTheRoute", {}, {}, 1, signal, {}, 1 },
    SwitchCase { "ANoteOnChannel2SelectsRoute2ForEarlierInputToo", noteOnCh1, noteOnCh2, 0,
                 { noteOn (5, 1, 1, 0), noteOn (5, 2, 2, 499) }, { noteOn (2, 64, 90, 500) }, 1 },
    SwitchCase { "AThenBSelectsRoute2", noteOnCh1, noteOnCh2, 0, signal,
                 { noteOn (1, 64, 90, 10), noteOn (2, 64, 90, 20) }, 1 },
    SwitchCase { "BThenASelectsRoute1", noteOnCh1, noteOnCh2, 1, signal,
                 { noteOn (2, 64, 90, 10), noteOn (1, 64, 90, 20) }, 0 },
    SwitchCase { "OnlyTheLastControlMessageCounts", noteOnCh1, noteOnCh2, 0, signal,
                 { noteOn (2, 64, 90, 10), noteOn (7, 64, 90, 20) }, 0 },
    SwitchCase { "ProgramChangePatternTestsData1Only", {}, { 12, 1, 10, 20, 100, 127 }, 0, signal,
                 { programChange (1, 15, 3) }, 1 },
    SwitchCase { "ProgramOutsideTheRangeDecidesNothing", noteOnCh1, { 12, 1, 10, 20 }, 0, signal,
                 { programChange (1, 21, 3) }, 0 },
    SwitchCase { "ChannelPressurePatternTestsData1Only", { 13, 3, 64, 127, 127, 127 }, noteOnCh2, 1, signal,
                 { channelPressure (3, 0x70, 0) }, 0 },
    SwitchCase { "NoteOnWithVelocityZeroIsANoteOn", { 9, 1, 0, 127, 0, 0 }, { 8, 1 }, 1, signal,
                 { noteOn (1, 60, 0, 0) }, 0 },
    SwitchCase { "SystemMessagesDecideNothing", {}, {}, 0, signal, { at (clockTick, 3), at (identityRequest, 4) }, 0 },
    SwitchCase { "ASystemMessageLastHidesAnEarlierMatch", {}, {}, 0, signal, { cc (1, 7, 0, 1), at (clockTick, 3) }, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Either control message would flip the route with the default patterns if it were counted, so
// route 0 shows that both are ignored. Unlike the patchbay, which leaves such events on their
// port, the switch must clear them here because the Control port doubles as output 2.
TEST (Switch1_2, ControlMessagesOutsideTheBlockNeverLeaveByOutput2)
{
    Switch1_2 block;
    block.prepareToPlay (48000.0, 512);
    PortBuffers ports (2);
    ports.add (0, noteOn (1, 60, 100, 5));
    ports.add (1, { cc (1, 7, 0, -1), cc (1, 7, 0, 512) });
    process (block, ports, 512);

    EXPECT_EQ (block.getSelectedRoute(), 0);
    EXPECT_EQ (ports.get (0), Events { noteOn (1, 60, 100, 5) });
    EXPECT_EQ (ports.get (1), Events {});
}

TEST (Switch2_1, OnRoute1EverythingOnInput2IsDropped)
{
    Switch2_1 block;
    block.prepareToPlay (48000.0, 512);
    PortBuffers ports (3);
    // Repeated to show that neither the dropped input nor the unmatched control message changes
    // the route over time.
    for (int round = 0; round < 3; ++round)
    {
        ports.clearAll();
        ports.add (1, { noteOn (2, 60, 100, 0), at (identityRequest, 10), cc (2, 1, 1, 511) });
        ports.add (2, noteOn (16, 1, 1, 0)); // matches neither pattern
        process (block, ports, 512);
        EXPECT_EQ (ports.get (0), Events {});
        EXPECT_EQ (block.getSelectedRoute(), 0);
    }
}

TEST (Switch1_2, TheRouteIsNotSavedSoARestoredBlockStartsOnRoute1)
{
    Switch1_2 block;
    block.prepareToPlay (48000.0, 512);
    // Differs from the default of 1, so that the later check can tell a restored value from an
    // untouched one.
    set (block.patternB.channel, 5.0f);
    driveTo (block, 1, 2);
    juce::MemoryBlock state;
    block.getStateInformation (state);

    // Returns null when the data is not in JUCE's binary XML form, hence the assertion before the
    // pointer is used.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSSwitch12");
    // Two patterns with six parameters each; an attribute for the route would make it 13.
    EXPECT_EQ (xml->getNumAttributes(), 12);

    Switch1_2 restored;
    restored.prepareToPlay (48000.0, 512);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.patternB.channel.get(), 5);
    EXPECT_EQ (restored.getSelectedRoute(), 0);

    PortBuffers ports (2);
    ports.add (0, noteOn (1, 60, 100, 0));
    process (restored, ports, 512);
    EXPECT_EQ (ports.get (0), Events { noteOn (1, 60, 100, 0) });
}

TEST (Switch1_2, StampsTheInputsAndTheOutputsItWrote)
{
    Switch1_2 block;
    block.prepareToPlay (48000.0, 512);
    PortBuffers ports (2);
    ports.add (0, noteOn (1, 60, 100, 0));
    // Matches both default patterns and so flips the route from 0 to 1. The note that came in on
    // port 0 then leaves on port 1, and output 0 stays unstamped.
    ports.add (1, cc (1, 7, 0, 0));
    process (block, ports, 512);
    EXPECT_EQ (block.inputActivity.get (0), 100.0);
    EXPECT_EQ (block.inputActivity.get (1), 100.0);
    EXPECT_EQ (block.outputActivity.get (1), 100.0);
    EXPECT_EQ (block.outputActivity.get (0), 0.0);
}

//==============================================================================
struct GateCase
{
    const char* name;
    Pattern pattern;
    Events input;
    // Either the complete input is expected, in its original order, or nothing at all.
    bool passes;
};

void PrintTo (const GateCase& c, std::ostream* os) { *os << c.name; }

class GateTest : public ::testing::TestWithParam<GateCase> {};

// The gate has a single port, so the messages that open it are part of the stream it passes on.
TEST_P (GateTest, PassesTheWholeBlockOnceOrNothing)
{
    const auto& c = GetParam();
    MIDIGate gate;
    gate.prepareToPlay (48000.0, 512);
    c.pattern.applyTo (gate.pattern);
    PortBuffers ports (1);
    for (const auto& e : c.input)
        ports.add (0, e);
    process (gate, ports, 512);
    EXPECT_EQ (ports.get (0), c.passes ? c.input : Events {});
}

// In the first case the match is at sample 100 but the note at sample 0 passes too, so the entire
// block has to be searched before anything is dropped. The velocity cases sit on either side of
// the lower bound: 99 fails the range 100 to 127 and 100 meets it.
INSTANTIATE_TEST_SUITE_P (Cases, GateTest, ::testing::Values (
    GateCase { "AControllerOnChannel1OpensForNotesToo", {},
               { noteOn (1, 60, 100, 0), cc (1, 64, 127, 100), noteOff (1, 60, 0, 511) }, true },
    GateCase { "NoMatchNoOutput", {}, { noteOn (1, 60, 100, 0), cc (2, 64, 127, 100), at (identityRequest, 3) }, false },
    GateCase { "ThreeMatchesPassEachMessageOnce", {},
               { cc (1, 1, 1, 0), noteOn (1, 60, 100, 0), cc (1, 2, 2, 0), cc (1, 3, 3, 400) }, true },
    GateCase { "Channel10VelocityBelow100", { 9, 10, 0, 127, 100, 127 }, { noteOn (10, 36, 99, 0), cc (1, 1, 1, 5) }, false },
    GateCase { "Channel10Velocity100", { 9, 10, 0, 127, 100, 127 }, { cc (1, 1, 1, 5), noteOn (10, 36, 100, 20) }, true },
    GateCase { "ChannelPressureIgnoresData2", { 13, 1, 0, 127, 100, 127 }, { channelPressure (1, 5, 0) }, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MIDIGate, KeepsNothingFromOneBlockToTheNext)
{
    MIDIGate gate;
    gate.prepareToPlay (48000.0, 512);
    PortBuffers ports (1);
    // The match sits on the last sample, the likeliest place for an open state to carry over into
    // the next block.
    ports.add (0, { cc (1, 1, 1, 511), noteOn (1, 60, 100, 511) });
    process (gate, ports, 512);
    EXPECT_EQ (ports.get (0).size(), 2u);

    ports.clearAll();
    ports.add (0, noteOn (1, 62, 100, 0));
    process (gate, ports, 512);
    EXPECT_EQ (ports.get (0), Events {});
}

TEST (MIDIGate, EventsOutsideTheBlockLeaveUnchangedWhileClosed)
{
    MIDIGate gate;
    gate.prepareToPlay (48000.0, 512);
    PortBuffers ports (1);
    // The controller at 512 fits the default pattern but lies outside the block, so it must not
    // open the gate. Only the note at 10 is dropped.
    ports.add (0, { noteOn (1, 1, 1, -1), noteOn (1, 2, 2, 10), cc (1, 3, 3, 512) });
    process (gate, ports, 512);
    // The extra parentheses keep the comma between the two events from being read as a macro
    // argument separator, since braces do not protect it.
    EXPECT_EQ (ports.get (0), (Events { noteOn (1, 1, 1, -1), cc (1, 3, 3, 512) }));
}

} // namespace
} // namespace brivota::test
