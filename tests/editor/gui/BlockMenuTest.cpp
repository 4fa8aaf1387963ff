/*
 * Opens the menus of blocks, wires, pins and the canvas in a real window and checks what they list
 * and what a choice does. Most tests go through the fixture's helpers, which open a menu, click an
 * item and answer the dialog that follows; effects may arrive later, so the tests pump messages
 * until they show. The last part is about slow right clicks, where the button is held while the
 * menu is already open: letting go must choose nothing, and the menu must stay usable. One of
 * those tests sends its button events through the X server with xdotool.
 */
#include "editor/CanvasWindowFixture.h"
#include "editor/MainWindowLink.h"
#include "engine/EngineTestProcessors.h"
#include "framework/CustomActions.h"
#include "framework/RenameDialog.h"
#include "framework/TestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using NodeID = AudioProcessorGraph::NodeID;

/** A block with a configure action and an Alt double-click action that record the events they
    get; with an audio input bus when asked. */
class ConfigurableTestBlock : public ConfigurableBlock
{
public:
    explicit ConfigurableTestBlock (bool withAudio = false)
        : ConfigurableBlock ("Configurable", withAudio ? withStereoInput() : BusesProperties())
    {
        setCounts (withAudio ? 2 : 0, 1, 0, 0, 1, 0);
        customActions = std::make_unique<CustomActions> (this);
        // Both the "Configure" item and a plain double click end up here, so the recorded click
        // count and position tell what event was passed on.
        customActions->onDoubleClick = [this] (const juce::MouseEvent& e) { configured.push_back (Seen { e.position, e.eventComponent, e.getNumberOfClicks() }); };
        customActions->onAltDoubleClick = [this] (const juce::MouseEvent&) { ++altDoubleClicks; };
    }

    // Keeps the needed fields of an event, so that they can be checked after the callback has
    // returned.
    struct Seen
    {
        juce::Point<float> position;
        juce::Component* component;
        int clicks;
    };
    std::vector<Seen> configured;
    int altDoubleClicks = 0;
};

// The items every block menu here begins with, in order. The "-" stands for the separator.
const juce::StringArray fixedItems { "Delete", "Disconnect", "Toggle bypass", "Toggle compact view", "Rename",
                                     "Add/edit a note", "-" };

// Works on a copy, so the shared list stays as it is for the next case.
juce::StringArray withFixed (const juce::StringArray& more)
{
    auto all = fixedItems;
    all.addArray (more);
    return all;
}

class BlockMenu : public CanvasWindowFixture
{
protected:
    // The block is handed over to addProcessor, and the caller gets a plain pointer to look into
    // it. That pointer must not be used after the node has been removed.
    NodeID addConfigurable (ConfigurableTestBlock*& made, bool withAudio, juce::Point<int> at)
    {
        auto owner = std::make_unique<ConfigurableTestBlock> (withAudio);
        made = owner.get();
        return addProcessor (std::move (owner), at);
    }

    /** Two blocks side by side, a wire between them, and a point on the wire, in the window. */
    struct WiredPair
    {
        NodeID a = 0, b = 0;
        AudioProcessorGraph::Connection wire;
        juce::Point<float> onWire;
    };

    WiredPair addWiredPair()
    {
        WiredPair pair;
        pair.a = add ("MIDI Merger 2x1", 64, 64);
        pair.b = add ("MIDI Merger 2x1", 448, 64);
        pair.wire = makeWire (pair.a, midi, pair.b, midi);
        // A function that returns a value cannot use ASSERT, so failures here are only recorded.
        // Callers check HasFailure() before they use the pair.
        EXPECT_TRUE (document->getGraph().addConnection (pair.wire));
        sync();
        // The wire bends, so the middle between its ends is not on it. Halfway along a cubic curve
        // the two control points weigh 3/8 each; if both are shifted by the bend, the curve is
        // shifted by 0.75 of it, so a bend of 40 moves the point 30 pixels.
        if (auto* w = panel->findConnector (pair.wire))
            pair.onWire = at (*panel, ((w->getLastSourcePoint() + w->getLastDestinationPoint()) * 0.5f
                                       + juce::Point<float> (0.0f, 0.75f * (float) w->getBend())).roundToInt());
        else
            ADD_FAILURE() << "the wire has no component";
        return pair;
    }
};
} // namespace

