/*
 * Runs the canvas's commands by ID and checks what they do to the graph, the document, the
 * settings file and the host's menu count. A test adds nodes, calls sync() so that the panel has a
 * component for them, sets the selection and then performs commands on the panel. The flags from
 * getCommandInfo() are turned into lists of names, so a whole set of disabled or ticked commands
 * is compared at once. Settings are read back through a second file object, which shows only what
 * has reached the disk. A second fixture repeats part of this on a document without user settings.
 */
#include "editor/ClipboardFixture.h"
#include "framework/RenameDialog.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;
using SP = StructurePanel;

// Adds command helpers to the clipboard fixture. They keep no state: each call asks the panel
// again, so two calls around a change give the state before and after it.
class StructureCommands : public Clipboard
{
protected:
    // Calls perform() on the panel directly, so a disabled flag does not stop the command on its
    // way. The result says whether the panel knows the ID, not whether anything changed: a
    // disabled command still gives true, a foreign ID false.
    bool run (juce::CommandID id) { return panel->perform (juce::ApplicationCommandTarget::InvocationInfo (id)); }

    juce::ApplicationCommandInfo infoFor (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        panel->getCommandInfo (id, info);
        return info;
    }

    /** The short names of the canvas's commands whose info has that flag, in command order. */
    juce::StringArray namesWith (int flag)
    {
        juce::Array<juce::CommandID> ids;
        panel->getAllCommands (ids);
        // The names keep the order of getAllCommands(). StringArray comparison depends on order,
        // so expected lists must be written in command order too.
        juce::StringArray names;
        for (auto id : ids)
            if (const auto info = infoFor (id); (info.flags & flag) != 0)
                names.add (info.shortName);
        return names;
    }

    juce::StringArray disabled() { return namesWith (juce::ApplicationCommandInfo::isDisabled); }
    juce::StringArray ticked() { return namesWith (juce::ApplicationCommandInfo::isTicked); }

    /** The settings as they are on disk now. */
    std::unique_ptr<juce::PropertiesFile> settingsOnDisk()
    {
        // The file is parsed when this object is built, so a value that the live settings hold
        // only in memory does not show up. With doNotSave this second object cannot write over the
        // file that the live settings use.
        auto options = SettingsFile::makeOptions (folder);
        options.doNotSave = true;
        return std::make_unique<juce::PropertiesFile> (settings().getFile(), options);
    }

    // The whole project as text, so that one comparison covers nodes, wires and properties
    // together.
    juce::String projectText() { return document->createXml()->toString(); }
};
} // namespace

