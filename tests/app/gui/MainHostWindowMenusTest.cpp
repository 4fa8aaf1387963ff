// The main window's own commands, menus and tray icon, as the program makes it: fake devices,
// settings in a private folder, real mouse and key events on the test X server.
#include <gtest/gtest.h>

#include "app/MainHostWindow.h"
#include "app/UIRoot.h"
#include "app/gui/TrayTestSupport.h"
#include "blocks/midi_generators/MIDIController.h"
#include "blocks/midi_generators/MIDIControllerEditor.h"
#include "blocks/midi_generators/MIDIPlayerEditor.h"
#include "blocks/midi_generators/MIDISendMessage.h"
#include "blocks/midi_generators/MIDISysExEditor.h"
#include "editor/CanvasWindowFixture.h"
#include "engine/FakeDeviceManager.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/SettingsFile.h"
#include "app/gui/MenuBarClicks.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

// Runs the real main window on the test display with a fake device manager and settings in a
// temporary folder, and works it through its menu bar, tray icon, mouse and keys. SetUp prepares
// the folder and the settings but no window: a test calls startWindow() itself, so it can first
// start the trayer or check that no tray exists. root(), document() and chooseFromMenuBar() go
// through the window and are valid only after that call. Most results arrive through the message
// loop, so tests pump until a condition holds before they check it. TearDown also runs after a
// failed ASSERT, and so closes whatever the test left open.
class MainHostWindowMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parkPointer();
        // createTempFile only picks an unused name, so the directory has to be made separately.
        folder = juce::File::createTempFile ("main-window-menus-test");
        folder.createDirectory();
        // Set before a window exists, because the window gets appProperties and the settings file
        // is opened with these options when it is first asked for.
        appProperties.setStorageParameters (SettingsFile::makeOptions (folder));
    }

    void TearDown() override
    {
        // A test that stopped early can leave a menu or a modal dialog open; it goes before the
        // window is asked to quit.
        closeEverythingOpen();
        if (window != nullptr)
        {
            window->tryToQuitApplication (false);
            // The result of this wait is not checked: after the limit of 2000 the window is
            // destroyed whether or not it reports itself closed.
            pumpUntil ([this] { return window->isClosedNow(); }, 2000);
            window.reset();
        }
        // Runs after tests that did not start a tray as well, so stop() has to report success for
        // those too. A tray that stayed behind would break the test that requires none.
        EXPECT_TRUE (trayer.stop());
        // Buttons of the next test ask where the real pointer is.
        parkPointer();
        // Deleted only after the window is gone, since its components may still refer to a shared
        // look-and-feel until then.
        deleteSharedLookAndFeels();
        // A JUCE properties file writes pending changes when it is closed. Closing it before the
        // folder is deleted keeps that write from coming after the deletion.
        appProperties.closeFiles();
        folder.deleteRecursively();
    }

    /** The start-up's steps without the splash: content, block list, Blocks menu, shown. */
    MainHostWindow& startWindow()
    {
        // Neither callback is given, so this manager has no source of audio device types or MIDI
        // backends, unlike the one with "Keys" and "Synth" in MainHostWindowFixture.
        window = std::make_unique<MainHostWindow> (appProperties, commands, std::make_unique<FakeDeviceManager> (nullptr, nullptr));
        window->getFormatManager().thumbnailBaseFolder = folder.getChildFile ("thumbs");
        // Quitting is only counted, so a test can go through the whole quit sequence while the
        // test process keeps running.
        window->quitApplication = [this] { ++quits; };
        // The options are changed in a local copy and take effect through setOptions(). Native
        // file dialogs are turned off because they live outside JUCE's components, where a test
        // can't find or close them.
        auto options = window->getCommands().getOptions();
        options.nativeFileDialogs = false;
        window->getCommands().setOptions (options);
        // Tests put their sample projects in this folder, and the "Sample projects" submenu then
        // offers them by file name without extension: Examples/Gate.tqx is chosen as "Gate".
        window->getMenus().examplesFolder = folder.getChildFile ("Examples");

        window->createUIObjects();
        window->loadPlugins();
        window->buildBlocksMenu();
        window->attachListeners();
        window->setVisible (true);
        // Taking the focus needs a native window, so the peer is waited for first. These are
        // EXPECTs because an ASSERT returns without a value, which a function returning a
        // reference can't do.
        EXPECT_TRUE (pumpUntil ([&] { return window->isShowing() && window->getPeer() != nullptr; }));
        EXPECT_TRUE (takeFocus (*window));
        return *window;
    }

    UIRoot& root() { return *window->getUIRoot(); }
    GraphHolderDocument& document() { return root().getDocument(); }

    // menuIndex counts the bar's menus from 0: 0 is File and 2 is Blocks. The path holds the item
    // texts from the outermost menu inwards, such as { "MIDI Logic", "Gate" }.
    bool chooseFromMenuBar (int menuIndex, const juce::StringArray& path)
    {
        // The test:: prefix is needed because this method hides the free function of the same
        // name. Only a path that enters a submenu passes a name: { "New" } gives "", { "MIDI
        // Logic", "Gate" } gives "main-host-window-submenu".
        return test::chooseFromMenuBar (*window, menuIndex, path, path.size() > 1 ? "main-host-window-submenu" : "");
    }

    juce::File folder;
    juce::ApplicationProperties appProperties;
    juce::ApplicationCommandManager commands;
    // Declared after the properties and the command manager it is constructed with, so that it
    // would be destroyed before them even without the reset in TearDown.
    std::unique_ptr<MainHostWindow> window;
    Trayer trayer;
    int quits = 0;
};

} // namespace

