/*
 * Checks how the Selector and the Distributor route values, MIDI and audio according to the value
 * last received on "Ctrl", and how they rebuild their ports when kind or count changes. The two
 * fixtures build one block wired between sources and recorders; a test then sets the kind,
 * schedules source events, renders one block with run() and compares what the recorders took.
 * Tests on the plain RoutingGraph create their blocks themselves. Selection and held notes carry
 * over from one run() to the next within a test, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include "blocks/values/Distributor.h"
#include "blocks/values/Selector.h"
#include "values/RoutingGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// The value tests use the block as build() leaves it and expect Value mode with two inputs, which
// is why a control of 3 picks nothing there. The MIDI and audio tests call configure() first.
class SelectorGraph : public RoutingGraph
{
protected:
    void SetUp() override { build ("Selector"); }
    // The base fixture holds the block as a RoutingBlock; the cast gives access to getSelection()
    // and throws if build() made another type.
    Selector& selector() { return dynamic_cast<Selector&> (*block); }
};

class DistributorGraph : public RoutingGraph
{
protected:
    void SetUp() override { build ("Distributor"); }
    Distributor& distributor() { return dynamic_cast<Distributor&> (*block); }
};

using Values = std::vector<RecordingBlock::ValueEvent>;
using Notes = std::vector<RecordingBlock::MidiEvent>;

// Each entry is recorder port, position, value. The port is 0 in both lists, because whichever
// input is picked leaves by the Selector's single output.
const Values input1Events { { 0, 5, 10.0 }, { 0, 11, 11.0 } };
const Values input2Events { { 0, 7, 20.0 }, { 0, 22, 21.0 } };
} // namespace

//==============================================================================
TEST_F (SelectorGraph, TheControlTruncatedPicksAnInputAndAnythingElsePicksNone)
{
    // Selections count from 1, and 0 stands for none picked.
    struct Case { double control; int picked; };
    // The fraction is cut off, not rounded: 2.99 picks input 2 and 0.99 picks none. NaN and 1e300
    // have no int value, and converting them directly is undefined in C++, so they have to end as
    // no selection without such a conversion.
    const Case cases[] = { { 1.9, 1 }, { 2.0, 2 }, { 1.0, 1 }, { 2.99, 2 }, { 0.0, 0 }, { 0.99, 0 },
                           { -1.0, 0 }, { 3.0, 0 }, { NaN, 0 }, { 1e300, 0 }, { -1e300, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        schedule (0, 5, 10.0);
        schedule (0, 11, 11.0);
        schedule (1, 7, 20.0);
        schedule (1, 22, 21.0);
        run ({ { 3, c.control } });
        EXPECT_EQ (selector().getSelection(), c.picked);
        // The picked input's events at their own positions; the other's of this block are gone.
        EXPECT_EQ (recorder->valueEvents, c.picked == 1 ? input1Events : c.picked == 2 ? input2Events : Values {});
    }
}

TEST_F (SelectorGraph, OnlyTheControlsLastEventOfTheBlockCountsAndItHoldsUntilTheNext)
{
    schedule (0, 5, 10.0);
    schedule (0, 11, 11.0);
    schedule (1, 7, 20.0);
    schedule (1, 22, 21.0);
    // Input 2's events at 7 and 22 come before the control's change at 100 and still pass: the
    // last control event decides for the whole block, not from its own position on.
    run ({ { 0, 1.0 }, { 100, 2.0 } });
    EXPECT_EQ (recorder->valueEvents, input2Events);

    // No control event: the last value picks again.
    schedule (1, 7, 20.0);
    schedule (1, 22, 21.0);
    run();
    EXPECT_EQ (recorder->valueEvents, input2Events);
}

TEST_F (DistributorGraph, TheControlPicksTheOutputTheInputsEventsLeaveBy)
{
    // Here the output is the recorder's port, counted from 0, so a control of 2.0 gives port 1; -1
    // means that no event may leave at all.
    struct Case { double control; int output; };
    const Case cases[] = { { 1.5, 0 }, { 2.0, 1 }, { 0.0, -1 }, { 3.0, -1 }, { -1.0, -1 }, { NaN, -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        schedule (0, 5, 10.0);
        schedule (0, 11, 11.0);
        run ({ { 0, c.control } });
        Values expected;
        // With no output picked the expected list stays empty, so a stray event on another port
        // fails the comparison too.
        if (c.output >= 0)
            expected = { { c.output, 5, 10.0 }, { c.output, 11, 11.0 } };
        EXPECT_EQ (recorder->valueEvents, expected);
    }
}

//==============================================================================
TEST_F (RoutingGraph, CountsAreKeptWithinOneToSixteenAndWrittenBackAsEachBlockDoes)
{
    prepare();
    // The typed value is a var because a count can arrive as a number or as text; "shown" is the
    // property's text after the block has written it back.
    struct Case { const char* block; const char* property; juce::var typed; const char* shown; int ports; };
    // The blocks differ in what they write back. The Selector turns 2.5 into "2", while the
    // Distributor keeps "2.5" and has two ports. Values outside the range are replaced in both: 40
    // becomes "16", and 0.5 becomes "1" in the Distributor.
    const Case cases[] = {
        { "Selector", "Inputs", 40, "16", 16 },         { "Selector", "Inputs", 0, "1", 1 },
        { "Selector", "Inputs", 2.5, "2", 2 },          { "Selector", "Inputs", "3", "3", 3 },
        { "Selector", "Inputs", -7, "1", 1 },           { "Selector", "Inputs", "nan", "1", 1 },
        { "Distributor", "Outputs", 40, "16", 16 },     { "Distributor", "Outputs", 0, "1", 1 },
        { "Distributor", "Outputs", 2.5, "2.5", 2 },    { "Distributor", "Outputs", 3.9, "3.9", 3 },
        { "Distributor", "Outputs", 0.5, "1", 1 },      { "Distributor", "Outputs", "nan", "1", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.block) + " " + c.typed.toString().toStdString());
        const auto id = addByName (c.block);
        auto& routing = dynamic_cast<RoutingBlock&> (*graph.getNodeForId (id)->getBlock());
        const bool selecting = juce::String (c.block) == "Selector";
        // Kind 0 is audio; each count is tried in all three kinds on the same block.
        for (int kind : { value, midi, 0 })
        {
            routing.setProperty ("SignalType", kind, true);
            routing.setProperty (c.property, c.typed, true);
            settle();
            EXPECT_EQ (routing.getProperty (c.property, {}).toString(), c.shown);
            // In Value mode "Ctrl" is itself a value input, so it is taken off before the
            // Selector's inputs are compared with the count.
            const int switched = kind == value ? (selecting ? routing.getNumValueInputPorts() - 1 : routing.getNumValueOutputPorts())
                               : kind == midi  ? (selecting ? routing.getNumMidiInputPorts() : routing.getNumMidiOutputPorts())
                                               : (selecting ? routing.getNumAudioInputPorts() : routing.getNumAudioOutputPorts());
            EXPECT_EQ (switched, c.ports) << kind;
            // Back to 2 before the next kind, so that the typed value changes the property again.
            routing.setProperty (c.property, 2, true);
            settle();
        }
        standIns.removeObject (&standInOf (id));
        graph.removeNode (id);
    }
}

TEST_F (RoutingGraph, EachKindHasItsPortsNamesAndPinOrder)
{
    prepare();
    struct Case
    {
        // The expected pin orders list ports as kind letter and index: v for value, m for MIDI, a
        // for audio.
        const char* block; int kind;
        const char* inputs; const char* outputs;
        int valueIns, valueOuts, midiIns, midiOuts, audioIns, audioOuts;
        const char* lastInputName; const char* lastOutputName;
    };
    // All rows use a count of 4. In Value mode "Ctrl" shares the numbering with the signal inputs,
    // so the Selector has five value inputs, v.0 to v.4; in the other kinds v.0 stands alone
    // before the switched ports. The Selector's output order is empty although it has one output.
    const Case cases[] = {
        { "Selector", value, "v.0,v.1,v.2,v.3,v.4", "", 5, 1, 0, 0, 0, 0, "Input 4/In4", "Output/Out" },
        { "Selector", midi, "v.0,m.0,m.1,m.2,m.3", "", 1, 0, 4, 1, 0, 0, "Input 4/In4", "Output/Out" },
        { "Selector", 0, "v.0,a.0,a.1,a.2,a.3", "", 1, 0, 0, 0, 4, 1, "Input 4/In4", "Output/Out" },
        { "Distributor", value, "v.0,v.1", "v.0,v.1,v.2,v.3", 2, 4, 0, 0, 0, 0, "Input/In", "Output 4/Out4" },
        { "Distributor", midi, "v.0,m.0", "m.0,m.1,m.2,m.3", 1, 0, 1, 4, 0, 0, "Input/In", "Output 4/Out4" },
        { "Distributor", 0, "v.0,a.0", "a.0,a.1,a.2,a.3", 1, 0, 0, 0, 1, 4, "Input/In", "Output 4/Out4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.block) + " " + std::to_string (c.kind));
        const auto id = addByName (c.block);
        auto& routing = dynamic_cast<RoutingBlock&> (*graph.getNodeForId (id)->getBlock());
        const bool selecting = juce::String (c.block) == "Selector";
        routing.setProperty (selecting ? "Inputs" : "Outputs", 4, true);
        routing.setProperty ("SignalType", c.kind, true);
        settle();

        EXPECT_EQ (routing.getAppliedSignalType(), c.kind);
        EXPECT_EQ (routing.inputPortOrder.joinIntoString (","), c.inputs);
        EXPECT_EQ (routing.outputPortOrder.joinIntoString (","), c.outputs);
        EXPECT_EQ (routing.getNumValueInputPorts(), c.valueIns);
        EXPECT_EQ (routing.getNumValueOutputPorts(), c.valueOuts);
        EXPECT_EQ (routing.getNumMidiInputPorts(), c.midiIns);
        EXPECT_EQ (routing.getNumMidiOutputPorts(), c.midiOuts);
        EXPECT_EQ (routing.getNumAudioInputPorts(), c.audioIns);
        EXPECT_EQ (routing.getNumAudioOutputPorts(), c.audioOuts);
        EXPECT_EQ (routing.getTotalNumInputChannels(), c.audioIns);
        EXPECT_EQ (routing.getTotalNumOutputChannels(), c.audioOuts);
        EXPECT_EQ (routing.acceptsMidi(), c.kind == midi);
        EXPECT_EQ (routing.lastValues.size(), c.valueIns);
        // There may be more MIDI buffers than inputs, but never fewer, whereas lastValues must
        // match the value inputs exactly.
        EXPECT_GE (routing.midiPortBuffers.size(), c.midiIns);

        // "Ctrl" is the first input pin, the switched ports follow under their names.
        const int lastIn = routing.inputPortOrder.size() - 1;
        // The Selector's empty output order would give -1 here; its one output is still found by
        // name at index 0.
        const int lastOut = juce::jmax (0, routing.outputPortOrder.size() - 1);
        EXPECT_EQ (routing.getPortPosition (0, value, true), 0);
        EXPECT_EQ (routing.getPortName (0, true) + "/" + routing.getPortId (0, true), "Ctrl/Ctrl");
        EXPECT_EQ (routing.getPortName (lastIn, true) + "/" + routing.getPortId (lastIn, true), c.lastInputName);
        EXPECT_EQ (routing.getPortName (lastOut, false) + "/" + routing.getPortId (lastOut, false), c.lastOutputName);

        // A kind change keeps the count, a count change keeps the kind.
        const int other = c.kind == value ? midi : value;
        routing.setProperty ("SignalType", other, true);
        settle();
        // The total shows that the count of 4 survived: the Selector lists "Ctrl" and four inputs,
        // 5 in all, and the Distributor "Ctrl", its input and four outputs, 6 in all.
        EXPECT_EQ (routing.inputPortOrder.size() + routing.outputPortOrder.size(), selecting ? 5 : 6);
        routing.setProperty (selecting ? "Inputs" : "Outputs", 3, true);
        settle();
        EXPECT_EQ (routing.getAppliedSignalType(), other);

        standIns.removeObject (&standInOf (id));
        graph.removeNode (id);
    }
}

TEST_F (RoutingGraph, ARestoreRebuildsOnceForTheSavedKindAndCount)
{
    auto savedInstance = createByName ("Selector");
    auto& saved = dynamic_cast<Selector&> (*savedInstance);
    // Both kind and count are set, so that the restore has two changes which could each cause a
    // rebuild of their own.
    saved.setProperty ("SignalType", midi, true);
    saved.setProperty ("Inputs", 5, true);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    auto restoredInstance = createByName ("Selector");
    auto& restored = dynamic_cast<Selector&> (*restoredInstance);
    int rebuilds = 0;
    auto rebuild = restored.customActions->portsHandler;
    // The wrapper counts the calls and passes them on to the handler it replaces, so the ports are
    // still really built.
    restored.customActions->portsHandler = [&] (const juce::String& text) { ++rebuilds; return rebuild (text); };
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (rebuilds, 1);
    EXPECT_EQ (restored.getNumMidiInputPorts(), 5);
    // No count may be left pending once setStateInformation() returns; the ports are complete
    // before any message is pumped.
    EXPECT_EQ (restored.getPendingInputs(), 0);
    EXPECT_EQ (restored.inputPortOrder.joinIntoString (","), "v.0,m.0,m.1,m.2,m.3,m.4");
    // The refresh the property changes also posted finds nothing left to build.
    pumpMessages (10);
    EXPECT_EQ (restored.getNumMidiInputPorts(), 5);
}

//==============================================================================
TEST_F (DistributorGraph, InMidiModeEveryEventOfTheBlockLeavesByThePickedOutput)
{
    configure (midi, 3, "Outputs");
    schedule (0, juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    schedule (0, juce::MidiMessage::controllerEvent (2, 7, 90), 200);
    schedule (0, juce::MidiMessage::pitchWheel (1, 1000), 511);
    run ({ { 0, 2.0 } });
    ASSERT_EQ (recorder->midiEvents.size(), 3u);
    // Control 2 means recorder port 1. Status 0xb0 is a controller on channel 1 and 0xb1 one on
    // channel 2, so routing changes neither channel nor position.
    EXPECT_EQ (recorder->midiEvents[0], (Midi { 1, 0, { 0xb0, 7, 100 } }));
    EXPECT_EQ (recorder->midiEvents[1], (Midi { 1, 200, { 0xb1, 7, 90 } }));
    EXPECT_EQ (recorder->midiEvents[2].port, 1);
    EXPECT_EQ (recorder->midiEvents[2].position, 511);

    // None picked: nothing anywhere.
    schedule (0, juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    // With three outputs a control of 4 is out of range.
    run ({ { 0, 4.0 } });
    EXPECT_TRUE (recorder->midiEvents.empty());
}

TEST_F (SelectorGraph, InMidiModeThePickedInputsEventsReachTheOutput)
{
    configure (midi, 3, "Inputs");
    // Each source sends its own index as controller value at ten times that position, so the one
    // event expected, value 2 at 20, can only come from the third input.
    for (size_t i = 0; i < 3; ++i)
        schedule (i, juce::MidiMessage::controllerEvent (1, 7, (int) i), (int) i * 10);
    run ({ { 0, 3.0 } });
    EXPECT_EQ (recorder->midiEvents, (Notes { { 0, 20, { 0xb0, 7, 2 } } }));
}

TEST_F (DistributorGraph, InAudioModeTheInputMovesToThePickedOutputOrStaysOnOutput1)
{
    configure (0, 3, "Outputs");
    struct Case { double control; std::array<float, 3> outputs; };
    // The input carries 0.25 from the first source. Unlike in the other kinds, an invalid control
    // does not silence it: 0, NaN and 4 all leave it on output 1. The outputs not picked must be
    // 0; firstSamples() would give -1 for a recorder that took no block.
    const Case cases[] = {
        { 3.0, { 0.0f, 0.0f, 0.25f } }, { 2.0, { 0.0f, 0.25f, 0.0f } }, { 1.0, { 0.25f, 0.0f, 0.0f } },
        { 0.0, { 0.25f, 0.0f, 0.0f } }, { NaN, { 0.25f, 0.0f, 0.0f } }, { 4.0, { 0.25f, 0.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        run ({ { 0, c.control } });
        EXPECT_EQ (firstSamples(), c.outputs);
    }
}

TEST_F (SelectorGraph, InAudioModeThePickedInputReachesTheOutputOrInput1Stays)
{
    configure (0, 3, "Inputs");
    struct Case { double control; float output; };
    // The sources carry 0.25, 0.5 and 0.75, so the sample tells which input came through: 2.5 is
    // cut to 2 and gives 0.5. These values are exact in a float, so they can be compared for
    // equality.
    const Case cases[] = { { 3.0, 0.75f }, { 2.5, 0.5f }, { 1.0, 0.25f }, { 0.0, 0.25f }, { -3.0, 0.25f }, { NaN, 0.25f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        run ({ { 0, c.control } });
        EXPECT_EQ (firstSamples()[0], c.output);
    }
}

//==============================================================================
TEST_F (DistributorGraph, UnwiringCtrlResetsItSoNothingIsRoutedInValueAndMidiMode)
{
    for (int kind : { value, midi })
    {
        SCOPED_TRACE (kind);
        // Besides changing the kind this wires the block anew, which gives the second pass back
        // the "Ctrl" connection the first one removed.
        configure (kind);
        const auto feed = [&]
        {
            if (kind == value)
                schedule (0, 5, 10.0);
            else
                schedule (0, juce::MidiMessage::controllerEvent (1, 7, 1), 5);
        };
        feed();
        run ({ { 0, 2.0 } });
        // One event must get through first; otherwise the silence checked below would prove
        // nothing about the unwiring.
        EXPECT_EQ (recorder->valueEvents.size() + recorder->midiEvents.size(), 1u);

        // This is the base class's overload, not the one without arguments, which would connect
        // "Ctrl" again.
        rewire (controlId, value, blockId, value, false);
        feed();
        run();
        EXPECT_EQ (distributor().getSelection(), 0);
        EXPECT_TRUE (recorder->valueEvents.empty());
        EXPECT_TRUE (recorder->midiEvents.empty());
    }
}

// The opposite of the Distributor: with "Ctrl" unwired, input 2 stays picked and its events still
// pass.
TEST_F (SelectorGraph, UnwiringCtrlKeepsTheLastSelection)
{
    run ({ { 0, 2.0 } });
    rewire (controlId, value, blockId, value, false);
    schedule (1, 7, 20.0);
    schedule (1, 22, 21.0);
    run();
    EXPECT_EQ (selector().getSelection(), 2);
    EXPECT_EQ (recorder->valueEvents, input2Events);
}

//==============================================================================
// Each note-on that left along a path gets its note-off on that path, whatever the control
// does in between: a switch ends the notes of the path left, on the block's first sample.
TEST_F (SelectorGraph, ANoteLeftOnAnInputIsEndedWhenTheSelectionMovesOn)
{
    configure (midi, 3, "Inputs");
    // Each message comes with the index of its source and its position. The steps build on one
    // another, since each starts with the selection and the held notes the previous one left.
    struct Step { double control; std::vector<std::tuple<size_t, juce::MidiMessage, int>> in; Notes out; };
    // Input 2's note 62 is dropped in the first step, so no note-off for it may appear later. Note
    // 65 ends by a note-on with velocity 0, which passes unchanged and counts as its end. In the
    // second step the note-offs at 0 come before input 2's own note 60 at 5; in the other order
    // they would cut off the new note.
    const Step steps[] = {
        { 1, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10 }, { 1, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 10 },
               { 0, juce::MidiMessage::noteOn (2, 61, (juce::uint8) 90), 20 }, { 0, juce::MidiMessage::noteOn (1, 65, (juce::uint8) 90), 30 },
               { 0, juce::MidiMessage::noteOn (1, 65, (juce::uint8) 0), 40 } },
          { noteOn (0, 10, 60), { 0, 20, { 0x91, 61, 90 } }, noteOn (0, 30, 65, 90), noteOn (0, 40, 65, 0) } },
        // To input 2: input 1's notes end at 0 (65 had ended already); input 1's own note-off is not passed.
        { 2, { { 0, juce::MidiMessage::noteOff (1, 60), 3 }, { 1, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 80), 5 } },
          { noteOff (0, 0, 60), { 0, 0, { 0x81, 61, 0 } }, noteOn (0, 5, 60, 80) } },
        // Nothing picked: input 2's note ends too.
        { 0, { { 1, juce::MidiMessage::noteOff (1, 60), 3 } }, { noteOff (0, 0, 60) } },
        // Back to input 1: its old note-off passes as it is; nothing was held there any more.
        { 1, { { 0, juce::MidiMessage::noteOff (2, 61), 7 } }, { { 0, 7, { 0x81, 61, 0 } } } },
        { 1, {}, {} },
    };
    int index = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (index++);
        for (const auto& [source, message, position] : step.in)
            schedule (source, message, position);
        run ({ { 0, step.control } });
        EXPECT_EQ (recorder->midiEvents, step.out);
    }
}

TEST_F (DistributorGraph, ANoteSentAlongAnOutputIsEndedThereWhenTheControlMovesOn)
{
    configure (midi, 3, "Outputs");
    struct Step { double control; std::vector<std::pair<juce::MidiMessage, int>> in; Notes out; };
    // Recorder ports count from 0, so moving from control 1 to 2 ends note 60 on port 0 and starts
    // 64 on port 1. Staying on 2 ends nothing, while NaN picks no output and so ends 64 on port 1.
    // The last step expects silence because no note is held any more.
    const Step steps[] = {
        { 1, { { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10 } }, { noteOn (0, 10, 60) } },
        { 2, { { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 3 } }, { noteOff (0, 0, 60), noteOn (1, 3, 64) } },
        { 2, {}, {} },
        { NaN, {}, { noteOff (1, 0, 64) } },
        // The original note-offs take the path picked now, as before.
        { 3, { { juce::MidiMessage::noteOff (1, 60), 1 }, { juce::MidiMessage::noteOff (1, 64), 2 } }, { noteOff (2, 1, 60), noteOff (2, 2, 64) } },
        { 1, {}, {} },
    };
    int index = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (index++);
        for (const auto& [message, position] : step.in)
            schedule (0, message, position);
        run ({ { 0, step.control } });
        EXPECT_EQ (recorder->midiEvents, step.out);
    }
}

TEST_F (DistributorGraph, ACountChangeForgetsTheNotesOfOutputsThatAreGone)
{
    configure (midi, 3, "Outputs");
    schedule (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    schedule (0, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 0);
    // Both notes leave by output 3, the one the smaller count removes.
    run ({ { 0, 3.0 } });
    configure (midi, 2, "Outputs");
    run ({ { 0, 1.0 } });
    // A note table that kept entries for the removed output would send note-offs here, as the
    // selection has moved to output 1.
    EXPECT_TRUE (recorder->midiEvents.empty());
}

//==============================================================================
TEST_F (RoutingGraph, SwitchingEveryBlockAllocatesNothingTheNoteTableIncluded)
{
    for (const char* name : { "Selector", "Distributor" })
    {
        SCOPED_TRACE (name);
        // Both names run in one test, so the first block's graph has to go before build() fills it
        // again.
        clearGraph();
        build (name);
        configure (midi, 16, juce::String (name) == "Selector" ? "Inputs" : "Outputs");
        NodeID sequenceId {};
        auto& sequence = add (std::make_unique<ControlSequence>(), sequenceId);
        // The control takes a new value in each block and starts over after 0.0, so every block is
        // a switch: from one port to the next, to none, and back to the first.
        sequence.sequence = { 1.0, 2.0, 3.0, 0.0 };
        // The fixture's own control is taken off "Ctrl", leaving the sequence as its only source.
        for (auto& c : graph.getConnections())
            if (c.destination.nodeID == blockId && c.destination.channel == value)
                graph.removeConnection (c);
        connect (sequenceId, value, blockId, value);
        for (size_t i = 0; i < sources.size(); ++i)
        {
            sources[i]->keepScheduled = true;
            // The 64 notes use keys 30 to 93 over all 16 channels at positions 0 to 252. None has
            // a note-off, so those that pass are still held when the next switch has to end them.
            for (int k = 0; k < 64; ++k)
                schedule (i, juce::MidiMessage::noteOn (1 + k % 16, 30 + k, (juce::uint8) 100), k * 4);
        }
        settle();
        EXPECT_EQ (allocationsInSteadyState (12), 0);
        // Without this check a graph that passed no MIDI at all would also meet the zero
        // allocations above.
        EXPECT_GT (recorder->midiEvents.size(), 0u);
    }
}
