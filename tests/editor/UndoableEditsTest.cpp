/*
 * Makes edits through the canvas panel, as a user's commands do, and checks them against the
 * graph, the document and the undo history. Blocks and wires that a test only needs as a starting
 * point are put in directly and leave no undo step, so the step counts show the edits alone. The
 * graph changes at once, while the canvas follows after settle(), which has to come before checks
 * on blocks, pins and wires drawn there. Snapshots, level changes and memory use of the recorded
 * steps are checked as well.
 */
#include "editor/CanvasFixture.h"
#include "editor/UndoableAction.h"
#include "engine/IOPluginFormat.h"
#include "engine/NodeEditorWindow.h"
#include "framework/TestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** Tab editors as plain components, so that the document can hold editors of any kind. */
class TabEditorFactory : public NodeEditorFactory
{
public:
    NodeEditorWindow* createWindow (AudioProcessorGraph::Node::Ptr, int, juce::OwnedArray<NodeEditorWindow>&,
                                    juce::ApplicationProperties*) override
    {
        // No editor windows are made here; the tests open tab editors only.
        return nullptr;
    }

    std::unique_ptr<juce::Component> createTabEditor (juce::AudioProcessor&, int) override
    {
        return std::make_unique<juce::Component>();
    }
};

/** A block that records the port-disconnected calls it gets. */
class DisconnectLog : public ConfigurableBlock
{
public:
    // One MIDI input and one MIDI output, so that two such blocks can be wired and each end can
    // log its own side.
    DisconnectLog() : ConfigurableBlock ("Log") { setCounts (0, 1, 0, 0, 1, 0); }

    void portDisconnected (int portIndex, bool isInput, int portKind) override
    {
        // Kind and index add up to the channel number used in wires: the first MIDI port gives
        // 4096 + 0, logged as "4096".
        calls.add (juce::String (isInput ? "in " : "out ") + juce::String (portKind + portIndex));
        // The call is passed on, so that logging does not replace the base class's own handling.
        InternalPlugin::portDisconnected (portIndex, isInput, portKind);
    }

    juce::StringArray calls;
};

class Edits : public CanvasFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since makeCanvas() builds on what it provides.
        CanvasFixture::SetUp();
        makeCanvas();
    }

    UndoHistory& history() { return panel->getUndoManager(); }
    AudioProcessorGraph& graph() { return document->getGraph(); }

    /** Lets the graph's change messages arrive, then brings the canvas in line. */
    void settle()
    {
        pumpMessages (20);
        sync();
    }

    bool connected (NodeID a, int aChannel, NodeID b, int bChannel)
    {
        return graph().isConnected (makeWire (a, aChannel, b, bChannel));
    }

    juce::String projectText() { return document->createXml()->toString(); }

    /** The project as a user sees it: blocks with their level, place, label and note, wires
        with their look, and the tempo; in an order of its own. (UndoExactTest compares the
        project text itself.) */
    juce::String projectSummary()
    {
        juce::StringArray lines;
        const auto xml = document->createXml();
        for (auto* f : xml->getChildWithTagNameIterator ("FILTER"))
            lines.add ("block " + f->getStringAttribute ("uid") + " " + f->getChildByName ("PLUGIN")->getStringAttribute ("name")
                       + " uuid " + f->getStringAttribute ("uuid") + " in " + f->getStringAttribute ("parentMacro")
                       + " at " + juce::String (f->getIntAttribute ("xAsInt")) + "," + juce::String (f->getIntAttribute ("yAsInt"))
                       + " label " + f->getStringAttribute ("displayName") + " note " + f->getStringAttribute ("Note"));
        for (auto* c : xml->getChildWithTagNameIterator ("CONNECTION"))
        {
            juce::String line ("wire");
            // Takes in whatever attributes the wire has, so a lost colour or tension changes the
            // line without being named here.
            for (int i = 0; i < c->getNumAttributes(); ++i)
                line << " " << c->getAttributeName (i) << "=" << c->getAttributeValue (i);
            lines.add (line);
        }
        // Sorted because restored blocks and wires may stand in another order in the XML. The
        // tempo is added afterwards and so stays the last line.
        lines.sort (false);
        lines.add ("bpm " + xml->getStringAttribute ("BPM"));
        return lines.joinIntoString ("\n");
    }
};
} // namespace