//==============================================================================
TEST_F (BlockMenu, EachKindOfBlockListsExactlyItsItems)
{
    open();
    ConfigurableTestBlock* configurable = nullptr;
    ConfigurableTestBlock* withAudio = nullptr;
    const auto merger = add ("MIDI Merger 2x1", 32, 48);
    const auto macro = add ("Macro", 320, 48);
    const auto conf = addConfigurable (configurable, false, { 600, 48 });
    const auto audio = addConfigurable (withAudio, true, { 32, 300 });
    auto synth = std::make_unique<FakeHostedProcessor> (true, true, false, 2, 2);
    // The parameters and the programs set below stand behind the "Show parameters" and "Show
    // programs" items expected for this block.
    synth->addParameters (12);
    synth->numPrograms = 3;
    const auto hosted = addProcessor (std::move (synth), { 320, 300 });
    sync();

    // Texts and ids are matched by position, with 0 for the separator. The ids do not follow the
    // order of the items: "Export to file" is 6 but comes after "Add/edit a note", which is 7.
    struct Case { const char* what; NodeID id; juce::StringArray items; juce::Array<int> ids; };
    const Case cases[] = {
        { "built-in block", merger, fixedItems, { 1, 2, 3, 4, 5, 7, 0 } },
        { "Macro", macro, withFixed ({ "Export to file" }), { 1, 2, 3, 4, 5, 7, 0, 6 } },
        { "block with a configure action", conf, withFixed ({ "Configure" }), { 1, 2, 3, 4, 5, 7, 0, 14 } },
        { "block with an audio bus", audio, withFixed ({ "Configure", "Configure Audio/MIDI" }), { 1, 2, 3, 4, 5, 7, 0, 14, 20 } },
        { "hosted plug-in with parameters and programs", hosted,
          withFixed ({ "Show GUI as a window", "Show GUI as a tab", "Show parameters", "Show programs", "Configure Audio/MIDI" }),
          { 1, 2, 3, 4, 5, 7, 0, 13, 10, 12, 11, 20 } },
    };

    // The window's children are counted too. The built-in block lists seven entries, but the last
    // is the separator, so six components are expected; the Macro's separator is followed by an
    // item, so all eight are.
    for (auto& c : cases)
    {
        auto* menuWindow = openBlockMenu (c.id);
        ASSERT_NE (menuWindow, nullptr) << c.what;
        ASSERT_NE (block (c.id)->getMenu(), nullptr) << c.what;
        EXPECT_EQ (menuTexts (*block (c.id)->getMenu()), c.items) << c.what;
        EXPECT_EQ (menuIds (*block (c.id)->getMenu()), c.ids) << c.what;
        // A separator at the end is not drawn.
        EXPECT_EQ (menuWindow->getNumChildComponents(), c.items.size() - (c.items[c.items.size() - 1] == "-" ? 1 : 0)) << c.what;
        if (c.id == macro)
        {
            pumpMessages (100);
            saveRootWindow ("block-menu-macro");
        }
        closeMenus();
    }

    // A long touch opens the menu without an event: no "Configure".
    setTouchInputOverride (true);
    const auto where = at (audio, framePoint (audio));
    // The touch is held, not released, while waiting: the menu has to open from the press alone.
    mouse->press (where);
    ASSERT_NE (waitForMenu (1500), nullptr);
    EXPECT_EQ (menuTexts (*block (audio)->getMenu()), withFixed ({ "Configure Audio/MIDI" }));
    // Unlike the release of a slow right click, the end of the touch is expected to be followed by
    // the menu closing.
    mouse->release (where);
    EXPECT_TRUE (pumpUntil ([] { return waitForMenu (0) == nullptr; }, 1500));
}

