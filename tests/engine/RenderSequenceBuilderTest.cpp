#include <gtest/gtest.h>
#include <chrono>
#include <random>
#include <set>
#include <sys/resource.h>

#include "engine/EngineTestProcessors.h"
#include "engine/GraphFixture.h"
#include "engine/GraphRenderSequence.h"
#include "engine/RenderSequenceBuilder.h"
#include "support/AllocationCounter.h"
#include "support/OwnProcess.h"
#include "support/TestSupport.h"
#include "support/PortKinds.h"

using namespace brivota;
using Graph = AudioProcessorGraph;
using NodeID = Graph::NodeID;
using Sequence = GraphRenderSequence<float>;
using Op = Sequence::OpInfo;
using brivota::test::FakeHostedProcessor;
using brivota::test::NoticeBlock;
using brivota::test::pumpUntil;

namespace
{

Graph::Connection wire (NodeID s, int a, NodeID d, int b, bool isMutable = false)
{
    return brivota::test::makeWire (s, a, d, b, isMutable);
}

std::unique_ptr<FakeHostedProcessor> audioNode (int ins, int outs, int latency = 0)
{
    auto p = std::make_unique<FakeHostedProcessor> (false, false, false, ins, outs);
    p->setLatencySamples (latency);
    return p;
}

std::unique_ptr<NoticeBlock> midiBlock (int ins, int outs)
{
    return std::make_unique<NoticeBlock> (0, ins, 0, 0, outs, 0);
}

/** Builds the graph's sequences as the rebuild does. */
Sequence& build (Graph& graph, int blockSize = 512)
{
    graph.setRateAndBufferSizeDetails (48000.0, blockSize);
    graph.prepareToPlay (48000.0, blockSize);
    EXPECT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    return *graph.getRenderSequenceFloat();
}

Sequence::ProcessOp& processOpOf (Sequence& s, NodeID id)
{
    for (int i = 0; i < s.getNumOps(); ++i)
        if (auto* p = dynamic_cast<Sequence::ProcessOp*> (s.getOp (i)))
            if (p->node->nodeID == id)
                return *p;
    throw std::runtime_error ("no process op for node " + std::to_string (id));
}

std::vector<NodeID> processOrder (Sequence& s)
{
    std::vector<NodeID> order;
    for (auto& op : s.getOpInfos())
        if (op.kind == Op::process)
            order.push_back (op.node);
    return order;
}

int countOps (Sequence& s, Op::Kind kind)
{
    int n = 0;
    for (auto& op : s.getOpInfos())
        n += op.kind == kind ? 1 : 0;
    return n;
}
} // namespace

TEST (RenderSequenceBuilder, AudioChainReusesTheSlotWithoutCopy)
{
    Graph graph;
    graph.addNode (audioNode (2, 2), 2); // B, stored first
    graph.addNode (audioNode (0, 2), 1); // A
    ASSERT_TRUE (graph.addConnection (wire (1, 0, 2, 0)));

    auto& s = build (graph);
    EXPECT_EQ (processOrder (s), (std::vector<NodeID> { 1, 2 }));

    auto& a = processOpOf (s, 1);
    auto& b = processOpOf (s, 2);
    EXPECT_EQ (b.audioChannelsToUse[0], a.audioChannelsToUse[0]);
    EXPECT_EQ (countOps (s, Op::copyChannel), 0);

    // B's unwired input 1 is below its output count: a slot of its own, cleared first.
    const int b1 = b.audioChannelsToUse[1];
    EXPECT_NE (b1, 0);
    EXPECT_TRUE (s.getOpInfos().contains (Op { Op::clearChannel, -1, b1 }));
}

TEST (RenderSequenceBuilder, UnwiredInputsAboveTheOutputCountReadTheEmptySlot)
{
    Graph graph;
    graph.addNode (audioNode (3, 1));
    auto& s = build (graph);

    auto& op = processOpOf (s, 1);
    ASSERT_EQ (op.totalChans, 3);
    EXPECT_NE (op.audioChannelsToUse[0], 0);
    EXPECT_EQ (op.audioChannelsToUse[1], 0);
    EXPECT_EQ (op.audioChannelsToUse[2], 0);
    EXPECT_EQ (s.getOpInfos().getFirst(), (Op { Op::clearChannel, -1, op.audioChannelsToUse[0] }));
}

