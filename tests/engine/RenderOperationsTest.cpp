/*
 * Builds small graphs of test nodes, renders blocks through them and compares what the recording
 * nodes received with the exact events and samples expected. Nodes get the IDs 1, 2, 3 in the
 * order they are added, and connect() takes source node, source port, target node, target port,
 * with midi and value as the bases of the port numbers. A test wires its nodes, calls prepare() so
 * that the render sequence matches the wiring, schedules events in a source and renders. Records
 * pile up from block to block, so tests clear them between phases. The last tests also look into
 * the sequence's operations and pools, or drive a sequence without a graph.
 */
#include <gtest/gtest.h>
#include <thread>

#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphRenderSequence.h"
#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"
#include "support/PortKinds.h"

using namespace brivota;
using namespace brivota::test;
using Graph = AudioProcessorGraph;
using NodeID = Graph::NodeID;

namespace
{

/** Passes the MIDI that the graph's caller handed in on to its MIDI output, as a node fed
    by the host would. */
class CallerMidiReader : public FakeHostedProcessor
{
public:
    CallerMidiReader() : FakeHostedProcessor (false, true, false, 0, 0) {}

    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& m) override
    {
        // Whatever arrived in the node's own buffer goes first, so the output holds the caller's
        // events and nothing else.
        m.clear();
        // The caller's buffer is read per call, with positions counted from the start of the
        // current slice. That is how an event late in a long block comes out with a small
        // position.
        if (sequence != nullptr && sequence->currentMidiInputBuffer != nullptr)
            m.addEvents (*sequence->currentMidiInputBuffer, 0, audio.getNumSamples(), 0);
    }

    // Set by the test after prepare(), because the sequence belongs to the graph and is built from
    // its wiring. While it is null the node puts out no MIDI.
    GraphRenderSequence<float>* sequence = nullptr;
};

class RenderFixture : public GraphFixture {};

/** Silences its audio with the buffer's own clear, which marks the buffer as clear; records
    what each call's view looked like on entry. */
class ClearingProcessor : public FakeHostedProcessor
{
public:
    ClearingProcessor() : FakeHostedProcessor (false, false, false, 1, 1)
    {
        // Room is reserved up front so that noting an entry need not grow the vector during a
        // render.
        enteredClear.reserve (64);
    }

    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer&) override
    {
        // Must be read before the clear() below, which sets this very mark on the buffer.
        enteredClear.push_back (audio.hasBeenCleared());
        lastNumChannels = audio.getNumChannels();
        lastNumSamples = audio.getNumSamples();
        audio.clear();
    }

    std::vector<bool> enteredClear;
};

juce::MidiBuffer noteAt (int note, int position)
{
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
    return b;
}

// The bytes are those of noteAt(): 0x90 is a note-on on channel 1, then the note, then velocity
// 100. The two helpers have to stay in step, or the comparisons fail.
RecordingBlock::MidiEvent noteEvent (int port, int position, int note)
{
    return { port, position, { 0x90, (juce::uint8) note, 100 } };
}
} // namespace

//==============================================================================
TEST_F (RenderFixture, LongBlocksAreRenderedInSlices)
{
    auto& reader = add (std::make_unique<CallerMidiReader>());   // 1
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 0)); // 2
    connect (1, midi, 2, midi);
    prepare (512);
    // Fetched after prepare(), once the sequence for this wiring exists.
    reader.sequence = graph.getRenderSequenceFloat();

    // The graph is prepared for 512 samples, so position 700 falls in the second slice, at 700 -
    // 512 = 188. The event at 5 is added later but sorts before it, as a MidiBuffer orders its
    // events by position.
    callerMidi = noteAt (60, 700);
    callerMidi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 5);
    render (1024);

    EXPECT_EQ (recorder.blockSizes, (std::vector<int> { 512, 512 }));
    EXPECT_EQ (recorder.midiEvents, (std::vector<RecordingBlock::MidiEvent> { noteEvent (0, 5, 61), noteEvent (0, 188, 60) }));

    // A remainder slice is shorter.
    recorder.clearRecords();
    callerMidi.clear();
    render (1100);
    // 1100 samples make two full slices of 512 and a rest of 1100 - 1024 = 76.
    EXPECT_EQ (recorder.blockSizes, (std::vector<int> { 512, 512, 76 }));
}

TEST_F (RenderFixture, CallerMidiBecomesWhatTheOutputsToTheHostPutOut)
{
    auto& source = add (std::make_unique<SourceBlock> (1, 0));
    add (std::make_unique<RecordingBlock> (0, 1, 0));
    connect (1, midi, 2, midi);
    prepare();

    // No "MIDI Output (to host)" node: the caller's events do not come back.
    callerMidi = noteAt (64, 9);
    render();
    EXPECT_TRUE (callerMidi.isEmpty());

    // With one, the caller gets what reaches it, at its positions.
    add (std::make_unique<AudioProcessorGraph::AudioGraphIOProcessor> (AudioProcessorGraph::AudioGraphIOProcessor::midiOutputToHostNode));
    connect (1, midi, 3, midi);
    // The new node and its wire need a rebuilt sequence before they take part in rendering.
    prepare();
    source.nextMidi = noteAt (70, 33);
    callerMidi = noteAt (64, 9);
    render();
    // One event, not two: the caller's own note 64 at 9 is replaced by the source's note 70 at 33
    // rather than merged with it.
    ASSERT_EQ (callerMidi.getNumEvents(), 1);
    EXPECT_EQ ((*callerMidi.begin()).samplePosition, 33);
    EXPECT_EQ ((*callerMidi.begin()).getMessage().getNoteNumber(), 70);
}

