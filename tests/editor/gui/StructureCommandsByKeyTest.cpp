/*
 * Sends key presses to a window that holds the canvas and checks what the structure commands do to
 * the project: grouping into macros, deletion, undo, copy and paste, compact view, renaming, macro
 * files and editors. A test calls openWithKeys() first, so that presses travel through the command
 * manager to the canvas, then adds blocks and wires straight to the document and calls sync()
 * before it clicks or lassoes. The mouse makes the selection that most of the commands work on.
 * Results are read back from the graph, from the panel, and from the project's XML text where
 * nothing at all may differ. The layout and connector commands have no key here and are invoked
 * through the command manager directly.
 */
#include "editor/CanvasWindowFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

/** The canvas in a window whose key presses reach the command manager's key mappings, with the
    canvas as the manager's first target, as the main window sets them up. */
class StructureKeys : public CanvasWindowFixture
{
protected:
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on with the
    // failure recorded.
    void openWithKeys()
    {
        // Has to come first: the lines below dereference window and panel.
        open();
        window->addKeyListener (commands.getKeyMappings());
        commands.setFirstCommandTarget (panel.get());
        ASSERT_TRUE (takeFocus (*window));
    }

    void TearDown() override
    {
        // The listener is detached while the window still exists, so before the base class tears
        // down. The window is null if a test ended before opening one.
        if (window != nullptr)
            window->removeKeyListener (commands.getKeyMappings());
        CanvasWindowFixture::TearDown();
    }

    // On the X server commandModifier is the Ctrl key. The text character 0 lets the press match a
    // mapping by key code and modifiers alone. The pumping afterwards gives work that the command
    // posted to the message loop time to run before the test checks anything.
    void ctrl (char c) { pressKey (*window, juce::KeyPress (c, juce::ModifierKeys::commandModifier, 0)); pumpMessages (20); }
    void key (int code) { pressKey (*window, juce::KeyPress (code)); pumpMessages (20); }

    // Comparing two of these texts compares everything the project saves in one go, so an
    // unexpected side effect of a command shows up too.
    juce::String projectText() { return document->createXml()->toString(); }
    bool wired (NodeID a, int aChannel, NodeID b, int bChannel) { return document->getGraph().isConnected (makeWire (a, aChannel, b, bChannel)); }
    // The fallback 0 means that the block lies in no macro.
    NodeID parentOf (NodeID id) { return (NodeID) (int) node (id)->getProperty ("parentMacro", 0); }

    /** Clicks the empty canvas at that point, far enough in time from the last click. */
    void clickCanvas (juce::Point<int> at)
    {
        mouse->wait (1000);
        mouse->click (onCanvas (at));
    }

    void clickBlock (NodeID id)
    {
        // The pause keeps this click from pairing with the one before it into a double click.
        mouse->wait (1000);
        mouse->click (at (id, framePoint (id)));
    }
};
} // namespace

