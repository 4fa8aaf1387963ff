#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "engine/AudioGraphIOProcessor.h"
#include "engine/MemoryMidiOutput.h"
#include "midi_transform/MidiBlockGraph.h"
#include "support/TestSupport.h"
#include "support/PortKinds.h"

using namespace brivota;
using namespace brivota::test;
using Graph = AudioProcessorGraph;
using NodeID = Graph::NodeID;
using Event = RecordingBlock::MidiEvent;

namespace
{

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

TEST_F (RoutingGraph, TransposerFillsOnlyTheOutputsThatTheLiveSequenceWires)
{
    NodeID s, r1, r2, r3;
    auto& source = add (std::make_unique<SourceBlock> (1, 0), s);
    const auto up = addByName ("MIDI Transposer Up");
    auto& transposer = blockOf<InternalPlugin> (up);
    auto& fifth = add (std::make_unique<RecordingBlock> (0, 1, 0), r1);
    auto& secondA = add (std::make_unique<RecordingBlock> (0, 1, 0), r2);
    auto& secondB = add (std::make_unique<RecordingBlock> (0, 1, 0), r3);
    connect (s, midi, up, midi);
    connect (up, midi + 6, r1, midi);

    // Outside a graph every output counts as wired.
    for (int k = 0; k < 12; ++k)
        EXPECT_TRUE (transposer.isMidiOutputWired (k));

    prepare();
    auto renderNote = [&]
    {
        for (auto* r : { &fifth, &secondA, &secondB })
            r->clearRecords();
        source.nextMidi = notes ({ { 7, 60 } });
        render();
    };
    auto rebuild = [&] { ASSERT_TRUE (pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0; })); };

    renderNote();
    EXPECT_EQ (fifth.midiEvents, (std::vector<Event> { note (0, 7, 67) }));
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (transposer.isMidiOutputWired (k), k == 6) << k;

    // A wire added while the old sequence renders: the output is filled once the new one is live.
    connect (up, midi, r2, midi);
    connect (up, midi, r3, midi);
    renderNote();
    EXPECT_EQ (fifth.midiEvents, (std::vector<Event> { note (0, 7, 67) }));
    rebuild();
    renderNote();
    EXPECT_EQ (secondA.midiEvents, (std::vector<Event> { note (0, 7, 61) }));
    EXPECT_EQ (secondB.midiEvents, (std::vector<Event> { note (0, 7, 61) }));

    // One of the two wires of an output removed: the other still gets its notes.
    ASSERT_TRUE (graph.removeConnection (makeWire (up, midi, r2, midi)));
    ASSERT_TRUE (graph.removeConnection (makeWire (up, midi + 6, r1, midi)));
    rebuild();
    renderNote();
    EXPECT_TRUE (transposer.isMidiOutputWired (0));
    EXPECT_FALSE (transposer.isMidiOutputWired (6));
    EXPECT_EQ (secondB.midiEvents, (std::vector<Event> { note (0, 7, 61) }));
    EXPECT_TRUE (secondA.midiEvents.empty());
    EXPECT_TRUE (fifth.midiEvents.empty());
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

//==============================================================================
namespace
{
/** Sends two controller messages a block, each carrying the running count of messages sent
    (modulo 2^14) in its data bytes. */
class NumberedSource : public ConfigurableBlock
{
public:
    static constexpr int numNumbers = 1 << 14;

    NumberedSource() : ConfigurableBlock ("Numbered")
    {
        setCounts (0, 0, 0, 0, 1, 0);
    }

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>&) override
    {
        for (int i = 0; i < 2; ++i, ++sent)
        {
            const int number = sent % numNumbers;
            const juce::uint8 cc[] = { 0xB0, (juce::uint8) (number >> 7), (juce::uint8) (number & 0x7F) };
            midi.getUnchecked (0)->addEvent (cc, 3, (i * audio.getNumSamples()) / 2);
        }
    }

    /** How often a number has been sent. */
    int timesSent (int number) const noexcept
    {
        return number < sent ? (sent - 1 - number) / numNumbers + 1 : 0;
    }

    int sent = 0;
};

/** Counts the blocks it renders and how often each serial number (or, for notes, each
    position) reaches it, without allocating. */
class CountingSink : public ConfigurableBlock
{
public:
    explicit CountingSink (int numbers) : ConfigurableBlock ("Sink"), seen ((size_t) numbers, 0)
    {
        setCounts (0, 1, 0, 0, 0, 0);
    }

    void processPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>&) override
    {
        ++blocks;
        for (const auto meta : *midi.getUnchecked (0))
        {
            ++events;
            const int number = (meta.data[1] << 7) | meta.data[2];
            if (meta.data[0] == 0xB0 && number < (int) seen.size())
                ++seen[(size_t) number];
        }
    }

    std::vector<int> seen;
    int blocks = 0;
    int events = 0;
};
} // namespace