TEST_F (RenderFixture, MidiAndValuesFlowThroughBlocks)
{
    auto& source = add (std::make_unique<SourceBlock> (1, 2));
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 2, 2));
    // The wires cross port numbers on purpose: MIDI output 0 goes to MIDI input 1, and value
    // output 1 goes to value input 0. The recorded port is thus the receiver's, not the sender's.
    connect (1, midi, 2, midi + 1);
    connect (1, value + 1, 2, value);
    prepare();

    source.nextMidi = noteAt (62, 17);
    // add() takes the value first and the position second, while a recorded ValueEvent lists port,
    // position, value. So add (0.75, 3.5) is expected back as { 0, 3.5, 0.75 }.
    source.nextValues[1].add (0.75, 3.5);
    render();
    EXPECT_EQ (recorder.midiEvents, (std::vector<RecordingBlock::MidiEvent> { noteEvent (1, 17, 62) }));
    EXPECT_EQ (recorder.valueEvents, (std::vector<RecordingBlock::ValueEvent> { { 0, 3.5, 0.75 } }));

    // The next block starts empty: nothing is carried over.
    recorder.clearRecords();
    render();
    EXPECT_TRUE (recorder.midiEvents.empty());
    EXPECT_TRUE (recorder.valueEvents.empty());
}

//==============================================================================
class HostedValueFixture : public RenderFixture
{
protected:
    // Puts a plug-in with 10 parameters and 3 programs between a source and a recorder. Port 0 of
    // the value wires carries indices and port 1 carries values, both into the plug-in and out of
    // it.
    void SetUp() override
    {
        source = &add (std::make_unique<SourceBlock> (0, 2));        // 1
        auto plugin = std::make_unique<FakeHostedProcessor>();        // 2
        plugin->addParameters (10);
        plugin->numPrograms = 3;
        // The raw pointer is taken before the move; from then on the graph owns the plug-in.
        hosted = plugin.get();
        graph.addNode (std::move (plugin));
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, 2)); // 3
        connect (1, value, 2, value);
        connect (1, value + 1, 2, value + 1);
        connect (2, value, 3, value);
        connect (2, value + 1, 3, value + 1);
        prepare();
        render(); // the first block reports the program once
        // A program report has index -1 on port 0 and the program number, here 0, on port 1. It is
        // cleared away below so that the tests start with empty records.
        EXPECT_EQ (recorder->valueEvents, (std::vector<RecordingBlock::ValueEvent> { { 0, 0, -1 }, { 1, 0, 0 } }));
        recorder->clearRecords();
    }

    // Schedules pairs of position and value, first for the index port and then for the value port,
    // and renders one block. The effect on the plug-in can be checked at once, but the report of a
    // change needs a further render().
    void send (std::initializer_list<std::pair<double, double>> indices, std::initializer_list<std::pair<double, double>> values)
    {
        for (auto [pos, v] : indices)
            source->nextValues[0].add (v, pos);
        for (auto [pos, v] : values)
            source->nextValues[1].add (v, pos);
        render();
    }

    float parameter (int i) const { return hosted->getParameters()[i]->getValue(); }

    SourceBlock* source = nullptr;
    FakeHostedProcessor* hosted = nullptr;
    RecordingBlock* recorder = nullptr;
};

TEST_F (HostedValueFixture, IndexAndValueSetAParameterAndTheChangeIsReportedOneBlockLater)
{
    send ({ { 0, 3.0 } }, { { 0, 0.5 } });
    EXPECT_EQ (parameter (3), 0.5f);
    EXPECT_TRUE (recorder->valueEvents.empty()); // the inputs were consumed

    render();
    // Index 3 comes back on port 0 and its value 0.5 on port 1, both at position 0.
    EXPECT_EQ (recorder->valueEvents, (std::vector<RecordingBlock::ValueEvent> { { 0, 0, 3.0 }, { 1, 0, 0.5 } }));

    recorder->clearRecords();
    // A change is reported once: with no new input, the third block has nothing to tell.
    render(); // nothing changed
    EXPECT_TRUE (recorder->valueEvents.empty());
}

TEST_F (HostedValueFixture, IndexAndValueAreClamped)
{
    send ({ { 0, 200.0 } }, { { 0, 1.7 } });
    // The last of the 10 parameters is number 9, so index 200 lands there, and 1.7 is cut to 1.0.
    EXPECT_EQ (parameter (9), 1.0f);
    send ({ { 0, 4.9 } }, { { 0, -0.2 } });
    // The index 4.9 is cut down to 4, not rounded to 5, and the value -0.2 is raised to 0.
    EXPECT_EQ (parameter (4), 0.0f);
    send ({ { 0, 2.0 } }, { { 0, 0.25 } });
    send ({ { 0, 2.0 } }, { { 0, std::nan ("") } }); // a NaN value sets nothing
    // The 0.25 set just before is still there after the NaN, so the parameter was neither cleared
    // nor clamped to an end of the range.
    EXPECT_EQ (parameter (2), 0.25f);
}

