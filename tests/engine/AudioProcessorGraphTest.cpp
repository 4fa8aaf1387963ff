/*
 * Checks the processor graph as a data structure and as a running processor: node numbering and
 * ownership, the rules for wires, renumbering and removal, path queries, and then preparing,
 * rendering, bypass, properties and the count of dropped events. Nodes are numbered from 1 in the
 * order they are added, and the tests name them by these numbers. A channel number also carries
 * the port's kind: audio counts from 0, MIDI from 4096 and value from 8192. Rebuilds, port notices
 * and change messages arrive through the message loop, so tests that depend on them pump it before
 * they look.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <random>
#include <thread>

#include "engine/AudioProcessorGraph.h"
#include "engine/EngineTestProcessors.h"
#include "engine/GraphFixture.h"
#include "framework/MidiBufferTools.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/PortKinds.h"

using namespace brivota;
using Graph = AudioProcessorGraph;
using NodeID = Graph::NodeID;
using brivota::test::ConfigurableBlock;
using brivota::test::FakeHostedProcessor;
using brivota::test::NoticeBlock;
using brivota::test::pumpMessages;
using brivota::test::pumpUntil;

namespace
{

// The counts go audio, MIDI, value, first for the inputs and then for the outputs. The rule tables
// below depend on that order, since the ports a block has decide which wires are accepted.
std::unique_ptr<NoticeBlock> makeBlock (int audioIn, int midiIn, int valueIn, int audioOut, int midiOut, int valueOut)
{
    return std::make_unique<NoticeBlock> (audioIn, midiIn, valueIn, audioOut, midiOut, valueOut);
}

/** A block with two of each port kind on both sides. */
std::unique_ptr<NoticeBlock> makeFullBlock() { return makeBlock (2, 2, 2, 2, 2, 2); }

// Takes source node, source channel, destination node and destination channel. An ordinary wire is
// the default; a mutable one skips the check of kinds when it is added.
Graph::Connection wire (NodeID s, int a, NodeID d, int b, bool isMutable = false)
{
    return brivota::test::makeWire (s, a, d, b, isMutable);
}

// Pumps the message loop until the graph reports itself prepared, so call it from the test's own
// thread. The assertion returns from this helper alone: after a failure the calling test still
// goes on.
void prepareGraph (Graph& graph, double rate = 48000.0, int blockSize = 512)
{
    graph.setRateAndBufferSizeDetails (rate, blockSize);
    graph.prepareToPlay (rate, blockSize);
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared(); }));
}
} // namespace

//==============================================================================
TEST (AudioProcessorGraph, NameAndCapabilities)
{
    Graph graph;
    EXPECT_EQ (graph.getName(), "MIDI Graph");
    EXPECT_TRUE (graph.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (graph.acceptsMidi());
    EXPECT_TRUE (graph.producesMidi());
}

// An ID that is asked for is used if it is free and not reserved; otherwise the node gets the
// highest number so far plus one. A lower free ID, such as 5 after 11, does not set the count
// back.
TEST (AudioProcessorGraph, NodeIdAllocation)
{
    Graph graph;
    EXPECT_EQ (graph.addNode (makeFullBlock())->nodeID, 1u);
    EXPECT_EQ (graph.addNode (makeFullBlock(), 10)->nodeID, 10u);
    EXPECT_EQ (graph.addNode (makeFullBlock())->nodeID, 11u);
    EXPECT_EQ (graph.addNode (makeFullBlock(), 5)->nodeID, 5u);   // below the last: accepted as is
    EXPECT_EQ (graph.addNode (makeFullBlock(), 10)->nodeID, 12u); // taken: last + 1
    // A reserved ID is not handed out on request. The node gets the next ordinary number, here 12
    // + 1.
    EXPECT_EQ (graph.addNode (makeFullBlock(), Graph::firstReservedNodeID)->nodeID, 13u);
    EXPECT_EQ (graph.getLastNodeID(), 13u);

    EXPECT_EQ (graph.addNode (nullptr), nullptr);
    // The graph is a local variable, so the refusal has to let go of this unique_ptr without
    // deleting what it points to; a delete here would destroy the object under test.
    EXPECT_EQ (graph.addNode (std::unique_ptr<juce::AudioProcessor> (&graph)), nullptr); // not itself

    graph.clear();
    EXPECT_EQ (graph.getNumNodes(), 0);
    // Clearing a graph that had nodes starts the numbering again at 1, unlike the case below.
    EXPECT_EQ (graph.addNode (makeFullBlock())->nodeID, 1u);

    // An empty graph is left alone: numbering goes on after nodes removed one by one.
    Graph other;
    other.addNode (makeFullBlock());
    other.addNode (makeFullBlock());
    other.removeNode (1);
    other.removeNode (2);
    other.clear();
    // Both nodes were removed singly, so clear() found nothing to do and the count stayed at 2.
    EXPECT_EQ (other.addNode (makeFullBlock())->nodeID, 3u);
}

TEST (AudioProcessorGraph, SameProcessorTwiceIsRefusedAndTheFirstNodeKeepsIt)
{
    Graph graph;
    auto block = makeFullBlock();
    auto* raw = block.get();
    auto node = graph.addNode (std::move (block));
    ASSERT_NE (node, nullptr);

    // This second unique_ptr claims a block that the first node already owns. The refusal must
    // release it and not delete it, or the node would be left with a dangling processor, which the
    // last two checks would touch.
    EXPECT_EQ (graph.addNode (std::unique_ptr<juce::AudioProcessor> (raw)), nullptr);
    EXPECT_EQ (graph.getNumNodes(), 1);
    EXPECT_EQ (graph.addNode (makeFullBlock())->nodeID, 3u); // the refused call used up ID 2
    EXPECT_EQ (node->getProcessor(), raw);
    EXPECT_EQ (raw->getName(), "Notice Block"); // still alive
}

TEST (AudioProcessorGraph, RemoveNode)
{
    Graph graph;
    auto a = graph.addNode (makeFullBlock());
    auto b = graph.addNode (makeFullBlock());
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 2, midi)));

    // An unknown ID is reported by the result and changes nothing.
    EXPECT_FALSE (graph.removeNode (99));
    EXPECT_TRUE (graph.removeNode (2));
    EXPECT_EQ (graph.getNodeForId (2), nullptr);
    // The wire is recorded at both ends. Removing node 2 must also take the record out of node 1,
    // which would otherwise refer to a node that is gone.
    EXPECT_TRUE (a->outputs.isEmpty()); // its wires went with it
    EXPECT_TRUE (graph.getConnections().empty());
}