//==============================================================================
TEST_F (MainHostWindowMenusTest, EveryMenuCommandOfTheProgramsWindowIsPerformed)
{
    auto& w = startWindow();

    juce::Array<juce::CommandID> own;
    w.getAllCommands (own);
    // Pins the number of commands the window itself offers; adding or removing one means changing
    // this number.
    ASSERT_EQ (own.size(), 17);

    // Every command item of the five menus has a target in the program's chain; those enabled
    // are performed when invoked through the command manager.
    std::function<void (const juce::PopupMenu&, juce::Array<juce::CommandID>&)> collect =
        [&] (const juce::PopupMenu& menu, juce::Array<juce::CommandID>& ids)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            // A submenu is searched instead of being counted as an item. Items without a command
            // manager, such as separators or entries with their own action, are left out.
            if (it.getItem().subMenu != nullptr)
                collect (*it.getItem().subMenu, ids);
            else if (it.getItem().commandManager != nullptr)
                ids.add (it.getItem().itemID);
        }
    };
    // The ids are gathered before the first command runs, so nothing a command does to the menus
    // can change the list being walked. A command found in two menus is listed twice.
    juce::Array<juce::CommandID> ids;
    for (int index = 0; index < 5; ++index)
    {
        const auto menu = w.getMenuForIndex (index, {});
        collect (menu, ids);
    }
    for (auto id : own)
        EXPECT_TRUE (ids.contains (id)) << juce::String::toHexString (id) << " is in no menu";

    int performed = 0;
    for (auto id : ids)
    {
        SCOPED_TRACE (juce::String::toHexString (id) + " " + commands.getNameOfCommand (id));
        juce::ApplicationCommandInfo info (id);
        // Finding the target also refills info with its current state, so the disabled flag below
        // reflects what the commands performed earlier have done.
        ASSERT_NE (commands.getTargetForCommand (id, info), nullptr);
        if ((info.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
        {
            EXPECT_FALSE (own.contains (id)) << "the window's commands are never disabled";
            continue;
        }
        // With false the command is performed before the call returns, not posted for later, so
        // whatever it opens can be closed just below.
        EXPECT_TRUE (commands.invokeDirectly (id, false));
        ++performed;
        closeEverythingOpen();
    }
    // A lower bound only: the window's 17 commands must each be in a menu and enabled, which gives
    // at least 17, and commands of other targets or repeated items add to that.
    EXPECT_GE (performed, own.size());
}

TEST_F (MainHostWindowMenusTest, OptionsActOnThePlayerTheWindowAndTheDialogs)
{
    auto& w = startWindow();
    auto& player = document().getPlayer();
    // The checks below depend on this starting point: the first choice has to turn the option on
    // and the second has to turn it off.
    ASSERT_FALSE (player.getDoublePrecisionProcessing());

    ASSERT_TRUE (chooseFromMenuBar (3, { "Double floating point precision rendering" }));
    EXPECT_TRUE (player.getDoublePrecisionProcessing());
    ASSERT_TRUE (chooseFromMenuBar (3, { "Double floating point precision rendering" }));
    EXPECT_FALSE (player.getDoublePrecisionProcessing());
    // The fallback is true, so a missing setting would fail here; only a stored false passes.
    EXPECT_FALSE (appProperties.getUserSettings()->getBoolValue ("doublePrecisionProcessing", true));

    // Toggled back off afterwards, so the plug-in list window below is shown to be on top by its
    // own setting and not through the main window's.
    ASSERT_TRUE (chooseFromMenuBar (4, { "Main window always visible on top" }));
    EXPECT_TRUE (w.isAlwaysOnTop());
    ASSERT_TRUE (chooseFromMenuBar (4, { "Main window always visible on top" }));
    EXPECT_FALSE (w.isAlwaysOnTop());

    ASSERT_TRUE (chooseFromMenuBar (3, { "Plugins and blocks manager" }));
    // The pointer is tested again on each try, because the window is null until the command has
    // made it.
    ASSERT_TRUE (pumpUntil ([&] { return w.getPluginListWindow() != nullptr && w.getPluginListWindow()->isShowing(); }));
    EXPECT_TRUE (w.getPluginListWindow()->isAlwaysOnTop());
    // Kept on top, it covers the menu bar: closed first, as the user must.
    w.getPluginListWindow()->onCloseButton();
    ASSERT_TRUE (pumpUntil ([&] { return w.getPluginListWindow() == nullptr; }));

    ASSERT_TRUE (chooseFromMenuBar (3, { "MIDI/Audio devices" }));
    // The dialog is left open for the screenshot; TearDown closes it.
    ASSERT_TRUE (pumpUntil ([&] { return dialogTitled ("MIDI/Audio Devices") != nullptr; }));
    pumpMessages (100);
    saveRootWindow ("main-host-window-devices-dialog");
}

TEST_F (MainHostWindowMenusTest, BlocksMenuOfTheProgramCreatesTheBlockAsOneStep)
{
    startWindow();
    // The tests compare with the count before the choice, so they don't depend on what a fresh
    // document holds.
    const auto before = document().getGraph().getNumNodes();
    ASSERT_TRUE (chooseFromMenuBar (2, { "MIDI Logic", "Gate" }));
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == before + 1; }));
    auto& undo = root().getCanvas().getUndoManager();
    ASSERT_TRUE (undo.canUndo());
    // A single undo has to remove the block. If its creation were spread over several undo steps,
    // the count would not be back at its old value after this call.
    undo.undo();
    pumpMessages (50);
    EXPECT_EQ (document().getGraph().getNumNodes(), before);

    // The canvas's menu takes the same Blocks menu.
    const auto canvasMenu = window->getBlockMenu();
    const auto barMenu = window->getMenuForIndex (2, {});
    juce::StringArray canvasTexts, barTexts;
    // Only the top-level texts are compared, in order; the contents of the submenus are not looked
    // at.
    for (juce::PopupMenu::MenuItemIterator it (canvasMenu); it.next();)
        canvasTexts.add (it.getItem().text);
    for (juce::PopupMenu::MenuItemIterator it (barMenu); it.next();)
        barTexts.add (it.getItem().text);
    EXPECT_EQ (canvasTexts, barTexts);
    // Also rules out that the comparison above passed because both menus were empty.
    EXPECT_TRUE (barTexts.contains ("External"));
}

