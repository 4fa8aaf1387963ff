/*
 * Drives copy, paste and the export and import of macros on a canvas in a window, and checks the
 * results in the document as well as in the components. Lasso, clicks, menus and file dialogs are
 * worked as a user would, while copying, pasting, undo and the failing file operations are called
 * on the panel directly. The last press on the canvas decides where pasted or imported blocks
 * land. New blocks are found by noting the node ids before a step and asking for those added
 * since, so each snapshot has to be taken just before the step it measures.
 */
#include "editor/CanvasWindowFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

// Both helpers read the document rather than the components, so they hold for blocks whatever the
// canvas shows at the moment.
class ClipboardByMouse : public CanvasWindowFixture
{
protected:
    /** The middle of the blocks' stored positions. */
    juce::Point<int> centreOf (const juce::Array<NodeID>& ids)
    {
        // The centre is that of the box around the positions, not their average: only the smallest
        // and largest x and y count. For (96, 96) and (352, 160) it is (224, 128). Block sizes
        // play no part.
        juce::Array<int> xs, ys;
        for (auto id : ids)
        {
            xs.add (document->getNodePosition (id).x);
            ys.add (document->getNodePosition (id).y);
        }
        xs.sort();
        ys.sort();
        return { (xs.getFirst() + xs.getLast()) / 2, (ys.getFirst() + ys.getLast()) / 2 };
    }

    // The colour doesn't matter for the match: the first wire is made with one, and this finds it
    // without.
    bool wired (NodeID a, NodeID b) { return document->getGraph().isConnected (makeWire (a, midi, b, midi)); }
};
} // namespace