//==============================================================================
TEST_F (Edits, AnAddedWireIsUndoneAndRedoneWithItsColourAndTension)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 400, 64);
    settle();

    // Goes to the second MIDI input of b. The first one must stay unconnected below, which shows
    // that the channel is kept and not just the pair of blocks.
    ASSERT_TRUE (panel->addConnection (makeWire (a, midi, b, midi + 1, 0xff3080c0, -120)));
    EXPECT_EQ (history().getNumUndoSteps(), 1);
    settle();
    EXPECT_TRUE (block (a)->findPin (midi, false)->isConnected());
    EXPECT_TRUE (block (b)->findPin (midi + 1, true)->isConnected());
    EXPECT_FALSE (block (b)->findPin (midi, true)->isConnected());

    ASSERT_TRUE (history().undo());
    settle();
    EXPECT_FALSE (connected (a, midi, b, midi + 1));
    // The wire asked for here has no colour or tension given: findConnector() goes by the two ends
    // and their channels.
    EXPECT_EQ (panel->findConnector (makeWire (a, midi, b, midi + 1)), nullptr);
    EXPECT_FALSE (block (a)->findPin (midi, false)->isConnected());
    EXPECT_FALSE (block (b)->findPin (midi + 1, true)->isConnected());

    ASSERT_TRUE (history().redo());
    settle();
    ASSERT_TRUE (connected (a, midi, b, midi + 1));
    auto* wire = panel->findConnector (makeWire (a, midi, b, midi + 1));
    ASSERT_NE (wire, nullptr);
    EXPECT_EQ (wire->getColour(), juce::Colour (0xff3080c0));
    // The wire was made with -120, and its property holds the value without the sign.
    EXPECT_EQ ((int) wire->getProperty ("Tension", {}), 120);
    EXPECT_EQ (block (b)->findPin (midi + 1, true)->getColour(), juce::Colour (0xff3080c0));
}

TEST_F (Edits, AConnectionTheGraphRefusesRecordsNothing)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 400, 64);
    const auto values = addProcessor (std::make_unique<TransposerBlock>(), { 64, 300 });
    // The one valid wire, step 1. Each refused case below must leave the count at 1 and the
    // project text as it is now.
    ASSERT_TRUE (panel->addConnection (makeWire (a, midi, b, midi)));
    const auto before = projectText();

    struct Case { const char* what; AudioProcessorGraph::Connection wire; };
    const Case refused[] = {
        { "a block to itself", makeWire (a, midi, a, midi + 1) },
        { "MIDI into a value input", makeWire (a, midi, values, value) },
        { "a port the block does not have", makeWire (a, midi + 5, b, midi) },
        { "a node that does not exist", makeWire (a, midi, 999, midi) },
        { "the same wire again", makeWire (a, midi, b, midi) },
    };

    for (auto& c : refused)
    {
        EXPECT_FALSE (panel->addConnection (c.wire)) << c.what;
        EXPECT_EQ (history().getNumUndoSteps(), 1) << c.what;
        EXPECT_EQ (projectText(), before) << c.what;
    }

    // A connection that is not there is not removed.
    EXPECT_FALSE (panel->removeConnection (makeWire (b, midi, a, midi)));
    EXPECT_EQ (history().getNumUndoSteps(), 1);

    // With several wires per port allowed, the same wire again is a step.
    panel->setAllowMultipleWires (true);
    EXPECT_TRUE (panel->addConnection (makeWire (a, midi, b, midi)));
    EXPECT_EQ (history().getNumUndoSteps(), 2);
}

TEST_F (Edits, ARemovedConnectionTellsBothBlocksAndComesBack)
{
    const auto a = addProcessor (std::make_unique<DisconnectLog>(), { 64, 64 });
    const auto b = addProcessor (std::make_unique<DisconnectLog>(), { 400, 64 });
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi)));
    settle();

    ASSERT_TRUE (panel->removeConnection (makeWire (a, midi, b, midi)));
    EXPECT_FALSE (connected (a, midi, b, midi));
    // Each end is told once, with its own side: the source about its output, the target about its
    // input. Comparing the whole list also catches a second call.
    EXPECT_EQ (dynamic_cast<DisconnectLog*> (node (a)->getProcessor())->calls, juce::StringArray ({ "out 4096" }));
    EXPECT_EQ (dynamic_cast<DisconnectLog*> (node (b)->getProcessor())->calls, juce::StringArray ({ "in 4096" }));

    history().undo();
    EXPECT_TRUE (connected (a, midi, b, midi));
}

