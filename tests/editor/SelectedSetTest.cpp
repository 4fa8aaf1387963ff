/*
 * Checks how selecting, deselecting and deleting blocks on the canvas affects their wires, the
 * canvas listeners and the properties view. Each test starts from two unconnected MIDI blocks,
 * adds what it needs to the graph, and calls sync() before it looks up the matching components on
 * the panel. Change counters are attached just before the step under test. Announcements that
 * arrive through the message loop are awaited with pumpUntil, and an announcement that must not
 * come is ruled out by pumping for a while and finding the count unchanged.
 */
#include "editor/CanvasFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

class Selection : public CanvasFixture
{
protected:
    // The canvas must exist before blocks are added and synced, since the tests reach each block
    // through its component on the panel.
    void SetUp() override
    {
        CanvasFixture::SetUp();
        makeCanvas();
        first = add ("MIDI Merger 2x1", 64, 64);
        second = add ("MIDI Splitter 1x2", 320, 64);
        sync();
    }

    NodeID first = 0, second = 0;
};
}

TEST_F (Selection, ASelectedBlockIsMarkedAndAnnouncesItselfWhileTheStructureTabIsShown)
{
    ChangeCounter firstAnnounced (*block (first));
    panel->getSelection().selectOnly (block (first));
    EXPECT_TRUE (block (first)->isSelected());
    EXPECT_TRUE (pumpUntil ([&] { return firstAnnounced.count == 1; }));

    // On another tab the properties view keeps what it shows.
    host->structureTabShown = false;
    ChangeCounter secondAnnounced (*block (second));
    panel->getSelection().selectOnly (block (second));
    EXPECT_TRUE (block (second)->isSelected());
    EXPECT_FALSE (block (first)->isSelected());
    // Nothing can be awaited here, so the loop runs for a while to give an unwanted announcement
    // the chance to arrive.
    pumpMessages (30);
    EXPECT_EQ (secondAnnounced.count, 0);
}

TEST_F (Selection, DeselectingABlockShowsTheLastBlockStillSelectedAndTellsTheCanvasListeners)
{
    panel->getSelection().selectOnly (block (first));
    panel->getSelection().addToSelection (block (second));
    // Delivers the announcements of the two selections first, so that the counters below see only
    // what the deselection causes.
    pumpMessages (30);

    ChangeCounter firstAnnounced (*block (first));
    ChangeCounter canvasAnnounced (*panel);
    panel->getSelection().deselect (block (second));
    EXPECT_FALSE (block (second)->isSelected());
    EXPECT_EQ (canvasAnnounced.count, 1);   // at once
    EXPECT_TRUE (pumpUntil ([&] { return firstAnnounced.count == 1; }));

    // With the tab hidden, even emptying the selection leaves the canvas count at 1. The count can
    // be read without pumping because the canvas notified synchronously above.
    host->structureTabShown = false;
    panel->getSelection().deselect (block (first));
    EXPECT_EQ (canvasAnnounced.count, 1);
}

TEST_F (Selection, ReannouncingTheSelection)
{
    const int menusBefore = host->menuUpdates;
    ChangeCounter canvasAnnounced (*panel);
    // Nothing is selected yet, so the canvas itself announces the change, this time through the
    // message loop.
    panel->selectionChanged();
    EXPECT_GT (host->menuUpdates, menusBefore);
    EXPECT_TRUE (pumpUntil ([&] { return canvasAnnounced.count == 1; }));

    panel->selectBlock (second);
    panel->selectBlock (12345);   // no such block: nothing changes
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ second }));
    pumpMessages (30);
    // Attached after the pump, so selectBlock's own announcement is not counted. With a block
    // selected, the block announces itself and the canvas count stays as it was.
    ChangeCounter secondAnnounced (*block (second));
    const int canvasBefore = canvasAnnounced.count;
    panel->selectionChanged();
    EXPECT_TRUE (pumpUntil ([&] { return secondAnnounced.count == 1; }));
    EXPECT_EQ (canvasAnnounced.count, canvasBefore);
}

TEST_F (Selection, ADeletedBlockLeavesTheSelection)
{
    panel->getSelection().selectOnly (block (first));
    panel->getSelection().addToSelection (block (second));
    // The node is removed from the graph directly, not through the panel; after sync() the
    // selection must hold only the surviving block.
    document->getGraph().removeNode (first);
    sync();
    EXPECT_EQ (panel->getSelection().getNumSelected(), 1);
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ second }));
}