TEST (AudioProcessorGraph, ConnectionRules)
{
    Graph graph;
    graph.addNode (makeBlock (2, 1, 1, 2, 1, 2));            // 1: block
    graph.addNode (makeBlock (1, 2, 2, 0, 0, 0));            // 2: block without outputs
    graph.addNode (std::make_unique<FakeHostedProcessor>()); // 3: hosted, stereo, MIDI
    graph.addNode (std::make_unique<FakeHostedProcessor> (false, false)); // 4: hosted without MIDI
    graph.addNode (makeBlock (0, 0, 0, 0, 0, 0));            // 5: block without ports

    // Each row is one question to canConnect(). The text is printed on failure, since the numbers
    // alone do not tell which rule broke.
    struct Case { NodeID s; int a; NodeID d; int b; bool allowExisting, allowMixed, expected; const char* what; };
    const Case cases[] = {
        { 1, 0, 2, 0, true, false, true, "audio to audio" },
        { 1, 1, 2, 0, true, false, true, "second audio output" },
        { 1, 2, 2, 0, true, false, false, "audio output beyond the count" },
        { 1, 0, 2, 1, true, false, false, "audio input beyond the count" },
        { 1, midi, 2, midi + 1, true, false, true, "MIDI to second MIDI input" },
        { 1, midi + 1, 2, midi, true, false, false, "MIDI output beyond the count" },
        { 2, midi, 1, midi, true, false, false, "from a block that has no MIDI output" },
        { 1, value + 1, 2, value + 1, true, false, true, "value to value" },
        { 1, value + 2, 2, value, true, false, false, "value output beyond the count" },
        { 1, midi, 2, value, true, false, false, "mixed kinds refused" },
        { 1, value, 2, 0, true, true, true, "mixed kinds allowed" },
        { 1, 0, 1, 0, true, false, false, "node to itself" },
        { 1, -1, 2, 0, true, false, false, "negative source channel" },
        { 1, 0, 2, -5, true, false, false, "negative destination channel" },
        { 1, midi, 3, midi, true, false, true, "block to hosted plug-in MIDI" },
        { 1, midi, 4, midi, true, false, false, "hosted plug-in that takes no MIDI" },
        { 4, midi, 1, midi, true, false, false, "hosted plug-in that makes no MIDI" },
        { 3, 1, 1, 1, true, false, true, "hosted stereo output" },
        { 4, value + 1, 1, value, true, false, true, "hosted plug-in parameter output" },
        { 1, value + 1, 4, value + 1, true, false, true, "hosted plug-in parameter input" },
        { 1, value, 4, value + 2, true, false, false, "hosted plug-in has two value inputs" },
        { 1, 0, 5, 0, true, false, false, "block without inputs" },
        { 1, 0, 9, 0, true, false, false, "missing node" },
    };

    // canConnect() just answers and adds nothing, so the rows do not influence each other. No wire
    // exists yet either, which is why the flag for existing wires gets its own checks below.
    for (auto& c : cases)
        EXPECT_EQ (graph.canConnect (wire (c.s, c.a, c.d, c.b), c.allowExisting, c.allowMixed), c.expected) << c.what;

    ASSERT_TRUE (graph.addConnection (wire (1, midi, 2, midi)));
    EXPECT_FALSE (graph.canConnect (wire (1, midi, 2, midi), false, false)) << "existing wire";
    EXPECT_TRUE (graph.canConnect (wire (1, midi, 2, midi), true, false)) << "existing wire allowed";

    // addConnection checks the rules unless the wire is mutable.
    EXPECT_FALSE (graph.addConnection (wire (2, midi, 1, midi)));
    EXPECT_FALSE (graph.addConnection (wire (1, value, 2, 0)));
    // The same wire was refused a line earlier for its mixed kinds; being mutable lets it through.
    // The next two lines show what that does not excuse: a node wired to itself and a node that
    // does not exist.
    EXPECT_TRUE (graph.addConnection (wire (1, value, 2, 0, true)));
    EXPECT_FALSE (graph.addConnection (wire (1, value, 1, 0, true)));
    EXPECT_FALSE (graph.addConnection (wire (1, value, 7, 0, true)));
}

TEST (AudioProcessorGraph, DuplicateWiresAreListedOnceAndRemovedWholly)
{
    Graph graph;
    auto a = graph.addNode (makeFullBlock());
    auto b = graph.addNode (makeFullBlock());
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 2, midi)));
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 2, midi)));

    // Adding a wire twice leaves two records at each end, while getConnections() reports them as
    // one. Code that counts the records directly can therefore get a higher number than the list
    // has.
    EXPECT_EQ (a->outputs.size(), 2);
    EXPECT_EQ (b->inputs.size(), 2);
    EXPECT_EQ (graph.getConnections().size(), 1u);
    EXPECT_TRUE (graph.isConnected (wire (1, midi, 2, midi)));

    // One call takes out both records at both ends, so a second call finds nothing and returns
    // false.
    EXPECT_TRUE (graph.removeConnection (wire (1, midi, 2, midi)));
    EXPECT_TRUE (a->outputs.isEmpty());
    EXPECT_TRUE (b->inputs.isEmpty());
    EXPECT_FALSE (graph.isConnected (wire (1, midi, 2, midi)));
    EXPECT_FALSE (graph.removeConnection (wire (1, midi, 2, midi)));
}