TEST_F (Edits, TwoBlocksAndTheirWireAreDeletedAndRestoredInOneStep)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 400, 64);
    const auto c = add ("MIDI Splitter 1x2", 64, 300);
    // Put into the graph directly, so that the deletion below is the first step of the history.
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi, 0xff20a040, -200)));
    settle();
    const auto before = projectSummary();

    panel->selectBlock (a);
    panel->getSelection().addToSelection (block (b));
    // Selecting both blocks has brought the wire between them into the selection.
    ASSERT_EQ (panel->getSelectedConnections().size(), 1);

    panel->deleteSelection();
    EXPECT_EQ (history().getNumUndoSteps(), 1);
    // The step holds two actions, which share a transaction so that a single undo brings back both
    // blocks and the wire.
    EXPECT_EQ (history().getNumActionsInCurrentTransaction(), 2);
    EXPECT_EQ (node (a), nullptr);
    EXPECT_EQ (node (b), nullptr);
    EXPECT_NE (node (c), nullptr);
    // The selection must be empty before the canvas is brought in line, while the components of
    // the deleted blocks may still be there.
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
    settle();
    EXPECT_EQ (block (a), nullptr);

    ASSERT_TRUE (history().undo());
    settle();
    EXPECT_EQ (projectSummary(), before);
    ASSERT_NE (block (a), nullptr);
    // The wire comes back with its look, although the deletion was told nothing about its colour.
    EXPECT_EQ (panel->findConnector (makeWire (a, midi, b, midi))->getColour(), juce::Colour (0xff20a040));

    // Redone: gone again in one step.
    ASSERT_TRUE (history().redo());
    EXPECT_EQ (node (a), nullptr);
    EXPECT_EQ (node (b), nullptr);
    EXPECT_FALSE (history().canRedo());
}

TEST_F (Edits, ABlockDeletedAfterAWireIsASecondStep)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 400, 64);
    settle();
    ASSERT_TRUE (panel->addConnection (makeWire (a, midi, b, midi)));
    settle();

    // The block alone: its wire, which selecting it brought in, is taken out again.
    panel->selectBlock (a);
    panel->getSelection().deselect (panel->findConnector (makeWire (a, midi, b, midi)));
    panel->deleteSelection();
    EXPECT_EQ (history().getNumUndoSteps(), 2);
    EXPECT_EQ (history().getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ (node (a), nullptr);

    // Removing the block also took its wire from the graph. Undoing this step must therefore bring
    // back both, though only the block was selected.
    ASSERT_TRUE (history().undo());
    settle();
    EXPECT_NE (node (a), nullptr);
    EXPECT_TRUE (connected (a, midi, b, midi));

    // The first step was the wire alone, so both blocks stay and just the connection goes.
    ASSERT_TRUE (history().undo());
    settle();
    EXPECT_NE (node (a), nullptr);
    EXPECT_FALSE (connected (a, midi, b, midi));
    EXPECT_FALSE (history().canUndo());
}

TEST_F (Edits, TheSelectedWiresGoInOneStep)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 400, 64);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi)));
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi + 1)));
    settle();

    // With nothing selected the call returns false and records no empty step.
    EXPECT_FALSE (panel->deleteSelectedConnections());
    EXPECT_FALSE (history().canUndo());

    panel->getSelection().addToSelection (panel->findConnector (makeWire (a, midi, b, midi)));
    panel->getSelection().addToSelection (panel->findConnector (makeWire (a, midi, b, midi + 1)));
    ASSERT_TRUE (panel->deleteSelectedConnections());
    EXPECT_EQ (history().getNumUndoSteps(), 1);
    EXPECT_FALSE (connected (a, midi, b, midi));
    EXPECT_FALSE (connected (a, midi, b, midi + 1));
    EXPECT_NE (node (a), nullptr);

    history().undo();
    EXPECT_TRUE (connected (a, midi, b, midi));
    EXPECT_TRUE (connected (a, midi, b, midi + 1));
}

