#include "editor/ClipboardFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

class Pairing : public Clipboard
{
protected:
    /** A Send or Receive on a level, with a label and, when given, a kind. */
    NodeID teleport (const char* type, const juce::String& label, int kind = 0, NodeID level = 0)
    {
        const auto id = add (type, 64, 64, level);
        node (id)->setProperty ("displayName", label, true);
        if (kind != 0)
            node (id)->setProperty ("SignalType", kind, true);
        return id;
    }

    /** The hidden links as "send->receive@channel". */
    juce::StringArray links()
    {
        juce::StringArray found;
        for (auto& c : graph().getConnections())
            if (c.hidden)
                found.add (juce::String (c.source.nodeID) + "->" + juce::String (c.destination.nodeID) + "@"
                           + juce::String (c.source.channel));
        found.sort (false);
        return found;
    }

    static juce::String link (NodeID send, NodeID receive, int channel = AudioProcessorGraph::midiChannelBase)
    {
        return juce::String (send) + "->" + juce::String (receive) + "@" + juce::String (channel);
    }

    /** Lets posted port refreshes arrive (a changed kind rebuilds the block's ports, and that
        pairs again). */
    void settle() { pumpMessages (30); }

    /** A block created through the canvas's menu path, once it exists. */
    NodeID create (const char* type, NodeID level = 0)
    {
        const int before = graph().getNumNodes();
        panel->createNewPlugin (describe (type), { 200, 200 }, level);
        EXPECT_TRUE (pumpUntil ([&] { return graph().getNumNodes() == before + 1; }));
        return graph().getNodes().getLast()->nodeID;
    }

    juce::String labelOf (NodeID id) { return node (id)->getProperty ("displayName", {}).toString(); }
    int kindOf (NodeID id) { return (int) node (id)->getProperty ("SignalType", {}); }
};
} // namespace

//==============================================================================
TEST_F (Pairing, EverySendOfANameAndKindReachesEveryReceiveOfThemAndARenameUnlinks)
{
    const auto s1 = teleport ("Send", "A");
    const auto r1 = teleport ("Receive", "A");
    const auto s2 = teleport ("Send", "A");
    const auto r2 = teleport ("Receive", "A");
    const auto r3 = teleport ("Receive", "A");
    teleport ("Receive", "B");
    sync();

    panel->pairSendReceive();
    juce::StringArray expected { link (s1, r1), link (s1, r2), link (s1, r3), link (s2, r1), link (s2, r2), link (s2, r3) };
    expected.sort (false);
    EXPECT_EQ (links(), expected);
    EXPECT_EQ (panel->getNumPairedLinks(), 6);

    // Each link as the graph keeps it: hidden, plain, without a drawn end or a look.
    for (auto& c : graph().getConnections())
    {
        EXPECT_TRUE (c.hidden);
        EXPECT_FALSE (c.isMutable);
        EXPECT_EQ (c.colour, 0u);
        EXPECT_EQ (c.tension, 0);
        EXPECT_EQ (c.source.visibleNodeID + c.destination.visibleNodeID, 0u);
        EXPECT_EQ (c.destination.channel, c.source.channel);
        // Never drawn.
        sync();
        auto* wire = panel->findConnector (c);
        EXPECT_TRUE (wire == nullptr || ! wire->isVisible());
    }

    // Renamed as the rename dialog does: its links go at once.
    block (r2)->setDisplayName ("B", false);
    expected.removeString (link (s1, r2));
    expected.removeString (link (s2, r2));
    EXPECT_EQ (links(), expected);
}

TEST_F (Pairing, OnlyBlocksOfOneKindPairAndANewKindPairsOnceItsPortsAreBuilt)
{
    constexpr int value = AudioProcessorGraph::valueChannelBase;
    const auto send = teleport ("Send", "A");
    const auto receive = teleport ("Receive", "A", value);
    sync();
    settle();
    panel->pairSendReceive();
    EXPECT_TRUE (links().isEmpty());

    // The Send turns to values, as a value wire into it makes it.
    node (send)->setProperty ("SignalType", value, true);
    settle();
    EXPECT_EQ (links(), juce::StringArray ({ link (send, receive, value) }));

    // Audio is any other kind: the first audio port on both sides.
    node (send)->setProperty ("SignalType", 0, true);
    node (receive)->setProperty ("SignalType", 0, true);
    settle();
    EXPECT_EQ (links(), juce::StringArray ({ link (send, receive, 0) }));
}