//==============================================================================
TEST_F (ClipboardByMouse, TwoBlocksAndTheirWireCopiedByLassoArePastedOnTheSpotClicked)
{
    open();
    const auto a = add ("MIDI Splitter 1x2", 96, 96);
    const auto b = add ("MIDI Merger 2x1", 352, 160);
    const auto far = add ("MIDI Merger 2x1", 96, 420);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi, 0xffd08020)));
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (b, midi, far, midi)));
    sync();

    // The lasso takes both blocks and the wire between them (and the one to the third block,
    // which a copy leaves out).
    lassoThrough ({ 40, 40 }, { block (b)->getBounds().getBottomRight() + juce::Point<int> (16, 16) });
    // The third block lies at y = 420, below the lasso, so it is not among the selected blocks
    // even though its wire is touched.
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ a, b }));
    EXPECT_TRUE (panel->findConnector (makeWire (a, midi, b, midi))->isSelected());
    panel->copySelection();

    // A click on an empty spot: the selection goes, the spot is kept.
    const juce::Point<int> spot (560, 400);
    // The pause keeps this click from being counted together with the lasso's press as a double
    // click.
    mouse->wait (1000);
    mouse->click (onCanvas (spot));
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
    EXPECT_EQ (panel->getLastMouseDown(), spot);

    // Taken right before the paste, so that the difference afterwards is the copies alone.
    const auto before = nodeIds();
    ASSERT_TRUE (panel->pasteXml());
    const auto copies = addedSince (before);
    ASSERT_EQ (copies.size(), 2);
    const auto a2 = copies[0], b2 = copies[1];
    EXPECT_EQ (document->getGraph().getNodeForId (a2)->getProcessor()->getName(), "MIDI Splitter 1x2");
    // The copied wire must join the two copies. The wire that led out to the third block must not
    // be made again from the copy, as its other end was not copied.
    EXPECT_TRUE (wired (a2, b2));
    EXPECT_FALSE (wired (b2, far));
    EXPECT_EQ (panel->getSelectedBlockIds(), copies);
    // The group is moved as a whole: its centre goes from (224, 128) to (560, 400), a shift of
    // (336, 272). The copies so land at (432, 368) and (688, 432), and their distance of (256, 64)
    // stays as it was.
    EXPECT_EQ (centreOf (copies), spot);
    EXPECT_EQ (document->getNodePosition (b2) - document->getNodePosition (a2), juce::Point<int> (256, 64));

    // On show where they were put, with their wire; the originals untouched.
    auto* wire = panel->findConnector (makeWire (a2, midi, b2, midi));
    // There is no sync() between the paste and this lookup: pasting itself has to bring the new
    // components up to date.
    ASSERT_NE (wire, nullptr);
    EXPECT_TRUE (wire->isVisible());
    EXPECT_EQ (wire->getConnection().colour, 0xffd08020u);
    EXPECT_TRUE (block (a2)->isVisible());
    // Compares shifts, not positions, so the check doesn't depend on how a stored position maps to
    // a component's bounds.
    EXPECT_EQ (block (a2)->getPosition() - block (a)->getPosition(), document->getNodePosition (a2) - juce::Point<int> (96, 96));
    EXPECT_EQ (document->getNodePosition (a), juce::Point<int> (96, 96));
    EXPECT_EQ (document->getNodePosition (b), juce::Point<int> (352, 160));
    EXPECT_TRUE (wired (a, b));
    EXPECT_TRUE (wired (b, far));
    pumpMessages (100);
    shoot ("clipboard-pasted");

    // One undo takes the copies away; redo brings them back.
    panel->getUndoManager().undo();
    pumpMessages (50);
    EXPECT_EQ (nodeIds(), before);
    // The two wires of the originals; the pasted one has to go with its blocks.
    EXPECT_EQ (document->getGraph().getConnections().size(), 2u);
    panel->getUndoManager().redo();
    pumpMessages (50);
    // The ids are looked up again instead of reusing a2 and b2, so the test doesn't require redo
    // to give back the same ones.
    const auto redone = addedSince (before);
    ASSERT_EQ (redone.size(), 2);
    EXPECT_TRUE (wired (redone[0], redone[1]));
    EXPECT_EQ (centreOf (redone), spot);

    // A second paste without a click lands on the same spot.
    const auto beforeSecond = nodeIds();
    // The spot outlives the first paste and the undo and redo, and there is no stepping aside: the
    // second pair lies exactly over the first.
    ASSERT_TRUE (panel->pasteXml());
    const auto second = addedSince (beforeSecond);
    ASSERT_EQ (second.size(), 2);
    EXPECT_EQ (centreOf (second), spot);
    EXPECT_TRUE (wired (second[0], second[1]));
    EXPECT_EQ (panel->getSelectedBlockIds(), second);
}