TEST (AudioProcessorGraph, ConnectionsComeSortedWithTheirDisplayData)
{
    Graph graph;
    for (int i = 0; i < 4; ++i)
        graph.addNode (makeFullBlock());

    // The wires are added out of order on purpose, so that the list can come out sorted only if
    // the graph sorts it.
    ASSERT_TRUE (graph.addConnection (wire (3, 1, 4, 0)));
    ASSERT_TRUE (graph.addConnection (wire (1, midi + 1, 4, midi)));
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 4, midi)));
    ASSERT_TRUE (graph.addConnection (wire (1, 0, 2, 1)));
    ASSERT_TRUE (graph.addConnection (wire (1, 0, 2, 0)));

    Graph::NodeAndChannel s, d;
    // The real ends are node 3 and node 2, but the wire is to be drawn between nodes 1 and 4.
    // Sorting goes by the real ends, and the drawn ones travel along as display data.
    s.nodeID = 3; s.channel = value; s.visibleNodeID = 1; s.visibleChannel = value + 1;
    d.nodeID = 2; d.channel = value + 1; d.visibleNodeID = 4; d.visibleChannel = value;
    ASSERT_TRUE (graph.addConnection (Graph::Connection (s, d, 0x80123456, 7, true, false)));

    auto all = graph.getConnections();
    // Lists both node IDs ahead of both channels because that is the sort order. Thus 3 to 2 on
    // value channels comes before 3 to 4 on channel 1, although its source channel is higher.
    std::vector<std::array<int, 4>> order;
    for (auto& c : all)
        order.push_back ({ (int) c.source.nodeID, (int) c.destination.nodeID, c.source.channel, c.destination.channel });

    const std::vector<std::array<int, 4>> expected {
        { 1, 2, 0, 0 }, { 1, 2, 0, 1 }, { 1, 4, midi, midi }, { 1, 4, midi + 1, midi },
        { 3, 2, value, value + 1 }, { 3, 4, 1, 0 },
    };
    EXPECT_EQ (order, expected);

    // The fifth entry in the expected order is the wire from 3 to 2, the one that was added with
    // display data.
    auto& shown = all[4];
    EXPECT_EQ (shown.colour, 0x80123456u);
    EXPECT_EQ (shown.tension, 7);
    EXPECT_TRUE (shown.hidden);
    EXPECT_EQ (shown.source.visibleNodeID, 1u);
    EXPECT_EQ (shown.source.visibleChannel, value + 1);
    EXPECT_EQ (shown.destination.visibleNodeID, 4u);
    EXPECT_EQ (shown.destination.visibleChannel, value);
    EXPECT_TRUE (shown.source.portName.isEmpty());
}

// A wire drawn at another node's pin (a macro's) outlives that node: it keeps its ends and
// loses the drawn one, never pointing at the node that went (found by the sanitizer build).
TEST (AudioProcessorGraph, RemovingTheNodeAWireIsDrawnAtLeavesTheWireWithoutThatEnd)
{
    Graph graph;
    for (int i = 0; i < 4; ++i)
        graph.addNode (makeFullBlock());

    Graph::NodeAndChannel s, d;
    s.nodeID = 1; s.channel = midi; s.visibleNodeID = 3; s.visibleChannel = midi + 1;
    d.nodeID = 2; d.channel = midi; d.visibleNodeID = 4; d.visibleChannel = midi;
    ASSERT_TRUE (graph.addConnection (Graph::Connection (s, d, 0xff000000, 0, false, false)));

    ASSERT_TRUE (graph.removeNode (3));
    ASSERT_EQ (graph.getConnections().size(), 1u);
    // Must be a copy: the list is a temporary that is gone at the end of this statement, so a
    // reference into it would dangle.
    auto c = graph.getConnections()[0];
    EXPECT_EQ (c.source.nodeID, 1u);
    // Node ID 0 together with channel -1 stands for no drawn end. The other drawn end keeps its
    // values until its own node is removed.
    EXPECT_EQ (c.source.visibleNodeID, 0u);
    EXPECT_EQ (c.source.visibleChannel, -1);
    EXPECT_EQ (c.destination.visibleNodeID, 4u);
    EXPECT_EQ (c.destination.visibleChannel, midi);

    ASSERT_TRUE (graph.removeNode (4));
    c = graph.getConnections()[0];
    EXPECT_EQ (c.destination.visibleNodeID, 0u);
    // A wire is still found by its real ends after both of its drawn ends are gone.
    EXPECT_TRUE (graph.removeConnection (c));
}