TEST_F (HostedValueFixture, NegativeIndexSelectsTheProgram)
{
    send ({ { 0, -1.0 } }, { { 0, 4.0 } });
    // With 3 programs the highest is 2, so the value 4 is held there. Below, -7 serves as well as
    // -1 for the index, and the program -3 becomes 0.
    EXPECT_EQ (hosted->currentProgram, 2);
    send ({ { 0, -7.0 } }, { { 0, -3.0 } });
    EXPECT_EQ (hosted->currentProgram, 0);

    // Lets the report of the earlier program changes come out before the records are cleared.
    // Otherwise it would show up among the events expected for the change to program 1.
    render();
    recorder->clearRecords();
    send ({ { 0, -1.0 } }, { { 0, 1.0 } });
    render();
    // The program change is reported on the outputs as index -1.
    EXPECT_EQ (recorder->valueEvents, (std::vector<RecordingBlock::ValueEvent> { { 0, 0, -1 }, { 1, 0, 1 } }));
}

TEST_F (HostedValueFixture, ValuesWithoutIndicesUseTheLastIndex)
{
    // Two values and one index: both go to the same parameter; the last one stays.
    send ({ { 0, 5.0 } }, { { 0, 0.2 }, { 1, 0.6 } });
    EXPECT_FLOAT_EQ (parameter (5), 0.6f);

    // One index and no value: nothing is set, but the index is remembered.
    send ({ { 0, 6.0 } }, {});
    EXPECT_EQ (parameter (6), 0.0f);
    // No index arrives in this block, so the 6 from the block before still holds and parameter 6
    // gets 0.8.
    send ({}, { { 0, 0.8 } });
    EXPECT_FLOAT_EQ (parameter (6), 0.8f);

    // Several changes in one block are reported at positions 0, 1, 2...
    render();
    recorder->clearRecords();
    // Values pair with indices by position: parameter 1 gets 0.1 at position 0 and parameter 7
    // gets 0.9 at position 1.
    send ({ { 0, 1.0 }, { 1, 7.0 } }, { { 0, 0.1 }, { 1, 0.9 } });
    render();
    // Two changes give two events on each of the two ports. The recorder lists port 0 first, so
    // entries 0 and 1 are the indices and entries 2 and 3 the values.
    ASSERT_EQ (recorder->valueEvents.size(), 4u);
    EXPECT_EQ (recorder->valueEvents[0], (RecordingBlock::ValueEvent { 0, 0, 1.0 }));
    EXPECT_EQ (recorder->valueEvents[1], (RecordingBlock::ValueEvent { 0, 1, 7.0 }));
    // The values pass through float parameters, and 0.1f or 0.9f widened to double does not equal
    // the literal 0.1 or 0.9. The check here is on the positions.
    EXPECT_EQ (recorder->valueEvents[2].position, 0);
    EXPECT_EQ (recorder->valueEvents[3].position, 1);
}

TEST_F (HostedValueFixture, ARebuildReportsEveryParameterThatIsNotZero)
{
    send ({ { 0, 1.0 } }, { { 0, 0.3 } });
    render();
    recorder->clearRecords();

    graph.topologyChanged();
    // The rebuild happens on the message thread, so messages must be pumped until no change is
    // pending; the next render then uses the new sequence.
    ASSERT_TRUE (pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0; }));
    render();
    std::vector<double> indices;
    for (auto& e : recorder->valueEvents)
        if (e.port == 0)
            indices.push_back (e.value);
    // Parameter 1 stands at 0.3 and the others at 0, so index 1 is reported alone, followed by -1
    // for the program. The program is reported even though it is 0.
    EXPECT_EQ (indices, (std::vector<double> { 1.0, -1.0 }));
}

TEST_F (HostedValueFixture, InputAndOutputActivityOfTheValuePorts)
{
    auto& ext = graph.getNodeForId (2)->getExtensions();
    // Both value inputs receive an event in this block, which puts their activity at 100.
    send ({ { 0, 3.0 } }, { { 0, 0.5 } });
    // The plug-in takes MIDI: its value inputs are keys 1 and 2.
    EXPECT_EQ (ext.inputPortActivity.get (1), 100.0);
    EXPECT_EQ (ext.inputPortActivity.get (2), 100.0);
    render();
    // The change made in the first block is reported in the second, so the output shows its
    // activity one block after the input.
    EXPECT_EQ (ext.outputPortActivity.get (1), 100.0);
    // The second block brought no index, so the input's activity has begun to fall.
    EXPECT_LT (ext.inputPortActivity.get (1), 100.0);
}

//==============================================================================
TEST_F (RenderFixture, PendingMidiIsInjectedOnceWithoutNegativePositions)
{
    auto& source = add (std::make_unique<SourceBlock> (1, 0));             // 1
    auto& hosted = add (std::make_unique<FakeHostedProcessor> (true, true)); // 2
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 2, 0));     // 3
    connect (1, midi, 2, midi);
    connect (2, midi, 3, midi);
    prepare();

    auto& queue = graph.getNodeForId (2)->getExtensions().pendingMidi;
    // A position before the block is dropped, not moved to 0: the plug-in below counts two events,
    // the wired note 60 and the queued note 62.
    queue.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), -5);
    queue.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 10);
    source.nextMidi = noteAt (60, 3);
    render();
    EXPECT_EQ (hosted.lastMidiEvents, 2);
    EXPECT_EQ (recorder.midiEvents, (std::vector<RecordingBlock::MidiEvent> { noteEvent (0, 3, 60), noteEvent (0, 10, 62) }));
    // Rendering empties the queue, which is what keeps the next block from injecting the same
    // notes again.
    EXPECT_TRUE (queue.isEmpty());

    // A block gets the queue in every one of its MIDI inputs.
    recorder.clearRecords();
    // Node 3 has two MIDI inputs, one wired and one not. A single queued event is expected on
    // both, at the same position.
    graph.getNodeForId (3)->getExtensions().pendingMidi.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100), 4);
    render();
    EXPECT_EQ (recorder.midiEvents, (std::vector<RecordingBlock::MidiEvent> { noteEvent (0, 4, 70), noteEvent (1, 4, 70) }));
}