TEST_F (MainHostWindowMenusTest, AMenuOfTheBarOpenedOnceTheWindowHasTheFocusStaysOpen)
{
    startWindow();
    auto* bar = window->getMenuBarComponent();
    ASSERT_NE (bar, nullptr);
    // A closing menu is deleted, so a plain pointer could dangle by the time of the last check;
    // the SafePointer becomes null instead. It is declared outside the block because it is read
    // after the window manager runs again.
    juce::Component::SafePointer<juce::Component> menu;
    {
        // The window manager held up, as on a busy machine, from before the focus is taken until
        // the menu is open: the click's events then come with whatever the server had already
        // sent the window (a configure, a focus event still in Xlib's queue), and those must
        // have been read by the time the window has the focus.
        WindowManagerStopped lagging;
        if (! lagging.isStopped())
            GTEST_SKIP() << "no window manager of with-display.sh to hold up";
        // startWindow() has already taken the focus once, but with the window manager running. It
        // is taken again here so that the focus change itself happens during the hold-up.
        ASSERT_TRUE (takeFocus (*window));
        auto& item = *bar->getChildComponent (0);
        movePointerOnto (item);
        // The click is sent through the main window, so the item's centre is first converted to
        // the window's coordinates.
        PeerMouse (*window).click (window->getLocalPoint (&item, item.getLocalBounds().getCentre()).toFloat());
        menu = waitForMenu (3000);
        ASSERT_NE (menu, nullptr) << "the menu closed as it opened";
    }
    // What the window manager does once it runs again reaches the window too.
    pumpUntilDelivered (*window, [] { return false; }, 1000);
    EXPECT_TRUE (menu != nullptr && menu->isShowing()) << "the menu closed when the window manager caught up";
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (MainHostWindowMenusTest, MidiSendMessageIsAmongTheProgramsGenerators)
{
    startWindow();
    const auto before = document().getGraph().getNumNodes();
    ASSERT_TRUE (chooseFromMenuBar (2, { "MIDI Generators", "MIDI Send Message" }));
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == before + 1; }));

    AudioProcessorGraph::Node* created = nullptr;
    // Found by type and not by name, so the check holds for the class the menu entry created.
    for (auto* n : document().getGraph().getNodes())
        if (dynamic_cast<MIDISendMessage*> (n->getProcessor()) != nullptr)
            created = n;
    ASSERT_NE (created, nullptr);
    EXPECT_TRUE (created->getProcessor()->hasEditor());
    // Brings the canvas up to date with the graph right away, so the new node's component can be
    // looked up on the next line.
    root().getCanvas().updateComponents (StructurePanel::synchroniseAll);
    EXPECT_NE (root().getCanvas().findBlock (created->nodeID), nullptr);
    pumpMessages (50);
    saveRootWindow ("main-host-window-midi-send-message");
}

