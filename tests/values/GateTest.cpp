/*
 * Checks the gate block in a routing graph that feeds it a signal and two controls and records
 * what comes out. A test picks the signal kind with configure(), schedules the signal with feed(),
 * then run() sends the control events and renders; passedWhole() and passedNothing() judge the
 * recorder afterwards. The signal has to be scheduled before run(), as it belongs to the same
 * block. Kind 0 stands for audio, next to value and midi.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "blocks/values/Gate.h"
#include "values/RoutingGraph.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
class GateGraph : public RoutingGraph
{
protected:
    void SetUp() override { build ("Conditional Gate"); }
    Gate& gate() { return dynamic_cast<Gate&> (*block); }

    /** One block of each signal kind's events: value events at 5 and 300, a controller at 7
        and 400; audio comes from the audio source. */
    void feed()
    {
        // The value overload takes position then value, while the MIDI overload below takes the
        // message and then the position.
        schedule (0, 5, 1.5);
        schedule (0, 300, 2.5);
        schedule (0, juce::MidiMessage::controllerEvent (1, 7, 100), 7);
        schedule (0, juce::MidiMessage::controllerEvent (1, 7, 50), 400);
    }

    /** Whether the signal of the last block passed whole, for the kind the gate has. */
    bool passedWhole() const
    {
        switch (block->getAppliedSignalType())
        {
            case value: return recorder->valueEvents == std::vector<Value> { { 0, 5, 1.5 }, { 0, 300, 2.5 } };
            case midi:  return recorder->midiEvents == std::vector<Midi> { { 0, 7, { 0xb0, 7, 100 } }, { 0, 400, { 0xb0, 7, 50 } } };
            // Audio is judged by its first sample alone: 0.25 when open, 0.0 when closed.
            default:    return firstSamples()[0] == 0.25f;
        }
    }

    bool passedNothing() const
    {
        // All three outputs are checked whatever the kind, so a leak through another kind's path
        // fails as well.
        return recorder->valueEvents.empty() && recorder->midiEvents.empty() && firstSamples()[0] == 0.0f;
    }
};
} // namespace

TEST_F (GateGraph, OpenOnlyWhileTheControlsAreApproximatelyEqualAtTheBlocksEnd)
{
    // Both neighbours lie 2^-51 from their base, yet 3.0 counts as equal to its neighbour and -2.0
    // does not: the tolerance grows with positive values only.
    const double ulpAbove3 = std::nextafter (3.0, 4.0);
    const double ulpBelowMinus2 = std::nextafter (-2.0, -3.0);
    struct Case { double a, b; bool open; };
    // Around zero the absolute tolerance decides: 1e-310 is within it and 1e-300 is not. NaN
    // equals nothing, itself included, so it closes the gate.
    const Case cases[] = {
        { 3.0, ulpAbove3, true },  { ulpAbove3, 3.0, true },      { 3.0, 3.001, false },
        // Negative values: only the absolute term applies, so one unit apart is closed.
        { -2.0, ulpBelowMinus2, false }, { ulpBelowMinus2, -2.0, false }, { -2.0, -2.0, true },
        { 0.0, 1e-310, true },     { 0.0, 1e-300, false },         { NaN, NaN, false },
        { 0.0, NaN, false },       { 1e300, 1e300, true },         { 0.0, 0.0, true },
    };
    for (int kind : { value, midi, 0 })
    {
        configure (kind);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (kind) + ": " + std::to_string (c.a) + " / " + std::to_string (c.b));
            feed();
            run ({ { 0, c.a } }, { { 0, c.b } });
            EXPECT_EQ (gate().isOpen(), c.open);
            // Closed: value and MIDI events dropped, audio silent.
            EXPECT_TRUE (c.open ? passedWhole() : passedNothing());
        }
    }
}

TEST_F (GateGraph, EqualOnlyAtTheBlocksLastControlEventStillPassesTheWholeBlock)
{
    for (int kind : { value, midi, 0 })
    {
        SCOPED_TRACE (kind);
        configure (kind);
        feed();
        // At sample 5 the controls read 3.0 and 5.0, but the decision uses their last values, so
        // even the early events pass.
        run ({ { 0, 3.0 } }, { { 0, 5.0 }, { 500, 3.0 } });
        EXPECT_TRUE (passedWhole());

        // And the other way round: equal early in the block, not at its end.
        feed();
        // Control 1 gets no event and holds its 3.0, so the 4.0 at 500 closes the gate for the
        // whole block.
        run ({}, { { 0, 3.0 }, { 500, 4.0 } });
        EXPECT_TRUE (passedNothing());
    }
}

TEST_F (GateGraph, ANewGateIsOpenAndUnwiringAControlReadsZero)
{
    // Made in Value mode, controls wired but silent: both read 0.
    feed();
    run();
    EXPECT_TRUE (passedWhole());

    for (int kind : { value, midi, 0 })
    {
        SCOPED_TRACE (kind);
        configure (kind);
        // In Value mode the signal takes value port 0 and shifts the controls to ports 1 and 2; in
        // the other kinds they are 0 and 1.
        const int firstControl = kind == value ? 1 : 0;

        // Control 2 at 7 closes; unwiring it (control 1 holds 0) opens again.
        feed();
        run ({ { 0, 0.0 } }, { { 0, 7.0 } });
        EXPECT_TRUE (passedNothing());
        rewire (controlId, value + 1, blockId, value + firstControl + 1, false);
        feed();
        run();
        EXPECT_TRUE (passedWhole());

        // Both unwired, and control 1 had been 5: open.
        run ({ { 0, 5.0 } });
        // Control 2 is already unwired and reads 0, so a remembered 5 would keep the gate closed
        // after control 1 is unwired too.
        rewire (controlId, value, blockId, value + firstControl, false);
        feed();
        run();
        EXPECT_TRUE (passedWhole());
        rewire();
    }
}

