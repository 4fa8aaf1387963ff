/*
 * Tests toggleMacro(), which groups or dissolves depending on the level on show and the selection.
 * On the top level selected blocks move into a new macro, while a macro selected alone is taken
 * apart; on a macro's own level, that macro is dissolved. With nothing selected neither happens.
 * The tests build a project, call sync(), toggle, and then compare parents, wires, selection and
 * project text, mostly with an undo at the end. A second fixture cannot make macros, so grouping
 * there has to fail without a trace.
 */
#include "editor/ClipboardFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

class MacroGrouping : public Clipboard
{
protected:
    juce::String projectText() { return document->createXml()->toString(); }

    /** The project text with its blocks in the order of their IDs. */
    juce::String projectTextByIds()
    {
        // The dissolve tests compare this text around an undo, so there the contents of the blocks
        // have to come back but not their order in the project.
        auto xml = document->createXml();
        // Collected first, because taking elements out during the walk would break the iteration.
        juce::Array<juce::XmlElement*> filters;
        for (auto* f : xml->getChildWithTagNameIterator ("FILTER"))
            filters.add (f);
        std::stable_sort (filters.begin(), filters.end(), [] (auto* a, auto* b) { return a->getIntAttribute ("uid") < b->getIntAttribute ("uid"); });
        // The false keeps the removed elements alive, so that they can be put back into the same
        // XML.
        for (auto* f : filters)
            xml->removeChildElement (f, false);
        // Each element goes to the front, so the last one is put in first: IDs 1, 2, 3 are
        // prepended as 3, 2, 1 and end up ascending, ahead of the other children.
        for (int i = filters.size(); --i >= 0;)
            xml->prependChildElement (filters[i]);
        return xml->toString();
    }

    /** A wire from outside to the macro pin of a port block inside the macro. */
    AudioProcessorGraph::Connection wireToPin (NodeID from, NodeID portBlock, NodeID macro, int visibleChannel)
    {
        // The real ends stay the source and the port block; only the visible end is moved to the
        // macro's pin.
        auto c = makeWire (from, midi, portBlock, midi);
        c.destination.visibleNodeID = macro;
        c.destination.visibleChannel = visibleChannel;
        return c;
    }

    AudioProcessorGraph::Connection wireFromPin (NodeID portBlock, NodeID macro, int visibleChannel, NodeID to, int toChannel)
    {
        auto c = makeWire (portBlock, midi, to, toChannel);
        c.source.visibleNodeID = macro;
        c.source.visibleChannel = visibleChannel;
        return c;
    }

};
} // namespace