TEST_F (ClipboardByMouse, AMacroExportedThroughItsMenuIsImportedThroughTheCanvasMenuInsideAnotherMacro)
{
    open();
    // The dialogs have to be JUCE's own components, as the test finds them and types its answer
    // into them.
    panel->setUseNativeFileDialogs (false);
    const auto macro = add ("Macro", 96, 96);
    const auto port = add ("Macro Input (MIDI)", 64, 64, macro);
    const auto merger = add ("MIDI Merger 2x1", 300, 64, macro);
    const auto target = add ("Macro", 400, 96);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (port, midi, merger, midi)));
    sync();

    ASSERT_TRUE (chooseFromBlockMenu (macro, "Export to file"));
    auto* dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    const auto file = folder.getChildFile ("pair.tqw");
    juce::String failure;
    ASSERT_TRUE (answerFileDialog (*dialog, file.getFullPathName(), failure)) << failure;
    // The file is written after the dialog is answered, so the messages have to run until it
    // exists.
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }));

    // Inside the other macro, the canvas menu's last item at a spot there.
    panel->showLevel (block (target));
    ASSERT_TRUE (takeFocus (*window));
    const juce::Point<int> spot (300, 260);
    rightClickWithPointer (onCanvas (spot));
    auto* menuWindow = waitForMenu();
    ASSERT_NE (menuWindow, nullptr);
    ASSERT_TRUE (clickMenuItem (*menuWindow, menuWindow->getNumChildComponents() - 1, failure)) << failure;
    dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Choose a macro file to import...");

    // Taken while the dialog is still open, since the import starts with the answer.
    const auto before = nodeIds();
    ASSERT_TRUE (answerFileDialog (*dialog, file.getFullPathName(), failure)) << failure;
    // Three nodes are expected: the macro, its port and its merger. Waiting for the full count
    // avoids looking at a half-finished import.
    ASSERT_TRUE (pumpUntil ([&] { return addedSince (before).size() == 3; }));
    const auto copies = addedSince (before);
    const auto macro2 = copies[0], port2 = copies[1], merger2 = copies[2];
    // The parent is stored as a plain number, hence the cast by way of int. The imported macro
    // must point at the macro being shown, and its port at the new macro rather than at the
    // exported one.
    EXPECT_EQ ((NodeID) (int) node (macro2)->getProperty ("parentMacro", 0), target);
    EXPECT_EQ ((NodeID) (int) node (port2)->getProperty ("parentMacro", 0), macro2);
    EXPECT_TRUE (wired (port2, merger2));
    // Only the macro itself is centred on the spot. If its inside counted too, the box from (64,
    // 64) to (300, 96) would have its centre at (182, 80), and the macro would land at (214, 276)
    // instead of (300, 260).
    EXPECT_EQ (document->getNodePosition (macro2), spot);
    EXPECT_TRUE (block (macro2)->isVisible());
    // A macro gets its pin from the port block inside it; there is one here.
    EXPECT_EQ (block (macro2)->getPins().size(), 1);
    pumpMessages (100);
    shoot ("clipboard-imported-into-macro");

    // Its inside came along.
    panel->showLevel (block (macro2));
    EXPECT_TRUE (block (merger2)->isVisible());
    EXPECT_TRUE (panel->findConnector (makeWire (port2, midi, merger2, midi))->isVisible());
}

TEST_F (ClipboardByMouse, RefusedFilesAndFailedWritesAreShownInAnAlert)
{
    open();
    const auto macro = add ("Macro", 96, 96);
    sync();
    // The whole project as text, so that any change a refused import made to what is saved would
    // show.
    const auto projectBefore = document->createXml()->toString();

    const auto bad = folder.getChildFile ("doctype.tqw");
    bad.replaceWithText ("<?xml version=\"1.0\"?><!DOCTYPE FILTERGRAPH [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                         "<FILTERGRAPH><FILTER>&x;</FILTER></FILTERGRAPH>");
    // The failure is returned at once, but the alert comes up through the message loop, so it has
    // to be waited for.
    EXPECT_TRUE (panel->importMacroFile (bad).failed());
    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }));
    auto* alert = findAlert();
    EXPECT_EQ (alert->getName(), "Couldn't import the macro");
    EXPECT_TRUE (alert->getDescription().contains (bad.getFullPathName())) << alert->getDescription();
    EXPECT_TRUE (alert->getDescription().contains ("DOCTYPE")) << alert->getDescription();
    EXPECT_EQ (document->createXml()->toString(), projectBefore);
    pumpMessages (100);
    saveRootWindow ("clipboard-import-refused");
    // Closed and waited for, so that the next findAlert() can't return this one.
    alert->exitModalState (0);
    ASSERT_TRUE (pumpUntil ([] { return findAlert() == nullptr; }));

    // The parent folder doesn't exist, which makes the write fail. The name is given without an
    // extension, and the alert must show the path really tried, with ".tqw" added.
    const auto nowhere = folder.getChildFile ("no such folder").getChildFile ("m");
    EXPECT_TRUE (panel->exportMacroFile (*panel->createMacroXml (macro), nowhere).failed());
    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }));
    alert = findAlert();
    EXPECT_EQ (alert->getName(), "Couldn't export the macro");
    EXPECT_TRUE (alert->getDescription().contains (nowhere.getFullPathName() + ".tqw")) << alert->getDescription();
    pumpMessages (100);
    saveRootWindow ("clipboard-export-failed");
}