TEST_F (BlockMenu, BypassCompactViewRenameAndNoteActOnTheBlockAndChangeTheProject)
{
    open();
    const auto id = add ("MIDI Merger 2x1", 64, 64);
    sync();
    // One reference for the whole test, so the block must keep its component through bypass,
    // compact view and renaming.
    auto& b = *block (id);

    // Cleared before each action, so that each one has to mark the project as changed by itself.
    document->setChangedFlag (false);
    ASSERT_TRUE (chooseFromBlockMenu (id, "Toggle bypass"));
    // The choice may take effect after the click has returned, so the state is awaited and not
    // read at once.
    ASSERT_TRUE (pumpUntil ([&] { return node (id)->isBypassed(); }));
    EXPECT_TRUE (document->hasChangedSinceSaved());
    // Unlike the power button: the button's look and the stored flag stay.
    EXPECT_FALSE (b.getPowerButton().isOff());
    EXPECT_FALSE ((bool) node (id)->getProperty ("bypassed", false));
    ASSERT_TRUE (chooseFromBlockMenu (id, "Toggle bypass"));
    ASSERT_TRUE (pumpUntil ([&] { return ! node (id)->isBypassed(); }));

    document->setChangedFlag (false);
    ASSERT_TRUE (chooseFromBlockMenu (id, "Toggle compact view"));
    ASSERT_TRUE (pumpUntil ([&] { return b.isCompact(); }));
    EXPECT_TRUE ((bool) node (id)->getProperty ("compactView", false));
    EXPECT_TRUE (document->hasChangedSinceSaved());
    ASSERT_TRUE (chooseFromBlockMenu (id, "Toggle compact view"));
    ASSERT_TRUE (pumpUntil ([&] { return ! b.isCompact(); }));

    document->setChangedFlag (false);
    ASSERT_TRUE (chooseFromBlockMenu (id, "Rename"));
    ASSERT_TRUE (pumpUntil ([] { return renameDialog().isOpen(); }));
    EXPECT_EQ (renameDialog().getWindow()->getName(), "Rename");
    EXPECT_EQ (renameDialog().getLabel().getText(), "Name");
    EXPECT_EQ (renameDialog().getEditor().getText(), "MIDI Merger 2x1");
    EXPECT_FALSE (renameDialog().getEditor().isMultiLine());
    answerRenameDialog ("Keys Merge");
    EXPECT_EQ (b.getDisplayName(), "Keys Merge");
    EXPECT_EQ (b.getLabel().getText(), "Keys Merge");
    EXPECT_TRUE (b.getTooltip().contains ("Label: Keys Merge"));
    // The new name has to reach the host's tab as well as the block's label and tooltip.
    EXPECT_EQ (host->tabNames[id], "Keys Merge");
    EXPECT_TRUE (document->hasChangedSinceSaved());

    document->setChangedFlag (false);
    ASSERT_TRUE (chooseFromBlockMenu (id, "Add/edit a note"));
    ASSERT_TRUE (pumpUntil ([] { return renameDialog().isOpen(); }));
    EXPECT_EQ (renameDialog().getWindow()->getName(), "Add/edit a note");
    EXPECT_EQ (renameDialog().getLabel().getText(), "Note");
    EXPECT_TRUE (renameDialog().getEditor().isMultiLine());
    EXPECT_EQ (renameDialog().getEditor().getText(), "");
    answerRenameDialog ("from the lower manual");
    EXPECT_EQ (node (id)->getProperty ("Note", {}).toString(), "from the lower manual");
    // The note comes last in the tooltip, after a blank line.
    EXPECT_TRUE (b.getTooltip().endsWith ("\n\nNote: from the lower manual"));
    EXPECT_TRUE (document->hasChangedSinceSaved());
    shoot ("block-renamed-with-note");

    // An empty name gives the block its name back.
    ASSERT_TRUE (chooseFromBlockMenu (id, "Rename"));
    answerRenameDialog ("");
    EXPECT_EQ (b.getDisplayName(), "MIDI Merger 2x1");
    EXPECT_EQ (b.getLabel().getText(), "MIDI Merger 2x1");
}

TEST_F (BlockMenu, DeleteAndDisconnectActOnTheSelection)
{
    open();
    const auto a = add ("MIDI Merger 2x1", 64, 64);
    const auto b = add ("MIDI Merger 2x1", 400, 64);
    ASSERT_TRUE (document->getGraph().addConnection (makeWire (a, midi, b, midi)));
    sync();

    // The test selects nothing itself, so opening the menu on a block has to be enough for the
    // item to act on that block.
    ASSERT_TRUE (chooseFromBlockMenu (a, "Disconnect"));
    ASSERT_TRUE (pumpUntil ([&] { return document->getGraph().getConnections().empty(); }));
    EXPECT_NE (node (a), nullptr);

    ASSERT_TRUE (chooseFromBlockMenu (b, "Delete"));
    ASSERT_TRUE (pumpUntil ([&] { return node (b) == nullptr; }));
    // Deleting one block must leave the other, which was the target of the menu before.
    EXPECT_NE (node (a), nullptr);
    EXPECT_TRUE (panel->getUndoManager().canUndo());
}