TEST_F (RenderFixture, SuspendedProcessorIsSilentButPassesItsMidi)
{
    auto& source = add (std::make_unique<SourceBlock> (1, 0));                             // 1
    auto& hosted = add (std::make_unique<FakeHostedProcessor> (true, true, false, 2, 2));  // 2
    auto& recorder = add (std::make_unique<RecordingBlock> (2, 1, 0));                     // 3
    connect (1, midi, 2, midi);
    connect (2, midi, 3, midi);
    connect (2, 0, 3, 0);
    hosted.addToAudio = 0.5f;
    prepare();

    render();
    // The sample 0.5 shows that the plug-in's audio does reach the recorder, so that the 0
    // expected after suspending means something.
    EXPECT_EQ (recorder.firstSamples.back(), 0.5f);

    hosted.suspendProcessing (true);
    // Taken after the first render, so that an unchanged count below means processBlock was not
    // called for the suspended plug-in.
    const int calls = hosted.processCalls;
    auto& queue = graph.getNodeForId (2)->getExtensions().pendingMidi;
    queue.addEvent (juce::MidiMessage::noteOn (1, 63, (juce::uint8) 100), 5);
    source.nextMidi = noteAt (60, 1);
    recorder.clearRecords();
    render();
    EXPECT_EQ (hosted.processCalls, calls);
    EXPECT_EQ (recorder.firstSamples.back(), 0.0f);
    // The wired note and the queued one both come through, merged by position, although the
    // plug-in itself did not run.
    EXPECT_EQ (recorder.midiEvents, (std::vector<RecordingBlock::MidiEvent> { noteEvent (0, 1, 60), noteEvent (0, 5, 63) }));
    EXPECT_TRUE (queue.isEmpty());
    hosted.suspendProcessing (false);
}

TEST_F (RenderFixture, DoublePrecisionGraphConvertsForSinglePrecisionProcessors)
{
    auto& hosted = add (std::make_unique<FakeHostedProcessor> (false, false, false, 2, 2)); // 1
    auto& recorder = add (std::make_unique<RecordingBlock> (2, 0, 0));                      // 2
    connect (1, 0, 2, 0);
    hosted.addToAudio = 0.25f;
    // The graph runs in double precision, but this plug-in does not support it and stays in
    // single, as the next check confirms.
    prepare (256, true);
    EXPECT_FALSE (hosted.isUsingDoublePrecision());

    juce::AudioBuffer<double> buffer (2, 256);
    juce::MidiBuffer m;
    graph.processBlock (buffer, m);
    EXPECT_EQ (hosted.processCalls, 1);
    EXPECT_EQ (recorder.calls, 1);
    // The 0.25 was added in a float buffer and still reaches the recorder through a graph
    // rendering doubles, so the samples were converted on the way. The value is exact in both
    // types.
    EXPECT_EQ (recorder.firstSamples.back(), 0.25f);

    // A plug-in that supports double precision runs in it.
    Graph other;
    auto plugin = std::make_unique<FakeHostedProcessor>();
    plugin->doublePrecision = true;
    auto* p = plugin.get();
    other.addNode (std::move (plugin));
    // The precision is set before prepareToPlay(), since preparing is when the plug-in is put into
    // single or double precision.
    other.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    other.setRateAndBufferSizeDetails (48000.0, 64);
    other.prepareToPlay (48000.0, 64);
    // Preparing the graph finishes through the message loop, so the plug-in's precision is checked
    // after that.
    ASSERT_TRUE (pumpUntil ([&] { return other.isGraphPrepared(); }));
    EXPECT_TRUE (p->isUsingDoublePrecision());
}

TEST_F (RenderFixture, TheLiveSequenceRendersWhileAChangeIsPending)
{
    auto& source = add (std::make_unique<SourceBlock> (1, 0));         // 1
    auto& hosted = add (std::make_unique<FakeHostedProcessor>());      // 2
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 0)); // 3
    connect (1, midi, 3, midi);
    prepare();
    render();
    const int calls = hosted.processCalls;
    // The plug-in has no wires yet and is processed all the same, which makes its call count a
    // sign that the sequence ran.
    ASSERT_EQ (calls, 1);

    // Pending until the message thread rebuilds: meanwhile the old wiring goes on rendering,
    // so the note on the existing wire arrives and nothing is rendered silent.
    connect (2, midi, 3, midi);
    ASSERT_GT (graph.getPendingTopologyChanges(), 0);
    recorder.clearRecords();
    source.nextMidi = noteAt (60, 5);
    // The test thread sits in join() and pumps no messages meanwhile, so the rebuild cannot come
    // in before this block and the old sequence has to render it.
    std::thread audioThread ([&] { render(); });
    audioThread.join();
    EXPECT_EQ (hosted.processCalls, calls + 1);
    EXPECT_EQ (recorder.midiEvents, (std::vector<RecordingBlock::MidiEvent> { noteEvent (0, 5, 60) }));

    ASSERT_TRUE (pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0; }));
    render();
    // The rebuilt sequence goes on calling the same plug-in, once for this block.
    EXPECT_EQ (hosted.processCalls, calls + 2);
}