TEST_F (MainHostWindowMenusTest, ProgramNRPNAndKeyboardAreAmongTheProgramsGenerators)
{
    startWindow();
    // One text serves twice: it is the menu entry to choose and the name the created processor
    // must report.
    for (const juce::String name : { "MIDI Program", "MIDI (N)RPN", "MIDI Keyboard" })
    {
        // Taken anew on each pass, since the blocks of earlier passes stay in the graph.
        const auto before = document().getGraph().getNumNodes();
        ASSERT_TRUE (chooseFromMenuBar (2, { "MIDI Generators", name })) << name;
        ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == before + 1; })) << name;

        AudioProcessorGraph::Node* created = nullptr;
        for (auto* n : document().getGraph().getNodes())
            if (n->getProcessor()->getName() == name)
                created = n;
        ASSERT_NE (created, nullptr) << name;
        EXPECT_TRUE (created->getProcessor()->hasEditor());
        root().getCanvas().updateComponents (StructurePanel::synchroniseAll);
        EXPECT_NE (root().getCanvas().findBlock (created->nodeID), nullptr) << name;
    }
}

TEST_F (MainHostWindowMenusTest, AMidiControllerFromTheBlocksMenuKeepsItsLayoutInAProject)
{
    auto& w = startWindow();
    // Searches the graph anew on each call, because opening the project replaces the nodes and a
    // kept pointer would refer to the old one.
    const auto findController = [&]() -> AudioProcessorGraph::Node*
    {
        for (auto* n : document().getGraph().getNodes())
            if (dynamic_cast<MIDIController*> (n->getProcessor()) != nullptr)
                return n;
        return nullptr;
    };

    ASSERT_TRUE (chooseFromMenuBar (2, { "MIDI Generators", "MIDI Controller" }));
    ASSERT_TRUE (pumpUntil ([&] { return findController() != nullptr; }));
    // Points into the current document, so it must not be used after openProject() below.
    auto* block = dynamic_cast<MIDIController*> (findController()->getProcessor());
    EXPECT_EQ (block->appProperties, &appProperties) << "the saved layouts are the program's";
    root().getCanvas().updateComponents (StructurePanel::synchroniseAll);
    auto* shown = root().getCanvas().findBlock (findController()->nodeID);
    ASSERT_NE (shown, nullptr);
    pumpMessages (50);
    // The block as the canvas draws it: one input, two outputs.
    saveScreenshot (shown->createComponentSnapshot (shown->getLocalBounds(), true, 2.0f), "main-host-window-midi-controller-block");

    LayoutItem fader;
    fader.type = LayoutItem::fader;
    fader.label = "Volume";
    fader.w = 40;
    fader.h = 150;
    block->layouts.currentItems.add (fader);
    // Deliberately below the editor's minimum of 640: the project must bring back 620 unchanged,
    // while the editor opened later is 640 wide.
    block->editorWidth = 620;

    const auto project = folder.getChildFile ("controller.tqx");
    ASSERT_TRUE (document().saveDocument (project).wasOk());
    block->layouts.currentItems.clear();
    w.openProject (project);

    // The block emptied after saving: a control now comes from the project.
    const auto loadedController = [&]() -> MIDIController*
    {
        auto* n = findController();
        auto* c = n != nullptr ? dynamic_cast<MIDIController*> (n->getProcessor()) : nullptr;
        // Null while there is no controller or only the emptied one, so the wait below ends only
        // when a block holding exactly one item is in the graph.
        return c != nullptr && c->layouts.currentItems.size() == 1 ? c : nullptr;
    };
    ASSERT_TRUE (pumpUntil ([&] { return loadedController() != nullptr; }, 5000));
    auto* reopened = loadedController();
    EXPECT_EQ (reopened->layouts.currentItems[0], fader);
    EXPECT_EQ (reopened->editorWidth, 620);
    // The test sets only the width; 200 is the height the block had without being told.
    EXPECT_EQ (reopened->editorHeight, 200);

    // Its editor in the program's own window: the fader is there, and in edit mode Delete,
    // pressed in the window, takes it and its item.
    auto* editorWindow = document().getOrCreateWindowFor (findController(), 0);
    ASSERT_NE (editorWindow, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return editorWindow->isShowing(); }, 5000));
    auto* editor = findInside<MIDIController::MIDIControllerEditor> (*editorWindow);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 640);   // the smallest the editor takes
    ASSERT_EQ (editor->getControllers().size(), 1);
    // The reference is good only until the Delete key below takes the control away; after that the
    // test asks the list instead.
    auto& control = *editor->getControllers()[0];
    EXPECT_EQ (control.label, "Volume");
    // The key press further down goes to this window, which therefore needs the focus.
    ASSERT_TRUE (takeFocus (*editorWindow));
    PeerMouse mouse (*editorWindow);
    mouse.click (editor->getEditButton());
    ASSERT_TRUE (editor->isEditMode());
    // The point 20, 20 lies inside the fader, which was laid out as 40 x 150; inWindow() converts
    // it to the window's coordinates for the click.
    mouse.click (mouse.inWindow (control, { 20.0f, 20.0f }));
    ASSERT_TRUE (control.selected);
    saveRootWindow ("main-host-window-midi-controller-editor");
    pressKey (*editorWindow, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (editor->getControllers().isEmpty());
    // The item must leave the block's own layout as well as the editor, or the deleted fader would
    // come back with the next editor or save.
    EXPECT_TRUE (reopened->layouts.currentItems.isEmpty());
    // The editor and its window are gone after this, so nothing found inside them may be used any
    // more.
    document().closeAnyOpenPluginWindows();
}