TEST_F (Edits, RedoReturnsToTheLevelOfTheEditAndUndoKeepsTheShownLevel)
{
    const auto macro = add ("Macro", 64, 64);
    const auto one = add ("MIDI Merger 2x1", 64, 64, macro);
    const auto two = add ("MIDI Merger 2x1", 400, 64, macro);
    settle();

    panel->showLevel (block (macro));
    ASSERT_TRUE (panel->addConnection (makeWire (one, midi, two, midi)));
    // Leaves the level where the wire was made, so that the undo and the redo can be seen to treat
    // the shown level differently.
    panel->showParentLevel();
    ASSERT_EQ (panel->getShownLevel(), nullptr);

    ASSERT_TRUE (history().undo());
    settle();
    EXPECT_EQ (panel->getShownLevel(), nullptr);
    EXPECT_FALSE (connected (one, midi, two, midi));

    ASSERT_TRUE (history().redo());
    // No settle() comes before this: the redo itself must change the level.
    EXPECT_EQ (panel->getShownLevel(), block (macro));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top -> Macro");
    EXPECT_TRUE (connected (one, midi, two, midi));
    EXPECT_TRUE (block (one)->isVisible());

    // A level that is gone by then means the top level.
    ASSERT_TRUE (history().undo());
    const auto otherMacro = add ("Macro", 400, 300);
    graph().removeNode (macro);
    settle();
    // Shows some other macro first, so that the top level seen afterwards comes from the redo and
    // was not simply still on show.
    panel->showLevel (block (otherMacro));
    ASSERT_TRUE (history().redo());
    EXPECT_EQ (panel->getShownLevel(), nullptr);
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top");
}

TEST_F (Edits, AMacroIsEmptiedFromTheInsideOut)
{
    // Without a factory of its own the test could not open tab editors for these blocks. The
    // installation is global and is taken back at the end.
    NodeEditorFactory::install (std::make_unique<TabEditorFactory>());
    // The levels are outer, holding inner and side, and inner, holding deep; other stands outside
    // and must survive the deletion.
    const auto outer = add ("Macro", 64, 64);
    const auto inner = add ("Macro", 64, 64, outer);
    const auto deep = add ("MIDI Merger 2x1", 64, 64, inner);
    const auto side = add ("MIDI Splitter 1x2", 300, 64, outer);
    const auto other = add ("MIDI Merger 2x1", 400, 64);
    ASSERT_TRUE (graph().addConnection (makeWire (deep, midi, side, midi)));
    settle();
    const auto before = projectSummary();

    // Editors of every kind are closed before their nodes go.
    ASSERT_NE (document->getOrCreateTabEditorFor (node (deep), 0), nullptr);
    ASSERT_NE (document->getOrCreateTabEditorFor (node (side), 2), nullptr);
    ASSERT_NE (document->getOrCreateTabEditorFor (node (other), 1), nullptr);

    ChangeCounter told (*panel);
    // Cleared so that the list holds just the nodes of the deletion that follows.
    document->getRemovedNodes().clearQuick();
    panel->selectBlock (outer);
    panel->deleteSelection();

    // A macro goes after everything inside it: deep before inner, then side, and outer last. A
    // macro removed earlier would leave blocks that point to a level that is gone.
    EXPECT_EQ (document->getRemovedNodes(), juce::Array<NodeID> ({ deep, inner, side, outer }));
    EXPECT_EQ (graph().getNumNodes(), 1);
    EXPECT_NE (node (other), nullptr);
    // Three editors were opened; those of deep and side went with their blocks, and the one of
    // other stays.
    EXPECT_EQ (document->getNumTabEditors(), 1);
    EXPECT_GE (told.count, 4);   // at once, before each node went
    EXPECT_EQ (history().getNumUndoSteps(), 1);

    ASSERT_TRUE (history().undo());
    settle();
    EXPECT_EQ (projectSummary(), before);
    // The restored nodes have their old ids, so the stored parent number still leads to inner.
    EXPECT_EQ ((int) node (deep)->getProperty ("parentMacro", 0), (int) inner);

    // A loop of levels, as only a damaged file has it, still ends.
    document->getRemovedNodes().clearQuick();
    const auto x = add ("Macro", 600, 300);
    const auto y = add ("Macro", 700, 300);
    // x now lies in y and y in x. Removing x goes on to y, finds x inside it again and has to stop
    // there, so y goes first and then x, once each.
    node (x)->setProperty ("parentMacro", (int) y, false);
    node (y)->setProperty ("parentMacro", (int) x, false);
    EXPECT_TRUE (panel->removeBlock (x));
    EXPECT_EQ (document->getRemovedNodes(), juce::Array<NodeID> ({ y, x }));
    EXPECT_FALSE (panel->removeBlock (x));

    NodeEditorFactory::install (nullptr);
}