TEST_F (RenderFixture, SteadyStateRenderingDoesNotAllocate)
{
    auto& source = add (std::make_unique<SourceBlock> (1, 2));        // 1
    auto plugin = std::make_unique<FakeHostedProcessor> (true, true); // 2
    plugin->addParameters (4);
    graph.addNode (std::move (plugin));
    // The counts are audio, MIDI and value inputs, then audio, MIDI and value outputs. Node 3 thus
    // takes two MIDI and two value inputs and gives one MIDI output, which feeds node 4.
    add (std::make_unique<NoticeBlock> (0, 2, 2, 0, 1, 0));           // 3
    add (std::make_unique<NoticeBlock> (0, 1, 0, 0, 0, 0));           // 4
    connect (1, midi, 2, midi);
    connect (1, value, 2, value);
    connect (1, value + 1, 2, value + 1);
    connect (1, midi, 3, midi);
    connect (2, midi, 3, midi + 1);
    connect (2, value, 3, value);
    connect (2, value + 1, 3, value + 1);
    connect (3, midi, 4, midi);
    prepare (512);

    for (int i = 0; i < 8; ++i)
        source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i * 60);
    source.nextValues[0].add (1.0, 0);
    source.nextValues[1].add (0.5, 0);
    // Keeps the scheduled events for the following blocks, so the loop below need not add the
    // notes again, which could itself allocate.
    source.keepScheduled = true;

    // Two blocks are needed to warm up: the parameter change made in the first is reported in the
    // second, so the reporting path too has run before the count starts.
    render (512); // warm-up
    render (512);

    ScopedAllocationCounter allocations;
    for (int i = 0; i < 200; ++i)
    {
        // A parameter changes every block, so changes are queued and reported every block.
        source.nextValues[1].clear();
        // The scheduled events are kept, so the old value is cleared first. The index stays at 1,
        // and parameter 1 steps through 0, 0.1 and so on to 0.9, then starts over.
        source.nextValues[1].add ((i % 10) / 10.0, 0);
        render (512);
    }
    EXPECT_EQ (allocations.getCount(), 0);
}

TEST_F (RenderFixture, NodesOfManyChannelsRenderTheirOwnChannelsWithoutAllocating)
{
    // JUCE's buffer keeps the channel list of 32 channels or more on the heap: nodes that
    // wide, one after the other and at changing block sizes, must still allocate nothing.
    for (const bool doublePrecision : { false, true })
    {
        SCOPED_TRACE (doublePrecision ? "double" : "float");
        graph.clear();
        NodeID s, w, n, x, r;
        auto& source = add (std::make_unique<FakeHostedProcessor> (false, false, false, 0, 40), s);
        auto& wide = add (std::make_unique<FakeHostedProcessor> (false, false, false, 64, 64), w);
        auto& narrow = add (std::make_unique<FakeHostedProcessor> (false, false, false, 2, 2), n);
        auto& widest = add (std::make_unique<FakeHostedProcessor> (false, false, false, 64, 64), x);
        auto& recorder = add (std::make_unique<RecordingBlock> (1, 0, 0), r);
        // The wide node has 64 inputs and 40 of them are wired, so wired and unwired channels lie
        // side by side in one view.
        for (int c = 0; c < 40; ++c)
            connect (s, c, w, c);
        // The road uses high channels: source 39 to wide 39, on to narrow 1, then widest 63, then
        // the recorder. A view holding the wrong channels would break the sum checked at the end.
        connect (w, 39, n, 1);
        connect (n, 1, x, 63);
        connect (x, 63, r, 0);
        source.addToAudio = 0.5f;
        wide.addToAudio = 0.25f;
        narrow.addToAudio = 0.125f;
        widest.addToAudio = 1.0f;
        // All four plug-ins follow the precision of the round, so neither round has to convert
        // samples for them.
        for (auto* p : { &source, &wide, &narrow, &widest })
            p->doublePrecision = doublePrecision;
        prepare (512, doublePrecision);

        // The caller's blocks are views of reserved storage, as a device's are.
        juce::AudioBuffer<float> storage (2, 512);
        juce::AudioBuffer<double> storageDouble (2, 512);
        auto renderBlock = [&] (int numSamples)
        {
            if (doublePrecision)
            {
                // This constructor refers to the channels of the storage instead of copying them.
                // With two channels its list needs no heap, so the caller's block adds nothing to
                // the count.
                juce::AudioBuffer<double> block (storageDouble.getArrayOfWritePointers(), 2, numSamples);
                graph.processBlock (block, callerMidi);
            }
            else
            {
                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, numSamples);
                graph.processBlock (block, callerMidi);
            }
        };
        {
            // Nor the first blocks after the prepare: the wide view is sized by then.
            ScopedAllocationCounter allocations;
            renderBlock (512);
            renderBlock (100);
            EXPECT_EQ (allocations.getCount(), 0);
        }

        // The sizes go down and up again, so the views have to change length in both directions.
        // The 40th block has index 39, and 39 % 5 = 4 gives 512, the length checked below.
        const int blockSizes[] = { 512, 100, 512, 37, 512 };
        recorder.clearRecords();
        {
            ScopedAllocationCounter allocations;
            for (int i = 0; i < 40; ++i)
                renderBlock (blockSizes[i % 5]);
            EXPECT_EQ (allocations.getCount(), 0);
        }

        EXPECT_EQ (wide.lastNumChannels, 64);
        EXPECT_EQ (widest.lastNumChannels, 64);
        EXPECT_EQ (widest.lastNumSamples, 512);
        // Every node worked on its own channels: each block adds 0.5 + 0.25 + 0.125 + 1 along
        // the one road (the source adds to what its outputs held).
        ASSERT_EQ (recorder.firstSamples.size(), 40u);
        // The samples grow from block to block, so it is the differences that are compared. The
        // four amounts are sums of powers of two, which floats hold exactly at this size, so an
        // exact comparison works.
        for (size_t i = 1; i < recorder.firstSamples.size(); ++i)
            EXPECT_EQ (recorder.firstSamples[i] - recorder.firstSamples[i - 1], 1.875f) << i;
    }
}