//==============================================================================
TEST_F (StructureKeys, CtrlMGroupsTwoBlocksAndUndoRedoAndCtrlULeaveTheMacro)
{
    openWithKeys();
    const auto a = add ("MIDI Merger 2x1", 96, 96);
    const auto b = add ("MIDI Merger 2x1", 320, 224);
    const auto outside = add ("MIDI Merger 2x1", 600, 420);
    // One wire inside the future group, one entering it and one leaving it, so that grouping can
    // be seen to treat them differently.
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi)));
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (outside, midi, a, midi + 1)));
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (b, midi, outside, midi)));
    sync();
    settleAsOpened();
    // Taken only after the canvas has settled, because the undo check below compares the whole
    // text with it.
    const auto before = projectText();
    const auto nodesBefore = nodeIds();

    // The lasso touches both blocks, not the third.
    lassoThrough ({ 40, 40 }, { block (b)->getBounds().getBottomRight() + juce::Point<int> (8, 8) });
    ASSERT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ a, b }));

    ctrl ('m');
    const auto added = addedSince (nodesBefore);
    ASSERT_EQ (added.size(), 1);
    const auto macro = added.getFirst();
    EXPECT_EQ (node (macro)->getProcessor()->getName(), "Macro");
    // Midway between the two grouped blocks: (96 + 320) / 2 = 208 and (96 + 224) / 2 = 160.
    EXPECT_EQ (document->getNodePosition (macro), juce::Point<int> (208, 160));
    EXPECT_EQ (parentOf (a), macro);
    EXPECT_EQ (parentOf (b), macro);
    // Grouping keeps the wire between two members and drops both wires that cross the macro's
    // border.
    EXPECT_TRUE (wired (a, midi, b, midi));
    EXPECT_FALSE (wired (outside, midi, a, midi + 1));
    EXPECT_FALSE (wired (b, midi, outside, midi));
    EXPECT_EQ (visibleBlocks(), juce::Array<NodeID> ({ outside, macro }));
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ macro }));
    EXPECT_TRUE (block (macro)->isVisible());
    // The new macro, the changed parents and the dropped wires together make a single undo step,
    // which is why one Ctrl+Z below is enough.
    EXPECT_EQ (panel->getUndoManager().getNumUndoSteps(), 1);
    const auto grouped = document->createXml();
    pumpMessages (100);
    shoot ("macro-grouped-outside");

    // Ctrl+Z: the exact project from before; Ctrl+Y: the grouped one.
    ctrl ('z');
    EXPECT_EQ (projectText(), before);
    EXPECT_EQ (node (macro), nullptr);
    EXPECT_EQ (visibleBlocks(), juce::Array<NodeID> ({ a, b, outside }));
    ctrl ('y');
    // Redo brings the macro back under its old id, so the id noted before the undo stays usable in
    // the rest of the test.
    EXPECT_EQ (parentOf (a), macro);
    const auto redone = projectText();
    // Loads the XML saved right after grouping and expects the text that redo produced, so redo is
    // measured against a restored project.
    panel->restoreProject (*grouped);
    EXPECT_EQ (projectText(), redone);

    // Ctrl+T on the selected macro opens its level; Ctrl+U returns and selects the macro.
    clickBlock (macro);
    ASSERT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ macro }));
    ctrl ('t');
    // The shown level is the macro's own block component; at the top level it is null.
    ASSERT_EQ (panel->getShownLevel(), block (macro));
    EXPECT_EQ (visibleBlocks(), juce::Array<NodeID> ({ a, b }));
    EXPECT_TRUE (panel->findConnector (makeWire (a, midi, b, midi))->isVisible());
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top -> Macro");
    pumpMessages (100);
    shoot ("macro-grouped-inside");

    ctrl ('u');
    EXPECT_EQ (panel->getShownLevel(), nullptr);
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ macro }));
    EXPECT_EQ (panel->getLevelLabel().getText(), "Top");

    // At the top level Ctrl+U is disabled and changes nothing.
    ctrl ('u');
    EXPECT_EQ (panel->getShownLevel(), nullptr);
    EXPECT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ macro }));
}