//==============================================================================
TEST_F (StructureCommands, TheTableListsEveryCommandInOrderWithItsTextsAndKeys)
{
    using K = juce::KeyPress;
    // commandModifier is Ctrl on Windows and Linux and Cmd on macOS, so the same table holds on
    // each platform.
    const auto ctrl = [] (char c) { return juce::Array<K> { K (c, juce::ModifierKeys::commandModifier, 0) }; };

    struct Row { juce::CommandID id; const char* name; const char* description; juce::Array<K> keys; };
    // The IDs are spelled out as numbers, so renumbering a command fails here even when its
    // constant keeps its name. The position of a row is the expected position in getAllCommands().
    const Row rows[] = {
        { 0x30800, "Undo", "Undo last action", ctrl ('z') },
        { 0x30900, "Redo", "Redo last action", ctrl ('y') },
        { 0x30700, "Delete", "Delete selected objects", { K (K::deleteKey), K (K::backspaceKey) } },
        { 0x31000, "Toggle block(s) compact view", "Toggle selected block(s) compact view", ctrl ('f') },
        { 0x31100, "Toggle all blocks compact view", "Toggle all blocks compact view", {} },
        { 0x30510, "Allow multiple wires to be connected to in/out ports", "Allow multiple wires to be connected to in/out ports", {} },
        { 0x39100, "Show ports activity", "Show ports activity", {} },
        { 0x30520, "Native Tessel (vertical)", "Vertical (Tessel original)", {} },
        { 0x30530, "Traditional horizontal (experimental)", "Traditional horizontal (experimental)", {} },
        { 0x31300, "Toggle macro", "Toggle macro for selection", ctrl ('m') },
        { 0x31400, "Show parent level", "Show parent level", ctrl ('u') },
        { 0x34050, "Export macro to file", "Export macro to file", ctrl ('j') },
        { 0x34000, "Import macro from file", "Import macro from file", ctrl ('i') },
        { 0x31500, "Show GUI as a tab", "Show GUI as a tab", ctrl ('t') },
        { 0x31600, "Show GUI as a window", "Show GUI as a window", ctrl ('w') },
        { 0x30710, "Copy", "Copy selected objects", ctrl ('c') },
        { 0x30720, "Cut", "Cut selected objects", ctrl ('x') },
        { 0x30730, "Paste", "Paste objects from clipboard", ctrl ('v') },
        { 0x30740, "Rename", "Rename selected block", ctrl ('r') },
        { 0x32100, "Show connectors", "Show connectors", {} },
    };

    juce::Array<juce::CommandID> ids;
    panel->getAllCommands (ids);
    // This must stop the test on a mismatch, because the loop below indexes rows with positions
    // taken from ids.
    ASSERT_EQ (ids.size(), (int) std::size (rows));

    auto* mappings = commands.getKeyMappings();
    for (int i = 0; i < ids.size(); ++i)
    {
        const auto& row = rows[i];
        EXPECT_EQ (ids[i], row.id) << i;
        // The info is fetched by the row's ID, not by ids[i]. Two swapped commands therefore fail
        // only the order check above, while their texts and keys are still compared with the right
        // row.
        const auto info = infoFor (row.id);
        EXPECT_EQ (info.shortName, row.name) << i;
        EXPECT_EQ (info.description, row.description) << i;
        EXPECT_EQ (info.categoryName, "General") << i;
        EXPECT_EQ (info.defaultKeypresses, row.keys) << row.name;

        // Registered with the document's command manager when the canvas was made, keys and all.
        auto* registered = commands.getCommandForID (row.id);
        // An assertion, because the pointer is dereferenced on the next line.
        ASSERT_NE (registered, nullptr) << row.name;
        EXPECT_EQ (registered->shortName, row.name);
        EXPECT_EQ (mappings->getKeyPressesAssignedToCommand (row.id), row.keys) << row.name;
    }

    // With false a JUCE command target declines a command, which lets the next target in the chain
    // have it.
    EXPECT_FALSE (run (0x30500)) << "the main window's command is not the canvas's";
}