TEST (RenderSequenceBuilder, TwoMidiWiresIntoOneInputGiveOneReuseAndOneAdd)
{
    Graph graph;
    graph.addNode (midiBlock (1, 1)); // 1
    graph.addNode (midiBlock (1, 1)); // 2
    graph.addNode (midiBlock (1, 1)); // 3
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 3, midi)));
    ASSERT_TRUE (graph.addConnection (wire (2, midi, 3, midi)));

    auto& s = build (graph);
    EXPECT_EQ (processOrder (s), (std::vector<NodeID> { 1, 2, 3 }));

    auto& one = processOpOf (s, 1);
    auto& two = processOpOf (s, 2);
    auto& three = processOpOf (s, 3);
    EXPECT_EQ (countOps (s, Op::copyMidi), 0);
    EXPECT_EQ (countOps (s, Op::addMidi), 1);
    // Node 1's buffer is reused in place and node 2's is added into it.
    EXPECT_EQ (three.midiBuffersToUse[0], one.midiBuffersToUse[0]);
    EXPECT_TRUE (s.getOpInfos().contains (Op { Op::addMidi, two.midiBuffersToUse[0], one.midiBuffersToUse[0] }));
    for (auto* op : { &one, &two, &three })
        EXPECT_NE (op->midiBuffersToUse[0], 0) << "a block's MIDI input never gets slot 0";
}

TEST (RenderSequenceBuilder, MidiSourceNeededLaterIsCopied)
{
    Graph graph;
    graph.addNode (midiBlock (1, 1)); // 1 feeds both 2 and 3
    graph.addNode (midiBlock (1, 1));
    graph.addNode (midiBlock (1, 1));
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 2, midi)));
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 3, midi)));

    auto& s = build (graph);
    auto& one = processOpOf (s, 1);
    auto& two = processOpOf (s, 2);
    auto& three = processOpOf (s, 3);
    // Node 2 runs in place on a copy; node 3, the last user, takes the original.
    EXPECT_NE (two.midiBuffersToUse[0], one.midiBuffersToUse[0]);
    EXPECT_TRUE (s.getOpInfos().contains (Op { Op::copyMidi, one.midiBuffersToUse[0], two.midiBuffersToUse[0] }));
    EXPECT_EQ (three.midiBuffersToUse[0], one.midiBuffersToUse[0]);
}

TEST (RenderSequenceBuilder, LatencyIsCompensatedOnTheShorterPathOnly)
{
    Graph graph;
    graph.addNode (audioNode (0, 1, 64)); // 1: a plug-in with latency
    graph.addNode (audioNode (0, 1));     // 2: none
    graph.addNode (audioNode (2, 2));     // 3: fed by both
    graph.addNode (audioNode (2, 0));     // 4: the sink
    ASSERT_TRUE (graph.addConnection (wire (1, 0, 3, 0)));
    ASSERT_TRUE (graph.addConnection (wire (2, 0, 3, 1)));
    ASSERT_TRUE (graph.addConnection (wire (3, 0, 4, 0)));
    ASSERT_TRUE (graph.addConnection (wire (3, 1, 4, 1)));

    auto& s = build (graph);
    ASSERT_EQ (countOps (s, Op::delayChannel), 1);

    Op delay {};
    for (auto& op : s.getOpInfos())
        if (op.kind == Op::delayChannel)
            delay = op;
    EXPECT_EQ (delay.delay, 64);
    EXPECT_EQ (delay.target, processOpOf (s, 3).audioChannelsToUse[1]);
    EXPECT_EQ (delay.target, processOpOf (s, 2).audioChannelsToUse[0]);
    EXPECT_EQ (graph.getLatencySamples(), 64);
}