TEST_F (StructureKeys, DeleteBackspaceCopyPasteAndCompactViewByKey)
{
    openWithKeys();
    const auto a = add ("MIDI Merger 2x1", 96, 96);
    const auto b = add ("MIDI Merger 2x1", 352, 96);
    const auto c = add ("MIDI Merger 2x1", 96, 320);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi)));
    sync();
    auto& history = panel->getUndoManager();

    // Delete on one clicked block: one step, taking its wire with it.
    clickBlock (c);
    ASSERT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ c }));
    key (juce::KeyPress::deleteKey);
    EXPECT_EQ (node (c), nullptr);
    EXPECT_EQ (history.getNumUndoSteps(), 1);

    // Backspace on two lassoed blocks and their wire: one step.
    lassoThrough ({ 40, 40 }, { block (b)->getBounds().getBottomRight() + juce::Point<int> (8, 8) });
    ASSERT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ a, b }));
    key (juce::KeyPress::backspaceKey);
    EXPECT_EQ (node (a), nullptr);
    EXPECT_EQ (node (b), nullptr);
    // Step one removed c, step two removed a, b and their wire together. The undo that follows
    // takes back only step two, so c stays deleted.
    EXPECT_EQ (history.getNumUndoSteps(), 2);
    ctrl ('z');
    ASSERT_NE (node (a), nullptr);
    ASSERT_NE (node (b), nullptr);
    EXPECT_TRUE (wired (a, midi, b, midi));
    EXPECT_EQ (node (c), nullptr);

    // Ctrl+C on a clicked block, a click on the empty canvas, Ctrl+V: the copy lands there.
    clickBlock (a);
    // The copy must be taken before the canvas click, since that click empties the selection.
    ctrl ('c');
    const juce::Point<int> spot (560, 420);
    clickCanvas (spot);
    EXPECT_EQ (panel->getSelection().getNumSelected(), 0);
    const auto nodesBefore = nodeIds();
    ctrl ('v');
    const auto pasted = addedSince (nodesBefore);
    ASSERT_EQ (pasted.size(), 1);
    EXPECT_EQ (node (pasted[0])->getProcessor()->getName(), "MIDI Merger 2x1");
    EXPECT_EQ (document->getNodePosition (pasted[0]), spot);
    // The compact view check below relies on this: Ctrl+F acts on the pasted copy because pasting
    // selected it, and a stays as it was.
    EXPECT_EQ (panel->getSelectedBlockIds(), pasted);
    EXPECT_TRUE (block (pasted[0])->isVisible());

    // Ctrl+F toggles the selected block's compact view, and back.
    ctrl ('f');
    EXPECT_TRUE (block (pasted[0])->isCompact());
    EXPECT_FALSE (block (a)->isCompact());
    pumpMessages (100);
    shoot ("structure-keys-compact-paste");
    ctrl ('f');
    EXPECT_FALSE (block (pasted[0])->isCompact());
}

TEST_F (StructureKeys, KeysOfDisabledCommandsChangeNothing)
{
    openWithKeys();
    const auto a = add ("MIDI Merger 2x1", 96, 96);
    const auto b = add ("MIDI Merger 2x1", 352, 96);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi)));
    sync();
    clickCanvas ({ 600, 400 });
    ASSERT_EQ (panel->getSelection().getNumSelected(), 0);
    // Adding the blocks and the wire may have marked the document as changed, so the flag is
    // cleared to make the check below speak for the keys alone.
    document->setChangedFlag (false);
    const auto before = projectText();

    // Nothing selected, nothing copied, nothing to undo, the top level shown.
    for (char c : { 'm', 'u', 'z', 'y', 'c', 'x', 'v', 'r', 'f', 't', 'w', 'j' })
        ctrl (c);
    key (juce::KeyPress::deleteKey);
    key (juce::KeyPress::backspaceKey);
    pumpMessages (100);

    EXPECT_EQ (projectText(), before);
    EXPECT_FALSE (document->hasChangedSinceSaved());
    EXPECT_FALSE (panel->getUndoManager().canUndo());
    EXPECT_FALSE (panel->canPaste());
    // These checks look for the other traces a command could leave without touching the project: a
    // file dialog, another level, an alert or the rename dialog.
    EXPECT_EQ (panel->getFileChooser(), nullptr);
    EXPECT_EQ (panel->getShownLevel(), nullptr);
    EXPECT_EQ (findAlert(), nullptr);
    EXPECT_FALSE (renameDialog().isOpen());
    for (auto id : { a, b })
        EXPECT_FALSE (block (id)->isCompact());

    // The same keys reach the canvas once their commands are enabled.
    clickBlock (a);
    ctrl ('f');
    EXPECT_TRUE (block (a)->isCompact());
    key (juce::KeyPress::deleteKey);
    EXPECT_EQ (node (a), nullptr);
}

//==============================================================================
/** The canvas in its window over plug-in formats that cannot make a "Macro" block. */
class StructureKeysWithoutMacros : public StructureKeys
{
protected:
    // Replaces the document after the base set-up and before a test body opens the canvas. The new
    // one knows only the MIDI transform blocks, so "MIDI Merger 2x1" can be made and "Macro"
    // cannot.
    void SetUp() override
    {
        StructureKeys::SetUp();
        auto* onlyMidi = new InternalPluginFormat (&appProperties);
        registerMidiTransformBlocks (*onlyMidi);
        // The format manager takes ownership of the raw pointer.
        limited.addFormat (onlyMidi);
        document = std::make_unique<GraphHolderDocument> (limited, commands, appProperties);
    }