// Walks one canvas through a series of states and compares the complete disabled list in each, so
// a command that is wrongly enabled fails as well as one that is wrongly disabled.
TEST_F (StructureCommands, DisabledAndTickedStatesFollowTheSelectionTheClipboardAndTheLevel)
{
    const auto macro = add ("Macro", 100, 100);
    const auto plain = add ("MIDI Merger 2x1", 400, 100);
    add ("MIDI Merger 2x1", 40, 40, macro);
    sync();

    // These seven stay enabled in every state compared with allBut() below, whatever is selected,
    // copied or shown.
    const juce::StringArray alwaysOn { "Toggle all blocks compact view", "Allow multiple wires to be connected to in/out ports",
                                       "Show ports activity", "Native Tessel (vertical)", "Traditional horizontal (experimental)",
                                       "Import macro from file", "Show connectors" };
    juce::Array<juce::CommandID> all;
    panel->getAllCommands (all);
    // Builds the expected disabled list: every command except the seven above and those passed in,
    // in command order so that it can equal disabled(). With 20 commands, allBut ({}) gives 13
    // names. The parameter is a copy, so adding to it leaves the caller's list alone.
    const auto allBut = [&] (juce::StringArray enabled)
    {
        enabled.addArray (alwaysOn);
        juce::StringArray names;
        for (auto id : all)
            if (const auto name = infoFor (id).shortName; ! enabled.contains (name))
                names.add (name);
        return names;
    };
    const juce::StringArray selectionCommands { "Delete", "Toggle block(s) compact view", "Show GUI as a tab", "Show GUI as a window",
                                                "Copy", "Cut", "Rename" };

    // Nothing selected, nothing done: a fresh project cannot be undone either.
    panel->getSelection().deselectAll();
    // Undo and Redo are among the 13 names expected here, so adding the blocks above must not have
    // left an undo step.
    EXPECT_EQ (disabled(), allBut ({}));
    // The ticks of an untouched project: ports activity and connectors on, multiple wires off,
    // vertical layout.
    EXPECT_EQ (ticked(), juce::StringArray ({ "Show ports activity", "Native Tessel (vertical)", "Show connectors" }));

    // One "Macro" selected: it can be exported and dissolved.
    select ({ macro });
    // A copy that is extended for the macro and then cut back for the plain block, so the two
    // expectations differ only in the export command.
    auto enabled = selectionCommands;
    enabled.addArray ({ "Toggle macro", "Export macro to file" });
    EXPECT_EQ (disabled(), allBut (enabled));

    // Another block can be grouped but not exported.
    select ({ plain });
    enabled.removeString ("Export macro to file");
    EXPECT_EQ (disabled(), allBut (enabled));

    // Something copied can be pasted, also with nothing selected and in another project.
    panel->copySelection();
    panel->getSelection().deselectAll();
    EXPECT_EQ (disabled(), allBut ({ "Paste" }));
    // The copied block has to outlive the document it came from. The new document also starts with
    // nothing to undo, as Undo is still expected in the list.
    document->newDocument();
    EXPECT_EQ (disabled(), allBut ({ "Paste" }));

    // Inside a macro, with nothing selected: the parent level and the macro toggle.
    const auto again = add ("Macro", 100, 100);
    sync();
    panel->showLevel (block (again));
    panel->getSelection().deselectAll();
    // Toggle macro is enabled here although nothing is selected, because a macro's level is shown.
    // On the top level an empty selection disables it.
    EXPECT_EQ (disabled(), allBut ({ "Paste", "Show parent level", "Toggle macro" }));

    // Something done can be undone, something undone redone.
    panel->showParentLevel();
    // The deletion needs a selection, and deselectAll() above emptied it, so the macro is selected
    // explicitly.
    select ({ again });
    ASSERT_TRUE (run (SP::deleteCommand));
    EXPECT_FALSE (disabled().contains ("Undo"));
    EXPECT_TRUE (disabled().contains ("Redo"));
    ASSERT_TRUE (run (SP::undoCommand));
    EXPECT_FALSE (disabled().contains ("Redo"));
    // The node is looked up again under its old ID, so undo must restore it with that same ID, and
    // redo must then find it to remove it.
    EXPECT_NE (node (again), nullptr);
    ASSERT_TRUE (run (SP::redoCommand));
    EXPECT_EQ (node (again), nullptr);

    // Ticks follow the settings and the canvas's caches.
    settings().setValue ("showPortsActivity", false);
    panel->setAllowMultipleWires (true);
    panel->setShowConnectors (false);
    document->getProperties().set ("orientation", 1);
    EXPECT_EQ (ticked(), juce::StringArray ({ "Allow multiple wires to be connected to in/out ports",
                                              "Traditional horizontal (experimental)" }));
}