TEST_F (MainHostWindowMenusTest, TheSysExOperatorIsMadeFromTheBlocksMenuAndOpensItsEditor)
{
    startWindow();
    const auto before = document().getGraph().getNumNodes();
    ASSERT_TRUE (chooseFromMenuBar (2, { "MIDI Generators", "MIDI SysEx Operator" }));
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == before + 1; }));

    MIDISysEx* created = nullptr;
    AudioProcessorGraph::NodeID id;
    // Keeps both the processor, for its ports and editor, and the node's id, which is what the
    // canvas looks blocks up by.
    for (auto* n : document().getGraph().getNodes())
        if (auto* b = dynamic_cast<MIDISysEx*> (n->getProcessor()))
        {
            created = b;
            id = n->nodeID;
        }
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getNumMidiInputPorts(), 2);
    EXPECT_EQ (created->getNumMidiOutputPorts(), 2);
    root().getCanvas().updateComponents (StructurePanel::synchroniseAll);
    EXPECT_NE (root().getCanvas().findBlock (id), nullptr);

    // Its editor, made as the canvas makes it, reads the program's own settings.
    std::unique_ptr<juce::AudioProcessorEditor> editor (created->createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<MIDISysEx::MIDISysExEditor*> (editor.get()), nullptr);
    EXPECT_NE (created->appProperties, nullptr);
    // A JUCE editor has to be destroyed before its processor, so it goes here while the block is
    // still in the graph.
    editor.reset();
    pumpMessages (50);
    saveRootWindow ("main-host-window-midi-sysex");
}

TEST_F (MainHostWindowMenusTest, ThePlayerIsMadeFromTheBlocksMenuAndOpensItsEditor)
{
    startWindow();
    const auto before = document().getGraph().getNumNodes();
    ASSERT_TRUE (chooseFromMenuBar (2, { "MIDI Generators", "MIDI Player" }));
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == before + 1; }));

    MIDIPlayer* created = nullptr;
    AudioProcessorGraph::NodeID id;
    for (auto* n : document().getGraph().getNodes())
        if (auto* b = dynamic_cast<MIDIPlayer*> (n->getProcessor()))
        {
            created = b;
            id = n->nodeID;
        }
    ASSERT_NE (created, nullptr);
    // One port each way, where the SysEx operator has two.
    EXPECT_EQ (created->getNumMidiInputPorts(), 1);
    EXPECT_EQ (created->getNumMidiOutputPorts(), 1);
    root().getCanvas().updateComponents (StructurePanel::synchroniseAll);
    EXPECT_NE (root().getCanvas().findBlock (id), nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (created->createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<MIDIPlayer::MIDIPlayerEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 400);
    // Released while the player still exists, as its processor must outlive it.
    editor.reset();
    pumpMessages (50);
    saveRootWindow ("main-host-window-midi-player");
}