TEST (RenderSequenceBuilder, DelayOperationDelaysByItsLength)
{
    Sequence s;
    s.numBuffersNeeded = 2;
    s.addDelayChannelOp (1, 3);
    s.prepareBuffers (8);

    float* channels[2] = { s.renderingBuffer.getWritePointer (0), s.renderingBuffer.getWritePointer (1) };
    for (int i = 0; i < 8; ++i)
        channels[1][i] = (float) (i + 1);
    const Sequence::Context context { channels, s.midiBuffers.getRawDataPointer(), s.valueBuffers.getRawDataPointer(), nullptr, 8 };
    s.getOp (0)->perform (context);
    const float expected[] = { 0, 0, 0, 1, 2, 3, 4, 5 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (channels[1][i], expected[i]) << i;

    for (int i = 0; i < 8; ++i)
        channels[1][i] = 10.0f;
    s.getOp (0)->perform (context); // carries the tail of the last block
    EXPECT_EQ (channels[1][0], 6.0f);
    EXPECT_EQ (channels[1][2], 8.0f);
    EXPECT_EQ (channels[1][3], 10.0f);
}

TEST (RenderSequenceBuilder, FeedbackWireReadsAnEmptyBufferOfItsOwn)
{
    Graph graph;
    graph.addNode (midiBlock (1, 1)); // 1
    graph.addNode (midiBlock (1, 1)); // 2
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 2, midi)));
    ASSERT_TRUE (graph.addConnection (wire (2, midi, 1, midi)));

    auto& s = build (graph);
    const auto order = processOrder (s);
    ASSERT_EQ (order.size(), 2u);

    // The first node's input comes from the node after it: a cleared slot, never slot 0.
    auto& first = processOpOf (s, order[0]);
    EXPECT_NE (first.midiBuffersToUse[0], 0);
    EXPECT_TRUE (s.getOpInfos().contains (Op { Op::clearMidi, -1, first.midiBuffersToUse[0] }));

    // Rendering works and the sequence stays in place.
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer buffer;
    s.perform (audio, buffer, nullptr);

    // An audio input fed from later and also written by its node gets a cleared slot, not slot 0.
    Graph audioGraph;
    audioGraph.addNode (audioNode (1, 1)); // 1
    audioGraph.addNode (audioNode (1, 1)); // 2
    ASSERT_TRUE (audioGraph.addConnection (wire (1, 0, 2, 0)));
    ASSERT_TRUE (audioGraph.addConnection (wire (2, 0, 1, 0)));
    auto& as = build (audioGraph);
    auto& firstAudio = processOpOf (as, processOrder (as)[0]);
    EXPECT_NE (firstAudio.audioChannelsToUse[0], 0);

    // A single input fed from later at or above the output count reads the empty slot.
    Graph sink;
    sink.addNode (audioNode (1, 1)); // 1
    sink.addNode (audioNode (2, 1)); // 2: feeds 1, so it runs first
    ASSERT_TRUE (sink.addConnection (wire (2, 0, 1, 0)));
    ASSERT_TRUE (sink.addConnection (wire (1, 0, 2, 1)));
    auto& ss = build (sink);
    EXPECT_EQ (processOrder (ss), (std::vector<NodeID> { 2, 1 }));
    EXPECT_EQ (processOpOf (ss, 2).audioChannelsToUse[1], 0);
}

TEST (RenderSequenceBuilder, ValuePortsOfHostedPluginsAndBlocks)
{
    Graph graph;
    graph.addNode (std::make_unique<NoticeBlock> (0, 0, 0, 0, 0, 2)); // 1: two value outputs
    graph.addNode (std::make_unique<FakeHostedProcessor>());          // 2: hosted
    ASSERT_TRUE (graph.addConnection (wire (1, value, 2, value)));
    ASSERT_TRUE (graph.addConnection (wire (1, value + 1, 2, value + 1)));

    auto& s = build (graph);
    auto& block = processOpOf (s, 1);
    auto& hosted = processOpOf (s, 2);
    EXPECT_EQ (block.numValue, 2);
    EXPECT_EQ (hosted.numValue, 2);
    EXPECT_EQ (hosted.numMidi, 1);
    EXPECT_EQ (hosted.valueBuffersToUse[0], block.valueBuffersToUse[0]);
    EXPECT_EQ (hosted.valueBuffersToUse[1], block.valueBuffersToUse[1]);
    EXPECT_EQ (countOps (s, Op::clearValue), 2); // the block's two outputs start empty
}

TEST (RenderSequenceBuilder, MixedKindWireReadsNoSlotOfAnotherPool)
{
    Graph graph;
    graph.addNode (std::make_unique<NoticeBlock> (0, 0, 0, 0, 0, 1)); // 1: value output
    graph.addNode (audioNode (1, 1));                                 // 2: audio input
    Graph::Connection c = wire (1, value, 2, 0);
    c.isMutable = true;
    ASSERT_TRUE (graph.addConnection (c));

    auto& s = build (graph);
    auto& audio = processOpOf (s, 2);
    EXPECT_NE (audio.audioChannelsToUse[0], 0);
    EXPECT_TRUE (s.getOpInfos().contains (Op { Op::clearChannel, -1, audio.audioChannelsToUse[0] }));
}