TEST_F (BlockMenu, AChoiceArrivingAfterItsBlockWentDoesNothing)
{
    open();
    const auto gone = add ("MIDI Merger 2x1", 64, 64);
    const auto other = add ("MIDI Merger 2x1", 400, 64);
    sync();

    // The menu stays open while its block goes; another block is selected meanwhile.
    auto* menuWindow = openBlockMenu (gone);
    ASSERT_NE (menuWindow, nullptr);
    // Removed from the graph directly and not through the panel, so no undo step exists. The last
    // check relies on this: any step found there would come from the menu.
    document->getGraph().removeNode (gone);
    sync();
    ASSERT_EQ (block (gone), nullptr);
    // The other block is now what a careless "Delete" would hit.
    panel->selectBlock (other);

    // "Delete" would delete the selection.
    juce::String failure;
    ASSERT_TRUE (clickMenuItem (*menuWindow, 0, failure)) << failure;
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a late
    // choice time to do its harm before the checks.
    pumpMessages (200);
    EXPECT_NE (node (other), nullptr);
    EXPECT_FALSE (panel->getUndoManager().canUndo());
}

TEST_F (BlockMenu, ConfigureGetsTheEventThatOpenedTheMenu)
{
    open();
    ConfigurableTestBlock* made = nullptr;
    const auto id = addConfigurable (made, false, { 64, 64 });
    sync();

    // In the block's own coordinates, the same ones the recorded event uses.
    const auto point = framePoint (id);
    ASSERT_TRUE (chooseFromBlockMenu (id, "Configure"));
    ASSERT_TRUE (pumpUntil ([&] { return ! made->configured.empty(); }));
    // Long after its dispatch: the block's own copy of the press.
    EXPECT_EQ (made->configured[0].position, point.toFloat());
    EXPECT_EQ (made->configured[0].component, block (id));
}

TEST_F (BlockMenu, ADoubleClickRunsTheBlocksActionsOrOpensTheRenameDialog)
{
    open();
    ConfigurableTestBlock* made = nullptr;
    const auto conf = addConfigurable (made, false, { 64, 64 });
    const auto plain = add ("MIDI Merger 2x1", 400, 64);
    const auto macro = add ("Macro", 64, 300);
    add ("MIDI Merger 2x1", 64, 64, macro);
    sync();

    // The configure action, with the double click's event.
    mouse->click (at (conf, framePoint (conf)));
    mouse->click (at (conf, framePoint (conf)));
    // Two clicks give one action: the first click alone must not run it. No messages are pumped,
    // so the action has to run during the second click.
    ASSERT_EQ (made->configured.size(), 1u);
    EXPECT_EQ (made->configured[0].clicks, 2);

    // With Alt: the Alt action alone.
    mouse->wait (1000);
    mouse->hold (juce::ModifierKeys (juce::ModifierKeys::altModifier));
    mouse->click (at (conf, { 40, 8 }));
    mouse->click (at (conf, { 40, 8 }));
    mouse->hold ({});
    EXPECT_EQ (made->altDoubleClicks, 1);
    // Still the one from the plain double click, so Alt did not run the configure action as well.
    EXPECT_EQ (made->configured.size(), 1u);

    // Without editor or actions: the rename dialog; a "Macro" block too.
    for (auto id : { plain, macro })
    {
        mouse->wait (1000);
        mouse->click (at (id, framePoint (id)));
        mouse->click (at (id, framePoint (id)));
        ASSERT_TRUE (pumpUntil ([] { return renameDialog().isOpen(); })) << id;
        EXPECT_EQ (renameDialog().getWindow()->getName(), "Rename");
        EXPECT_EQ (renameDialog().getEditor().getText(), block (id)->getDisplayName());
        // Leaves the dialog without an answer, so the next block starts with none open.
        renameDialog().getWindow()->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return ! renameDialog().isOpen(); }));
    }
    // The double click on the macro only offered to rename it and did not enter it.
    EXPECT_EQ (panel->getShownLevel(), nullptr);

    // The macro's edit button opens its inside.
    mouse->wait (1000);
    clickWithPointer (*block (macro)->getEditButton());
    EXPECT_EQ (panel->getShownLevel(), block (macro));
}

