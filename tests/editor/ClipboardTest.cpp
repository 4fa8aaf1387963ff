/*
 * Drives copy, cut, paste and macro export on the canvas and checks the outcome in the graph, the
 * document, the selection and the undo history. A typical run adds blocks and wires, calls sync so
 * that the canvas has components for them, selects, copies, and notes the node ids just before
 * pasting, because the copies are recognised as the ids that are new afterwards. The fragment is
 * an XML tree that the panel keeps between copy and paste. A left press on the canvas sets the
 * point on which later pastes are centred.
 */
#include "editor/ClipboardFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;
}

//==============================================================================
TEST_F (Clipboard, TheFragmentHoldsTheBlocksInGraphOrderAndTheirWiresWithTheirAttributesInOrder)
{
    const auto a = add ("MIDI Splitter 1x2", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 300, 64);
    const auto c = add ("MIDI Merger 2x1", 600, 64);
    // The colour begins with a zero digit, so the check further down also fails if the text is not
    // padded to eight digits (a1b2c3d instead of 0a1b2c3d).
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi, 0x0a1b2c3d, 7)));
    ASSERT_TRUE (graph().addConnection (makeWire (b, midi, c, midi)));   // to a block left out
    sync();

    // Selected in the other order: the fragment keeps the graph's.
    select ({ b, a });
    panel->copySelection();
    auto* fragment = panel->getClipboard();
    ASSERT_NE (fragment, nullptr);
    EXPECT_TRUE (panel->canPaste());

    EXPECT_EQ (fragment->getTagName(), "FILTERGRAPH");
    EXPECT_EQ (fragment->getNumAttributes(), 1);
    EXPECT_EQ (fragment->getStringAttribute ("processingEnabled"), "1");

    juce::StringArray children;
    // A FILTER is identified by its uid and a CONNECTION by its source, so one list pins kind,
    // order and number at once. The wire from b to c would show up as a second CONNECTION if wires
    // with one end outside the selection were kept.
    for (auto* e : fragment->getChildIterator())
        children.add (e->getTagName() + " " + e->getStringAttribute (e->getTagName() == "FILTER" ? "uid" : "srcFilter"));
    juce::StringArray expected;
    expected.add ("FILTER " + juce::String (a));
    expected.add ("FILTER " + juce::String (b));
    expected.add ("CONNECTION " + juce::String (a));
    EXPECT_EQ (children, expected);

    auto* wire = fragment->getChildByName ("CONNECTION");
    // The names are compared by position, so a reordered attribute fails here even though reading
    // it by name would still work.
    juce::StringArray names;
    for (int i = 0; i < wire->getNumAttributes(); ++i)
        names.add (wire->getAttributeName (i));
    EXPECT_EQ (names, juce::StringArray ({ "srcFilter", "srcChannel", "dstFilter", "dstChannel", "VsrcFilter", "VsrcChannel",
                                           "VdstFilter", "VdstChannel", "colour", "tension", "hidden" }));
    EXPECT_EQ (wire->getStringAttribute ("colour"), "0a1b2c3d");
    EXPECT_EQ (wire->getIntAttribute ("tension"), 7);

    // Processing paused: the fragment says so.
    document->setProcessingSuspended (true);
    // Asks for a fresh fragment of the same selection, as the copied one was written while
    // processing was still on.
    EXPECT_EQ (panel->createSelectionXml()->getStringAttribute ("processingEnabled"), "0");
}