//==============================================================================
TEST_F (MainHostWindowMenusTest, AProjectNobodyEditedAsksNothingBeforeTheNextOneOpens)
{
    startWindow();
    // The smallest project the test needs: no blocks, and bounds of "0 0 0 0", which stand for
    // bounds that were never set.
    const juce::String emptyProject ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH windowBounds=\"0 0 0 0\"/>\n");
    ASSERT_TRUE (folder.getChildFile ("Examples").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("Examples/Sample.tqx").replaceWithText (emptyProject));
    const auto first = folder.getChildFile ("first.tqx"), next = folder.getChildFile ("next.tqx");
    ASSERT_TRUE (first.replaceWithText (emptyProject));
    ASSERT_TRUE (next.replaceWithText (emptyProject));
    // The recent list is stored as full paths separated by newlines. Writing it directly puts both
    // files in the menu without opening them first, which would change the state the first case
    // starts from.
    appProperties.getUserSettings()->setValue ("recentFilterGraphFiles", next.getFullPathName() + "\n" + first.getFullPathName());

    // Opens the next project from the recent list: at once, or after the save question.
    const auto openNext = [&] (bool asked)
    {
        // A failed ASSERT in here leaves only this lambda, so the loop below still goes on to its
        // next case.
        ASSERT_TRUE (chooseFromMenuBar (0, { "Open recent file", next.getFullPathName() }));
        if (asked)
        {
            auto* question = waitForAlert ("Closing document...");
            ASSERT_NE (question, nullptr);
            clickAlertButton (*question, "Discard changes");
        }
        // The wait ends on either outcome, the project opened or a question shown, so an
        // unexpected question is reported without waiting for the time to run out.
        ASSERT_TRUE (pumpUntil ([&] { return document().getFile() == next || alertTitled ("Closing document...") != nullptr; }));
        EXPECT_EQ (alertTitled ("Closing document..."), nullptr) << "asked to save a project nobody edited";
        // Answers the unexpected question, so that the project still opens and the following cases
        // start from the state they rely on.
        if (auto* question = alertTitled ("Closing document..."))
            clickAlertButton (*question, "Discard changes");
        EXPECT_TRUE (pumpUntil ([&] { return document().getFile() == next; }));
        // A project just opened must count as unchanged, or the next case would be asked about
        // this one.
        EXPECT_FALSE (document().hasChangedSinceSaved());
    };

    struct Case
    {
        const char* before;
        juce::StringArray menuPath;   // File menu; empty: the program as it started
        bool edited;
    };
    // The order matters: the first case needs the program as it started, and each later one begins
    // with the next project left open by the case before.
    const Case cases[] = {
        { "the program's start", {}, false },
        { "a sample project", { "Sample projects", "Sample" }, false },
        { "a recent project", { "Open recent file", first.getFullPathName() }, false },
        { "File > New", { "New" }, false },
        { "a sample project with a block added", { "Sample projects", "Sample" }, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.before);
        if (! c.menuPath.isEmpty())
        {
            ASSERT_TRUE (chooseFromMenuBar (0, c.menuPath));
            // The case before left the next project open, so any other file, or none after File >
            // New, shows that the menu choice has taken effect.
            ASSERT_TRUE (pumpUntil ([&] { return document().getFile() != next; }));
        }
        if (c.edited)
        {
            ASSERT_TRUE (chooseFromMenuBar (2, { "MIDI Logic", "Gate" }));
            // The sample has no blocks, so the added Gate makes exactly one.
            ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == 1; }));
        }
        // The same flag says whether a save question is due: only the edited project may ask.
        openNext (c.edited);
    }
}