TEST (AudioProcessorGraph, RemovingSeveralNodesAtOnceIsRemovingThemOneByOne)
{
    // The first wire is merely drawn at node 3 and has to survive its removal. The second one
    // really starts at node 2 and has to go with it, and the third touches neither.
    auto build = [] (Graph& graph)
    {
        for (int i = 0; i < 5; ++i)
            graph.addNode (makeFullBlock());
        Graph::NodeAndChannel s, d;
        s.nodeID = 1; s.channel = midi; s.visibleNodeID = 3; s.visibleChannel = midi;
        d.nodeID = 4; d.channel = midi;
        graph.addConnection (Graph::Connection (s, d, 0xff000000, 0, false, false));
        graph.addConnection (wire (2, 0, 5, 0));
        graph.addConnection (wire (4, 0, 5, 1));
    };
    auto describe = [] (Graph& graph)
    {
        juce::StringArray text;
        for (auto* n : graph.getNodes())
            text.add ("node " + juce::String (n->nodeID));
        for (auto& c : graph.getConnections())
            text.add (juce::String (c.source.nodeID) + "/" + juce::String (c.source.visibleNodeID) + " > "
                      + juce::String (c.destination.nodeID) + "." + juce::String (c.destination.channel));
        return text;
    };

    Graph oneByOne, atOnce;
    build (oneByOne);
    build (atOnce);
    ASSERT_TRUE (oneByOne.removeNode (3));
    ASSERT_TRUE (oneByOne.removeNode (2));
    // The list holds an unknown ID and names node 3 twice. The result counts the nodes that were
    // really removed, so it is 2 and not 4.
    EXPECT_EQ (atOnce.removeNodes ({ 3, 99, 2, 3 }), 2);

    EXPECT_EQ (describe (atOnce), describe (oneByOne));
    // Spells the result out as well, because two graphs that are wrong in the same way would still
    // be equal. In "1/0 > 4.4096" the 0 shows that the drawn end at node 3 was cleared.
    EXPECT_EQ (describe (atOnce), juce::StringArray ({ "node 1", "node 4", "node 5", "1/0 > 4.4096", "4/0 > 5.1" }));
    EXPECT_EQ (atOnce.getNodeForId (2), nullptr);
    EXPECT_EQ (atOnce.removeNodes ({ 2, 3 }), 0);
}

TEST (AudioProcessorGraph, DisconnectNode)
{
    Graph graph;
    for (int i = 0; i < 3; ++i)
        graph.addNode (makeFullBlock());
    ASSERT_TRUE (graph.addConnection (wire (1, 0, 2, 0)));
    ASSERT_TRUE (graph.addConnection (wire (2, midi, 3, midi)));
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 3, midi)));

    EXPECT_TRUE (graph.disconnectNode (2));
    // The result says whether a wire was removed, so a node without wires gives false just as a
    // missing node does.
    EXPECT_FALSE (graph.disconnectNode (2));
    EXPECT_FALSE (graph.disconnectNode (42));
    auto left = graph.getConnections();
    ASSERT_EQ (left.size(), 1u);
    EXPECT_EQ (left[0], wire (1, midi, 3, midi));
}