TEST_F (Clipboard, PastedCopiesAreNewBlocksWithTheirWireSelectedAndCentredWhereTheCanvasWasPressed)
{
    const auto a = add ("MIDI Splitter 1x2", 100, 100);
    const auto b = add ("MIDI Merger 2x1", 300, 180);
    const auto outside = add ("MIDI Merger 2x1", 600, 100);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi, 0xff112233, 40)));
    // A wire with one end outside the selection. The paste must neither copy it nor run it from
    // the new splitter to the old block.
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi + 1, outside, midi)));
    sync();
    select ({ a, b });
    panel->copySelection();

    // Taken right before the paste, because newNodes treats each id missing from this list as a
    // copy.
    const auto before = nodeIds();
    const auto wiresBefore = graph().getConnections();
    pressCanvas ({ 500, 400 });
    ASSERT_TRUE (panel->pasteXml());

    // Looking up by name works here because the two selected blocks have different names; two of
    // the same name would share one map entry and fail the size check.
    auto pasted = newNodes (before);
    ASSERT_EQ (pasted.size(), 2u);
    const auto a2 = pasted["MIDI Splitter 1x2"], b2 = pasted["MIDI Merger 2x1"];
    EXPECT_FALSE (before.contains (a2) || before.contains (b2));
    EXPECT_TRUE (wired (a2, midi, b2, midi));
    EXPECT_FALSE (wired (a2, midi + 1, outside, midi));
    // Two wires of the originals and one between the copies.
    EXPECT_EQ (graph().getConnections().size(), 3u);

    // The pair's centre (200, 140) went to (500, 400); they are the selected blocks.
    EXPECT_EQ (document->getNodePosition (a2), juce::Point<int> (400, 360));
    // Both blocks get the same shift of (300, 260): (100, 100) becomes (400, 360) and (300, 180)
    // becomes (600, 440), so their arrangement is kept.
    EXPECT_EQ (document->getNodePosition (b2), juce::Point<int> (600, 440));
    EXPECT_EQ (selectedBlocks(), juce::Array<NodeID> ({ a2, b2 }));
    // Compared as a difference between two components, so an offset between a node's position and
    // its component's position would cancel out.
    EXPECT_EQ (block (a2)->getPosition() - block (a)->getPosition(), juce::Point<int> (300, 260));

    // The originals are as they were.
    EXPECT_EQ (document->getNodePosition (a), juce::Point<int> (100, 100));
    EXPECT_TRUE (wired (a, midi, b, midi));
    EXPECT_TRUE (wired (a, midi + 1, outside, midi));

    // One step: undo takes the copies away, redo pastes them again.
    EXPECT_TRUE (document->hasChangedSinceSaved());
    panel->getUndoManager().undo();
    EXPECT_EQ (nodeIds(), before);
    EXPECT_EQ (graph().getConnections().size(), 2u);
    // The blocks and wires of the setup left no undo step of their own, so the paste was the
    // single step and one undo empties the history.
    EXPECT_FALSE (panel->getUndoManager().canUndo());
    EXPECT_TRUE (graph().getConnections() == wiresBefore);

    panel->getUndoManager().redo();
    // Looked up again because a2 and b2 name the nodes that the undo removed; the test does not
    // rely on redo giving out the same ids.
    pasted = newNodes (before);
    ASSERT_EQ (pasted.size(), 2u);
    EXPECT_TRUE (wired (pasted["MIDI Splitter 1x2"], midi, pasted["MIDI Merger 2x1"], midi));
    EXPECT_EQ (document->getNodePosition (pasted["MIDI Splitter 1x2"]), juce::Point<int> (400, 360));
}

TEST_F (Clipboard, PastedBlocksLieOnTopEachOverItsWiresWithTheirWiresSelected)
{
    const auto a = add ("MIDI Splitter 1x2", 100, 100);
    const auto b = add ("MIDI Merger 2x1", 300, 100);
    const auto c = add ("MIDI Merger 2x1", 500, 100);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi)));
    ASSERT_TRUE (graph().addConnection (makeWire (b, midi, c, midi)));
    sync();
    select ({ a, b, c });
    panel->copySelection();

    const auto before = nodeIds();
    pressCanvas ({ 400, 400 });
    ASSERT_TRUE (panel->pasteXml());
    // The indices below rely on the copies being added in the fragment's order, which is the
    // graph's: the copy of a first, then those of b and c.
    const auto added = addedSince (before);
    ASSERT_EQ (added.size(), 3);
    const auto a2 = added[0], b2 = added[1], c2 = added[2];

    // Finds the component that shows the MIDI wire between two nodes, or null. It returns a plain
    // Component to match the canvas's child list, which is why the selection checks below cast to
    // Selectable.
    auto wireOf = [this] (NodeID from, NodeID to) -> juce::Component*
    {
        for (auto* w : panel->getConnectors())
            if (w->shows (makeWire (from, midi, to, midi)))
                return w;
        return nullptr;
    };
    auto* ab = wireOf (a2, b2);
    auto* bc = wireOf (b2, c2);
    ASSERT_NE (ab, nullptr);
    ASSERT_NE (bc, nullptr);

    // As if each block had been brought to the front in turn with its wires just under it: a
    // wire between two of them lies under the later one.
    const juce::Array<juce::Component*> expectedTop { block (a2), ab, block (b2), bc, block (c2) };
    // Children are listed from back to front, so the last five are the topmost. Raising a2 gives
    // ab, a2; raising b2 with both its wires gives a2, ab, bc, b2; raising c2 with bc gives a2,
    // ab, b2, bc, c2.
    juce::Array<juce::Component*> top;
    for (int i = panel->getNumChildComponents() - expectedTop.size(); i < panel->getNumChildComponents(); ++i)
        top.add (panel->getChildComponent (i));
    EXPECT_TRUE (top == expectedTop);

    // The new blocks with their wires, nothing of the originals.
    EXPECT_EQ (selectedBlocks(), juce::Array<NodeID> ({ a2, b2, c2 }));
    // Three blocks and two wires. The list of block ids leaves wires out, so the total has to be
    // checked separately.
    EXPECT_EQ (panel->getSelection().getNumSelected(), 5);
    EXPECT_TRUE (panel->getSelection().isSelected (dynamic_cast<Selectable*> (ab)));
    EXPECT_TRUE (panel->getSelection().isSelected (dynamic_cast<Selectable*> (bc)));
    EXPECT_FALSE (block (a)->isSelected());
}