// Each command is run in a state where its info says disabled, which shows that perform() checks
// the conditions itself and does not rely on the caller having looked at the flag.
TEST_F (StructureCommands, DisabledCommandsInvokedAnywayChangeNothing)
{
    const auto a = add ("MIDI Merger 2x1", 100, 100);
    const auto b = add ("MIDI Merger 2x1", 400, 100);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi)));
    sync();
    panel->getSelection().deselectAll();
    // Building the graph may have marked the document as changed. Clearing the flag here makes the
    // check at the end speak only for the commands.
    document->setChangedFlag (false);
    const auto before = projectText();
    const int menusBefore = host->menuUpdates;

    // The 13 commands that are disabled with nothing selected, copied or done on the top level.
    const juce::CommandID blocked[] = { SP::undoCommand, SP::redoCommand, SP::deleteCommand, SP::toggleCompactCommand,
                                        SP::toggleMacroCommand, SP::showParentLevelCommand, SP::exportMacroCommand,
                                        SP::showGuiAsTabCommand, SP::showGuiAsWindowCommand, SP::copyCommand,
                                        SP::cutCommand, SP::pasteCommand, SP::renameCommand };
    for (auto id : blocked)
    {
        // Checks the precondition for each ID. If a command were enabled here, the unchanged
        // project below would prove nothing about disabled ones.
        ASSERT_TRUE (infoFor (id).flags & juce::ApplicationCommandInfo::isDisabled) << id;
        EXPECT_TRUE (run (id)) << id;
        // Through the command manager too, as a script or a menu would.
        commands.setFirstCommandTarget (panel.get());
        // The false asks for a synchronous call, so any effect would have happened before the
        // project is compared. The panel is the manager's first target only for the length of this
        // call.
        commands.invokeDirectly (id, false);
        commands.setFirstCommandTarget (nullptr);
    }

    EXPECT_EQ (projectText(), before);
    EXPECT_FALSE (document->hasChangedSinceSaved());
    EXPECT_FALSE (panel->canPaste());
    EXPECT_EQ (panel->getFileChooser(), nullptr);
    EXPECT_FALSE (panel->getUndoManager().canUndo());
    // Looks for the dialog without creating it, since making one here would disturb what is being
    // checked. Both no dialog and a closed one pass.
    auto* dialog = RenameDialog::getInstanceWithoutCreating();
    EXPECT_TRUE (dialog == nullptr || ! dialog->isOpen());
    for (auto id : { a, b })
        EXPECT_FALSE (block (id)->isCompact());
    // The menus hear of every command, done or not.
    EXPECT_GE (host->menuUpdates - menusBefore, (int) std::size (blocked));
}

// One chain of edits in which later steps use the results of earlier ones: the pasted block is the
// one grouped, and the new macro is the one dissolved.
TEST_F (StructureCommands, EditingCommandsWorkOnTheSelection)
{
    const auto a = add ("MIDI Merger 2x1", 100, 100);
    const auto b = add ("MIDI Merger 2x1", 400, 100);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi)));
    sync();

    select ({ a });
    ASSERT_TRUE (run (SP::toggleCompactCommand));
    EXPECT_TRUE (block (a)->isCompact());
    EXPECT_FALSE (block (b)->isCompact());
    ASSERT_TRUE (run (SP::toggleCompactCommand));
    EXPECT_FALSE (block (a)->isCompact());

    // Cut is a copy and a delete; paste brings the block back.
    const auto before = nodeIds();
    select ({ a });
    ASSERT_TRUE (run (SP::cutCommand));
    EXPECT_EQ (node (a), nullptr);
    EXPECT_TRUE (panel->canPaste());
    ASSERT_TRUE (run (SP::pasteCommand));
    const auto pasted = addedSince (before);
    ASSERT_EQ (pasted.size(), 1);
    EXPECT_EQ (nameOf (pasted[0]), "MIDI Merger 2x1");

    // Toggle macro groups the selection and dissolves it again.
    select ({ pasted[0], b });
    ASSERT_TRUE (run (SP::toggleMacroCommand));
    // Grouping leaves the new macro selected, and the second toggle depends on that: it acts on
    // this selection and dissolves the macro.
    const auto macro = panel->getSelectedMacro();
    ASSERT_NE (macro, 0u);
    EXPECT_EQ (parentOf (b), macro);
    ASSERT_TRUE (run (SP::toggleMacroCommand));
    EXPECT_EQ (node (macro), nullptr);
    // Parent 0 stands for the top level, so b is back where it was before the grouping.
    EXPECT_EQ (parentOf (b), 0u);
}

