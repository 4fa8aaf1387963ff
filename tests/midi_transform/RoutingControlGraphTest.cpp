#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDIGate.h"
#include "blocks/midi_transform/MIDIPatchbay.h"
#include "blocks/midi_transform/MIDISwitch.h"
#include "midi_transform/MidiBlockGraph.h"
#include "midi_transform/MidiPorts.h"
#include "support/PortKinds.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** The patchbays, switches and gate, created by name in a real graph. */
using RoutingControlGraph = MidiBlockGraph;


juce::MidiBuffer controller (int channel, int position)
{
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::controllerEvent (channel, 1, 0), position);
    return b;
}
} // namespace

TEST_F (RoutingControlGraph, PatchbayRoutesAndFollowsARestoredStateFromTheNextBlock)
{
    auto& patchbay = wireBlock ("MIDI Patchbay 4x4");
    ASSERT_EQ (outputs.size(), 4u);

    sources[0]->nextMidi = notes ({ { 0, 60 } });
    sources[1]->nextMidi = notes ({ { 0, 62 } });
    render();
    EXPECT_EQ (recorded (0), (Recorded { note (0, 0, 60) }));
    EXPECT_EQ (recorded (1), (Recorded { note (0, 0, 62) }));

    // A state in which input 2 goes to output 3 instead of output 2.
    const auto state = input2ToOutput3State<MIDIPatchbay4>();
    patchbay.setStateInformation (state.getData(), (int) state.getSize());

    sources[0]->nextMidi = notes ({ { 5, 61 } });
    sources[1]->nextMidi = notes ({ { 5, 63 } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { note (0, 5, 61) }));
    EXPECT_TRUE (recorded (1).empty());
    EXPECT_EQ (recorded (2), (Recorded { note (0, 5, 63) }));
    EXPECT_TRUE (recorded (3).empty());
}

TEST_F (RoutingControlGraph, Switch1to2MovesTheStreamWhenTheControlSays)
{
    auto& block = dynamic_cast<Switch1_2&> (wireBlock ("Switch 1->2"));
    ASSERT_EQ (sources.size(), 2u);
    block.patternB.channel = 2; // pattern B: CC on channel 2; pattern A stays CC on channel 1

    sources[0]->nextMidi = notes ({ { 0, 60 } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { note (0, 0, 60) }));

    // A CC on channel 2 late in the block takes the whole block to output 2.
    sources[0]->nextMidi = notes ({ { 0, 61 }, { 300, 62 } });
    sources[1]->nextMidi = controller (2, 500);
    renderOnce();
    EXPECT_TRUE (recorded (0).empty());
    EXPECT_EQ (recorded (1), (Recorded { note (0, 0, 61), note (0, 300, 62) }));

    // It stays there until pattern A matches.
    sources[0]->nextMidi = notes ({ { 1, 63 } });
    renderOnce();
    EXPECT_EQ (recorded (1), (Recorded { note (0, 1, 63) }));
    sources[0]->nextMidi = notes ({ { 1, 64 } });
    sources[1]->nextMidi = controller (1, 0);
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { note (0, 1, 64) }));
    EXPECT_TRUE (recorded (1).empty());
}

TEST_F (RoutingControlGraph, Switch2to1PassesOneInputAtATime)
{
    wireBlock ("Switch 2->1");
    ASSERT_EQ (sources.size(), 3u);

    sources[0]->nextMidi = notes ({ { 0, 60 } });
    sources[1]->nextMidi = notes ({ { 0, 70 } });
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { note (0, 0, 60) }));

    // Both default patterns match a CC on channel 1: it toggles.
    sources[0]->nextMidi = notes ({ { 0, 61 } });
    sources[1]->nextMidi = notes ({ { 0, 71 } });
    sources[2]->nextMidi = controller (1, 10);
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { note (0, 0, 71) }));
}

TEST_F (RoutingControlGraph, GateOpensForOneBlockAtATime)
{
    wireBlock ("Gate");

    sources[0]->nextMidi = notes ({ { 0, 60 } });
    renderOnce();
    EXPECT_TRUE (recorded (0).empty());

    sources[0]->nextMidi = notes ({ { 0, 61 } });
    sources[0]->nextMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 200);
    renderOnce();
    EXPECT_EQ (recorded (0), (Recorded { note (0, 0, 61), at (200, 0xB0, 7, 100) }));

    sources[0]->nextMidi = notes ({ { 0, 62 } });
    renderOnce();
    EXPECT_TRUE (recorded (0).empty());
}

TEST_F (RoutingControlGraph, ControlledRoutingRendersWithoutAllocating)
{
    // source -> gate -> patchbay 8x8 -> switch 1->2 -> switch 2->1 -> patchbay 4x4 -> recorder;
    // the same source is the gate's control and both switches' Control input.
    NodeID s, r;
    auto& source = addNoteSource (s);
    const auto gate = addByName ("Gate");
    const auto patchbay8 = addByName ("MIDI Patchbay 8x8");
    const auto switch12 = addByName ("Switch 1->2");
    const auto switch21 = addByName ("Switch 2->1");
    const auto patchbay4 = addByName ("MIDI Patchbay 4x4");
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 0), r);
    connect (s, midi, gate, midi);
    for (int k = 0; k < 8; ++k)
        connect (gate, midi, patchbay8, midi + k);
    connect (patchbay8, midi + 7, switch12, midi);
    connect (s, midi, switch12, midi + 1);
    connect (switch12, midi, switch21, midi);
    connect (switch12, midi + 1, switch21, midi + 1);
    connect (s, midi, switch21, midi + 2);
    connect (switch21, midi, patchbay4, midi + 3);
    connect (patchbay4, midi + 3, r, midi);
    prepare (512);

    // Inputs 1 and 8 both reach output 8: two copies of every message.
    blockOf<MIDIPatchbay8> (patchbay8).getSwitch (0, 7).setValueNotifyingHost (1.0f);
    source.nextMidi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 500);

    EXPECT_EQ (allocationsInSteadyState(), 0);

    // Every block went through: the gate opened each time and the switches toggled in step.
    EXPECT_EQ (recorder.midiEvents.size(), 102u * 18u);
    EXPECT_EQ (blockOf<Switch1_2> (switch12).getSelectedRoute(), 0);
}