TEST_F (RenderFixture, SeveralWiresIntoOneInputAreMergedInPositionOrder)
{
    auto& first = add (std::make_unique<SourceBlock> (1, 0));   // 1
    auto& second = add (std::make_unique<SourceBlock> (1, 0));  // 2
    auto& third = add (std::make_unique<SourceBlock> (1, 0));   // 3
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 0)); // 4
    connect (1, midi, 4, midi);
    connect (2, midi, 4, midi);
    connect (3, midi, 4, midi);
    prepare (64);

    // The note follows from the position as 40 + p % 20: 0 gives 40, 10 gives 50 twice, and 63
    // gives 43. The doubled position checks that equal events of one wire are both kept.
    for (int p : { 0, 10, 10, 63 })
        first.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 40 + p % 20, (juce::uint8) 100), p);
    second.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100), 10);
    // Added after the event at 10 but placed before it, so the merge has to let this wire's first
    // event come in between the first wire's 0 and 10.
    second.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 71, (juce::uint8) 100), 5);
    // The block's last position is 63, so 64 is the first one outside it, and the event is left
    // out of the merge. The same holds for -1 on the third wire.
    second.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 64); // past the block
    third.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 80, (juce::uint8) 100), 10);
    third.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 81, (juce::uint8) 100), -1); // before the block
    render (64);

    // Positions in order; at equal positions the wires' events in the order of the wires.
    const std::vector<RecordingBlock::MidiEvent> expected {
        noteEvent (0, 0, 40), noteEvent (0, 5, 71), noteEvent (0, 10, 50), noteEvent (0, 10, 50),
        noteEvent (0, 10, 70), noteEvent (0, 10, 80), noteEvent (0, 63, 43),
    };
    EXPECT_EQ (recorder.midiEvents, expected);
}

TEST_F (RenderFixture, UnwiredPortsStartEveryBlockEmptyInASlotThatHeldEvents)
{
    auto& source = add (std::make_unique<SourceBlock> (1, 1));           // 1
    auto& reader = add (std::make_unique<RecordingBlock> (0, 1, 1));     // 2: last to read 1's outputs
    auto& unwired = add (std::make_unique<RecordingBlock> (0, 1, 1));    // 3: no wires, runs after 2
    connect (1, midi, 2, midi);
    connect (1, value, 2, value);
    prepare (64);

    // The slots of node 1's outputs are free again after node 2, and node 3's unwired inputs
    // are given those very slots: they must still start empty.
    auto& s = *graph.getRenderSequenceFloat();
    // Finds the operation that processes a given node, skipping the sequence's other kinds of
    // operation. It returns a reference, so a node without one ends in an exception.
    auto opOf = [&s] (NodeID id) -> GraphRenderSequence<float>::ProcessOp&
    {
        for (int i = 0; i < s.getNumOps(); ++i)
            if (auto* p = dynamic_cast<GraphRenderSequence<float>::ProcessOp*> (s.getOp (i)))
                if (p->node->nodeID == id)
                    return *p;
        throw std::runtime_error ("no process op");
    };
    // The premise of the test: node 3 really shares its slots with node 1's outputs. Should the
    // slots be assigned differently one day, the test stops here instead of passing without having
    // checked anything.
    ASSERT_EQ (opOf (3).midiBuffersToUse[0], opOf (1).midiBuffersToUse[0]);
    ASSERT_EQ (opOf (3).valueBuffersToUse[0], opOf (1).valueBuffersToUse[0]);

    for (int block = 0; block < 3; ++block)
    {
        // The note changes with the block, 60, 61, 62, so an event left over from an earlier block
        // would be told apart from the current one.
        source.nextMidi = noteAt (60 + block, 7);
        source.nextValues[0].add (0.5, 3.0);
        reader.clearRecords();
        unwired.clearRecords();
        render (64);
        EXPECT_EQ (reader.midiEvents, (std::vector<RecordingBlock::MidiEvent> { noteEvent (0, 7, 60 + block) }));
        EXPECT_EQ (reader.valueEvents, (std::vector<RecordingBlock::ValueEvent> { { 0, 3.0, 0.5 } }));
        EXPECT_TRUE (unwired.midiEvents.empty()) << "block " << block;
        EXPECT_TRUE (unwired.valueEvents.empty()) << "block " << block;
    }
}