TEST_F (StructureCommands, HorizontalLayoutRebuildsEveryBlockAndIsStoredInProjectAndSettings)
{
    const auto macro = add ("Macro", 300, 300);
    const auto inside = add ("MIDI Merger 2x1", 40, 40, macro);
    const auto top = add ("MIDI Merger 2x1", 100, 100);
    sync();
    // The change of layout happens while a macro is shown, so the rebuild must also carry the
    // shown level over to the macro's new component.
    panel->showLevel (block (macro));
    for (auto* b : panel->getBlocks())
        b->getProperties().set ("built before", true);
    // The bounds are kept as values, because the pins they come from go away with their blocks
    // when the layout changes.
    const auto verticalInput = block (inside)->findPin (midi, true)->getBounds();
    const auto verticalOutput = block (inside)->findPin (midi, false)->getBounds();
    ASSERT_EQ (verticalInput.getY(), verticalOutput.getY()) << "vertical: pins share the bottom row";

    ASSERT_TRUE (run (SP::horizontalLayoutCommand));

    EXPECT_TRUE (panel->isHorizontal());
    EXPECT_EQ ((int) document->getProperties()["orientation"], 1);
    // The fallback of -1 is neither layout value, so a missing key cannot pass for 0 or 1.
    EXPECT_EQ (settingsOnDisk()->getIntValue ("orientation", -1), 1);
    EXPECT_EQ (ticked().contains ("Traditional horizontal (experimental)"), true);
    EXPECT_EQ (ticked().contains ("Native Tessel (vertical)"), false);
    EXPECT_TRUE (document->hasChangedSinceSaved());

    // Every block is a new component laid out horizontally: inputs on the left edge.
    ASSERT_EQ (panel->getBlocks().size(), 3);
    for (auto* b : panel->getBlocks())
        EXPECT_FALSE (b->getProperties().contains ("built before")) << b->getBlockName();
    const auto* merger = block (inside);
    ASSERT_NE (merger, nullptr);
    const auto* input = merger->findPin (midi, true);
    ASSERT_NE (input, nullptr);
    EXPECT_NE (input->getBounds(), verticalInput);
    EXPECT_EQ (input->getX(), 0);
    EXPECT_GE (merger->findPin (midi, false)->getX(), input->getRight());

    // The level shown stays, with its blocks.
    EXPECT_EQ (panel->getShownLevel(), block (macro));
    EXPECT_EQ (visibleBlocks(), juce::Array<NodeID> ({ inside }));
    EXPECT_FALSE (block (top)->isVisible());

    // And back.
    ASSERT_TRUE (run (SP::verticalLayoutCommand));
    EXPECT_FALSE (panel->isHorizontal());
    EXPECT_EQ ((int) document->getProperties()["orientation"], 0);
    EXPECT_EQ (settingsOnDisk()->getIntValue ("orientation", -1), 0);
    EXPECT_EQ (ticked().contains ("Native Tessel (vertical)"), true);
    EXPECT_EQ (block (inside)->findPin (midi, true)->getBounds(), verticalInput);
}

// Starts from a mixed state, one compact block and three full ones. The first run makes all four
// compact instead of flipping each, and the second makes all four full, including the one that
// began compact. The block inside the macro is affected although its level is not shown.
TEST_F (StructureCommands, ToggleAllCompactTwiceLeavesEveryBlockInFullView)
{
    const auto macro = add ("Macro", 300, 300);
    const auto inside = add ("MIDI Merger 2x1", 40, 40, macro);
    const auto full = add ("MIDI Merger 2x1", 100, 100);
    const auto compact = add ("MIDI Merger 2x1", 500, 100);
    sync();
    block (compact)->setCompactView (true, true, false);
    document->setChangedFlag (false);

    ASSERT_TRUE (run (SP::toggleAllCompactCommand));
    EXPECT_TRUE (panel->areAllBlocksCompact());
    for (auto id : { macro, inside, full, compact })
        EXPECT_TRUE (block (id)->isCompact()) << (int) id;
    EXPECT_TRUE (document->hasChangedSinceSaved());

    ASSERT_TRUE (run (SP::toggleAllCompactCommand));
    for (auto id : { macro, inside, full, compact })
        EXPECT_FALSE (block (id)->isCompact()) << (int) id;
    // With a fallback of 1, a missing property fails: the full view must be stored on the node as
    // 0.
    EXPECT_EQ ((int) node (compact)->getProperty ("compactView", 1), 0);
}

