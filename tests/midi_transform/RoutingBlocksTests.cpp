/*
 * Checks the MIDI routing blocks one at a time, outside any graph, by filling port buffers,
 * running one block of samples and comparing the buffers afterwards. A table of BlockInfo rows
 * drives the tests shared by all listed blocks: ports and description, steady processing without
 * allocation, and creation through the factory. Mergers, splitters and transposers also have case
 * tables whose rows hold the events going in and the events expected out. Inputs and outputs share
 * the port buffers by index, so index 0 holds input 1 before processing and output 1 after it.
 */
#include <algorithm>
#include <functional>
#include <typeinfo>
#include <memory>
#include <gtest/gtest.h>

#include "MidiPorts.h"
#include "blocks/midi_transform/MIDIGate.h"
#include "blocks/midi_transform/MIDIMerger.h"
#include "blocks/midi_transform/MIDIPatchbay.h"
#include "blocks/midi_transform/MIDISplitter.h"
#include "blocks/midi_transform/MIDISwitch.h"
#include "blocks/midi_transform/MIDITransposer.h"
#include "blocks/midi_transform/MIDITypeFilter.h"
#include "blocks/midi_transform/MIDIVelocityAmp.h"
#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "framework/InternalPluginFormat.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

// The position 0 stored here is a default. Cases that need another one pass the event through
// at(), while the transposer cases use it as it stands.
const Event sysex { { 0xF0, 0x43, 0x10, 0x4C, 0xF7 }, 0 };
const Event clock { { 0xF8 }, 0 };

// The status byte 0xB0 fixes these controllers to MIDI channel 1, so cases tell their sources
// apart by controller number and value instead.
Event controller (int number, int value, int position) { return { { 0xB0, number, value }, position }; }

//==============================================================================
using Names = std::vector<std::string>;

juce::StringArray toStringArray (const Names& names)
{
    juce::StringArray result;
    for (const auto& n : names)
        result.add (n);
    return result;
}

// One row of the table behind the shared tests. infoOf fills it as an aggregate, so the order of
// the fields matters: a field inserted before numParameters would shift the values that follow it.
// The fields after numParameters keep their defaults unless withControls replaces them.
struct BlockInfo
{
    const char* name;
    // A factory rather than an instance, so each test gets a fresh block with no state left from
    // another test.
    std::function<std::unique_ptr<InternalPlugin>()> create;
    juce::String identifier;
    std::function<juce::PluginDescription()> staticDescription;
    // In every row of the table the number of working buffers equals the number of inputs,
    // whatever the number of outputs: a splitter with eight outputs still has one.
    int numInputs, numOutputs, numWorkingBuffers;
    // Plain strings: parameters outlive JUCE's leak checks.
    Names inputNames, outputNames, inputIds, outputIds;
    bool hasEditor = false;
    int numParameters = 0;

    // Blocks under control have parameters known by identifier and may have a category of
    // their own.
    std::string category = "MIDI Transformer";
    // Left empty, only the number of parameters is checked; filled, the identifiers are compared
    // too, in order.
    Names parameterIds {};
    // Added to the last input in every block of the allocation test, where the output that the
    // test's last block reaches is routedOutput (-1: the last output).
    Events controlEachBlock {};
    int routedOutput = -1;

