#include <gtest/gtest.h>

#include "engine/AudioGraphIOProcessor.h"
#include "engine/MemoryMidiOutput.h"
#include "midi_transform/MidiBlockGraph.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;
using Graph = AudioProcessorGraph;
using NodeID = Graph::NodeID;
using Event = RecordingBlock::MidiEvent;

namespace
{
constexpr int midi = 4096;

/** A graph whose routing blocks are created by name, as a project creates them. */
using RoutingGraph = MidiBlockGraph;
} // namespace

TEST_F (RoutingGraph, MergerJoinsTwoSourcesIntoOneOutput)
{
    wireBlock ("MIDI Merger 2x1", 64);
    ASSERT_EQ (sources.size(), 2u);
    ASSERT_EQ (outputs.size(), 1u);

    sources[0]->nextMidi = notes ({ { 0, 60 }, { 63, 61 } });
    sources[1]->nextMidi = notes ({ { 10, 70 }, { 63, 71 } });
    render (64);

    // Input 2 comes one sample later; nothing is pushed past the block's end.
    EXPECT_EQ (recorded (0), (std::vector<Event> { note (0, 0, 60), note (0, 11, 70), note (0, 63, 61), note (0, 63, 71) }));
}

TEST_F (RoutingGraph, SplitterCopiesToEveryOutput)
{
    wireBlock ("MIDI Splitter 1x4");
    ASSERT_EQ (outputs.size(), 4u);

    sources[0]->nextMidi = notes ({ { 5, 64 }, { 300, 65 } });
    render();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (recorded (k), (std::vector<Event> { note (0, 5, 64), note (0, 300, 65) })) << "output " << k;
}

TEST_F (RoutingGraph, TransposerSendsEachIntervalToItsOutput)
{
    NodeID s;
    auto& source = add (std::make_unique<SourceBlock> (1, 0), s);
    const auto up = addByName ("MIDI Transposer Up");
    const auto down = addByName ("MIDI Transposer Down");
    NodeID r1, r2, r3;
    auto& fifthUp = add (std::make_unique<RecordingBlock> (0, 1, 0), r1);
    auto& octaveUp = add (std::make_unique<RecordingBlock> (0, 1, 0), r2);
    auto& minorSecondDown = add (std::make_unique<RecordingBlock> (0, 1, 0), r3);
    connect (s, midi, up, midi);
    connect (s, midi, down, midi);
    connect (up, midi + 6, r1, midi);
    connect (up, midi + 11, r2, midi);
    connect (down, midi, r3, midi);
    prepare();

    source.nextMidi = notes ({ { 7, 60 } });
    render();
    EXPECT_EQ (fifthUp.midiEvents, (std::vector<Event> { note (0, 7, 67) }));
    EXPECT_EQ (octaveUp.midiEvents, (std::vector<Event> { note (0, 7, 72) }));
    EXPECT_EQ (minorSecondDown.midiEvents, (std::vector<Event> { note (0, 7, 59) }));
}

TEST_F (RoutingGraph, ChainOfRoutingBlocksRendersWithoutAllocating)
{
    NodeID s, r;
    addNoteSource (s);
    const auto splitter = addByName ("MIDI Splitter 1x8");
    const auto merger = addByName ("MIDI Merger 8x1");
    const auto transposer = addByName ("MIDI Transposer Up");
    const auto merger2 = addByName ("MIDI Merger 2x1");
    add (std::make_unique<NoticeBlock> (0, 1, 0, 0, 0, 0), r);
    connect (s, midi, splitter, midi);
    for (int k = 0; k < 8; ++k)
        connect (splitter, midi + k, merger, midi + k);
    connect (merger, midi, transposer, midi);
    connect (transposer, midi, merger2, midi);
    connect (transposer, midi + 11, merger2, midi + 1);
    connect (merger2, midi, r, midi);
    prepare (512);

    EXPECT_EQ (allocationsInSteadyState(), 0);
}

TEST_F (RoutingGraph, DeviceMidiRunsFromTheCollectorThroughAMergerToTheOutputInOneBlock)
{
    using IO = AudioGraphIOProcessor;
    NodeID in, out;
    auto& input = add (std::make_unique<IO> (IO::midiInputNode, "Port A"), in);
    auto& output = add (std::make_unique<IO> (IO::midiOutputNode, "Port B"), out);
    const auto merger = addByName ("MIDI Merger 2x1");
    connect (in, midi, merger, midi);
    connect (merger, midi, out, midi);
    auto sink = std::make_shared<MemoryMidiOutput> ("Port B");
    output.setBoundOutput (sink);
    prepare();
    render();

    auto note = juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90);
    note.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    input.handleIncomingMidiMessage (nullptr, note); // as the device manager calls it
    render();
    ASSERT_EQ (sink->sent.size(), 1u);
    EXPECT_EQ (sink->sent[0], std::vector<juce::uint8> (note.getRawData(), note.getRawData() + note.getRawDataSize()));

    render();
    EXPECT_EQ (sink->sent.size(), 1u); // delivered once
}