TEST_F (BlockMenu, ExportToFileWritesTheMacroToTheFileChosen)
{
    open();
    // The test has to find the dialog and type into it, which needs JUCE's own dialog and not one
    // of the system.
    panel->setUseNativeFileDialogs (false);
    const auto macro = add ("Macro", 64, 64);
    const auto inside = add ("MIDI Merger 2x1", 96, 96, macro);
    add ("MIDI Splitter 1x2", 300, 64);   // not exported
    sync();

    ASSERT_TRUE (chooseFromBlockMenu (macro, "Export to file"));
    auto* dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Export macro block into a file");

    // Typed without the extension: the file gets it.
    juce::String failure;
    ASSERT_TRUE (answerFileDialog (*dialog, folder.getChildFile ("from-menu").getFullPathName(), failure)) << failure;
    const auto written = folder.getChildFile ("from-menu.tqw");
    // The file is written some time after the dialog is answered.
    ASSERT_TRUE (pumpUntil ([&] { return written.existsAsFile(); }));

    auto xml = juce::parseXML (written);
    ASSERT_NE (xml, nullptr);
    juce::Array<int> uids;
    // Looks only at direct children of the root, so the macro and the block inside it must be
    // written side by side. The exact comparison also requires the macro to come first and the
    // block beside it to be left out.
    for (auto* f : xml->getChildWithTagNameIterator ("FILTER"))
        uids.add (f->getIntAttribute ("uid"));
    EXPECT_EQ (uids, juce::Array<int> ({ (int) macro, (int) inside }));
}

TEST_F (BlockMenu, RenamingAPortChangesTheProject)
{
    open();
    const auto id = add ("MIDI Merger 2x1", 64, 64);
    sync();
    auto* p = block (id)->findPin (midi, true);
    document->setChangedFlag (false);

    // A press on the middle of a pin opens the pin's menu, whose first item renames the port.
    rightClickWithPointer (at (*p, { p->getWidth() / 2, p->getHeight() / 2 }));
    auto* menuWindow = waitForMenu();
    ASSERT_NE (menuWindow, nullptr);
    juce::String failure;
    ASSERT_TRUE (clickMenuItem (*menuWindow, 0, failure)) << failure;
    answerRenameDialog ("Keys");
    EXPECT_EQ (p->getLabel(), "Keys");
    EXPECT_TRUE (document->hasChangedSinceSaved());
}