    juce::AudioPluginFormatManager limited;
};

TEST_F (StructureKeysWithoutMacros, AMacroThatCannotBeMadeIsReportedAndNothingMoves)
{
    openWithKeys();
    const auto a = add ("MIDI Merger 2x1", 96, 96);
    const auto b = add ("MIDI Merger 2x1", 352, 96);
    const auto c = add ("MIDI Merger 2x1", 96, 320);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi)));
    // This wire would cross the macro's border and be dropped by a successful grouping, so finding
    // it intact later shows that the failure came before any change to the wiring.
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (b, midi, c, midi)));
    sync();
    lassoThrough ({ 40, 40 }, { block (b)->getBounds().getBottomRight() + juce::Point<int> (8, 8) });
    ASSERT_EQ (panel->getSelectedBlockIds(), juce::Array<NodeID> ({ a, b }));
    document->setChangedFlag (false);
    const auto before = projectText();

    ctrl ('m');

    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }));
    EXPECT_EQ (findAlert()->getName(), "Couldn't create filter");
    EXPECT_EQ (projectText(), before);
    EXPECT_EQ (nodeIds(), juce::Array<NodeID> ({ a, b, c }));
    EXPECT_TRUE (wired (b, midi, c, midi));
    EXPECT_FALSE (panel->getUndoManager().canUndo());
    EXPECT_FALSE (document->hasChangedSinceSaved());
    EXPECT_EQ (visibleBlocks(), juce::Array<NodeID> ({ a, b, c }));
    pumpMessages (200);
    saveRootWindow ("macro-not-created-alert");
}

//==============================================================================
TEST_F (StructureKeys, CtrlRRenamesAndCtrlJAndCtrlIAskForMacroFiles)
{
    openWithKeys();
    // The test finds and answers JUCE's own file dialogs, which are ordinary components in this
    // process.
    panel->setUseNativeFileDialogs (false);
    const auto macro = add ("Macro", 96, 96);
    const auto plain = add ("MIDI Merger 2x1", 352, 96);
    sync();

    clickBlock (plain);
    ctrl ('r');
    answerRenameDialog ("Keys");
    EXPECT_EQ (block (plain)->getDisplayName(), "Keys");

    // Export asks only for a selected macro.
    ctrl ('j');
    // The plain block is still selected here, so the wait is expected to run out without a dialog.
    EXPECT_EQ (waitForFileDialog (300), nullptr);
    // Key presses need the window focused again after a dialog has been up.
    ASSERT_TRUE (takeFocus (*window));
    clickBlock (macro);
    ctrl ('j');
    auto* dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    const auto file = folder.getChildFile ("by-key.tqw");
    juce::String failure;
    ASSERT_TRUE (answerFileDialog (*dialog, file.getFullPathName(), failure)) << failure;
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }));

    // Import asks whatever is selected, and pastes the file.
    ASSERT_TRUE (takeFocus (*window));
    const auto before = nodeIds();
    ctrl ('i');
    dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (answerFileDialog (*dialog, file.getFullPathName(), failure)) << failure;
    // The exported macro was empty, so importing it adds exactly one node.
    ASSERT_TRUE (pumpUntil ([&] { return addedSince (before).size() == 1; }));
    EXPECT_EQ (node (addedSince (before)[0])->getProcessor()->getName(), "Macro");
}

/** Editors as plain components; the windows asked for are noted and not made, so that the
    document then shows the editor in a tab. */
class NotingEditorFactory : public NodeEditorFactory
{
public:
    NodeEditorWindow* createWindow (AudioProcessorGraph::Node::Ptr node, int, juce::OwnedArray<NodeEditorWindow>&,
                                    juce::ApplicationProperties*) override
    {
        // Noting the id before returning null lets a test tell a request for a window from one
        // that went straight to a tab.
        windowsAsked.add (node->nodeID);
        return nullptr;
    }

