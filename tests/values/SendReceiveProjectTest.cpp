/*
 * Saves a project with Send and Receive blocks of different kinds, clears the document, loads it
 * again and checks that each block has its kind and ports back. The fixture registers the value
 * blocks first, so the test can add them by name, and finds them by node ID both before and after
 * the load. The test calls updatePortsForSignalType() itself after a change of kind.
 */
#include <gtest/gtest.h>

#include "blocks/values/SendReceive.h"
#include "blocks/values/ValueBlocks.h"
#include "engine/DocumentTestFixture.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
class SendReceiveProject : public DocumentFixture
{
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        registerValueBlocks (*internal);
    }

    // Looks the block up anew on each call: a reference taken before newDocument() must not be
    // used after it. The cast throws std::bad_cast if the node holds another type.
    TeleportBlock& teleport (GraphHolderDocument::NodeID id)
    {
        auto* node = document->getGraph().getNodeForId (id);
        EXPECT_NE (node, nullptr);
        return dynamic_cast<TeleportBlock&> (*node->getProcessor());
    }
};
} // namespace

TEST_F (SendReceiveProject, SavedKindsComeBackWithTheProject)
{
    const auto source = addBlock ("MIDI Transposer Up");
    const auto wired = addBlock ("Send");
    const auto unwired = addBlock ("Send");
    const auto receive = addBlock ("Receive");

    // A value wire into the first Send; the second was audio once and lost its wire since.
    AudioProcessorGraph::NodeAndChannel s, d;
    s.nodeID = source;
    s.channel = AudioProcessorGraph::valueChannelBase;
    d.nodeID = wired;
    d.channel = AudioProcessorGraph::valueChannelBase;
    ASSERT_TRUE (document->getGraph().addConnection ({ s, d, 0xff00ff00, 0, false, true }));
    // The kind may arrive only through the message loop, so it is pumped before the ports are
    // updated.
    ASSERT_TRUE (pumpUntil ([&] { return teleport (wired).getSignalType() == AudioProcessorGraph::valueChannelBase; }));
    teleport (wired).updatePortsForSignalType(); // what the canvas does on "refreshPorts"
    // This Send has no wire, so audio can come back only from the saved property.
    teleport (unwired).setProperty ("SignalType", 0, true);
    teleport (unwired).updatePortsForSignalType();

    ASSERT_TRUE (document->saveDocument (file ("teleport.tqx")).wasOk());
    document->newDocument();
    ASSERT_TRUE (document->loadDocument (file ("teleport.tqx")).wasOk());
    pumpMessages (20);

    auto& w = teleport (wired);
    EXPECT_EQ (w.getSignalType(), AudioProcessorGraph::valueChannelBase);
    EXPECT_EQ (w.getNumValueInputPorts(), 1);
    EXPECT_EQ (w.getNumMidiInputPorts(), 0);
    const auto wires = document->getGraph().getConnections();
    ASSERT_EQ (wires.size(), 1u);
    EXPECT_TRUE (wires[0].isMutable);
    EXPECT_EQ (wires[0].destination.channel, AudioProcessorGraph::valueChannelBase);

    auto& u = teleport (unwired);
    EXPECT_EQ (u.getSignalType(), 0);
    EXPECT_EQ (u.getNumAudioInputPorts(), 1);
    EXPECT_EQ (u.getNumMidiInputPorts(), 0);
    ASSERT_EQ (u.getBusCount (true), 1);
    EXPECT_EQ (u.getBus (true, 0)->getName(), "Input 1");
    EXPECT_EQ (u.getBus (false, 0)->getName(), "Output 1");

    auto& r = teleport (receive);
    // The Receive was never changed, so it comes back as MIDI, the kind of a new block, without an
    // audio bus.
    EXPECT_EQ (r.getSignalType(), AudioProcessorGraph::midiChannelBase);
    EXPECT_EQ (r.getNumMidiOutputPorts(), 1);
    EXPECT_EQ (r.getBusCount (false), 0);
}