TEST (RenderSequenceBuilder, PoolsAreReservedAfterPrepareBuffers)
{
    Graph graph;
    graph.addNode (midiBlock (1, 2));
    graph.addNode (std::make_unique<NoticeBlock> (0, 0, 2, 0, 0, 2));
    auto& s = build (graph, 256);

    EXPECT_EQ (s.midiBuffers.size(), s.numMidiBuffersNeeded);
    EXPECT_EQ (s.valueBuffers.size(), s.numValueBuffersNeeded);
    EXPECT_EQ (s.renderingBuffer.getNumChannels(), s.numBuffersNeeded + 1);
    EXPECT_EQ (s.renderingBuffer.getNumSamples(), 256);
    ASSERT_GE (s.midiBuffers.size(), 3);
    ASSERT_GE (s.valueBuffers.size(), 3);

    const juce::uint8 note[] = { 0x90, 60, 100 };
    brivota::test::ScopedAllocationCounter allocations;
    for (auto& b : s.midiBuffers)
        for (int i = 0; i < 512 / 6; ++i)
            b.addEvent (note, 3, i); // 6 bytes per event with its header
    for (auto& b : s.valueBuffers)
        for (int i = 0; i < 512; ++i)
            b.add (0.5, i);
    EXPECT_EQ (allocations.getCount(), 0);
}

TEST (RenderSequenceBuilder, LargeGraphsBuildFast)
{
    for (int n : { 100, 1000 })
    {
        Graph graph;
        for (int i = 0; i < n; ++i)
            graph.addNode (midiBlock (1, 1), (NodeID) (n - i)); // stored against the flow
        for (int i = 1; i < n; ++i)
            ASSERT_TRUE (graph.addConnection (wire ((NodeID) i, midi, (NodeID) (i + 1), midi)));

        graph.setRateAndBufferSizeDetails (48000.0, 512);
        const auto start = std::chrono::steady_clock::now();
        GraphRenderSequence<float> s;
        RenderSequenceBuilder<float> builder (graph, s);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        std::cout << "[ build ] chain of " << n << " nodes: " << seconds * 1000.0 << " ms" << std::endl;
        EXPECT_LT (seconds, 1.0);

        auto order = processOrder (s);
        ASSERT_EQ ((int) order.size(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (order[(size_t) i], (NodeID) (i + 1));
        EXPECT_LE (s.numMidiBuffersNeeded, 3); // a chain runs in place
    }

    // Fan-out and fan-in through 500 parallel nodes.
    Graph graph;
    graph.addNode (midiBlock (1, 1), 1);
    graph.addNode (midiBlock (1, 1), 2);
    for (NodeID i = 3; i < 503; ++i)
    {
        graph.addNode (midiBlock (1, 1), i);
        ASSERT_TRUE (graph.addConnection (wire (1, midi, i, midi)));
        ASSERT_TRUE (graph.addConnection (wire (i, midi, 2, midi)));
    }
    const auto start = std::chrono::steady_clock::now();
    GraphRenderSequence<float> s;
    RenderSequenceBuilder<float> builder (graph, s);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::cout << "[ build ] fan-out/fan-in of 502 nodes: " << seconds * 1000.0 << " ms" << std::endl;
    EXPECT_LT (seconds, 1.0);
    auto order = processOrder (s);
    EXPECT_EQ (order.front(), 1u);
    EXPECT_EQ (order.back(), 2u);
}

TEST (RenderSequenceBuilder, OrderIsThatOfInsertingEachNodeBeforeTheFirstItFeeds)
{
    // The order found through the graph's strongly connected parts must be the one the
    // insertion rule gives, node for node, also with feedback loops and nodes stored in any
    // order: checked against the rule itself on random graphs.
    std::mt19937 random (1234);
    for (int round = 0; round < 60; ++round)
    {
        Graph graph;
        const int n = 2 + (int) (random() % 40);
        std::vector<NodeID> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back (graph.addNode (midiBlock (1, 1), (NodeID) (1 + random() % 200))->nodeID);

        const int numWires = (int) (random() % (size_t) (2 * n));
        const bool withLoops = round % 3 != 0;
        for (int w = 0; w < numWires; ++w)
        {
            auto a = (size_t) (random() % (size_t) n), b = (size_t) (random() % (size_t) n);
            if (! withLoops && a > b)
                std::swap (a, b); // only forward wires: a DAG
            if (a != b)
                graph.addConnection (wire (ids[a], midi, ids[b], midi));
        }

        juce::Array<Graph::Node*> expected;
        for (auto* node : graph.getNodes())
        {
            int position = expected.size();
            for (int p = 0; p < expected.size(); ++p)
                if (graph.isAnInputTo (*node, *expected[p]))
                {
                    position = p;
                    break;
                }
            expected.insert (position, node);
        }

        const auto ordered = RenderSequenceBuilder<float>::orderNodes (graph.getNodes());
        ASSERT_EQ (std::vector<Graph::Node*> (ordered.begin(), ordered.end()), std::vector<Graph::Node*> (expected.begin(), expected.end()))
            << "round " << round << ", " << n << " nodes, " << numWires << " wires";
    }
}

TEST (RenderSequenceBuilder, ARebuildTakesOverTheBuffersOfTheSequenceItReplaces)
{
    // A fan of 40 parallel blocks holds 40 MIDI slots at once.
    Graph graph;
    graph.addNode (midiBlock (1, 1), 1);
    graph.addNode (midiBlock (1, 1), 2);
    for (NodeID i = 3; i < 43; ++i)
    {
        graph.addNode (midiBlock (1, 1), i);
        ASSERT_TRUE (graph.addConnection (wire (1, midi, i, midi)));
        ASSERT_TRUE (graph.addConnection (wire (i, midi, 2, midi)));
    }
    auto& before = build (graph, 64);
    ASSERT_GE (before.numMidiBuffersNeeded, 40);

    std::set<const void*> storage;
    for (auto& b : before.midiBuffers)
    {
        b.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3); // left over
        storage.insert (b.data.begin());
    }
    // The sequence's own buffers go to the spares with the pools'.
    const int pooled = (int) storage.size();
    for (auto* own : { &before.currentMidiOutputBuffer, &before.tempMIDI, &before.hostMidiOutput, &before.mergeScratch })
        storage.insert (own->data.begin());

    // Edits that leave the wiring as it was: each new sequence needs as many buffers. A new
    // sequence is built while the one it replaces still renders, so it takes the buffers of
    // the sequence replaced the edit before.
    auto edit = [&graph]
    {
        ASSERT_TRUE (graph.addConnection (wire (3, midi, 4, midi)));
        ASSERT_TRUE (graph.removeConnection (wire (3, midi, 4, midi)));
        ASSERT_TRUE (pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0; }));
    };
    edit();
    edit();
    auto& after = *graph.getRenderSequenceFloat();
    ASSERT_EQ (after.numMidiBuffersNeeded, pooled);

    for (auto& b : after.midiBuffers)
    {
        EXPECT_EQ (storage.count (b.data.begin()), 1u) << "a buffer of the new sequence was allocated anew";
        EXPECT_TRUE (b.isEmpty());
    }
}