TEST_F (Selection, ABlockBringsTheWiresThatEndAtItAndTakesThemAlong)
{
    const int midi = AudioProcessorGraph::midiChannelBase;
    const auto third = add ("MIDI Merger 2x1", 64, 300);
    const auto macro = add ("Macro", 600, 64);
    // Lies inside the macro, so a wire from the top level can only be shown ending at the macro's
    // own pin.
    const auto port = add ("Macro Input (MIDI)", 64, 64, macro);
    auto& graph = document->getGraph();

    auto wireTo = [] (NodeID s, NodeID d, bool hidden = false, NodeID visibleDestination = 0)
    {
        AudioProcessorGraph::NodeAndChannel a, b;
        a.nodeID = s;
        a.channel = AudioProcessorGraph::midiChannelBase;
        b.nodeID = d;
        b.channel = AudioProcessorGraph::midiChannelBase;
        // The real destination stays the node inside the macro; the visible one names the block
        // whose pin the wire is drawn to.
        if (visibleDestination != 0)
        {
            b.visibleNodeID = visibleDestination;
            b.visibleChannel = AudioProcessorGraph::midiChannelBase;
        }
        return AudioProcessorGraph::Connection (a, b, 0xff808080, -350, hidden, false);
    };
    const auto out = wireTo (first, second);
    const auto hiddenIn = wireTo (third, first, true);
    const auto elsewhere = wireTo (second, third);
    const auto intoMacro = wireTo (first, port, false, macro);
    for (auto& c : { out, hiddenIn, elsewhere, intoMacro })
        ASSERT_TRUE (graph.addConnection (c));
    sync();
    ASSERT_EQ (midi, out.source.channel);

    // Sorted, so the comparison does not depend on the order in which wires were selected. The
    // text uses real node ids, so the wire into the macro reads first>port, not first>macro.
    const auto selectedWires = [this]
    {
        juce::StringArray ends;
        for (auto& c : panel->getSelectedConnections())
            ends.add (juce::String (c.source.nodeID) + ">" + juce::String (c.destination.nodeID));
        ends.sort (false);
        return ends.joinIntoString (" ");
    };
    const auto ends = [] (const AudioProcessorGraph::Connection& c) { return juce::String (c.source.nodeID) + ">" + juce::String (c.destination.nodeID); };

    // Out of it, into it (a hidden link too) and into a macro through the macro's pin.
    panel->selectBlock (first);
    juce::StringArray expected { ends (out), ends (hiddenIn), ends (intoMacro) };
    expected.sort (false);
    EXPECT_EQ (selectedWires(), expected.joinIntoString (" "));
    EXPECT_FALSE (panel->findConnector (elsewhere)->isSelected());

    // The macro brings the wire that its pin shows.
    panel->getSelection().addToSelection (block (macro));
    EXPECT_TRUE (panel->findConnector (intoMacro)->isSelected());

    // Deselected, the block takes its wires along, the one into the macro too.
    panel->getSelection().deselect (block (first));
    // The wire into the macro goes as well, although the macro at its visible end remains
    // selected.
    EXPECT_EQ (selectedWires(), "");
    EXPECT_FALSE (panel->findConnector (out)->isSelected());
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ macro }));
}

TEST_F (Selection, AWireChosenFromASelectedBlockIsLeftAloneAndShown)
{
    auto& graph = document->getGraph();
    AudioProcessorGraph::NodeAndChannel a, b;
    a.nodeID = second;
    a.channel = AudioProcessorGraph::midiChannelBase;
    b.nodeID = first;
    b.channel = AudioProcessorGraph::midiChannelBase;
    ASSERT_TRUE (graph.addConnection ({ a, b, 0xff808080, -350, false, false }));
    // Keeps the first input before b moves on to the next channel, so both wires, which differ
    // only in destination channel, can be looked up afterwards.
    const auto firstInput = b;
    b.channel += 1;
    ASSERT_TRUE (graph.addConnection ({ a, b, 0xff808080, -350, false, false }));
    sync();
    auto* one = panel->findConnector ({ a, firstInput });
    auto* two = panel->findConnector ({ a, b });
    ASSERT_NE (one, nullptr);
    ASSERT_NE (two, nullptr);

    panel->selectBlock (second);
    // The block and its two outgoing wires make three.
    ASSERT_EQ (panel->getSelection().getNumSelected(), 3);
    pumpMessages (30);

    ChangeCounter shown (*two);
    // Deselecting the block would normally take both its wires along; here the chosen wire must
    // stay selected while the block and the other wire go.
    panel->getSelection().selectAlone (two);
    EXPECT_EQ (panel->getSelection().getNumSelected(), 1);
    EXPECT_TRUE (two->isSelected());
    EXPECT_FALSE (one->isSelected());
    EXPECT_FALSE (block (second)->isSelected());
    EXPECT_TRUE (pumpUntil ([&] { return shown.count == 1; }));

    // A wire joining others does not take the properties view.
    ChangeCounter oneShown (*one);
    panel->getSelection().addToSelection (one);
    pumpMessages (30);
    EXPECT_EQ (oneShown.count, 0);

    // Re-announced, the first selected item shows itself: here the wire.
    panel->selectionChanged();
    // The counter has run since the wire was chosen alone, so 2 means exactly one further
    // announcement.
    EXPECT_TRUE (pumpUntil ([&] { return shown.count == 2; }));
}