TEST_F (Pairing, LinksReachAcrossMacroLevelsAndStaleOnesGo)
{
    const auto macro = add ("Macro", 300, 300);
    const auto inner = add ("Macro", 64, 64, macro);
    const auto send = teleport ("Send", "deep", 0, inner);
    const auto receive = teleport ("Receive", "deep");
    const auto a = add ("MIDI Merger 2x1", 500, 64);
    const auto b = add ("MIDI Merger 2x1", 700, 64);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi, 0, 0, true)));   // hidden, not a pair
    sync();

    panel->pairSendReceive();
    EXPECT_EQ (links(), juce::StringArray ({ link (send, receive) }));
}

TEST_F (Pairing, ANewSendOrReceiveTakesTheLatestOnesLabelAndKindOrTp)
{
    constexpr int value = AudioProcessorGraph::valueChannelBase;

    const auto first = create ("Send");
    EXPECT_EQ (labelOf (first), "Tp");
    EXPECT_EQ (kindOf (first), midi);

    // A MIDI Receive placed next: the same label, linked at once.
    const auto second = create ("Receive");
    EXPECT_EQ (labelOf (second), "Tp");
    EXPECT_EQ (links(), juce::StringArray ({ link (first, second) }));

    // The latest one (not the first) gives its label and its kind when that is not MIDI.
    block (second)->setDisplayName ("Pad", false);
    node (second)->setProperty ("SignalType", value, true);
    settle();
    add ("MIDI Merger 2x1");   // not a Send or Receive: passed over
    sync();
    const auto third = create ("Send");
    EXPECT_EQ (labelOf (third), "Pad");
    EXPECT_EQ (kindOf (third), value);
    settle();
    EXPECT_EQ (links(), juce::StringArray ({ link (third, second, value) }));
    EXPECT_EQ (block (third)->findPin (value, true) != nullptr, true);
}

TEST_F (Pairing, PastedAndLoadedBlocksArePairedWithoutAnyLinkInTheirXml)
{
    // A project saved without its links: the canvas makes them when it shows it.
    const auto s = teleport ("Send", "K");
    const auto r = teleport ("Receive", "K");
    auto xml = document->createXml();
    panel->clear (true);
    document->restoreFromXml (*xml);
    EXPECT_TRUE (links().isEmpty());
    sync();
    EXPECT_EQ (links(), juce::StringArray ({ link (s, r) }));

    // A pasted Receive of that label joins them.
    select ({ r });
    panel->copySelection();
    const auto before = nodeIds();
    ASSERT_TRUE (panel->pasteXml());
    const auto pasted = newNodes (before)["Receive"];
    juce::StringArray expected { link (s, r), link (s, pasted) };
    expected.sort (false);
    EXPECT_EQ (links(), expected);
}

TEST_F (Pairing, UndoingANewSendBringsBackTheLinksOfBefore)
{
    const auto s = teleport ("Send", "A");
    const auto r = teleport ("Receive", "A");
    sync();
    panel->pairSendReceive();
    const auto before = links();

    ASSERT_TRUE (panel->createNewPluginUndoable ({ 300, 300 }, describe ("Send")));
    ASSERT_TRUE (pumpUntil ([&] { return graph().getNumNodes() == 3; }));
    const auto added = graph().getNodes().getLast()->nodeID;
    EXPECT_EQ (labelOf (added), "A");
    EXPECT_EQ (links().size(), 2);

    panel->getUndoManager().undo();
    settle();
    EXPECT_EQ (links(), before);
    EXPECT_EQ (links(), juce::StringArray ({ link (s, r) }));
}