TEST_F (Clipboard, APasteWithoutAPressInBetweenLandsOnTheSameSpotAndTheClipboardOutlivesTheProject)
{
    const auto a = add ("MIDI Splitter 1x2", 100, 100);
    const auto b = add ("MIDI Merger 2x1", 300, 100);
    sync();
    select ({ a, b });
    panel->copySelection();
    pressCanvas ({ 400, 300 });

    // Reads the newest pair, because a paste replaces the selection with its own blocks. If it
    // added to the old selection, the list would be longer than expected.
    auto positionsOfSelection = [this]
    {
        juce::Array<juce::Point<int>> at;
        for (auto id : selectedBlocks())
            at.add (document->getNodePosition (id));
        return at;
    };
    // The centre (200, 100) goes to the press at (400, 300), which shifts both blocks by (200,
    // 200).
    const juce::Array<juce::Point<int>> expected { juce::Point<int> (300, 300), juce::Point<int> (500, 300) };

    ASSERT_TRUE (panel->pasteXml());
    EXPECT_EQ (positionsOfSelection(), expected);
    ASSERT_TRUE (panel->pasteXml());
    EXPECT_EQ (positionsOfSelection(), expected);
    // Two originals and two pairs of copies. The second pair lies exactly over the first, as
    // repeated pastes are not staggered.
    EXPECT_EQ (graph().getNumNodes(), 6);

    // Another project: the fragment is still there to paste.
    panel->clear (true);
    document->newDocument();
    sync();
    ASSERT_TRUE (panel->canPaste());
    ASSERT_TRUE (panel->pasteXml());
    // Just the pasted pair, since the new document started without blocks.
    EXPECT_EQ (graph().getNumNodes(), 2);

    // Nothing selected: a copy holds no block, and its paste records nothing.
    panel->getSelection().deselectAll();
    // This empty copy replaces the earlier fragment; otherwise the next paste would add the old
    // pair again and return true.
    panel->copySelection();
    EXPECT_FALSE (panel->pasteXml());
    EXPECT_EQ (graph().getNumNodes(), 2);
}