//==============================================================================
TEST_F (MacroGrouping, SelectedBlocksGoIntoANewMacroAtTheirCentreKeepingOnlyTheirInnerWires)
{
    const auto a = add ("MIDI Merger 2x1", 100, 100);
    const auto b = add ("MIDI Merger 2x1", 300, 220);
    const auto outside = add ("MIDI Merger 2x1", 600, 400);
    // This wire has both ends in the group and stays. The next two cross the border of the new
    // macro and have to go.
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi)));
    ASSERT_TRUE (graph().addConnection (makeWire (outside, midi, a, midi + 1)));
    ASSERT_TRUE (graph().addConnection (makeWire (b, midi, outside, midi)));
    sync();

    // Comes before the text is taken and the toggle is made, since exactly one undo step is
    // expected afterwards.
    settleAsOpened();
    const auto lastId = graph().getLastNodeID();
    const auto before = projectText();
    const auto nodesBefore = nodeIds();
    select ({ a, b });
    panel->toggleMacro();

    const auto added = addedSince (nodesBefore);
    ASSERT_EQ (added.size(), 1);
    const auto macro = added.getFirst();
    EXPECT_EQ (macro, lastId + 1);
    EXPECT_EQ (nameOf (macro), "Macro");
    // The middle of the two positions: (100 + 300) / 2 = 200 and (100 + 220) / 2 = 160.
    EXPECT_EQ (document->getNodePosition (macro), juce::Point<int> (200, 160));
    EXPECT_EQ (parentOf (macro), 0u);
    EXPECT_EQ (parentOf (a), macro);
    EXPECT_EQ (parentOf (b), macro);
    EXPECT_EQ (parentOf (outside), 0u);
    EXPECT_EQ (block (a)->getParentMacro(), block (macro));

    EXPECT_TRUE (wired (a, midi, b, midi));
    EXPECT_FALSE (wired (outside, midi, a, midi + 1));
    EXPECT_FALSE (wired (b, midi, outside, midi));
    // Grouping makes no port blocks for the wires it cuts, so the new macro has no pins.
    EXPECT_TRUE (block (macro)->getPins().isEmpty());

    // The macro is the only thing selected and the top level still shows, with the macro on it.
    EXPECT_EQ (selectedBlocks(), juce::Array<NodeID> ({ macro }));
    EXPECT_EQ (panel->getSelection().getNumSelected(), 1);
    EXPECT_EQ (panel->getShownLevel(), nullptr);
    EXPECT_EQ (visibleBlocks(), juce::Array<NodeID> ({ outside, macro }));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top");
    EXPECT_TRUE (document->hasChangedSinceSaved());

    // One step: undo brings back the exact project, redo the grouped one.
    const auto grouped = document->createXml();
    EXPECT_EQ (panel->getUndoManager().getNumUndoSteps(), 1);
    ASSERT_TRUE (panel->getUndoManager().undo());
    EXPECT_EQ (projectText(), before);
    EXPECT_EQ (graph().getNodeForId (macro), nullptr);
    EXPECT_TRUE (wired (outside, midi, a, midi + 1));
    ASSERT_TRUE (panel->getUndoManager().redo());
    EXPECT_EQ (parentOf (a), macro);
    const auto redone = projectText();
    // The XML taken after grouping is loaded and written out again before the comparison, so the
    // redone project is measured against one that was rebuilt too.
    panel->restoreProject (*grouped);
    EXPECT_EQ (projectText(), redone);
}

TEST_F (MacroGrouping, GroupedSendsAndReceivesArePairedAgain)
{
    const auto send = add ("Send", 100, 100);
    const auto receive = add ("Receive", 400, 100);
    for (auto id : { send, receive })
        node (id)->setProperty ("displayName", "A", true);
    sync();
    // Wires that sync() may have made are removed, so the one found at the end can only come from
    // toggleMacro().
    for (auto& c : graph().getConnections())
        graph().removeConnection (c);

    // Only the send moves into the macro. The receive stays on the top level, so the pair has to
    // link across levels.
    select ({ send });
    panel->toggleMacro();

    EXPECT_EQ (panel->getNumPairedLinks(), 1);
    // The SignalType of each block, or 0 when it is unset, gives the channel for its end of the
    // wire.
    EXPECT_TRUE (wired (send, (int) node (send)->getProperty ("SignalType", 0), receive,
                        (int) node (receive)->getProperty ("SignalType", 0)));
}