TEST (AudioProcessorGraph, RenumberPinConnectionsAfterAPortIsRemoved)
{
    Graph graph;
    graph.addNode (makeBlock (0, 0, 0, 0, 3, 0)); // 1: source with three MIDI outputs
    graph.addNode (makeBlock (0, 3, 0, 0, 0, 0)); // 2: the block that loses MIDI input 4097
    graph.addNode (makeBlock (0, 3, 0, 0, 0, 0)); // 3: another destination

    ASSERT_TRUE (graph.addConnection (wire (1, midi, 2, midi)));
    ASSERT_TRUE (graph.addConnection (wire (1, midi + 1, 2, midi + 1)));
    ASSERT_TRUE (graph.addConnection (wire (1, midi + 2, 2, midi + 2)));
    ASSERT_TRUE (graph.addConnection (wire (1, midi + 1, 3, midi + 1)));

    // The arguments are the node, the channel that was removed, the channel that was inserted or
    // -1 for none, and whether inputs are meant. The wire into 4097 is dropped and the one into
    // 4098 moves down to 4097. Node 3 has a wire on 4097 too, which must stay as it is because it
    // belongs to another node.
    graph.renumberPinConnections (2, midi + 1, -1, true);

    const std::vector<Graph::Connection> expected {
        wire (1, midi, 2, midi), wire (1, midi + 2, 2, midi + 1), wire (1, midi + 1, 3, midi + 1),
    };
    auto after = graph.getConnections();
    ASSERT_EQ (after.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (after[i], expected[i]) << i;

    // Both records moved: the wire can be removed from either end's point of view.
    EXPECT_TRUE (graph.removeConnection (wire (1, midi + 2, 2, midi + 1)));
    // Of the three wires into node 2, one went with its port and one was just removed, which
    // leaves the wire on the first input.
    EXPECT_TRUE (graph.getNodeForId (2)->inputs.size() == 1);
}

TEST (AudioProcessorGraph, RenumberPinConnectionsAfterAPortIsInserted)
{
    Graph graph;
    graph.addNode (makeBlock (0, 0, 0, 0, 0, 3)); // 1
    graph.addNode (makeBlock (0, 0, 3, 0, 0, 0)); // 2
    ASSERT_TRUE (graph.addConnection (wire (1, value, 2, value)));
    ASSERT_TRUE (graph.addConnection (wire (1, value + 1, 2, value + 1)));
    ASSERT_TRUE (graph.addConnection (wire (1, value + 1, 2, value + 2)));

    // Value output 8193 of node 1 becomes 8194 when a port is inserted there.
    graph.renumberPinConnections (1, -1, value + 1, false);
    const std::vector<Graph::Connection> expected {
        wire (1, value, 2, value), wire (1, value + 2, 2, value + 1), wire (1, value + 2, 2, value + 2),
    };
    EXPECT_EQ (graph.getConnections(), expected);
    // Looks at the record kept by the destination: it names the channel at the far end, so it has
    // to be renumbered together with the source's own record.
    EXPECT_EQ (graph.getNodeForId (2)->inputs[1].otherChannel, value + 2);
}

TEST (AudioProcessorGraph, RemoveIllegalConnectionsKeepsMutableWires)
{
    Graph graph;
    auto source = graph.addNode (makeBlock (0, 0, 0, 0, 0, 2));
    graph.addNode (makeBlock (0, 0, 2, 0, 0, 0));
    graph.addNode (makeBlock (1, 0, 0, 0, 0, 0));
    ASSERT_TRUE (graph.addConnection (wire (1, value, 2, value)));
    ASSERT_TRUE (graph.addConnection (wire (1, value + 1, 2, value + 1)));
    ASSERT_TRUE (graph.addConnection (wire (1, value + 1, 3, 0, true)));

    // With nothing to remove the result is false, so the true after the change below really
    // reports a removal.
    EXPECT_FALSE (graph.removeIllegalConnections());

    // Shrinks the source from two value outputs to one, so both wires on its second output lose
    // their port. The ordinary one is removed and the mutable one is kept.
    static_cast<NoticeBlock*> (source->getProcessor())->setCounts (0, 0, 0, 0, 0, 1);
    EXPECT_TRUE (graph.removeIllegalConnections());

    // The second wire is built here as an ordinary one and still matches the mutable wire in the
    // graph, so the comparison does not look at that flag.
    const std::vector<Graph::Connection> expected { wire (1, value, 2, value), wire (1, value + 1, 3, 0) };
    EXPECT_EQ (graph.getConnections(), expected);
}

TEST (AudioProcessorGraph, MutableWiresNeedChannelsThatNamePortPositions)
{
    // Node 1: two value outputs; node 2: one MIDI input and three audio inputs. A mutable end
    // may take another kind than its port shows, but only at a position that side has.
    Graph graph;
    graph.addNode (makeBlock (0, 0, 0, 0, 0, 2));
    graph.addNode (makeBlock (3, 1, 0, 0, 0, 0));

    struct Case { int a, b; bool accepted; };
    // A position is the channel less the base of its kind: value + 2 is position 2, whatever the
    // kind. Node 2's longest row of inputs is the three audio ones, so position 2 exists there and
    // position 3 does not. The huge numbers check that the range is tested before such a channel
    // is used.
    const Case cases[] = {
        { value, midi, true },            // the kind follows the wire
        { value + 1, value + 2, true },   // position 2 exists among node 2's inputs (audio)
        { value + 1, 2, true },
        { value + 2, midi, false },       // node 1 has no third output of any kind
        { value, value + 3, false },
        { -1, midi, false },
        { value, -1, false },
        { value, 1000000000, false },
        { 1000000000, midi, false },
        { std::numeric_limits<int>::max(), midi, false },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (graph.addConnection (wire (1, c.a, 2, c.b, true)), c.accepted) << c.a << " -> " << c.b;
        // Leaves the graph empty for the next row. After a refused row there is nothing to remove,
        // and the result is ignored for that reason.
        graph.removeConnection (wire (1, c.a, 2, c.b, true));
    }

    EXPECT_FALSE (graph.addConnection (wire (1, value, 1, value, true)));   // one node: a loop
    EXPECT_TRUE (graph.getConnections().empty());
}

TEST (AudioProcessorGraph, LegalityOfNonBlockEnds)
{
    Graph graph;
    auto block = graph.addNode (makeFullBlock());
    // This hosted processor takes MIDI but makes none, so the same pair of ports is legal in one
    // direction and not in the other.
    auto hosted = graph.addNode (std::make_unique<FakeHostedProcessor> (true, false));
    EXPECT_TRUE (graph.isLegal (*block, value + 1, *hosted, value + 1));
    EXPECT_FALSE (graph.isLegal (*block, value, *hosted, value + 2));
    EXPECT_TRUE (graph.isLegal (*block, midi, *hosted, midi));
    EXPECT_FALSE (graph.isLegal (*hosted, midi, *block, midi));
    EXPECT_TRUE (graph.isLegal (*hosted, 57, *block, 99)); // audio ends are not bounded
}

TEST (AudioProcessorGraph, PortNoticesReachOnlyLiveNodes)
{
    // The logs are declared before the graph so that they outlive it: the blocks keep pointers to
    // them.
    std::vector<juce::String> sourceLog, destinationLog;
    Graph graph;
    graph.addNode (std::make_unique<NoticeBlock> (0, 0, 2, 0, 2, 0, &sourceLog));
    graph.addNode (std::make_unique<NoticeBlock> (0, 2, 2, 0, 0, 0, &destinationLog));
    graph.addNode (std::make_unique<FakeHostedProcessor>());

    ASSERT_TRUE (graph.addConnection (wire (1, midi + 1, 2, midi)));
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 3, midi))); // hosted end gets nothing
    EXPECT_TRUE (sourceLog.empty()); // posted, not immediate
    pumpMessages (30);
    // The notices arrive in the order the wires were added. The second wire gives a notice for its
    // source although its destination is a hosted processor that receives none.
    EXPECT_EQ (sourceLog, (std::vector<juce::String> { "out 4097", "out 4096" }));
    EXPECT_EQ (destinationLog, (std::vector<juce::String> { "in 4096" }));

    sourceLog.clear();
    destinationLog.clear();
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 2, midi + 1)));
    // The notice for node 2 is already on its way when the node is removed. It has to be dropped
    // on arrival, while the source still hears of its new wire.
    ASSERT_TRUE (graph.removeNode (2)); // gone before the notice runs
    pumpMessages (30);
    EXPECT_EQ (sourceLog, (std::vector<juce::String> { "out 4096" }));
    EXPECT_TRUE (destinationLog.empty());

    // A whole graph gone before its notices run.
    auto other = std::make_unique<Graph>();
    other->addNode (makeFullBlock());
    other->addNode (makeFullBlock());
    ASSERT_TRUE (other->addConnection (wire (1, 0, 2, 0)));
    other.reset();
    // There is nothing left to compare here: the check is that the waiting notices run without
    // touching the deleted graph.
    pumpMessages (30);
}