TEST_F (Edits, ASecondNodeOfOneDeviceIsRefused)
{
    auto* io = new IOPluginFormat (&appProperties);
    io->addIODescriptions ({ "Keys" }, {});
    formats.addFormat (io);
    juce::OwnedArray<juce::PluginDescription> types;
    io->getAllTypes (types);
    const juce::PluginDescription* keys = nullptr;
    // The pointer leads into types, which owns the descriptions and must outlive its use.
    for (auto* d : types)
        if (d->category == "MIDI Input")
            keys = d;
    ASSERT_NE (keys, nullptr);

    EXPECT_TRUE (panel->createNewPluginUndoable ({ 100, 100 }, *keys));
    // The node appears some time after the call has returned, so the test waits for it and does
    // not count at once.
    ASSERT_TRUE (pumpUntil ([&] { return graph().getNumNodes() == 1; }));
    EXPECT_FALSE (panel->createNewPluginUndoable ({ 300, 100 }, *keys));
    // Gives a node that was wrongly on its way time to arrive before the count.
    pumpMessages (30);
    EXPECT_EQ (graph().getNumNodes(), 1);
    EXPECT_EQ (history().getNumUndoSteps(), 1);
}

TEST_F (Edits, ANewBlockIsOneStepOnTheShownLevel)
{
    const auto macro = add ("Macro", 64, 64);
    settle();
    panel->showLevel (block (macro));

    ASSERT_TRUE (panel->createNewPluginUndoable ({ 200, 150 }, describe ("MIDI Merger 2x1")));
    ASSERT_TRUE (pumpUntil ([&] { return graph().getNumNodes() == 2; }));
    // The macro was added first and has index 0, so the new block is at index 1.
    auto created = graph().getNode (1)->nodeID;
    EXPECT_EQ ((int) node (created)->getProperty ("parentMacro", 0), (int) macro);
    EXPECT_EQ (document->getNodePosition (created), juce::Point<int> (200, 150));
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ created }));

    // Goes up a level, so that the redo has to find its way back to the macro for the new block to
    // land inside it.
    panel->showParentLevel();
    ASSERT_TRUE (history().undo());
    settle();
    EXPECT_EQ (graph().getNumNodes(), 1);

    ASSERT_TRUE (history().redo());
    ASSERT_TRUE (pumpUntil ([&] { return graph().getNumNodes() == 2; }));
    // The id is read again, as nothing here relies on the recreated block having the one from
    // before.
    created = graph().getNode (1)->nodeID;
    EXPECT_EQ (panel->getShownLevel(), block (macro));
    EXPECT_EQ ((int) node (created)->getProperty ("parentMacro", 0), (int) macro);

    // At a random point of the middle of the canvas.
    panel->showParentLevel();
    ASSERT_TRUE (panel->createNewPluginAtRandomPosition (describe ("MIDI Splitter 1x2"), {}));
    ASSERT_TRUE (pumpUntil ([&] { return graph().getNumNodes() == 3; }));
    const auto p = document->getNodePosition (graph().getNode (2)->nodeID);
    // The allowed range is 0.3 to 0.9 of each side: on a canvas 1000 wide, x from 300 to 900.
    EXPECT_TRUE (p.x >= (int) (0.3 * panel->getWidth()) && p.x <= juce::roundToInt (0.9 * panel->getWidth())) << p.x;
    EXPECT_TRUE (p.y >= (int) (0.3 * panel->getHeight()) && p.y <= juce::roundToInt (0.9 * panel->getHeight())) << p.y;
    // The redone creation is one step and the one at a random point the second.
    EXPECT_EQ (history().getNumUndoSteps(), 2);
}