TEST_F (BlockMenu, LettingGoOfASlowRightClickChoosesNothing)
{
    open();
    const auto pair = addWiredPair();
    // Stops here if the wire has no component, since the point on it would then be meaningless.
    ASSERT_FALSE (HasFailure());
    const auto a = pair.a, b = pair.b;
    const auto wire = pair.wire;
    const auto onWire = pair.onWire;

    const auto numNodes = [&] { return document->getGraph().getNumNodes(); };
    const auto nodesBefore = numNodes();
    // The wire takes the first MIDI input of this block, so the second one is free and the click
    // meets a pin without a wire.
    auto* freePin = block (b)->findPin (midi + 1, true);

    struct Case
    {
        const char* what;
        juce::Point<float> where;
        // Tells whether the project still looks as if no item had been chosen, by what the items
        // of that menu would change.
        std::function<bool()> untouched;
    };
    const Case cases[] = {
        { "block menu (Delete first)", at (a, framePoint (a)), [&] { return block (a) != nullptr && numNodes() == nodesBefore; } },
        { "wire menu (Delete this connection)", onWire, [&] { return document->getGraph().isConnected (wire); } },
        { "pin menu (Rename port first)", at (*freePin, { freePin->getWidth() / 2, freePin->getHeight() / 2 }),
          [&] { return ! renameDialog().isOpen(); } },
        { "canvas menu", onCanvas ({ 600, 420 }), [&] { return numNodes() == nodesBefore && panel->getFileChooser() == nullptr; } },
    };

    for (auto& c : cases)
    {
        ASSERT_TRUE (takeFocus (*window)) << c.what;
        const auto onScreen = window->localPointToGlobal (c.where).roundToInt();
        // The X pointer is put where the simulated press will be, so that both agree when the menu
        // opens.
        movePointerTo (onScreen.x, onScreen.y);
        pumpMessages (20);

        // Held longer than the quarter second after which a menu takes a release for a choice.
        mouse->rightPress (c.where);
        auto* menu = waitForMenu();
        ASSERT_NE (menu, nullptr) << c.what;
        // An item under the pointer would be hit by the release, so the menu has to open beside
        // it.
        EXPECT_FALSE (menu->getScreenBounds().contains (onScreen)) << c.what << ": the menu opened under the pointer";
        pumpMessages (450);
        // The distance of the case from the start of the array is its index, which numbers the
        // pictures from 0 to 3.
        saveRootWindow (juce::String ("slow-right-click-") + juce::String (&c - cases));
        mouse->release (c.where);
        pumpMessages (300);

        EXPECT_TRUE (c.untouched()) << c.what << ": letting go chose an item";
        // The menu must outlive the release, or a slow right click would show it and take it away
        // again.
        EXPECT_NE (waitForMenu (0), nullptr) << c.what << ": the menu closed";
        EXPECT_FALSE (panel->getUndoManager().canUndo()) << c.what;
        closeMenus();
        // If a case did choose "Rename", its dialog would stay open and disturb the next case.
        // Asking without creating avoids making a dialog just to close it.
        if (auto* dialog = RenameDialog::getInstanceWithoutCreating(); dialog != nullptr && dialog->isOpen())
            dialog->getWindow()->exitModalState (0);
    }
}

TEST_F (BlockMenu, TheRenameAndNoteDialogsTakeTheKeysTypedTheMomentTheyOpen)
{
    open();
    const auto id = add ("MIDI Merger 2x1", 64, 64);
    sync();
    // Gives the note dialog a text to open with, so that replacing it can be told from typing into
    // an empty editor.
    node (id)->setProperty ("Note", "old", false);
    auto* pin = block (id)->findPin (midi, true);

    struct Case
    {
        const char* what;
        std::function<bool()> ask;
        juce::String opensWith, typed;
        std::function<juce::String()> result;
    };
    // The texts to open with are read while this table is built, before any case has renamed
    // something; the functions run later, inside the loop.
    const Case cases[] = {
        { "Rename", [&] { return chooseFromBlockMenu (id, "Rename"); }, "MIDI Merger 2x1", "Keys",
          [&] { return block (id)->getDisplayName(); } },
        { "Add/edit a note", [&] { return chooseFromBlockMenu (id, "Add/edit a note"); }, "old", "Loud",
          [&] { return node (id)->getProperty ("Note", {}).toString(); } },
        { "Rename port", [&]
          {
              rightClickWithPointer (at (*pin, { pin->getWidth() / 2, pin->getHeight() / 2 }));
              auto* menuWindow = waitForMenu();
              juce::String failure;
              return menuWindow != nullptr && clickMenuItem (*menuWindow, 0, failure);
          }, pin->getLabel(), "Bass", [&] { return pin->getLabel(); } },
    };

    for (auto& c : cases)
    {
        ASSERT_TRUE (takeFocus (*window)) << c.what;
        ASSERT_TRUE (c.ask()) << c.what;
        typeIntoRenameDialog (c.opensWith, c.typed);
        // The result must be the typed text alone, for example "Keys" and not "MIDI Merger
        // 2x1Keys", so the first key has to replace what the dialog opened with.
        EXPECT_EQ (c.result(), c.typed) << c.what;
    }
}