namespace
{
// Walks every path, as the recursive definition does: the reference for small graphs.
bool reachesByRecursion (const Graph::Node& s, const Graph::Node& d, int depth)
{
    // A direct wire counts at whatever depth is given, so depths 0 and -1 give the same answer.
    for (auto& w : d.inputs)
        if (w.otherNode == &s)
            return true;
    // The depth is the number of further wires that may be followed upstream. It is also what ends
    // the recursion when the graph has a cycle.
    if (depth > 0)
        for (auto& w : d.inputs)
            if (reachesByRecursion (s, *w.otherNode, depth - 1))
                return true;
    return false;
}
} // namespace

TEST (AudioProcessorGraph, IsAnInputToMatchesThePathDefinition)
{
    Graph graph;
    const int n = 12;
    for (int i = 0; i < n; ++i)
        graph.addNode (makeFullBlock());

    // A fixed seed gives the same graph on each run, so a failure can be repeated.
    std::mt19937 random (1234);
    for (int i = 0; i < 30; ++i)
    {
        const auto s = (NodeID) (random() % n + 1), d = (NodeID) (random() % n + 1);
        // The result is ignored because some draws name the same node twice and are refused.
        // Repeated pairs are accepted and add further records.
        graph.addConnection (wire (s, midi, d, midi)); // cycles included
    }

    for (int depth : { -1, 0, 1, 2, 3, n })
        for (auto* s : graph.getNodes())
            for (auto* d : graph.getNodes())
                ASSERT_EQ (graph.isAnInputTo (*s, *d, depth), reachesByRecursion (*s, *d, depth))
                    << s->nodeID << " -> " << d->nodeID << " depth " << depth;

    // A chain 1 -> 2 -> 3: node 1 is two wires upstream of 3.
    Graph chain;
    for (int i = 0; i < 3; ++i)
        chain.addNode (makeFullBlock());
    chain.addConnection (wire (1, 0, 2, 0));
    chain.addConnection (wire (2, 0, 3, 0));
    // At depth 0 just the direct wire from 2 to 3 is considered. Depth 1 allows one node in
    // between, which is enough to reach node 1.
    EXPECT_FALSE (chain.isAnInputTo (*chain.getNodeForId (1), *chain.getNodeForId (3), 0));
    EXPECT_TRUE (chain.isAnInputTo (*chain.getNodeForId (1), *chain.getNodeForId (3), 1));
    EXPECT_TRUE (chain.isAnInputTo (*chain.getNodeForId (1), *chain.getNodeForId (3)));
    EXPECT_FALSE (chain.isAnInputTo (*chain.getNodeForId (3), *chain.getNodeForId (1)));
}

TEST (AudioProcessorGraph, IsAnInputToIsFastOnADenseGraph)
{
    Graph graph;
    // Between node 1 and node 300 lie 298 nodes, and any selection of them forms a path, so there
    // are 2 to the power of 298 paths. A search that walks each path would not finish; one that
    // visits a node once does. The records are written directly into both ends below, as the query
    // reads them, without going through addConnection().
    const int n = 300;
    for (int i = 0; i < n; ++i)
        graph.addNode (makeBlock (0, 1, 0, 0, 1, 0));

    // Every node feeds every later one: the number of paths is astronomical.
    for (NodeID d = 2; d <= (NodeID) n; ++d)
        for (NodeID s = 1; s < d; ++s)
            graph.getNodeForId (s)->outputs.add ({ graph.getNodeForId (d), midi, midi }),
            graph.getNodeForId (d)->inputs.add ({ graph.getNodeForId (s), midi, midi });

    const auto start = std::chrono::steady_clock::now();
    int found = 0;
    // Asks in both directions, 100 queries in all. The 50 forward ones are true and the 50
    // backward ones are false, so the expected sum is 50. The backward ones matter for the time as
    // well, since they have to exhaust the search.
    for (NodeID i = 1; i <= 50; ++i)
    {
        found += graph.isAnInputTo (*graph.getNodeForId (i), *graph.getNodeForId ((NodeID) n)) ? 1 : 0;
        found += graph.isAnInputTo (*graph.getNodeForId ((NodeID) n), *graph.getNodeForId (i)) ? 1 : 0;
    }
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ (found, 50);
    // This is elapsed time and not processor time, so a very busy machine can add to it.
    EXPECT_LT (seconds, 0.5);
}