TEST_F (Edits, EveryEditMarksTheDocumentChanged)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 400, 64);
    settle();

    // The entries depend on their order, each working on what the one before has left: the undo
    // takes back the wire just added, the redo restores it, and then it can be removed.
    const std::pair<const char*, std::function<void()>> edits[] = {
        { "adding a wire", [&] { panel->addConnection (makeWire (a, midi, b, midi)); } },
        { "undo", [&] { history().undo(); } },
        { "redo", [&] { history().redo(); } },
        { "removing a wire", [&] { panel->removeConnection (makeWire (a, midi, b, midi)); } },
        { "creating a block", [&] { panel->createNewPluginUndoable ({ 10, 10 }, describe ("MIDI Splitter 1x2")); } },
        { "deleting the selection", [&] { panel->selectBlock (a); panel->deleteSelection(); } },
    };

    for (auto& [what, edit] : edits)
    {
        // Late messages of the previous edit must arrive before the flag is cleared; afterwards
        // they could set it and hide an edit that does not.
        settle();
        document->setChangedFlag (false);
        const int steps = history().getNumUndoSteps();
        edit();
        EXPECT_TRUE (document->hasChangedSinceSaved()) << what;
        // Asks for a different count, not a higher one, because the undo lowers it.
        EXPECT_NE (history().getNumUndoSteps(), steps) << what;
    }
}

TEST_F (Edits, ClearingTheCanvasClearsTheHistory)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 400, 64);
    panel->addConnection (makeWire (a, midi, b, midi));
    // Leaves a step to redo, so that the clearing is tested on the undone side of the history too.
    history().undo();
    ASSERT_TRUE (history().canRedo());

    panel->clear (false);
    EXPECT_FALSE (history().canUndo());
    EXPECT_FALSE (history().canRedo());
    // The snapshots must be released along with the steps that held them.
    EXPECT_EQ (history().getMemoryUsage(), (size_t) 0);
}

TEST_F (Edits, TheSnapshotIsTheProjectAsItWasAndUndoBringsItBackExactly)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Splitter 1x2", 400, 64);
    // Markup, quotes, a line break and non-ASCII text have to be escaped in XML and would show any
    // loss on the way through the snapshot.
    node (a)->setProperty ("Note", "a note with <markup> & \"quotes\"\nover two lines", false);
    node (b)->setProperty ("displayName", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x99\xaa")), false);
    document->getProperties().set ("bpm", 96.5);
    juce::XmlElement tabs ("TABS");
    tabs.createNewChildElement ("TAB")->setAttribute ("name", "Panel");
    document->setTabsXml (tabs);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi, 0xff102030, -60)));
    settle();
    const auto before = projectText();
    const auto seen = projectSummary();

    // The snapshot gives back the project text byte for byte.
    Undoable::Action action (*panel, [&] { return graph().removeNode (a); });
    // The level is recorded by perform(): -1 means not performed yet, and 0 afterwards stands for
    // the top level.
    EXPECT_EQ (action.getLevelId(), -1);
    ASSERT_TRUE (action.perform());
    EXPECT_EQ (action.getLevelId(), 0);
    // The snapshot is taken before the edit runs, so it still contains block a.
    EXPECT_EQ (action.getSnapshot()->toString(), before);

    action.undo();
    settle();
    EXPECT_EQ (projectSummary(), seen);

    // Performed again (a redo) it succeeds even when it changes nothing; the first time it
    // would not have been recorded.
    graph().removeNode (a);
    EXPECT_TRUE (action.perform());
    Undoable::Action nothing (*panel, [] { return false; });
    // Nothing was changed in a first perform, so it returns false and the history would not record
    // it.
    EXPECT_FALSE (nothing.perform());
}

TEST_F (Edits, AStateActionRecordsAnEditAlreadyMade)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    settle();
    const auto before = document->createXml();

    const auto b = add ("MIDI Splitter 1x2", 300, 64);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi)));
    settle();
    const auto after = document->createXml();

    const auto afterSummary = projectSummary();
    auto* action = new Undoable::StateAction (*panel, *before, *after);
    EXPECT_EQ (action->getBefore()->toString(), before->toString());
    EXPECT_EQ (action->getAfter()->toString(), after->toString());
    // The edit is in the project already. Applying it again here would double the work or add the
    // block twice, so the text must stay equal to the state after the edit.
    ASSERT_TRUE (history().perform (action));
    EXPECT_NE (node (b), nullptr);   // the first perform only records
    EXPECT_EQ (projectText(), after->toString());

    ASSERT_TRUE (history().undo());
    settle();
    EXPECT_EQ (node (b), nullptr);
    // Block a was the one block of the earlier state, so its element comes first there. The undo
    // must give the same uuid back and not make a new one.
    EXPECT_EQ (node (a)->getProperty ("uuid", {}).toString(), before->getChildElement (0)->getStringAttribute ("uuid"));

    ASSERT_TRUE (history().redo());
    settle();
    EXPECT_TRUE (connected (a, midi, b, midi));
    EXPECT_EQ (projectSummary(), afterSummary);
}