TEST_F (GateGraph, EachKindHasItsPorts)
{
    struct Case { int kind; int valueIns, valueOuts, midiIns, midiOuts, audioIns, audioOuts; };
    // A new gate is in Value mode, so listing value last makes each configure() a real change of
    // kind.
    const Case cases[] = { { midi, 2, 0, 1, 1, 0, 0 }, { 0, 2, 0, 0, 0, 1, 1 }, { value, 3, 1, 0, 0, 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        configure (c.kind);
        EXPECT_EQ (gate().getAppliedSignalType(), c.kind);
        EXPECT_EQ (gate().getNumValueInputPorts(), c.valueIns);
        EXPECT_EQ (gate().getNumValueOutputPorts(), c.valueOuts);
        EXPECT_EQ (gate().getNumMidiInputPorts(), c.midiIns);
        EXPECT_EQ (gate().getNumMidiOutputPorts(), c.midiOuts);
        EXPECT_EQ (gate().getTotalNumInputChannels(), c.audioIns);
        EXPECT_EQ (gate().getTotalNumOutputChannels(), c.audioOuts);
        EXPECT_EQ (gate().lastValues.size(), c.valueIns);
        EXPECT_EQ (gate().producesMidi(), c.kind == midi);
        // The names run by position: signal first, then the two controls.
        EXPECT_EQ (gate().getPortName (0, true), "Signal Input");
        // Position counts over all ports, signal first, while the index is within the value ports;
        // control 1 is at position 1 either way.
        EXPECT_EQ (gate().getPortPosition (c.kind == value ? 1 : 0, value, true), 1);
        EXPECT_EQ (gate().getPortName (2, true), "Control Input 2");
        EXPECT_EQ (gate().getPortId (0, false), "Out");
    }
    EXPECT_EQ (standInOf (blockId).results.joinIntoString (""), "");
}

TEST_F (GateGraph, ClosingEndsTheNotesTheGateLetThrough)
{
    configure (midi);
    struct Step { double a, b; std::vector<std::pair<juce::MidiMessage, int>> in; std::vector<Midi> out; };
    // Channel 3's note 61 is ended by its own note-off, so closing owes a note-off for note 60
    // alone, and a second closed block owes nothing.
    const Step steps[] = {
        { 0, 0, { { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10 }, { juce::MidiMessage::noteOn (3, 61, (juce::uint8) 100), 11 } },
          { noteOn (0, 10, 60), { 0, 11, { 0x92, 61, 100 } } } },
        { 0, 0, { { juce::MidiMessage::noteOff (3, 61), 4 } }, { { 0, 4, { 0x82, 61, 0 } } } },
        // Closed: the note still held ends on the first sample; the incoming note-off is dropped.
        { 0, 1, { { juce::MidiMessage::noteOff (1, 60), 4 } }, { noteOff (0, 0, 60) } },
        { 0, 1, {}, {} },
        { 1, 1, { { juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 1 } }, { noteOn (0, 1, 62) } },
    };
    int index = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (index++);
        for (const auto& [message, position] : step.in)
            schedule (0, message, position);
        run ({ { 0, step.a } }, { { 0, step.b } });
        EXPECT_EQ (recorder->midiEvents, step.out);
    }

    // A kind change empties the table with the MIDI ports.
    configure (value);
    configure (midi);
    // Note 62 was still held before the kind change; this closing block must not send a note-off
    // for it.
    run ({ { 0, 0.0 } }, { { 0, 1.0 } });
    EXPECT_TRUE (recorder->midiEvents.empty());
}

TEST_F (GateGraph, ARestoreBuildsTheSavedKind)
{
    auto savedInstance = createByName ("Conditional Gate");
    auto& saved = dynamic_cast<Gate&> (*savedInstance);
    // Kind 0 differs from the kind a new gate starts with, so the restored ports can only come
    // from the state.
    saved.setProperty ("SignalType", 0, true);
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    auto restoredInstance = createByName ("Conditional Gate");
    auto& restored = dynamic_cast<Gate&> (*restoredInstance);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getAppliedSignalType(), 0);
    EXPECT_EQ (restored.getTotalNumInputChannels(), 1);
    EXPECT_EQ (restored.getNumValueInputPorts(), 2);
}

TEST_F (GateGraph, OpeningAndClosingEveryBlockAllocatesNothing)
{
    configure (midi);
    NodeID sequenceId {};
    auto& sequence = add (std::make_unique<ControlSequence>(), sequenceId);
    sequence.sequence = { 0.0, 1.0 };
    connect (sequenceId, value, blockId, value);
    sources[0]->keepScheduled = true;
    // No note-offs are scheduled, so a closing block has up to 64 held notes to end without
    // allocating.
    for (int k = 0; k < 64; ++k)
        schedule (0, juce::MidiMessage::noteOn (1 + k % 16, 30 + k, (juce::uint8) 100), k * 4);
    settle();
    EXPECT_EQ (allocationsInSteadyState (12), 0);
    EXPECT_GT (recorder->midiEvents.size(), 64u);
}