TEST_F (Clipboard, AMacroIsCopiedWithEverythingInsideItAndPastedWholeIntoAnotherMacro)
{
    const auto outer = add ("Macro", 100, 100);
    const auto a = add ("MIDI Splitter 1x2", 40, 40, outer);
    const auto inner = add ("Macro", 200, 40, outer);
    const auto b = add ("MIDI Merger 2x1", 50, 60, inner);
    const auto c = add ("MIDI Merger 2x1", 300, 60, inner);
    const auto target = add ("Macro", 400, 100);
    ASSERT_TRUE (graph().addConnection (makeWire (b, midi, c, midi)));
    sync();

    select ({ outer });
    panel->copySelection();
    // Selecting the outer macro has to bring in blocks two levels down: a and inner have outer as
    // their parent, while b and c have inner.
    juce::Array<int> copied;
    for (auto* f : panel->getClipboard()->getChildWithTagNameIterator ("FILTER"))
        copied.add (f->getIntAttribute ("uid"));
    EXPECT_EQ (copied, juce::Array<int> ({ (int) outer, (int) a, (int) inner, (int) b, (int) c }));

    // A paste goes to the level on show, so the pasted outer macro gets target as its parent.
    // Blocks whose parent is in the fragment are attached to the copy of that parent instead;
    // keeping the old id would put them inside the original macro.
    panel->showLevel (block (target));
    const auto before = nodeIds();
    pressCanvas ({ 250, 220 });
    ASSERT_TRUE (panel->pasteXml());

    const auto added = addedSince (before);
    ASSERT_EQ (added.size(), 5);
    const auto outer2 = added[0], a2 = added[1], inner2 = added[2], b2 = added[3], c2 = added[4];
    EXPECT_EQ (nameOf (outer2), "Macro");
    EXPECT_EQ (nameOf (inner2), "Macro");

    EXPECT_EQ (parentOf (outer2), target);
    EXPECT_EQ (parentOf (a2), outer2);
    EXPECT_EQ (parentOf (inner2), outer2);
    EXPECT_EQ (parentOf (b2), inner2);
    EXPECT_EQ (parentOf (c2), inner2);

    // The copy's inside is drawn at its own blocks.
    auto wires = graph().getConnections();
    // The original wire inside the inner macro and its copy.
    ASSERT_EQ (wires.size(), 2u);
    EXPECT_TRUE (wired (b2, midi, c2, midi));
    // A visible node id of 0 means that the end is drawn at its real node, so a sum of 0 stands
    // for both ends being unset.
    for (auto& w : wires)
        EXPECT_EQ (w.source.visibleNodeID + w.destination.visibleNodeID, 0u);

    // Only the macro itself is selected and moved; its inside keeps its places.
    EXPECT_EQ (selectedBlocks(), juce::Array<NodeID> ({ outer2 }));
    // A single block is its own centre, so it lands on the pressed point itself. Positions inside
    // a macro count within that macro's level and must not get the shift.
    EXPECT_EQ (document->getNodePosition (outer2), juce::Point<int> (250, 220));
    EXPECT_EQ (document->getNodePosition (a2), juce::Point<int> (40, 40));
    EXPECT_EQ (document->getNodePosition (b2), juce::Point<int> (50, 60));

    // The original stays on the top level with its inside.
    EXPECT_EQ (parentOf (outer), 0u);
    EXPECT_EQ (parentOf (b), inner);
    EXPECT_TRUE (wired (b, midi, c, midi));

    // Opens the copy two levels down, where its blocks and their wire must have components that
    // can be shown.
    panel->showLevel (block (inner2));
    EXPECT_TRUE (block (b2)->isVisible());
    EXPECT_TRUE (panel->findConnector (makeWire (b2, midi, c2, midi))->isVisible());
}

TEST_F (Clipboard, CutTakesTheSelectionAwayInOneStepAndKeepsItForPasting)
{
    const auto a = add ("MIDI Splitter 1x2", 100, 100);
    const auto b = add ("MIDI Merger 2x1", 300, 100);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi)));
    sync();
    select ({ a, b });

    // No press comes before the paste, so the checks after it count nodes and wires and leave
    // their place open.
    panel->cutSelection();
    EXPECT_EQ (graph().getNumNodes(), 0);
    ASSERT_TRUE (panel->pasteXml());
    EXPECT_EQ (graph().getNumNodes(), 2);
    EXPECT_EQ (graph().getConnections().size(), 1u);

    // The first undo removes the pasted pair and the second brings back what was cut. The restored
    // blocks must have their old ids, whereas pasted copies get new ones.
    panel->getUndoManager().undo();
    panel->getUndoManager().undo();
    EXPECT_EQ (nodeIds(), juce::Array<NodeID> ({ a, b }));
    EXPECT_TRUE (wired (a, midi, b, midi));
}