TEST_F (StructureCommands, SettingTogglesAreWrittenToTheSettingsFileAtOnce)
{
    const auto a = add ("MIDI Merger 2x1", 100, 100);
    const auto b = add ("MIDI Merger 2x1", 400, 100);
    ASSERT_TRUE (graph().addConnection (makeWire (a, midi, b, midi)));
    sync();
    ASSERT_EQ (panel->getConnectors().size(), 1);
    ASSERT_TRUE (panel->getConnectors()[0]->isVisible());

    struct Case { juce::CommandID id; const char* key; bool defaultValue; };
    const Case cases[] = {
        { SP::allowMultipleWiresCommand, "allowMultipleWires", false },
        { SP::showConnectorsCommand, "showConnectors", true },
        { SP::showPortsActivityCommand, "showPortsActivity", true },
    };
    for (auto& c : cases)
    {
        // The first run must give the opposite of the default and the second the default again:
        // showConnectors goes false, then true. Each setting thus ends at its default, which the
        // checks after the loop start from.
        for (bool expected : { ! c.defaultValue, c.defaultValue })
        {
            ASSERT_TRUE (run (c.id));
            // Opened anew after each run and without pumping messages, so a save that was merely
            // scheduled would not be seen.
            auto disk = settingsOnDisk();
            // The key must be present even when the value equals the default, or getBoolValue()
            // would be answering with its fallback.
            ASSERT_TRUE (disk->containsKey (c.key)) << c.key;
            EXPECT_EQ (disk->getBoolValue (c.key), expected) << c.key;
            EXPECT_EQ ((infoFor (c.id).flags & juce::ApplicationCommandInfo::isTicked) != 0, expected) << c.key;
        }
    }

    // What each does to the canvas.
    ASSERT_TRUE (run (SP::allowMultipleWiresCommand));
    EXPECT_TRUE (panel->getAllowMultipleWires());
    ASSERT_TRUE (run (SP::showConnectorsCommand));
    EXPECT_FALSE (panel->getShowConnectors());
    EXPECT_FALSE (panel->getConnectors()[0]->isVisible());
    ASSERT_TRUE (run (SP::showConnectorsCommand));
    EXPECT_TRUE (panel->getConnectors()[0]->isVisible());

    // Activity display is switched on first, so that the next command has something to turn off.
    panel->updatePortsActivity (true);
    ASSERT_TRUE (panel->isShowingPortsActivity());
    ASSERT_TRUE (run (SP::showPortsActivityCommand));
    EXPECT_FALSE (panel->isShowingPortsActivity());
    ASSERT_TRUE (run (SP::showPortsActivityCommand));
    EXPECT_TRUE (panel->isShowingPortsActivity());
}

//==============================================================================
/** A canvas whose document has no settings file to open. */
class StructureCommandsWithoutSettings : public CanvasFixture
{
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        // Replaces the document with one whose application properties were given no storage
        // parameters, so there is no settings file behind them. The canvas is made afterwards,
        // because it is built on the document.
        document = std::make_unique<GraphHolderDocument> (formats, commands, noSettings);
        makeCanvas();
    }

    bool run (juce::CommandID id) { return panel->perform (juce::ApplicationCommandTarget::InvocationInfo (id)); }

    juce::ApplicationProperties noSettings;
};

TEST_F (StructureCommandsWithoutSettings, SettingCommandsChangeNothingButOrientationStillWorks)
{
    add ("MIDI Merger 2x1", 100, 100);
    sync();
    ASSERT_EQ (panel->getUserSettings(), nullptr);
    // Read from the canvas, not assumed, since the test is only about the value staying as it was.
    const bool connectors = panel->getShowConnectors();

    const int menusBefore = host->menuUpdates;
    for (auto id : { SP::allowMultipleWiresCommand, SP::showConnectorsCommand, SP::showPortsActivityCommand })
        EXPECT_TRUE (run (id));
    EXPECT_FALSE (panel->getAllowMultipleWires());
    EXPECT_EQ (panel->getShowConnectors(), connectors);
    EXPECT_GE (host->menuUpdates - menusBefore, 3);

    // The layout needs no settings file, because the document's own property carries it.
    ASSERT_TRUE (run (SP::horizontalLayoutCommand));
    EXPECT_TRUE (panel->isHorizontal());
    EXPECT_EQ ((int) document->getProperties()["orientation"], 1);
}