TEST_F (RenderFixture, BlocksFollowTheirPoolsWhenThePoolsAreSizedAgain)
{
    auto& hosted = add (std::make_unique<FakeHostedProcessor> (false, false, false, 2, 2)); // 1
    auto& source = add (std::make_unique<SourceBlock> (1, 0));                              // 2
    auto& recorder = add (std::make_unique<RecordingBlock> (2, 1, 0));                      // 3
    connect (1, 0, 3, 0);
    connect (2, midi, 3, midi);
    hosted.addToAudio = 0.5f;
    prepare (64);
    render (64);

    // The pools move to new storage; the next block must render into it, not the old one.
    auto& s = *graph.getRenderSequenceFloat();
    {
        // Rendering takes the same lock, so no block can run while the pools are being moved.
        const juce::ScopedLock sl (graph.getCallbackLock());
        s.prepareBuffers (2048);
    }
    // Position 1500 lies far outside the 64 samples prepared at first, so it can arrive only if
    // the sequence now works with the larger size.
    source.nextMidi = noteAt (61, 1500);
    recorder.clearRecords();
    render (2048);

    int slot = -1;
    for (int i = 0; i < s.getNumOps(); ++i)
        if (auto* p = dynamic_cast<GraphRenderSequence<float>::ProcessOp*> (s.getOp (i)))
            if (p->node->nodeID == 3)
                slot = p->audioChannelsToUse[0];
    // The slot stays at -1 when node 3 has no process operation; the assertion then stops the test
    // before the buffer is read with it.
    ASSERT_GT (slot, 0);
    // The last sample of the enlarged buffer has to be written too, not just the first 64.
    EXPECT_EQ (s.renderingBuffer.getSample (slot, 2047), 0.5f);
    // One entry means one call: after the resize, 2048 samples are a single slice and not 32
    // slices of 64.
    EXPECT_EQ (recorder.firstSamples, (std::vector<float> { 0.5f }));
    EXPECT_EQ (recorder.midiEvents, (std::vector<RecordingBlock::MidiEvent> { noteEvent (0, 1500, 61) }));
}

TEST_F (RenderFixture, EveryNodeGetsAViewOfItsOwnChannelsThatIsNotMarkedClear)
{
    // A chain of nodes working in place on one slot: the view the first one cleared, and so
    // marked clear, must not reach the next one marked clear, whose clear would be skipped.
    auto& source = add (std::make_unique<FakeHostedProcessor> (false, false, false, 0, 1)); // 1
    auto& first = add (std::make_unique<ClearingProcessor>());                               // 2
    auto& second = add (std::make_unique<ClearingProcessor>());                              // 3
    auto& adder = add (std::make_unique<FakeHostedProcessor> (false, false, false, 1, 1));  // 4
    auto& third = add (std::make_unique<ClearingProcessor>());                               // 5
    auto& recorder = add (std::make_unique<RecordingBlock> (1, 0, 0));                       // 6
    connect (1, 0, 2, 0);
    connect (2, 0, 3, 0);
    connect (3, 0, 4, 0);
    connect (4, 0, 5, 0);
    connect (5, 0, 6, 0);
    source.addToAudio = 0.5f;
    // The 0.25 added between the clearing nodes is what gives a skipped clear away: if node 5 got
    // a view already marked clear, its clear() would do nothing and 0.25 would reach the recorder
    // instead of 0.
    adder.addToAudio = 0.25f;
    prepare (64);

    // The lengths run 64, 40, 64, so the views are also resized between blocks, which must not
    // leave them marked clear.
    for (int block = 0; block < 3; ++block)
        render (block == 1 ? 40 : 64);

    for (auto* p : { &first, &second, &third })
    {
        EXPECT_EQ (p->enteredClear, (std::vector<bool> { false, false, false }));
        EXPECT_EQ (p->lastNumChannels, 1);
        EXPECT_EQ (p->lastNumSamples, 64);
    }
    EXPECT_EQ (recorder.firstSamples, (std::vector<float> { 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ (recorder.blockSizes, (std::vector<int> { 64, 40, 64 }));
}

TEST_F (RenderFixture, MergedWiresFollowTheirPoolsWhenThePoolsAreSizedAgain)
{
    auto& first = add (std::make_unique<SourceBlock> (1, 0));          // 1
    auto& second = add (std::make_unique<SourceBlock> (1, 0));         // 2
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 0)); // 3
    connect (1, midi, 3, midi);
    connect (2, midi, 3, midi);
    prepare (64);
    render (64);

    auto& s = *graph.getRenderSequenceFloat();
    {
        // As above, the lock keeps rendering out while the storage moves.
        const juce::ScopedLock sl (graph.getCallbackLock());
        s.prepareBuffers (2048);
    }
    first.nextMidi = noteAt (61, 1500);
    second.nextMidi = noteAt (62, 20);
    recorder.clearRecords();
    render (2048);
    // The first wire's note lies at 1500 and the second's at 20, so the right order needs a real
    // merge by position. Putting one wire's events after the other's would give 61 before 62.
    EXPECT_EQ (recorder.midiEvents, (std::vector<RecordingBlock::MidiEvent> { noteEvent (0, 20, 62), noteEvent (0, 1500, 61) }));
}

TEST_F (RenderFixture, ABlockBypassedThroughItsNodeIsRenderedBypassed)
{
    auto& source = add (std::make_unique<SourceBlock> (1, 0));         // 1
    add (std::make_unique<NoticeBlock> (0, 1, 0, 0, 1, 0));            // 2
    auto& recorder = add (std::make_unique<RecordingBlock> (0, 1, 0)); // 3
    connect (1, midi, 2, midi);
    connect (2, midi, 3, midi);
    prepare (64);

    // A bypassed block's inputs inside the block are consumed: nothing passes.
    auto* node = graph.getNodeForId (2);
    // On, off and on again: the middle round shows that the note does get through when the block
    // is active, so the empty records in the other two are due to the bypass. No prepare() is
    // needed in between.
    for (bool bypassed : { true, false, true })
    {
        node->setBypassed (bypassed);
        source.nextMidi = noteAt (62, 9);
        recorder.clearRecords();
        render (64);
        EXPECT_EQ (recorder.midiEvents.empty(), bypassed) << "bypassed " << bypassed;
    }
}

//==============================================================================
namespace
{
/** Passes its input on in place and appends one note of its own at a fixed position, after
    the events already there: which nodes ran, and in what order, reads off the output. */
class StampingBlock : public ConfigurableBlock
{
public:
    // One MIDI input and one MIDI output, so that both can be the same buffer.
    explicit StampingBlock (int noteToAdd) : ConfigurableBlock ("Stamp"), note (noteToAdd)
    {
        setCounts (0, 1, 0, 0, 1, 0);
    }

    void processPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>&) override
    {
        const juce::uint8 bytes[] { 0x90, (juce::uint8) note, 100 };
        // Writes into the buffer that holds the input, which is also the output. The three bytes
        // go in at position 5, behind events already at 5, so a chain of stamps 1, 2, 3 reads in
        // that order.
        MidiBufferTools::OrderedInserter (*midi.getUnchecked (0)).add (bytes, 3, 5);
    }

    const int note;
};
} // namespace