TEST_F (MainHostWindowMenusTest, ANewProjectAndOneWithoutBoundsKeepTheWindowsBounds)
{
    auto& w = startWindow();
    // The window's place in its state text (the frame's size may come later, and goes with it).
    const auto placeOf = [] (const juce::String& state)
    {
        // For example "fs 10 30 800 600 frame 5 4 5 4" loses "fs" and everything after the fourth
        // number, leaving "10 30 800 600". A text with just the four numbers comes back as it was.
        auto tokens = juce::StringArray::fromTokens (state, " ", "");
        if (tokens[0] == "fs")
            tokens.remove (0);
        tokens.removeRange (4, tokens.size());
        return tokens.joinIntoString (" ");
    };
    const auto stored = [&] { return placeOf (document().getProperties()["windowBounds"].toString()); };
    const auto windowPlace = [&] { return placeOf (w.getWindowStateAsString()); };
    // The document takes over the window's bounds some time after it is shown, so the starting
    // state is waited for.
    EXPECT_TRUE (pumpUntil ([&] { return stored() == windowPlace(); })) << stored() << " / " << windowPlace();

    // A sample whose bounds were never set ("0 0 0 0"): the window stays where it is, and the
    // project takes that.
    ASSERT_TRUE (chooseFromMenuBar (2, { "MIDI Logic", "Gate" }));
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == 1; }));
    const auto sample = folder.getChildFile ("Examples/Gate.tqx");
    ASSERT_TRUE (sample.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (document().saveDocument (sample).wasOk());
    const auto written = sample.loadFileAsString();
    const auto boundsAttribute = "windowBounds=\"" + document().getProperties()["windowBounds"].toString() + "\"";
    // If the attribute were not written exactly like this, the replacement below would change
    // nothing and the sample would keep real bounds, leaving the case untested.
    ASSERT_TRUE (written.contains (boundsAttribute)) << written;
    ASSERT_TRUE (sample.replaceWithText (written.replace (boundsAttribute, "windowBounds=\"0 0 0 0\"")));
    // Clears the unsaved state, so that File > New goes ahead without a save question.
    document().setChangedFlag (false);
    ASSERT_TRUE (chooseFromMenuBar (0, { "New" }));
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == 0; }));

    ASSERT_TRUE (chooseFromMenuBar (0, { "Sample projects", "Gate" }));
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == 1; }));
    EXPECT_EQ (stored(), windowPlace());
    // Needed beside the comparison above, which would also hold if the window itself had been
    // moved to the empty bounds.
    EXPECT_NE (stored(), "0 0 0 0");

    // File > New from there, saved: the project opens again where the window is now.
    ASSERT_TRUE (chooseFromMenuBar (0, { "New" }));
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == 0; }));
    EXPECT_EQ (stored(), windowPlace());
    const auto saved = folder.getChildFile ("new.tqx");
    ASSERT_TRUE (document().saveDocument (saved).wasOk());
    // Read from the file and not from the document, so this checks what a later opening will find.
    auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (placeOf (xml->getStringAttribute ("windowBounds")), windowPlace());
    EXPECT_NE (placeOf (xml->getStringAttribute ("windowBounds")), "0 0 0 0");
}

//==============================================================================
TEST_F (MainHostWindowMenusTest, WithoutATrayNoIconAndMinimiseIconifies)
{
    // The whole test depends on a display without a tray, so it stops here if one is running.
    ASSERT_FALSE (TrayIcon::isTrayAvailable());
    auto& w = startWindow();
    ASSERT_NE (w.getTaskbarIcon(), nullptr);
    // Waits past the period in which the icon watches for a tray, so that the checks below see its
    // final decision and not a moment before it.
    pumpMessages (TrayIcon::trayWatchMilliseconds + 100);
    EXPECT_EQ (w.getTaskbarIcon()->getIconComponent(), nullptr);
    EXPECT_EQ (alertTitled ("Error"), nullptr);

    // The window's own minimise button: iconified, not hidden, so it can come back.
    w.minimiseButtonPressed();
    EXPECT_TRUE (pumpUntil ([&] { return w.isMinimised(); }));
    // A hidden window would fail here. Without a tray icon there would be nothing to click to show
    // it again.
    EXPECT_TRUE (w.isVisible());
    w.setMinimised (false);
    EXPECT_TRUE (pumpUntil ([&] { return ! w.isMinimised() && w.isShowing(); }));
}