TEST_F (MacroGrouping, ASelectedMacroOnTheTopLevelIsDissolved)
{
    const auto macro = add ("Macro", 300, 300);
    const auto in = add ("Macro Input (MIDI)", 40, 40, macro);
    const auto merger = add ("MIDI Merger 2x1", 200, 40, macro);
    const auto out = add ("Macro Output (MIDI)", 360, 40, macro);
    const auto inner = add ("Macro", 500, 40, macro);
    const auto deep = add ("MIDI Merger 2x1", 40, 40, inner);
    const auto source = add ("MIDI Merger 2x1", 100, 100);
    const auto sink = add ("MIDI Merger 2x1", 500, 500);
    sync();
    // The signal runs source, in, merger, out, sink. Each of the four wires touches a port block,
    // so none can outlive the dissolving.
    ASSERT_TRUE (graph().addConnection (makeWire (in, midi, merger, midi)));
    ASSERT_TRUE (graph().addConnection (makeWire (merger, midi, out, midi)));
    ASSERT_TRUE (graph().addConnection (wireToPin (source, in, macro, midi)));
    ASSERT_TRUE (graph().addConnection (wireFromPin (out, macro, midi, sink, midi)));
    sync();
    ASSERT_EQ (block (macro)->getPins().size(), 2);

    settleAsOpened();
    const auto before = projectTextByIds();
    select ({ macro });
    panel->toggleMacro();

    // The port blocks and the macro are gone, with every wire at the macro's pins.
    for (auto id : { macro, in, out })
        EXPECT_EQ (node (id), nullptr) << (int) id;
    for (auto* c : { &source, &sink })
        for (auto& w : graph().getConnections())
            EXPECT_FALSE (w.source.nodeID == *c || w.destination.nodeID == *c) << "a wire of " << (int) *c << " stayed";
    EXPECT_TRUE (graph().getConnections().empty());

    // What was inside comes up to the top level and is selected; a nested macro keeps its inside.
    EXPECT_EQ (parentOf (merger), 0u);
    EXPECT_EQ (parentOf (inner), 0u);
    EXPECT_EQ (parentOf (deep), inner);
    // Sorted because only the set of selected blocks matters; the expected list is in ascending
    // order of IDs.
    auto selected = selectedBlocks();
    selected.sort();
    EXPECT_EQ (selected, juce::Array<NodeID> ({ merger, inner }));
    EXPECT_EQ (panel->getShownLevel(), nullptr);
    EXPECT_TRUE (visibleBlocks().contains (merger));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top");

    EXPECT_EQ (panel->getUndoManager().getNumUndoSteps(), 1);
    ASSERT_TRUE (panel->getUndoManager().undo());
    EXPECT_EQ (projectTextByIds(), before);
}

TEST_F (MacroGrouping, DissolvingANestedMacroMakesItsPortBlocksPinsOfTheOuterMacro)
{
    const auto outer = add ("Macro", 300, 300);
    const auto outerIn = add ("Macro Input (MIDI)", 40, 40, outer);
    const auto shown = add ("Macro", 200, 200, outer);
    const auto in = add ("Macro Input (MIDI)", 40, 40, shown);
    const auto merger = add ("MIDI Merger 2x1", 200, 40, shown);
    const auto out = add ("Macro Output (MIDI)", 360, 40, shown);
    sync();
    ASSERT_TRUE (graph().addConnection (makeWire (in, midi, merger, midi)));
    ASSERT_TRUE (graph().addConnection (makeWire (merger, midi, out, midi)));
    // On the outer macro's level: its own port block feeds the shown macro's pin.
    ASSERT_TRUE (graph().addConnection (wireToPin (outerIn, in, shown, midi)));
    sync();
    ASSERT_EQ (block (outer)->getPins().size(), 1);

    settleAsOpened();
    panel->showLevel (block (shown));
    ASSERT_EQ (panel->getShownLevel(), block (shown));
    // Whatever is selected on the shown level, the shown macro is dissolved.
    select ({ merger });
    const auto before = projectTextByIds();
    panel->toggleMacro();

    EXPECT_EQ (node (shown), nullptr);
    // The view moves up to the macro around the dissolved one, because the level it showed no
    // longer exists.
    EXPECT_EQ (panel->getShownLevel(), block (outer));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top -> Macro");
    // The port blocks are kept here, unlike on the top level, because there is still a macro
    // around them whose pins they can be.
    for (auto id : { in, merger, out })
        EXPECT_EQ (parentOf (id), outer) << (int) id;
    auto selected = selectedBlocks();
    selected.sort();
    EXPECT_EQ (selected, juce::Array<NodeID> ({ in, merger, out }));

    // The wire that was shown at the dissolved macro's pin went; those inside stayed.
    EXPECT_FALSE (graph().isConnected (wireToPin (outerIn, in, shown, midi)));
    EXPECT_FALSE (wired (outerIn, midi, in, midi));
    EXPECT_TRUE (wired (in, midi, merger, midi));
    EXPECT_TRUE (wired (merger, midi, out, midi));

    // The port blocks are pins of the outer macro now: two inputs and an output.
    const auto& pins = block (outer)->getPins();
    ASSERT_EQ (pins.size(), 3);
    juce::Array<NodeID> pinBlocks;
    for (auto* p : pins)
        pinBlocks.add (p->getEndpoint().nodeID);
    // Compared unsorted, so the order of the pins counts too: the outer macro's own port first,
    // then the two that came up.
    EXPECT_EQ (pinBlocks, juce::Array<NodeID> ({ outerIn, in, out }));
    EXPECT_EQ (block (outer)->getNumIns(), 2);
    EXPECT_EQ (block (outer)->getNumOuts(), 1);

    EXPECT_EQ (panel->getUndoManager().getNumUndoSteps(), 1);
    ASSERT_TRUE (panel->getUndoManager().undo());
    EXPECT_EQ (projectTextByIds(), before);
}