TEST_F (Clipboard, BlocksThatCannotBeCreatedAreLeftOutAndNamedAndNoBinaryIsLoadedFromTheFragment)
{
    // A fragment naming a plug-in by a path of its own, and one plug-in the user has.
    const auto listed = makeHostedDescription ("Listed", "/plugins/listed.so", 0x51);
    // The known list and the fragment describe the same plug-in and differ in the path alone, so
    // the two cannot be matched by comparing paths.
    known.addType (listed);
    auto fromFragment = listed;
    fromFragment.fileOrIdentifier = "/tmp/unpacked/listed.so";

    juce::XmlElement fragment ("FILTERGRAPH");
    auto addFilter = [&fragment] (const juce::PluginDescription& d, int uid)
    {
        auto* f = fragment.createNewChildElement ("FILTER");
        f->setAttribute ("uid", uid);
        // The parent element takes ownership of the child, hence the release.
        f->addChildElement (d.createXml().release());
    };
    // One filter for each outcome: not in the list, so left out; in the list, so created from the
    // listed path; built in, so created without loading a file.
    addFilter (makeHostedDescription ("Evil", "/tmp/unpacked/evil.so", 0x66), 1);
    addFilter (fromFragment, 2);
    addFilter (describe ("MIDI Merger 2x1"), 3);

    ASSERT_TRUE (panel->pasteXml (&fragment));
    // The path comes from the list and not from the fragment. A further entry here would mean that
    // a file was loaded because the fragment named it.
    EXPECT_EQ (hosted->loadedPaths, juce::StringArray ({ "/plugins/listed.so" }));
    EXPECT_EQ (graph().getNumNodes(), 2);
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].contains ("Evil: not in the list of known plug-ins")) << alerts[0];
    EXPECT_FALSE (alerts[0].contains ("Listed"));

    // A redo pastes again without telling again.
    panel->getUndoManager().undo();
    panel->getUndoManager().redo();
    EXPECT_EQ (graph().getNumNodes(), 2);
    EXPECT_EQ (alerts.size(), 1);
}

TEST_F (Clipboard, OnlyASingleSelectedMacroIsExported)
{
    const auto macro = add ("Macro", 64, 64);
    const auto other = add ("Macro", 300, 64);
    const auto plain = add ("MIDI Merger 2x1", 500, 64);
    const auto inside = add ("MIDI Merger 2x1", 40, 40, macro);
    // Wired as a macro is: to the port block inside, shown at the macro's pin.
    const auto port = add ("Macro Input (MIDI)", 40, 40, other);
    sync();
    // The connection really ends at the port block inside the macro; the visible pair just says at
    // which block and pin that end is drawn.
    auto wire = makeWire (plain, midi, port, midi);
    wire.destination.visibleNodeID = other;
    wire.destination.visibleChannel = midi;
    ASSERT_TRUE (graph().addConnection (wire));
    sync();

    // Braces around an aggregate keep the arrays behind the initializer lists alive as long as
    // cases itself. Passing the lists through a constructor would leave them dangling.
    struct Case { const char* name; std::initializer_list<NodeID> selected; NodeID expected; };
    const Case cases[] = {
        { "nothing", {}, 0 },
        { "a plain block", { plain }, 0 },
        { "two macros", { macro, other }, 0 },
        { "one macro", { macro }, macro },
        { "a wired macro, its wire coming along", { other }, other },
    };
    // An id of 0 stands for no macro to export. In the last row the wire is selected along with
    // its macro and must not count as a second item.
    for (auto& c : cases)
    {
        select (c.selected);
        EXPECT_EQ (panel->getSelectedMacro(), c.expected) << c.name;
    }

    // Without a macro nothing asks for a file.
    select ({ plain });
    panel->exportMacro();
    EXPECT_EQ (panel->getFileChooser(), nullptr);

    // The fragment of one macro: it and its inside, nothing else.
    juce::Array<int> uids;
    // Works from the given id and not from the selection, which is still the plain block at this
    // point.
    const auto fragment = panel->createMacroXml (macro);
    for (auto* f : fragment->getChildWithTagNameIterator ("FILTER"))
        uids.add (f->getIntAttribute ("uid"));
    EXPECT_EQ (uids, juce::Array<int> ({ (int) macro, (int) inside }));
    // The call also accepts a block that is not a macro. The result is its own FILTER alone,
    // because its wire leads to a port block outside the fragment.
    EXPECT_EQ (panel->createMacroXml (plain)->getNumChildElements(), 1);
}