//==============================================================================
TEST (AudioProcessorGraph, RebuildPreparesNodesAndClearsPendingChanges)
{
    Graph graph;
    // Counts callbacks and not edits: a ChangeBroadcaster merges messages that are still waiting
    // into one. Two nodes added before the loop runs thus raise the count by 1.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } changes;
    graph.addChangeListener (&changes);

    auto blockNode = graph.addNode (makeFullBlock());
    auto* block = static_cast<NoticeBlock*> (blockNode->getProcessor());

    // Unprepared: edits neither count nor trigger a rebuild, but they are announced.
    graph.addNode (makeFullBlock());
    EXPECT_EQ (graph.getPendingTopologyChanges(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return changes.count == 1; }));
    ASSERT_TRUE (graph.addConnection (wire (1, midi, 2, midi)));
    EXPECT_TRUE (pumpUntil ([&] { return changes.count == 2; }));
    ASSERT_TRUE (graph.removeConnection (wire (1, midi, 2, midi)));
    EXPECT_TRUE (pumpUntil ([&] { return changes.count == 3; }));
    // Adding a node and removing it again are two edits with no pumping in between, so they are
    // announced together and the count goes from 3 to 4.
    ASSERT_TRUE (graph.removeNode (graph.addNode (makeFullBlock())->nodeID));
    EXPECT_TRUE (pumpUntil ([&] { return changes.count == 4; }));
    EXPECT_EQ (graph.getPendingTopologyChanges(), 0);
    EXPECT_EQ (graph.getRenderSequenceFloat(), nullptr);
    // Starts the count afresh, so that the numbers below belong to the prepared graph.
    changes.count = 0;

    prepareGraph (graph, 44100.0, 256);
    EXPECT_TRUE (blockNode->isPrepared);
    EXPECT_EQ (block->prepareCalls, 1);
    EXPECT_EQ (block->getSampleRate(), 44100.0);
    EXPECT_EQ (block->getBlockSize(), 256);
    // Only the sequence of the graph's precision is built.
    EXPECT_NE (graph.getRenderSequenceFloat(), nullptr);
    EXPECT_EQ (graph.getRenderSequenceDouble(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return changes.count == 1; }));

    ASSERT_TRUE (graph.addConnection (wire (1, midi, 2, midi)));
    // From here on edits are counted as pending. The wire makes 1, the direct call to
    // topologyChanged() makes 2, and a rebuild brings the count back to 0 for both.
    EXPECT_EQ (graph.getPendingTopologyChanges(), 1);
    graph.topologyChanged();
    EXPECT_EQ (graph.getPendingTopologyChanges(), 2);
    ASSERT_TRUE (pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0; }));
    EXPECT_EQ (block->prepareCalls, 1); // a node is prepared once per preparation
    EXPECT_TRUE (pumpUntil ([&] { return changes.count == 2; }));

    graph.releaseResources();
    EXPECT_FALSE (graph.isGraphPrepared());
    EXPECT_FALSE (blockNode->isPrepared);
    // After the release the graph behaves as it did before its first preparation: the change is
    // not counted as pending.
    graph.topologyChanged();
    EXPECT_EQ (graph.getPendingTopologyChanges(), 0);

    // Prepared again in double precision: the double sequence replaces the float one.
    graph.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    prepareGraph (graph, 44100.0, 256);
    EXPECT_EQ (graph.getRenderSequenceFloat(), nullptr);
    EXPECT_NE (graph.getRenderSequenceDouble(), nullptr);

    // The counter is declared after the graph and therefore destroyed first. Without this line the
    // graph would keep a pointer to a listener that is gone.
    graph.removeChangeListener (&changes);
}

TEST (AudioProcessorGraph, NonRealtimeBlockWaitsForTheFirstRebuild)
{
    Graph graph;
    graph.addNode (makeFullBlock());
    graph.setRateAndBufferSizeDetails (48000.0, 64);
    graph.setNonRealtime (true);

    std::atomic<bool> rendered { false };
    // The thread works on the test's locals by reference, so it has to be joined before they go
    // out of scope.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midiBuffer;
        graph.processBlock (buffer, midiBuffer);
        rendered = true;
    });

    // Gives the thread time to get into the block. A graph that did not wait would have set the
    // flag by the end of this pause.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (rendered.load()); // no rebuild yet: the block waits

    graph.prepareToPlay (48000.0, 64);
    // Pumps first and joins afterwards. If this thread went straight into join(), a rebuild that
    // needs the message loop could not run, and both threads would wait for each other.
    EXPECT_TRUE (pumpUntil ([&] { return rendered.load(); }));
    audio.join();
}

TEST (AudioProcessorGraph, RealtimeBlockRendersSilenceWhileUnpreparedOrPending)
{
    Graph graph;
    graph.addNode (makeFullBlock());
    graph.setRateAndBufferSizeDetails (48000.0, 64);

    // Fills the buffer with 0.5 and adds a note beforehand, so a graph that returned without
    // touching them would fail. The result is true if the samples are zero and the events are gone
    // as well.
    auto renderOnAudioThread = [&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.applyGain (0.0f);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 64);
        juce::MidiBuffer midiBuffer;
        midiBuffer.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
        // The thread matters: on the message thread the same call would rebuild the graph, as the
        // end of this test shows.
        std::thread t ([&] { graph.processBlock (buffer, midiBuffer); });
        t.join();
        return buffer.getMagnitude (0, 64) == 0.0f && midiBuffer.isEmpty();
    };

    EXPECT_TRUE (renderOnAudioThread()); // unprepared, not on the message thread: no waiting
    EXPECT_FALSE (graph.isGraphPrepared());

    // On the message thread an unprepared graph rebuilds first.
    juce::AudioBuffer<double> buffer (2, 64);
    juce::MidiBuffer midiBuffer;
    // Passes a double buffer, so the overload for double samples is covered here too.
    graph.processBlock (buffer, midiBuffer);
    EXPECT_TRUE (graph.isGraphPrepared());
}

TEST (AudioProcessorGraph, BypassFollowsTheBypassParameterWhenThereIsOne)
{
    Graph graph;
    // The third argument gives this processor a bypass parameter. The block added next has none,
    // so its node falls back on its own flag.
    auto withParameter = graph.addNode (std::make_unique<FakeHostedProcessor> (true, true, true));
    auto plain = graph.addNode (makeFullBlock());
    auto* hosted = static_cast<FakeHostedProcessor*> (withParameter->getProcessor());

    withParameter->setBypassed (true);
    EXPECT_EQ (hosted->bypass->get(), true);
    EXPECT_TRUE (withParameter->isBypassed());

    withParameter->bypassed = false;           // the node's own flag says otherwise...
    EXPECT_TRUE (withParameter->isBypassed()); // ...but the parameter decides
    // Turns the parameter off from the processor's side and sets the node's flag the other way
    // round, which is the reverse of the disagreement just checked.
    hosted->bypass->setValueNotifyingHost (0.0f);
    withParameter->bypassed = true;
    EXPECT_FALSE (withParameter->isBypassed());

    plain->setBypassed (true);
    EXPECT_TRUE (plain->isBypassed());
    plain->setBypassed (false);
    EXPECT_FALSE (plain->isBypassed());
}