TEST_F (RenderFixture, ChainsAndBranchesKeepTheirOwnEventsInNodeOrder)
{
    // A source feeds two chains (its buffer is needed by both), the first chain also feeds a
    // recorder halfway; both chains end in one recorder input. Every stamp lies at the same
    // position, so the order of the events is the order in which the nodes ran.
    struct Case { int chainA, chainB; };
    for (auto c : { Case { 1, 1 }, Case { 3, 0 }, Case { 40, 25 } })
    {
        graph.clear();
        auto& source = add (std::make_unique<SourceBlock> (1, 0)); // 1
        auto& middle = add (std::make_unique<RecordingBlock> (0, 1, 0));
        auto& end = add (std::make_unique<RecordingBlock> (0, 1, 0));
        // The recorders are added right after the source, so they hold 2 and 3 although they come
        // last in the signal path. The chains begin at 4.
        const NodeID middleId = 2, endId = 3;

        // Builds a chain that starts at the source and returns its last node. With length 0 that
        // is node 1, the source itself, so the wire to the recorder then comes straight from it.
        auto addChain = [&] (int length, int firstNote)
        {
            NodeID previous = 1;
            for (int i = 0; i < length; ++i)
            {
                NodeID id;
                add (std::make_unique<StampingBlock> (firstNote + i), id);
                connect (previous, midi, id, midi);
                previous = id;
            }
            return previous;
        };
        const NodeID lastA = addChain (c.chainA, 1);
        connect (lastA, midi, middleId, midi);
        // Chain A stamps notes from 1 and chain B from 64. At the longest these are 1 to 40 and 64
        // to 88, so they overlap neither each other nor the source's note 120.
        const NodeID lastB = addChain (c.chainB, 64);
        connect (lastA, midi, endId, midi);
        connect (lastB, midi, endId, midi);
        prepare (64);

        // The second block shows that stamps from the first do not stay in the buffers.
        for (int block = 0; block < 2; ++block)
        {
            source.nextMidi = noteAt (120, 5);
            middle.clearRecords();
            end.clearRecords();
            render (64);

            // Both branches begin with the source's note, so the end recorder sees note 120 twice,
            // once per wire. That fails if one chain stamps into a buffer the other still needs.
            std::vector<RecordingBlock::MidiEvent> alongA { noteEvent (0, 5, 120) }, alongB { noteEvent (0, 5, 120) };
            for (int i = 0; i < c.chainA; ++i)
                alongA.push_back (noteEvent (0, 5, 1 + i));
            for (int i = 0; i < c.chainB; ++i)
                alongB.push_back (noteEvent (0, 5, 64 + i));

            EXPECT_EQ (middle.midiEvents, alongA) << c.chainA << "/" << c.chainB << " block " << block;
            // The two wires into one input: the events of the wire listed first (the lower
            // source node) before the other's.
            auto both = lastA < lastB ? alongA : alongB;
            const auto& second = lastA < lastB ? alongB : alongA;
            both.insert (both.end(), second.begin(), second.end());
            EXPECT_EQ (end.midiEvents, both) << c.chainA << "/" << c.chainB << " block " << block;
        }
    }
}

TEST_F (RenderFixture, OperationsAddedAfterThePoolsWerePreparedStillRun)
{
    // A sequence walks its operations whether or not it knows their memory ahead.
    GraphRenderSequence<float> sequence;
    sequence.numMidiBuffersNeeded = 3;
    // The order of adding is the order of running: slot 1 is copied to slot 2, slot 0 is merged
    // into slot 2, and then slot 1 is cleared. Clearing it earlier would lose note 31.
    sequence.addCopyMidiBufferOp (1, 2);
    sequence.prepareBuffers (64);
    sequence.addAddMidiBufferOp (0, 2);
    sequence.addClearMidiBufferOp (1);

    for (int round = 0; round < 2; ++round)
    {
        // Both inputs are set anew in each round, because the clear operation has emptied slot 1
        // by the end of the round before.
        sequence.midiBuffers.getReference (0) = noteAt (30, 4);
        sequence.midiBuffers.getReference (1) = noteAt (31, 2);
        juce::AudioBuffer<float> audio (1, 64);
        juce::MidiBuffer caller;
        sequence.perform (audio, caller, nullptr);

        std::vector<std::pair<int, int>> got;
        for (const auto meta : sequence.midiBuffers.getReference (2))
            got.emplace_back (meta.samplePosition, meta.data[1]);
        // The copy brings in note 31 at 2 and the merge adds note 30 at 4. The result is the same
        // in the second round because the copy replaces what slot 2 held instead of adding to it.
        EXPECT_EQ (got, (std::vector<std::pair<int, int>> { { 2, 31 }, { 4, 30 } })) << round;
        // Shows that the clear operation ran as well, the last of the two added after
        // prepareBuffers().
        EXPECT_TRUE (sequence.midiBuffers.getReference (1).isEmpty()) << round;
    }
}