TEST_F (MainHostWindowMenusTest, TrayIconDockedAndItsMenuActsOnTheWindow)
{
    // The tray runs before the window is made, so the icon can dock as the program starts.
    ASSERT_TRUE (trayer.start());
    auto& w = startWindow();
    auto& tray = *w.getTaskbarIcon();
    ASSERT_TRUE (pumpUntil ([&] { return tray.isDocked(); }, 5000));
    // Checks the docking from outside as well: the icon's native window must really sit inside a
    // tray's window, not just be reported as docked.
    ASSERT_TRUE (pumpUntil ([&] { return tray.getIconComponent() != nullptr && isInsideATray (tray.getIconComponent()->getWindowHandle()); }, 5000));
    // Where the X server has the window (JUCE learns a framed window's place late).
    auto placeOnScreen = [] (MainHostWindow& window)
    {
        const auto info = windowInfo (window.getWindowHandle());
        return juce::Rectangle<int> (sizeFromInfo (info, "Absolute upper-left X"), sizeFromInfo (info, "Absolute upper-left Y"),
                                     sizeFromInfo (info, "Width"), sizeFromInfo (info, "Height"));
    };
    // The place each return from hiding is compared with.
    const auto before = placeOnScreen (w);
    // An empty rectangle would mean the window's data could not be read, and comparing later
    // places with it would prove nothing.
    ASSERT_FALSE (before.isEmpty());

    // 2 "Hide": gone from the screen.
    chooseFromTrayIconMenu (tray, "Hide");
    EXPECT_TRUE (pumpUntil ([&] { return ! w.isVisible(); }));

    // A left click on the icon brings it back in front, where it was.
    ASSERT_TRUE (xdotoolOnIcon (tray, "click 1"));
    EXPECT_TRUE (pumpUntil ([&] { return w.isVisible() && ! w.isMinimised() && w.isShowing(); }));
    // Waited for, since the window manager may move the window a moment after it is shown again.
    EXPECT_TRUE (pumpUntil ([&] { return placeOnScreen (w) == before; }, 2000))
        << placeOnScreen (w).toString() << " instead of " << before.toString();

    // 2 "Hide", then 1 "Show": back, where it was.
    EXPECT_TRUE (takeFocus (w));
    chooseFromTrayIconMenu (tray, "Hide");
    EXPECT_TRUE (pumpUntil ([&] { return ! w.isVisible(); }));
    chooseFromTrayIconMenu (tray, "Show");
    EXPECT_TRUE (pumpUntil ([&] { return w.isVisible() && ! w.isMinimised() && w.isShowing(); }));
    EXPECT_TRUE (pumpUntil ([&] { return placeOnScreen (w) == before; }, 2000))
        << placeOnScreen (w).toString() << " instead of " << before.toString();

    // 3 "Minimize": iconified, still there.
    EXPECT_TRUE (takeFocus (w));
    chooseFromTrayIconMenu (tray, "Minimize");
    EXPECT_TRUE (pumpUntil ([&] { return w.isMinimised(); }));
    // Sets "Minimize" apart from "Hide": the window is iconified but still counts as visible.
    EXPECT_TRUE (w.isVisible());
    chooseFromTrayIconMenu (tray, "Show");
    EXPECT_TRUE (pumpUntil ([&] { return ! w.isMinimised() && w.isShowing(); }));

    // The minimise button hides it too, now that a tray can bring it back.
    EXPECT_TRUE (takeFocus (w));
    w.minimiseButtonPressed();
    // The same button call only iconified the window in the test without a tray.
    EXPECT_TRUE (pumpUntil ([&] { return ! w.isVisible(); }));
    chooseFromTrayIconMenu (tray, "Show");
    EXPECT_TRUE (pumpUntil ([&] { return w.isVisible() && w.isShowing(); }));

    // 4 "Quit" with a changed project: the save question; Cancel keeps the program running.
    EXPECT_TRUE (takeFocus (w));
    // Marks the project as changed without editing it, which is enough to bring up the save
    // question.
    document().changed();
    chooseFromTrayIconMenu (tray, "Quit");
    auto* question = waitForAlert ("Closing document...");
    ASSERT_NE (question, nullptr);
    pumpMessages (100);
    saveRootWindow ("main-host-window-tray-quit-question");
    clickAlertButton (*question, "Cancel");
    // Gives a quit that was posted in spite of Cancel time to arrive before the counter is read.
    pumpMessages (100);
    EXPECT_EQ (quits, 0);
    EXPECT_FALSE (w.isQuittingNow());
    EXPECT_TRUE (w.isShowing());

    // Quit again, and discard: the program quits.
    EXPECT_TRUE (takeFocus (w));
    // Cancel left the project marked as changed, so the same question is expected again.
    chooseFromTrayIconMenu (tray, "Quit");
    question = waitForAlert ("Closing document...");
    ASSERT_NE (question, nullptr);
    clickAlertButton (*question, "Discard changes");
    EXPECT_TRUE (pumpUntil ([&] { return quits == 1; }));
}

} // namespace brivota::test