namespace
{
long pagesTouchedFirst()
{
    rusage u {};
    getrusage (RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

/** For a process of its own: the pages the first rebuild after a prepare of a chain of 3,000
    blocks touches for the first time, against those of a later rebuild; what went wrong, empty
    when it touched few. */
juce::String firstRebuildTouchesFewFreshPages()
{
    constexpr int n = 3000;
    Graph graph;
    for (int i = 1; i <= n; ++i)
        graph.addNode (midiBlock (1, 1), (NodeID) i);
    for (int i = 1; i < n; ++i)
        if (! graph.addConnection (wire ((NodeID) i, midi, (NodeID) (i + 1), midi)))
            return "a wire was refused";
    build (graph, 512);

    const auto rebuildPages = [&graph]
    {
        graph.addConnection (wire (1, midi, 3, midi));
        graph.removeConnection (wire (1, midi, 3, midi));
        const long before = pagesTouchedFirst();
        graph.handleAsyncUpdate();
        return pagesTouchedFirst() - before;
    };
    const long first = rebuildPages(), later = rebuildPages();

    // Each fresh page costs a fault, on some machines tens of microseconds: the first rebuild
    // used to touch a page for every dozen blocks, the later ones none.
    if (first > 16 || later > 16)
        return "the first rebuild touched " + juce::String (first) + " fresh pages, a later one " + juce::String (later);
    return {};
}
} // namespace

TEST (RenderSequenceBuilder, TheFirstRebuildAfterAPrepareTouchesAsFewFreshPagesAsTheLaterOnes)
{
   #if BRIVOTA_SANITIZED
    GTEST_SKIP() << "a sanitizer's allocator holds freed memory back, so every rebuild meets fresh pages";
   #endif
    // In a process of its own: what the heap of the test program already holds says nothing.
    EXPECT_IN_OWN_PROCESS (120, [] { return firstRebuildTouchesFewFreshPages(); });
}
