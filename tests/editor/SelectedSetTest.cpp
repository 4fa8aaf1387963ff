#include "editor/CanvasFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

class Selection : public CanvasFixture
{
protected:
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
    pumpMessages (30);
    EXPECT_EQ (secondAnnounced.count, 0);
}

TEST_F (Selection, DeselectingABlockShowsTheLastBlockStillSelectedAndTellsTheCanvasListeners)
{
    panel->getSelection().selectOnly (block (first));
    panel->getSelection().addToSelection (block (second));
    pumpMessages (30);

    ChangeCounter firstAnnounced (*block (first));
    ChangeCounter canvasAnnounced (*panel);
    panel->getSelection().deselect (block (second));
    EXPECT_FALSE (block (second)->isSelected());
    EXPECT_EQ (canvasAnnounced.count, 1);   // at once
    EXPECT_TRUE (pumpUntil ([&] { return firstAnnounced.count == 1; }));

    host->structureTabShown = false;
    panel->getSelection().deselect (block (first));
    EXPECT_EQ (canvasAnnounced.count, 1);
}

TEST_F (Selection, ReannouncingTheSelection)
{
    const int menusBefore = host->menuUpdates;
    ChangeCounter canvasAnnounced (*panel);
    panel->selectionChanged();
    EXPECT_GT (host->menuUpdates, menusBefore);
    EXPECT_TRUE (pumpUntil ([&] { return canvasAnnounced.count == 1; }));

    panel->selectBlock (second);
    panel->selectBlock (12345);   // no such block: nothing changes
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ second }));
    pumpMessages (30);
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
    document->getGraph().removeNode (first);
    sync();
    EXPECT_EQ (panel->getSelection().getNumSelected(), 1);
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ second }));
}