TEST_F (BlockMenu, ASlowRightClickWhoseHandDriftsOntoTheMenuDeletesNothing)
{
    open();
    const auto pair = addWiredPair();
    ASSERT_FALSE (HasFailure());
    const auto onWire = pair.onWire;
    const auto onBlock = at (pair.a, framePoint (pair.a));
    // The whole project as text, so that any stored change shows and not just a missing block or
    // wire.
    const auto projectText = [&] { return document->createXml()->toString(); };
    const auto before = projectText();

    struct Case
    {
        const char* what;
        juce::Point<float> where;
        juce::Point<int> drift;
    };
    // Drifts from barely moving to well into where a menu beside the pointer may lie, on a block
    // and on a wire.
    const Case cases[] = {
        { "block, 3 px down", onBlock, { 0, 3 } },
        { "block, 6 px down", onBlock, { 0, 6 } },
        { "block, 12 px down", onBlock, { 0, 12 } },
        { "block, 12 px down and right", onBlock, { 12, 12 } },
        { "wire, 3 px down", onWire, { 0, 3 } },
        { "wire, 6 px down", onWire, { 0, 6 } },
        { "wire, 12 px down", onWire, { 0, 12 } },
        { "wire, 12 px down and right", onWire, { 12, 12 } },
    };

    const auto pointer = [] (const juce::String& command)
    {
        EXPECT_TRUE (runXdotool (command)) << "xdotool " << command << " (scripts/setup.sh installs it)";
    };
    const auto xy = [] (juce::Point<int> p) { return juce::String (p.x) + " " + juce::String (p.y); };

    for (auto& c : cases)
    {
        ASSERT_TRUE (takeFocus (*window)) << c.what;
        const auto start = window->localPointToGlobal (c.where).roundToInt();
        movePointerTo (start.x, start.y);
        pumpMessages (20);

        // The X server's right button, held 600 ms while the hand drifts a pixel at a time.
        const auto pressed = juce::Time::getMillisecondCounter();
        pointer ("mousedown 3");
        // Each wait also hands the window what Xlib read for it meanwhile.
        const auto menuOpen = [] { return waitForMenu (0) != nullptr; };
        ASSERT_TRUE (pumpUntilDelivered (*window, menuOpen)) << c.what << ": no menu opened";
        // The longer axis sets the number of steps, so no step exceeds one pixel on either axis:
        // (12, 12) takes twelve diagonal ones.
        const int steps = juce::jmax (std::abs (c.drift.x), std::abs (c.drift.y));
        for (int i = 1; i <= steps; ++i)
        {
            // Multiplied before dividing, because these are whole numbers. For 3 pixels down, step
            // 2 gives 6 / 3 = 2; dividing first would give 0 until the last step.
            pointer ("mousemove --sync " + xy (start + c.drift * i / steps));
            pumpMessages (300 / steps);
        }
        // The drift takes about 300 ms whatever its length; this fills up the rest of the hold.
        pumpUntil ([&] { return juce::Time::getMillisecondCounter() - pressed >= 600; }, 1000);
        saveRootWindow (juce::String ("slow-right-click-drift-") + juce::String (&c - cases));
        pointer ("mouseup 3");
        // The release arrives through the X server, so the test waits until JUCE no longer sees a
        // button down before it judges the outcome.
        EXPECT_TRUE (pumpUntilDelivered (*window, [] { return ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); }))
            << c.what << ": the release never came";
        // A choice made by the release may act later, so it gets time to show.
        pumpMessages (400);

        EXPECT_EQ (projectText(), before) << c.what << ": letting go chose an item";
        auto* menu = waitForMenu (0);
        EXPECT_NE (menu, nullptr) << c.what << ": the menu closed";

        // The menu still works: a click on its first item deletes.
        if (auto* first = menu != nullptr ? menu->getChildComponent (0) : nullptr)
        {
            pointer ("mousemove --sync " + xy (first->localPointToGlobal (first->getLocalBounds().getCentre())));
            pumpMessages (100);
            pointer ("click 1");
            // This also shows that the comparison of project texts does notice a deletion, which
            // the check after the release depends on.
            EXPECT_TRUE (pumpUntilDelivered (*window, [&] { return projectText() != before; })) << c.what << ": a click on \"Delete\" did nothing";
        }
        closeMenus();

        // The next case starts from the same project.
        while (panel->getUndoManager().canUndo())
            panel->getUndoManager().undo();
        // Brings the canvas in line with the restored graph, so the points on the block and the
        // wire, worked out once at the start, hit them again.
        sync();
    }
    // The pointer belongs to the X server and would otherwise stay where the last case left it.
    parkPointer();
}