TEST (AudioProcessorGraph, BypassResetsOutputActivity)
{
    Graph graph;
    auto blockNode = graph.addNode (makeFullBlock());
    auto hostedNode = graph.addNode (std::make_unique<FakeHostedProcessor>());
    auto* block = blockNode->getBlock();
    block->reservePortSlots();
    // Sets the first and the last of the block's four output slots that a partial reset could miss
    // at either end, given different values to start from.
    block->outputActivity.set (0, 100.0);
    block->outputActivity.set (3, 50.0);
    hostedNode->getExtensions().outputPortActivity.set (0, 100.0);
    hostedNode->getExtensions().inputPortActivity.set (0, 100.0);

    blockNode->setBypassed (true);
    // The node was not bypassed before this call, so the reset happens on the call itself and not
    // on a change of state.
    hostedNode->setBypassed (false); // either way
    EXPECT_EQ (block->outputActivity.get (0), 0.0);
    EXPECT_EQ (block->outputActivity.get (3), 0.0);
    EXPECT_EQ (hostedNode->getExtensions().outputPortActivity.get (0), 0.0);
    // Input activity stays, since bypassing affects what comes out of the node and not what goes
    // in.
    EXPECT_EQ (hostedNode->getExtensions().inputPortActivity.get (0), 100.0);
}

TEST (AudioProcessorGraph, NodePropertiesDelegateToTheBlock)
{
    Graph graph;
    auto blockNode = graph.addNode (makeFullBlock());
    auto hostedNode = graph.addNode (std::make_unique<FakeHostedProcessor>());
    auto* block = blockNode->getBlock();

    // The title is the processor's name with " Processor" added, for a block and for a hosted
    // processor alike.
    EXPECT_EQ (blockNode->title, "Notice Block Processor");
    EXPECT_EQ (hostedNode->title, "Fake Synth Processor");

    // For a block, node and block share one store: a value written through either is read through
    // the other. A hosted processor has no such store, so its node keeps the values itself.
    blockNode->setProperty ("xAsInt", 120, true);
    EXPECT_EQ ((int) block->getProperty ("xAsInt", {}), 120);
    block->setProperty ("yAsInt", 7, false);
    EXPECT_EQ ((int) blockNode->getProperty ("yAsInt", {}), 7);
    EXPECT_TRUE (blockNode->getPropertyValues().contains ("yAsInt"));

    hostedNode->setProperty ("uuid", "abc", true);
    EXPECT_EQ (hostedNode->getProperty ("uuid", {}).toString(), "abc");
    // The single entry is the uuid from above, so a hosted node starts without properties of its
    // own.
    EXPECT_EQ (hostedNode->getPropertyValues().size(), 1);

    // Listeners of the node hear of its changes later, on the message thread.
    struct Listener : ProcessorWithProperties
    {
        void propertyChanged (const juce::String& n, const juce::var& v) override { heard.add (n + "=" + v.toString()); }
        juce::StringArray heard;
    };
    auto listener = std::make_unique<Listener>();
    auto gone = std::make_unique<Listener>();
    hostedNode->propertyListeners.add (listener.get());
    hostedNode->propertyListeners.add (gone.get());
    hostedNode->setProperty ("displayName", "Lead", true);
    // Setting the property must not call listeners on the spot. The two lines after this rely on
    // the delay: they delete one listener while its call is still waiting.
    EXPECT_TRUE (listener->heard.isEmpty());
    gone.reset(); // a listener deleted before the call runs is skipped
    ASSERT_TRUE (pumpUntil ([&] { return listener->heard.size() == 1; }));
    EXPECT_EQ (listener->heard[0], "displayName=Lead");
    // The remaining listener is destroyed before the node, so it is taken off the node's list
    // first.
    hostedNode->propertyListeners.clear();
}

TEST (AudioProcessorGraph, RemovedNodeStaysAliveWhileHeld)
{
    Graph graph;
    auto node = graph.addNode (makeFullBlock());
    ASSERT_TRUE (graph.removeNode (node->nodeID));
    EXPECT_EQ (node->getProcessor()->getName(), "Notice Block"); // the pointer keeps it
    // The graph has given up its reference, which leaves the one held here. A higher count would
    // mean that something else still keeps the removed node.
    EXPECT_EQ (node->getReferenceCount(), 1);
}

TEST (AudioProcessorGraph, DroppedEventsAreReportedToTheLogOnce)
{
    brivota::test::LogCapture logger;

    Graph first, second;
    // The count of dropped events is shared by the graphs in the process. Collecting what is there
    // already makes the number reported below belong to this test.
    first.reportDroppedEvents(); // whatever earlier tests dropped
    logger.lines.clear();

    // More events than a buffer of the render path holds: the rest is dropped and counted.
    juce::MidiBuffer source, target;
    MidiBufferTools::reserve (target);
    // A note takes 9 bytes in a MidiBuffer: 4 for the sample position, 2 for the length and 3 for
    // the message. Dividing by 9 gives the number that fits in the reserved bytes, and 25 more
    // make sure that some do not.
    const int numEvents = MidiBufferTools::reservedBytes / 9 + 25;
    for (int i = 0; i < numEvents; ++i)
        source.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i);
    // The total keeps counting across tests, so the number for this copy is the difference between
    // the readings before and after.
    const auto before = Graph::getNumDroppedEvents();
    MidiBufferTools::copy (target, source);
    const auto dropped = Graph::getNumDroppedEvents() - before;
    ASSERT_GT (dropped, 0);

    EXPECT_EQ (first.reportDroppedEvents(), dropped);
    ASSERT_EQ (logger.lines.size(), 1);
    EXPECT_TRUE (logger.lines[0].contains (juce::String (dropped) + " MIDI or value events were dropped")) << logger.lines[0];

    // Reported once, by whichever graph saw the drops first.
    EXPECT_EQ (second.reportDroppedEvents(), 0);
    EXPECT_EQ (first.reportDroppedEvents(), 0);
    EXPECT_EQ (logger.lines.size(), 1);
}