    // Works on a copy, so it can be chained onto the temporary that infoOf returns. It also marks
    // the block as having an editor.
    BlockInfo withControls (std::string newCategory, Names parameters, Events control = {}, int output = -1) const
    {
        auto copy = *this;
        copy.hasEditor = true;
        // Must come before parameters is moved from below, or the count would be read from a
        // moved-from vector.
        copy.numParameters = (int) parameters.size();
        copy.category = std::move (newCategory);
        copy.parameterIds = std::move (parameters);
        copy.controlEachBlock = std::move (control);
        copy.routedOutput = output;
        return copy;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BlockInfo. Without it a failing test would print the raw bytes of the row instead of its name.
void PrintTo (const BlockInfo& c, std::ostream* os) { *os << c.name; }

// The block type is needed twice: to construct the object and to reach its static identifier and
// description. After this call the row no longer depends on the type, so blocks of different
// classes fit into one vector.
template <typename Block>
BlockInfo infoOf (const char* name, int numInputs, int numOutputs, int numWorking,
                  Names inNames, Names outNames, Names inIds, Names outIds,
                  bool hasEditor = false, int numParameters = 0)
{
    return { name, [] { return std::unique_ptr<InternalPlugin> (new Block()); }, Block::getIdentifier(),
             [] { return Block::getPluginDescription(); }, numInputs, numOutputs, numWorking, inNames, outNames, inIds, outIds,
             hasEditor, numParameters };
}

// Ordered by size in semitones: index k stands for k + 1 semitones, so "Perfect 5th" at index 6 is
// 7. The transposers in both directions share this list and the identifiers below, which must stay
// in step with it.
const Names intervalNames { "Minor 2nd", "Major 2nd", "Minor 3rd", "Major 3rd", "Perfect 4th", "Diminished 5th",
                                        "Perfect 5th", "Minor 6th", "Major 6th", "Minor 7th", "Major 7th", "Perfect octave" };
const Names intervalIds { "Min2nd", "Maj2nd", "Min3rd", "Maj3rd", "4th", "Dim5th",
                                      "5th", "Min6th", "Maj6th", "Min7th", "Maj7th", "Octave" };

// Names every input and output pair of an n by n patchbay, with the output running fastest: for n
// = 4 it starts I1O1, I1O2, I1O3, I1O4, I2O1 and ends with I4O4, 16 in all. The order counts,
// because the test compares whole lists.
Names switchIds (int n)
{
    Names ids;
    for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k)
            ids.push_back ("I" + std::to_string (j) + "O" + std::to_string (k));
    return ids;
}

// Gives six identifiers for each suffix and finishes one suffix before starting the next. For "A"
// and "B" that makes 12, from StatusA to Data2MaxA and then from StatusB to Data2MaxB.
Names patternIds (std::initializer_list<const char*> suffixes)
{
    Names ids;
    for (std::string suffix : suffixes)
        for (const char* base : { "Status", "Channel", "Data1Min", "Data1Max", "Data2Min", "Data2Max" })
            ids.push_back (base + suffix);
    return ids;
}

// A new block type gets the three shared tests by adding a row here. The first argument becomes
// part of the test's name, so it must be unique and consist of letters, digits or underscores.
std::vector<BlockInfo> allBlocks()
{
    return {
        infoOf<MIDIMerger2> ("Merger2", 2, 1, 2, { "In Port 1", "In Port 2" }, { "Merged signal" }, { "In1", "In2" }, { "Out" }),
        infoOf<MIDIMerger4> ("Merger4", 4, 1, 4, { "In Port 1", "In Port 2", "In Port 3", "In Port 4" }, { "Merged signal" },
                             { "In1", "In2", "In3", "In4" }, { "Out" }),
        infoOf<MIDIMerger8> ("Merger8", 8, 1, 8,
                             { "In Port 1", "In Port 2", "In Port 3", "In Port 4", "In Port 5", "In Port 6", "In Port 7", "In Port 8" },
                             { "Merged signal" }, { "In1", "In2", "In3", "In4", "In5", "In6", "In7", "In8" }, { "Out" }),
        infoOf<MIDISplitter2> ("Splitter2", 1, 2, 1, { "Input signal" }, { "Out Port 1", "Out Port 2" }, { "In" }, { "Out1", "Out2" }),
        infoOf<MIDISplitter4> ("Splitter4", 1, 4, 1, { "Input signal" }, { "Out Port 1", "Out Port 2", "Out Port 3", "Out Port 4" },
                               { "In" }, { "Out1", "Out2", "Out3", "Out4" }),
        infoOf<MIDISplitter8> ("Splitter8", 1, 8, 1, { "Input signal" },
                               { "Out Port 1", "Out Port 2", "Out Port 3", "Out Port 4", "Out Port 5", "Out Port 6", "Out Port 7", "Out Port 8" },
                               { "In" }, { "Out1", "Out2", "Out3", "Out4", "Out5", "Out6", "Out7", "Out8" }),
        infoOf<MIDITransposerDown> ("TransposerDown", 1, 12, 1, { "Input notes" }, intervalNames, { "In" }, intervalIds),
        infoOf<MIDITransposerUp> ("TransposerUp", 1, 12, 1, { "Input notes" }, intervalNames, { "In" }, intervalIds),
        infoOf<MIDITypeFilter> ("TypeFilter", 1, 13, 1, { "Input signal" },
                                { "Note On", "Note Off", "Channel Pressure", "Polyphonic Key Pressure", "Control Change",
                                  "Program Change", "Pitch Bend", "SysEx", "System Real-Time", "System Common",
                                  "MIDI Machine Control", "Other", "Thru" },
                                { "In" },
                                { "NoteOn", "NoteOff", "ChPress", "KeyPress", "CC", "PC", "PitchBend", "SysEx",
                                  "RealTime", "SysComm", "MMC", "Other", "Thru" },
                                true, 7),
        infoOf<MIDIVelocityAmp> ("VelocityAmp", 1, 1, 1, { "Input signal" }, { "Output signal" }, { "In" }, { "Out" }, true, 5),
        infoOf<MIDIPatchbay4> ("Patchbay4", 4, 4, 4, { "In Port 1", "In Port 2", "In Port 3", "In Port 4" },
                               { "Out Port 1", "Out Port 2", "Out Port 3", "Out Port 4" }, { "In1", "In2", "In3", "In4" },
                               { "Out1", "Out2", "Out3", "Out4" })
            .withControls ("MIDI Transformer", switchIds (4)),
        infoOf<MIDIPatchbay8> ("Patchbay8", 8, 8, 8,
                               { "In Port 1", "In Port 2", "In Port 3", "In Port 4", "In Port 5", "In Port 6", "In Port 7", "In Port 8" },
                               { "Out Port 1", "Out Port 2", "Out Port 3", "Out Port 4", "Out Port 5", "Out Port 6", "Out Port 7", "Out Port 8" },
                               { "In1", "In2", "In3", "In4", "In5", "In6", "In7", "In8" },
                               { "Out1", "Out2", "Out3", "Out4", "Out5", "Out6", "Out7", "Out8" })
            .withControls ("MIDI Transformer", switchIds (8)),
        // Matching both default patterns, the Control message toggles the route in every block:
        // after the allocation test's even number of blocks the last one goes the first way.
        infoOf<Switch1_2> ("Switch1to2", 2, 2, 2, { "Input signal", "Switching signal" }, { "Output 1", "Output 2" },
                           { "In", "Control" }, { "Out1", "Out2" })
            .withControls ("MIDI Logic", patternIds ({ "A", "B" }), { controller (1, 64, 400) }, 0),
        infoOf<Switch2_1> ("Switch2to1", 3, 1, 3, { "Input 1", "Input 2", "Switching signal" }, { "Output" },
                           { "In1", "In2", "Control" }, { "Out" })
            .withControls ("MIDI Logic", patternIds ({ "A", "B" }), { controller (1, 64, 400) }),
        infoOf<MIDIGate> ("Gate", 1, 1, 1, { "Input/Gate signal" }, { "Output" }, { "In/Ctrl" }, { "Out" })
            .withControls ("MIDI Logic", patternIds ({ "" }), { controller (1, 64, 400) }),
    };
}

class RoutingBlockTest : public ::testing::TestWithParam<BlockInfo> {};

TEST_P (RoutingBlockTest, PortsNamesAndDescription)
{
    const auto& info = GetParam();
    auto block = info.create();

    // The display name doubles as the identifier, which is also the key the factory test looks the
    // block up by.
    EXPECT_EQ (block->getName(), info.identifier);
    EXPECT_EQ (block->getNumMidiInputPorts(), info.numInputs);
    EXPECT_EQ (block->getNumMidiOutputPorts(), info.numOutputs);
    EXPECT_EQ (block->getNumAudioInputPorts() + block->getNumAudioOutputPorts()
               + block->getNumValueInputPorts() + block->getNumValueOutputPorts(), 0);
    EXPECT_EQ (block->midiPortBuffers.size(), info.numWorkingBuffers);
    EXPECT_EQ (block->valuePortBuffers.size(), 0);
    EXPECT_EQ (block->inputPortNames, toStringArray (info.inputNames));
    EXPECT_EQ (block->outputPortNames, toStringArray (info.outputNames));
    EXPECT_EQ (block->inputPortIds, toStringArray (info.inputIds));
    EXPECT_EQ (block->outputPortIds, toStringArray (info.outputIds));

    EXPECT_EQ (block->hasEditor(), info.hasEditor);
    if (! info.hasEditor)   // editors are made in the GUI tests
    {
        EXPECT_EQ (block->createEditor(), nullptr);
    }
    EXPECT_EQ (block->getParameters().size(), info.numParameters);
    if (! info.parameterIds.empty())
    {
        // The cast goes to a reference, so a parameter that carries no identifier throws
        // std::bad_cast and fails the test rather than being skipped.
        Names parameterIds;
        for (auto* p : block->getParameters())
            parameterIds.push_back (dynamic_cast<juce::AudioProcessorParameterWithID&> (*p).paramID.toStdString());
        EXPECT_EQ (parameterIds, info.parameterIds);
    }
    EXPECT_TRUE (block->acceptsMidi());
    EXPECT_TRUE (block->producesMidi());

    const auto description = block->getBlockDescription();
    EXPECT_EQ (description.category, juce::String (info.category));
    EXPECT_EQ (description.name, info.identifier);
    // A category of the block's own enters the identifier; the default one does not.
    const juce::String ownCategory = info.category == "MIDI Transformer" ? "" : info.category;
    // For a block in "MIDI Logic" the hash is taken over the identifier with that category
    // appended, without a separator. Changing either text therefore changes the block's unique id.
    EXPECT_EQ (description.uniqueId, (info.identifier + ownCategory).hashCode());
    // The description is available both from an instance and from the class without creating one;
    // the two must describe the same plugin.
    const auto staticDescription = info.staticDescription();
    EXPECT_TRUE (staticDescription.isDuplicateOf (description));
    // Compared separately because isDuplicateOf does not look at the category.
    EXPECT_EQ (staticDescription.category, description.category);
}

// Runs warm-up rounds first and then counts the allocations of further rounds with the same kinds
// of load. Only processPorts is measured; filling the ports may allocate.
TEST_P (RoutingBlockTest, SteadyProcessingDoesNotAllocate)
{
    const auto& info = GetParam();
    auto block = info.create();
    block->prepareToPlay (48000.0, 512);
    // Sized for the larger side, since inputs and outputs use the same buffers: a splitter with
    // one input and eight outputs needs eight, and so does a merger with eight inputs and one
    // output.
    PortBuffers ports (juce::jmax (info.numInputs, info.numOutputs));
    // With no channels, this buffer can tell the block only the number of samples.
    juce::AudioBuffer<float> audio (0, 512);

    // Longer than the 8 bytes a juce::MidiMessage holds without allocating.
    Event longSysex { { 0xF0, 0x43 }, 300 };
    // The new size includes the two bytes already there, so with the closing 0xF7 the message is
    // 121 bytes long.
    longSysex.bytes.resize (120, 0x11);
    longSysex.bytes.push_back (0xF7);
    // A universal real-time SysEx with sub-id 0x06, a MIDI Machine Control command, so that the
    // type filter meets this kind of message as well as plain SysEx.
    const Event machineControl { { 0xF0, 0x7F, 0x7F, 0x06, 0x40, 0x04, 0x00, 0x01, 0x02, 0x03, 0x04, 0xF7 }, 310 };

    auto fill = [&] (int round)
    {
        ports.clearAll();
        // Large and small loads alternate, so buffers shrink and grow again while allocations are
        // counted. With the four fixed messages below, an input gets 12 events in even rounds and
        // 5 in odd ones, plus one more in every third round.
        const int count = round % 2 == 0 ? 8 : 1;
        for (int input = 0; input < info.numInputs; ++input)
        {
            // The notes lie 67 samples apart and move by one sample each round. The highest
            // position is 7 * 67 + 39 = 508 in round 39, so they all stay inside the block.
            for (int i = 0; i < count; ++i)
                ports.add (input, noteOn (1 + input, 30 + i, 100, (i * 67 + round) % 512));
            ports.add (input, noteOff (1 + input, 30, 0, 511));
            ports.add (input, at (sysex, 200));
            ports.add (input, longSysex);
            ports.add (input, machineControl);
            if (round % 3 == 0)
                ports.add (input, noteOff (1, 31, 0, 515)); // outside the block
        }
        // The last input is the switching port of both switches and the only port of the gate.
        // Other rows have no control events and add nothing here.
        for (const auto& e : info.controlEachBlock)
            ports.add (info.numInputs - 1, e);
    };

    // Staging and merging swap storage between port, working and scratch buffers, so every
    // storage meets the largest load only after a number of rounds.
    for (int round = 0; round < 24; ++round)
    {
        // Ports are cleared and refilled before each call, because processing leaves its output in
        // the same buffers and the next round would otherwise take it as input.
        fill (round);
        block->processPorts (audio, ports.getList(), {});
    }

    int allocations = 0;
    for (int round = 0; round < 40; ++round)
    {
        fill (round);
        // Created after fill and destroyed at the end of each round, so the test's own allocations
        // stay out of the count.
        ScopedAllocationCounter counter;
        block->processPorts (audio, ports.getList(), {});
        allocations += counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
    // The ports still hold the result of the last counted round. The check matters most where the
    // output's index lies beyond the inputs, as with index 7 of an eight-way splitter: an event
    // there can only have come from the block.
    EXPECT_FALSE (ports.get (info.routedOutput < 0 ? info.numOutputs - 1 : info.routedOutput).empty()); // it did route something
}

TEST_P (RoutingBlockTest, FactoryCreatesItByDisplayName)
{
    const auto& info = GetParam();
    InternalPluginFormat format (nullptr);
    // Shows that the constructor of the format does not register the block, so the check below
    // proves the work of registerMidiTransformBlocks.
    EXPECT_FALSE (format.isRegistered (info.identifier));
    registerMidiTransformBlocks (format);
    // Fatal on failure, because the rest of the test needs the registration.
    ASSERT_TRUE (format.isRegistered (info.identifier));

    auto created = format.createBlock (info.identifier, {}, 44100.0, 256);
    ASSERT_NE (created, nullptr);
    const auto expected = info.create();
    // Compares the dynamic types of the two objects, so a name registered for the wrong size, such
    // as a four-way merger in place of a two-way one, is noticed.
    EXPECT_EQ (typeid (*created), typeid (*expected));
    EXPECT_EQ (created->getName(), info.identifier);
    EXPECT_EQ (created->getSampleRate(), 44100.0);

    juce::OwnedArray<juce::PluginDescription> listed;
    format.addBlockDescriptions (listed);
    // The array holds pointers, so row points to a pointer, which is why it is dereferenced twice
    // below. It must be compared with end() before that.
    const auto* row = std::find_if (listed.begin(), listed.end(),
                                    [&] (const auto* d) { return d->name == info.identifier; });
    ASSERT_NE (row, listed.end());
    EXPECT_EQ ((*row)->category, juce::String (info.category));
}

// The lambda replaces GoogleTest's numeric suffix with the name of the row, so a failure shows
// which block it belongs to.
INSTANTIATE_TEST_SUITE_P (Blocks, RoutingBlockTest, ::testing::ValuesIn (allBlocks()),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct MergerCase
{
    const char* name;
    int numInputs;
    int numSamples;
    std::vector<Events> inputs;   // per input port
    Events output;
    // Entry 0 belongs to port buffer index 1, the second input. Entries missing at the end mean
    // that the buffer must be empty.
    std::vector<Events> leftInInputs; // port buffers 2 to n after processing
};

void PrintTo (const MergerCase& c, std::ostream* os) { *os << c.name; }

// Only 2 and 4 are told apart; any other count yields the eight-way merger, so a case must use 2,
// 4 or 8 to match its ports.
std::unique_ptr<InternalPlugin> makeMerger (int numInputs)
{
    if (numInputs == 2) return std::make_unique<MIDIMerger2>();
    if (numInputs == 4) return std::make_unique<MIDIMerger4>();
    return std::make_unique<MIDIMerger8>();
}

class MergerTest : public ::testing::TestWithParam<MergerCase> {};

// Checks the merged output and also that the other inputs were emptied of the events that moved.
TEST_P (MergerTest, JoinsTheInputsIntoOutputOne)
{
    const auto& c = GetParam();
    auto merger = makeMerger (c.numInputs);
    merger->prepareToPlay (48000.0, 512);
    PortBuffers ports (c.numInputs);
    for (size_t i = 0; i < c.inputs.size(); ++i)
        for (const auto& e : c.inputs[i])
            ports.add ((int) i, e);

    process (*merger, ports, c.numSamples);

    EXPECT_EQ (ports.get (0), c.output);
    for (int i = 1; i < c.numInputs; ++i)
    {
        // Shifted by one because index 0 is the output: leftInInputs[0] is compared with port
        // buffer 1.
        const auto expected = (size_t) i - 1 < c.leftInInputs.size() ? c.leftInInputs[(size_t) i - 1] : Events {};
        EXPECT_EQ (ports.get (i), expected) << "port buffer " << i;
    }
}

// An event of input k moves to min (position + k - 1, numSamples - 1). On input 4 position 3
// becomes 6, and on input 8 both 504 and 505 become 511. Events before 0 or at numSamples and
// later are not merged: those of input 1 stay in the output buffer, which is its own, and the
// others stay in theirs. Events at equal positions keep the order of the inputs, as when 12, 11,
// 10 and 9 on inputs 1 to 4 all arrive at 12.
INSTANTIATE_TEST_SUITE_P (Cases, MergerTest, ::testing::Values (
    MergerCase { "InputKArrivesKMinusOneSamplesLater", 4, 512,
                 { {}, {}, { noteOn (1, 60, 100, 10) } },
                 { noteOn (1, 60, 100, 12) }, {} },
    MergerCase { "InputOneStaysWhereItIs", 2, 512,
                 { { noteOn (1, 60, 100, 0), noteOff (1, 60, 0, 511) }, {} },
                 { noteOn (1, 60, 100, 0), noteOff (1, 60, 0, 511) }, {} },
    MergerCase { "EventsAlreadyThereComeFirstAtTheSamePosition", 4, 512,
                 { { controller (1, 1, 12) }, { controller (2, 2, 11) }, { controller (3, 3, 10) }, { controller (4, 4, 9) } },
                 { controller (1, 1, 12), controller (2, 2, 12), controller (3, 3, 12), controller (4, 4, 12) }, {} },
    MergerCase { "SysExAndClockOfEveryInput", 4, 512,
                 { { at (clock, 0) }, { at (sysex, 5) }, { at (clock, 100) }, { at (sysex, 3), at (clock, 3) } },
                 { at (clock, 0), at (sysex, 6), at (sysex, 6), at (clock, 6), at (clock, 102) }, {} },
    // A note-off on the last sample of input k must not leave the block.
    MergerCase { "EventsNearTheEndStayInsideTheBlock", 8, 512,
                 { { noteOff (1, 1, 0, 511) }, { noteOff (1, 2, 0, 511) }, { noteOff (1, 3, 0, 509) }, {}, {}, {}, {},
                   { noteOff (1, 8, 0, 504), noteOff (1, 9, 0, 505) } },
                 { noteOff (1, 1, 0, 511), noteOff (1, 2, 0, 511), noteOff (1, 3, 0, 511),
                   noteOff (1, 8, 0, 511), noteOff (1, 9, 0, 511) }, {} },
    MergerCase { "ShortBlock", 2, 1,
                 { {}, { noteOff (1, 60, 0, 0) }, {} },
                 { noteOff (1, 60, 0, 0) }, {} },
    MergerCase { "EventsOutsideTheBlockAreNotMoved", 2, 512,
                 { { noteOn (1, 1, 1, -1), noteOn (1, 2, 2, 512) }, { noteOn (2, 3, 3, -2), noteOn (2, 4, 4, 20), noteOn (2, 5, 5, 600) } },
                 { noteOn (1, 1, 1, -1), noteOn (2, 4, 4, 21), noteOn (1, 2, 2, 512) },
                 { { noteOn (2, 3, 3, -2), noteOn (2, 5, 5, 600) } } },
    MergerCase { "NoSamplesMovesNothing", 2, 0,
                 { { noteOn (1, 1, 1, 0) }, { noteOn (2, 2, 2, 0) } },
                 { noteOn (1, 1, 1, 0) },
                 { { noteOn (2, 2, 2, 0) } } }),
    [] (const auto& info) { return std::string (info.param.name); });

// Puts an event on every sample of all eight inputs, so each delay from 0 to 7 meets the end of
// the block. Lengths 1, 2 and 7 are no longer than the largest delay, so there every event of
// input 8 ends up on the last sample.
TEST (MIDIMerger, NoMergedEventEverLeavesTheBlock)
{
    MIDIMerger8 merger;
    merger.prepareToPlay (48000.0, 64);
    PortBuffers ports (8);
    for (int numSamples : { 1, 2, 7, 64 })
    {
        ports.clearAll();
        for (int input = 0; input < 8; ++input)
            for (int position = 0; position < numSamples; ++position)
                ports.add (input, noteOff (input + 1, position % 128, 0, position));

        process (merger, ports, numSamples);

        const auto merged = ports.get (0);
        // The count must be checked along with the positions, since a merger that dropped late
        // events would satisfy the position limit. For 64 samples 512 events are expected.
        EXPECT_EQ ((int) merged.size(), 8 * numSamples);
        for (const auto& e : merged)
            EXPECT_LT (e.position, numSamples) << e;
        // Nothing may remain here, because every event added lies inside the block.
        for (int input = 1; input < 8; ++input)
            EXPECT_TRUE (ports.get (input).empty());
    }
}

// The activity of an input must be taken before its events move to the output, because its buffer
// is empty afterwards. Inputs without events stay at 0.
TEST (MIDIMerger, StampsEachInputAndTheOutput)
{
    MIDIMerger4 merger;
    merger.prepareToPlay (48000.0, 512);
    PortBuffers ports (4);
    ports.add (2, noteOn (1, 60, 100, 10));
    process (merger, ports, 512);

    EXPECT_EQ (merger.inputActivity.get (2), 100.0); // lit although its events moved on
    EXPECT_EQ (merger.inputActivity.get (0), 0.0);
    EXPECT_EQ (merger.inputActivity.get (3), 0.0);
    EXPECT_EQ (merger.outputActivity.get (0), 100.0);
}

// The event sits on the last sample, where input 1 has no delay to add: it must come out once, at
// 511, although the merger has four inputs and the caller gives one buffer.
TEST (MIDIMerger, ProcessBlockWithOneBufferPassesItThrough)
{
    MIDIMerger4 merger;
    merger.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 511);
    juce::AudioBuffer<float> audio (0, 512);
    merger.processBlock (audio, midi);
    EXPECT_EQ (eventsOf (midi), (Events { noteOn (1, 60, 100, 511) }));
}

//==============================================================================
struct SplitterCase
{
    const char* name;
    int numOutputs;
    int numSamples;
    Events input;
    Events firstOutput;
    Events otherOutputs;
};

void PrintTo (const SplitterCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<InternalPlugin> makeSplitter (int numOutputs)
{
    if (numOutputs == 2) return std::make_unique<MIDISplitter2>();
    if (numOutputs == 4) return std::make_unique<MIDISplitter4>();
    return std::make_unique<MIDISplitter8>();
}

class SplitterTest : public ::testing::TestWithParam<SplitterCase> {};

// Compares every output buffer after one call; outputs 2 and up must all hold the same events.
TEST_P (SplitterTest, CopiesTheInputToEveryOutput)
{
    const auto& c = GetParam();
    auto splitter = makeSplitter (c.numOutputs);
    splitter->prepareToPlay (48000.0, 512);
    PortBuffers ports (c.numOutputs);
    for (const auto& e : c.input)
        ports.add (0, e);

    process (*splitter, ports, c.numSamples);

    EXPECT_EQ (ports.get (0), c.firstOutput);
    for (int k = 1; k < c.numOutputs; ++k)
        EXPECT_EQ (ports.get (k), c.otherOutputs) << "output " << k + 1;
}

// Only events from 0 to numSamples - 1 are copied. In the first case those at -3 and 512 stay on
// output 1, while the one at 511 reaches all four. With a length of 0 no position is inside, so
// the note at 0 is not copied either.
INSTANTIATE_TEST_SUITE_P (Cases, SplitterTest, ::testing::Values (
    SplitterCase { "FourIdenticalCopiesButOutsideEventsOnOutputOneOnly", 4, 512,
                   { noteOn (1, 1, 1, -3), noteOn (1, 60, 100, 0), at (sysex, 0), controller (7, 80, 300), at (clock, 511),
                     noteOff (1, 60, 0, 512) },
                   { noteOn (1, 1, 1, -3), noteOn (1, 60, 100, 0), at (sysex, 0), controller (7, 80, 300), at (clock, 511),
                     noteOff (1, 60, 0, 512) },
                   { noteOn (1, 60, 100, 0), at (sysex, 0), controller (7, 80, 300), at (clock, 511) } },
    SplitterCase { "EightCopies", 8, 64,
                   { { { 0xE3, 0, 64 }, 5 }, { { 0xFA }, 5 }, noteOn (16, 127, 127, 63) },
                   { { { 0xE3, 0, 64 }, 5 }, { { 0xFA }, 5 }, noteOn (16, 127, 127, 63) },
                   { { { 0xE3, 0, 64 }, 5 }, { { 0xFA }, 5 }, noteOn (16, 127, 127, 63) } },
    SplitterCase { "NoSamplesCopiesNothing", 2, 0,
                   { noteOn (1, 60, 100, 0) },
                   { noteOn (1, 60, 100, 0) },
                   {} },
    SplitterCase { "EmptyInput", 2, 512, {}, {}, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

// One event must light the input and all four outputs, including output 1, which shares its buffer
// with the input.
TEST (MIDISplitter, StampsTheInputAndEveryOutput)
{
    MIDISplitter4 splitter;
    splitter.prepareToPlay (48000.0, 512);
    PortBuffers ports (4);
    ports.add (0, noteOn (1, 60, 100, 10));
    process (splitter, ports, 512);

    EXPECT_EQ (splitter.inputActivity.get (0), 100.0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (splitter.outputActivity.get (k), 100.0) << k;
}

//==============================================================================
struct TransposeCase
{
    const char* name;
    bool up;
    Event input;
    // Either 12 entries or none: the test reads one for each output as soon as the list is not
    // empty.
    std::vector<int> notes; // data1 on outputs 1 to 12; empty: nothing on any output
};

void PrintTo (const TransposeCase& c, std::ostream* os) { *os << c.name; }

// Masking with 0x7F wraps notes round within 0 to 127 instead of clamping them. Upwards from 127
// the first result is 128 & 0x7F = 0; downwards from 0 it is -1 & 0x7F = 127. The direction is 1
// or -1.
std::vector<int> intervalsFrom (int note, int direction)
{
    std::vector<int> notes;
    for (int k = 1; k <= 12; ++k)
        notes.push_back ((note + direction * k) & 0x7F);
    return notes;
}

class TransposerTest : public ::testing::TestWithParam<TransposeCase> {};

// Sends a single event and compares all 12 outputs, so a note placed on the wrong output fails the
// test as well as a missing one.
TEST_P (TransposerTest, SendsEachIntervalToItsOutput)
{
    const auto& c = GetParam();
    std::unique_ptr<InternalPlugin> transposer;
    if (c.up)
        transposer = std::make_unique<MIDITransposerUp>();
    else
        transposer = std::make_unique<MIDITransposerDown>();
    transposer->prepareToPlay (48000.0, 512);

    PortBuffers ports (12);
    ports.add (0, c.input);
    process (*transposer, ports, 512);

    for (int k = 0; k < 12; ++k)
    {
        Events expected;
        if (! c.notes.empty())
        {
            // Starts from the input and replaces only the note number, so status, channel,
            // velocity and position are all required to be unchanged.
            auto e = c.input;
            e.bytes[1] = c.notes[(size_t) k];
            expected.push_back (e);
        }
        EXPECT_EQ (ports.get (k), expected) << "output " << k + 1;
    }
}

// Note-ons and note-offs are transposed, including a note-on with velocity 0, which must not turn
// into a note-off status. Messages of other kinds inside the block reach no output, not even
// aftertouch, whose first data byte is a note number too.
INSTANTIATE_TEST_SUITE_P (Cases, TransposerTest, ::testing::Values (
    TransposeCase { "UpFromMiddleC", true, noteOn (1, 60, 100, 17), intervalsFrom (60, 1) },
    TransposeCase { "DownFromMiddleC", false, noteOn (3, 60, 100, 0), { 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48 } },
    TransposeCase { "ZeroDownWrapsTo127", false, noteOn (1, 0, 64, 5), { 127, 126, 125, 124, 123, 122, 121, 120, 119, 118, 117, 116 } },
    TransposeCase { "Top127UpWrapsToZero", true, noteOn (1, 127, 64, 5), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    TransposeCase { "UpAcrossTheTop", true, noteOn (1, 120, 64, 5), { 121, 122, 123, 124, 125, 126, 127, 0, 1, 2, 3, 4 } },
    TransposeCase { "NoteOnWithVelocityZeroKeepsIt", true, noteOn (2, 64, 0, 9), intervalsFrom (64, 1) },
    TransposeCase { "NoteOffKeepsStatusAndVelocity", false, noteOff (16, 64, 77, 511), intervalsFrom (64, -1) },
    TransposeCase { "ControllerIsDropped", true, controller (64, 127, 0), {} },
    TransposeCase { "PitchBendIsDropped", false, { { 0xE0, 0, 64 }, 0 }, {} },
    TransposeCase { "AftertouchIsDropped", true, { { 0xA0, 60, 20 }, 0 }, {} },
    TransposeCase { "SysExIsDropped", true, sysex, {} },
    TransposeCase { "ClockIsDropped", false, clock, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

// Mixes notes with controllers at the same position and adds controllers outside the block, to
// show which of them survive and where.
TEST (MIDITransposer, KeepsTheOrderOfMessagesAndPassesOutsideEventsOnOutputOne)
{
    MIDITransposerUp transposer;
    transposer.prepareToPlay (48000.0, 512);
    PortBuffers ports (12);
    ports.add (0, { controller (1, 1, -1), noteOn (1, 60, 100, 4), controller (7, 1, 4), noteOff (1, 60, 0, 4),
                    noteOn (1, 62, 90, 300), controller (1, 2, 512) });
    process (transposer, ports, 512);

    // The controllers at -1 and 512 lie outside the block and stay unchanged, while the one at 4
    // is dropped. The two notes at position 4 keep their order, so the note-off still follows its
    // note-on.
    EXPECT_EQ (ports.get (0), (Events { controller (1, 1, -1), noteOn (1, 61, 100, 4), noteOff (1, 61, 0, 4),
                                        noteOn (1, 63, 90, 300), controller (1, 2, 512) }));
    // Index 6 is 7 semitones up, so 60 and 62 become 67 and 69. The outside controllers are
    // absent, as they stay on output 1 only.
    EXPECT_EQ (ports.get (6), (Events { noteOn (1, 67, 100, 4), noteOff (1, 67, 0, 4), noteOn (1, 69, 90, 300) }));
    EXPECT_EQ (ports.get (11), (Events { noteOn (1, 72, 100, 4), noteOff (1, 72, 0, 4), noteOn (1, 74, 90, 300) }));
}

// Runs two blocks through the same transposer, because the decay can only be seen against the
// activity left by the first.
TEST (MIDITransposer, StampsOutputActivityOverTheTwelveOutputs)
{
    MIDITransposerDown transposer;
    transposer.prepareToPlay (48000.0, 512);
    PortBuffers ports (12);
    ports.add (0, noteOn (1, 60, 100, 4));
    process (transposer, ports, 512);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (transposer.outputActivity.get (k), 100.0) << k;

    // Needed because the ports still hold the notes written by the first call, and those in port 0
    // would be transposed again.
    ports.clearAll();
    ports.add (0, controller (1, 1, 4)); // dropped: the outputs decay
    process (transposer, ports, 512);
    // The input lights up for any event, even one that is then dropped; the outputs count only
    // what is sent on.
    EXPECT_EQ (transposer.inputActivity.get (0), 100.0);
    for (int k = 0; k < 12; ++k)
        EXPECT_LT (transposer.outputActivity.get (k), 100.0) << k;
}

} // namespace
} // namespace brivota::test