TEST_F (MacroGrouping, NothingSelectedChangesAndRecordsNothingOnEitherLevel)
{
    add ("MIDI Merger 2x1", 100, 100);
    const auto macro = add ("Macro", 300, 100);
    add ("MIDI Merger 2x1", 40, 40, macro);
    sync();
    const auto before = projectText();

    // Null stands for the top level, which is on show at the start, so only the second round has
    // to switch.
    for (auto* level : { (ProcessingBlockComponent*) nullptr, block (macro) })
    {
        if (level != nullptr)
            panel->showLevel (level);
        const auto label = level != nullptr ? "Top -> Macro" : "Top";
        // A wrong text is planted first, or a label that was never written would pass unnoticed.
        panel->getLevelLabel().setText ("stale", juce::dontSendNotification);

        panel->getSelection().deselectAll();
        panel->toggleMacro();

        EXPECT_EQ (projectText(), before) << label;
        EXPECT_FALSE (panel->getUndoManager().canUndo()) << label;
        EXPECT_EQ (panel->getShownLevel(), level) << label;
        // The label is written in every case.
        EXPECT_EQ (panel->getLevelLabel().getText(), label);
    }
}

//==============================================================================
/** A project whose plug-in formats cannot make a "Macro" block. */
class MacroGroupingWithoutMacros : public CanvasFixture
{
protected:
    // CanvasFixture::SetUp() is not called; the folder, settings, formats and document are made
    // here instead. Only the MIDI transform blocks are registered, which is enough for the mergers
    // but not for a macro.
    void SetUp() override
    {
        folder = juce::File::createTempFile ("canvas-test");
        folder.createDirectory();
        appProperties.setStorageParameters (SettingsFile::makeOptions (folder));

        internal = new InternalPluginFormat (&appProperties);
        registerMidiTransformBlocks (*internal);
        formats.addFormat (internal);
        document = std::make_unique<GraphHolderDocument> (formats, commands, appProperties);
        makeCanvas (1000, 800);
    }
};

TEST_F (MacroGroupingWithoutMacros, AMacroThatCannotBeMadeMovesNothing)
{
    const auto a = add ("MIDI Merger 2x1", 100, 100);
    const auto b = add ("MIDI Merger 2x1", 300, 100);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi)));
    const auto c = add ("MIDI Merger 2x1", 500, 100);
    // This wire would be cut if a and b were grouped, so finding it in the text afterwards shows
    // that nothing was removed ahead of the failure.
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (b, midi, c, midi)));
    sync();
    // Cleared after the project is built, so a changed flag at the end could only come from the
    // toggle.
    document->setChangedFlag (false);
    const auto before = document->createXml()->toString();

    panel->getSelection().selectOnly (block (a));
    panel->getSelection().addToSelection (block (b));
    panel->toggleMacro();

    EXPECT_EQ (document->createXml()->toString(), before);
    EXPECT_EQ (document->getGraph().getNumNodes(), 3);
    EXPECT_EQ (block (a)->getParentMacro(), nullptr);
    EXPECT_EQ (block (b)->getParentMacro(), nullptr);
    EXPECT_FALSE (panel->getUndoManager().canUndo());
    EXPECT_FALSE (document->hasChangedSinceSaved());
    EXPECT_EQ (panel->getSelectedBlockIds().size(), 2);
}