TEST_F (Edits, ARedoWhoseBlocksAreGoneKeepsTheHistory)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 400, 64);
    ASSERT_TRUE (panel->addConnection (makeWire (a, midi, b, midi)));
    history().undo();
    // Takes a away outside the history, so that the redo has nothing left to connect.
    graph().removeNode (a);

    EXPECT_TRUE (history().redo());
    // An action that fails in a redo would clear the whole history. This one counts as done
    // although it changes nothing, and so the steps are kept.
    EXPECT_TRUE (history().canUndo());
    EXPECT_FALSE (connected (a, midi, b, midi));
}

TEST_F (Edits, PinNumbersMapToChannels)
{
    const auto id = addProcessor (std::make_unique<TransposerBlock>(), { 64, 64 });
    settle();

    // Inputs then outputs, each side audio, MIDI, value.
    const std::pair<int, int> cases[] = { { 0, midi }, { 1, midi + 1 }, { 2, value }, { 3, midi }, { 4, value }, { 5, -1 }, { -1, -1 } };
    for (auto [pin, channel] : cases)
        EXPECT_EQ (panel->getPinChannel (id, pin), channel) << pin;
    EXPECT_EQ (panel->getPinChannel (999, 0), -1);
}

TEST_F (Edits, FiftyEditsOnAProjectWithALargeBlockStateStayUnderTwelveMegabytes)
{
    const auto big = addHostedPlugin ("Big");
    ASSERT_NE (big, 0u);
    auto& state = dynamic_cast<FakePluginInstance*> (node (big)->getProcessor())->state;
    state.setSize ((size_t) 4 * 1024 * 1024);
    // Random data hardly compresses, so the small memory use below cannot come from packing the
    // state well.
    juce::Random (23).fillBitsRandomly (state.getData(), state.getSize());

    const auto a = add ("MIDI Merger 2x1", 64, 300);
    const auto b = add ("MIDI Merger 2x1", 400, 300);
    const auto wire = makeWire (a, midi, b, midi);
    // Even rounds add the wire and odd ones remove it, so each call has something to do and is
    // recorded. The last one, 49, removes it.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (i % 2 == 0 ? panel->addConnection (wire) : panel->removeConnection (wire)) << i;

    EXPECT_EQ (history().getNumUndoSteps(), 50);
    // Fifty full copies of a 4 MB state would take about 200 MB. Staying under 12 is possible only
    // if the steps share the state that did not change.
    EXPECT_LT (history().getMemoryUsage(), (size_t) 12 * 1024 * 1024);

    // The steps come back, the large state with them.
    ASSERT_TRUE (history().undo());
    EXPECT_TRUE (connected (a, midi, b, midi));
    ASSERT_TRUE (history().undo());
    EXPECT_FALSE (connected (a, midi, b, midi));
    const auto& restored = dynamic_cast<FakePluginInstance*> (node (big)->getProcessor())->state;
    EXPECT_EQ (restored, state);
}

TEST_F (Edits, AnXmlEditWorksOnItsOwnCopy)
{
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    settle();
    auto fragment = document->createXmlForNodes ({ a });

    juce::Array<NodeID> added;
    // The edit gets its element through the parameter xml and must not use fragment, which is
    // emptied before the first perform.
    auto* action = new Undoable::Action (*panel, *fragment, [&] (const juce::XmlElement& xml)
    {
        document->addNodesFromXml (added, xml, 0);
        // False when no node was added, so that a paste of nothing is not recorded.
        return ! added.isEmpty();
    });
    // What the caller does with its element afterwards does not reach the edit.
    fragment->deleteAllChildElements();

    ASSERT_TRUE (history().perform (action));
    ASSERT_EQ (added.size(), 1);
    // Block a is still in the project, so its copy has to get an id of its own.
    EXPECT_NE (added[0], a);
    EXPECT_EQ (graph().getNumNodes(), 2);

    ASSERT_TRUE (history().undo());
    settle();
    EXPECT_EQ (graph().getNumNodes(), 1);
    EXPECT_NE (node (a), nullptr);

    // The redo reads the kept copy a second time, so the first perform must have left it whole.
    ASSERT_TRUE (history().redo());
    EXPECT_EQ (graph().getNumNodes(), 2);
}