    std::unique_ptr<juce::Component> createTabEditor (juce::AudioProcessor&, int) override
    {
        return std::make_unique<juce::Component>();
    }

    juce::Array<AudioProcessorGraph::NodeID> windowsAsked;
};

TEST_F (StructureKeys, CtrlWAsksForTheSelectedBlocksEditorInAWindowAndCtrlTInATab)
{
    auto noting = std::make_unique<NotingEditorFactory>();
    // The reference is taken before ownership moves to install(). The factory object itself stays
    // where it is, so the reference holds until the factory is replaced at the end.
    const auto& windowsAsked = noting->windowsAsked;
    NodeEditorFactory::install (std::move (noting));
    openWithKeys();
    const auto gate = add ("Gate", 96, 96);
    const auto other = add ("Gate", 352, 96);
    sync();

    clickBlock (gate);
    ctrl ('w');
    EXPECT_EQ (windowsAsked, juce::Array<NodeID> ({ gate }));

    clickBlock (other);
    ctrl ('t');
    // The list still holds only the first block: Ctrl+T did not ask for a window.
    EXPECT_EQ (windowsAsked, juce::Array<NodeID> ({ gate }));
    EXPECT_TRUE (document->getEditorsWaitingForTab().contains (other));

    // The editors are closed while the factory that made them is still installed.
    for (auto id : { gate, other })
        document->closeAllEditorsFor (id);
    NodeEditorFactory::install (nullptr);
}

TEST_F (StructureKeys, LayoutAndConnectorCommandsFromTheCommandManager)
{
    openWithKeys();
    const auto a = add ("MIDI Merger 2x1", 96, 96);
    const auto b = add ("MIDI Merger 2x1", 352, 224);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi)));
    sync();
    const auto wire = makeWire (a, midi, b, midi);

    // As the menus invoke them.
    ASSERT_TRUE (commands.invokeDirectly (StructurePanel::horizontalLayoutCommand, false));
    pumpMessages (100);
    ASSERT_TRUE (panel->isHorizontal());
    auto* connector = panel->findConnector (wire);
    ASSERT_NE (connector, nullptr);
    // The wire runs from the right edge of one block to the left edge of the other.
    const auto out = block (a)->findPin (midi, false), in = block (b)->findPin (midi, true);
    ASSERT_TRUE (out != nullptr && in != nullptr);
    // Pin positions are relative to their block, so an output on the right edge ends at the
    // block's width and an input on the left edge starts at 0.
    EXPECT_EQ (out->getX() + out->getWidth(), block (a)->getWidth());
    EXPECT_EQ (in->getX(), 0);
    // The wire's ends may lie a few pixels off the pins' snap points, hence a distance below 6 and
    // not equality.
    EXPECT_LT (connector->getLastSourcePoint().getDistanceFrom (panel->getSnapPoint (*out)), 6.0f);
    EXPECT_LT (connector->getLastDestinationPoint().getDistanceFrom (panel->getSnapPoint (*in)), 6.0f);
    shoot ("structure-horizontal");

    // Connectors off: every wire hidden at once, the pins still show they are wired.
    const auto pinColour = block (b)->findPin (midi, true)->getColour();
    ASSERT_TRUE (commands.invokeDirectly (StructurePanel::showConnectorsCommand, false));
    pumpMessages (50);
    EXPECT_FALSE (panel->findConnector (wire)->isVisible());
    EXPECT_TRUE (block (b)->findPin (midi, true)->isConnected());
    EXPECT_EQ (block (b)->findPin (midi, true)->getColour(), pinColour);
    shoot ("structure-connectors-off");

    // The command is a toggle: the same call that hid the wires shows them again.
    ASSERT_TRUE (commands.invokeDirectly (StructurePanel::showConnectorsCommand, false));
    ASSERT_TRUE (commands.invokeDirectly (StructurePanel::verticalLayoutCommand, false));
    pumpMessages (50);
    EXPECT_FALSE (panel->isHorizontal());
    EXPECT_TRUE (panel->findConnector (wire)->isVisible());
}