TEST_F (RoutingGraph, EditsWhileAnotherThreadRendersLoseNoMidiAndSilenceNoBlock)
{
    // The render thread runs blocks back to back while the message thread edits the graph:
    // nodes come and go beside the path, and a merger is put into the path and taken out
    // again. Each edit is made while blocks render; every numbered message must arrive
    // exactly once and the sink must run in every block. Events are counted, never timed.
    NodeID s, k;
    auto& source = add (std::make_unique<NumberedSource>(), s);
    const auto a = addByName ("MIDI Merger 2x1");
    auto& sink = add (std::make_unique<CountingSink> (NumberedSource::numNumbers), k);
    connect (s, midi, a, midi);
    connect (a, midi, k, midi);
    prepare (64);

    std::atomic<bool> stop { false };
    std::atomic<int> rendered { 0 };
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer caller;
        while (! stop.load())
        {
            graph.processBlock (buffer, caller);
            ++rendered;
            std::this_thread::yield();
        }
    });

    // Waits, counting blocks, until the audio thread has rendered a few with the new state.
    auto settle = [&]
    {
        EXPECT_TRUE (pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0; }, 10000));
        const int target = rendered.load() + 3;
        EXPECT_TRUE (pumpUntil ([&] { return rendered.load() >= target; }, 10000));
    };

    for (int cycle = 0; cycle < 25; ++cycle)
    {
        const auto side = addByName ("MIDI Transposer Up");
        connect (s, midi, side, midi);
        settle();

        const auto p = addByName ("MIDI Merger 2x1");
        ASSERT_TRUE (graph.removeConnection (makeWire (s, midi, a, midi)));
        connect (s, midi, p, midi);
        connect (p, midi, a, midi);
        settle();

        ASSERT_TRUE (graph.removeNode (p));
        connect (s, midi, a, midi);
        ASSERT_TRUE (graph.removeNode (side));
        settle();
    }

    stop = true;
    audioThread.join();

    EXPECT_EQ (sink.blocks, rendered.load()); // no block was rendered silent
    int wrongCounts = 0;
    for (int n = 0; n < NumberedSource::numNumbers; ++n)
        wrongCounts += sink.seen[(size_t) n] != source.timesSent (n) ? 1 : 0;
    EXPECT_EQ (wrongCounts, 0);
    EXPECT_EQ (sink.events, source.sent);
    EXPECT_EQ (source.sent, 2 * rendered.load());
}

TEST_F (RoutingGraph, DenseMidiAllocatesNothingRightAfterARebuild)
{
    // 512 events a block through staging, splitting, transposing and merging, with three
    // wires into one input; the first blocks after a rebuild count too.
    NodeID s, k;
    auto& source = add (std::make_unique<SourceBlock> (1, 0), s);
    const auto splitter = addByName ("MIDI Splitter 1x2");
    const auto transposer = addByName ("MIDI Transposer Up");
    const auto merger = addByName ("MIDI Merger 2x1");
    auto& sink = add (std::make_unique<CountingSink> (1), k);
    connect (s, midi, splitter, midi);
    connect (splitter, midi, transposer, midi);
    connect (splitter, midi + 1, merger, midi + 1);
    connect (transposer, midi, merger, midi);
    connect (transposer, midi + 6, merger, midi);
    connect (transposer, midi + 11, merger, midi);
    connect (merger, midi, k, midi);
    prepare (512);

    source.nextMidi.ensureSize (8192);
    for (int i = 0; i < 512; ++i)
        source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 30 + i % 64, (juce::uint8) 100), i);
    source.keepScheduled = true;
    render();

    // An edit, and its rebuild, before counting.
    const auto extra = addByName ("MIDI Merger 2x1");
    connect (transposer, midi + 3, extra, midi);
    ASSERT_TRUE (pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0; }));

    const auto droppedBefore = Graph::getNumDroppedEvents();
    sink.events = 0;
    {
        ScopedAllocationCounter allocations;
        for (int i = 0; i < 20; ++i)
            render();
        EXPECT_EQ (allocations.getCount(), 0);
    }

    // Three transposed copies and the split copy of every event, every block.
    EXPECT_EQ (sink.events, 20 * 4 * 512);
    EXPECT_EQ (Graph::getNumDroppedEvents(), droppedBefore);
}

TEST_F (RoutingGraph, ManyWiresIntoOneInputMergeInTheOrderOfTheWires)
{
    // Forty sources, each with an event at position 7 and one of its own elsewhere: at equal
    // positions the events come in the order of the wires (source node, then channel).
    std::vector<NodeID> sources;
    std::vector<SourceBlock*> blocks;
    for (int i = 0; i < 40; ++i)
    {
        NodeID id;
        blocks.push_back (&add (std::make_unique<SourceBlock> (1, 0), id));
        sources.push_back (id);
    }
    NodeID r;
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 0), r);
    for (auto id : sources)
        connect (id, midi, r, midi);
    prepare (64);

    for (int i = 0; i < 40; ++i)
    {
        blocks[(size_t) i]->nextMidi.addEvent (juce::MidiMessage::noteOn (1, i, (juce::uint8) 100), 7);
        blocks[(size_t) i]->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 100, (juce::uint8) 100), 63 - i);
    }
    render (64);

    std::vector<Event> expected;
    for (int position = 0; position < 64; ++position)
        for (int i = 0; i < 40; ++i)
        {
            if (position == 7)
                expected.push_back (note (0, 7, i));
            if (position == 63 - i)
                expected.push_back (note (0, position, 100));
        }
    EXPECT_EQ (recorder.midiEvents, expected);
}
