/*
 * Drives the main window's commands as a user would, by menu bar and shortcut or straight through
 * the command manager, and checks the results. A fixture supplies the window, settings, document
 * and a message pump; a command is started, messages are pumped until an alert, file dialog or
 * state change shows up, and then the project, the settings or the file on disk is compared. The
 * window reads its ticks from the settings when asked, so several tests change a setting and query
 * the command again. Where a test needs a project to lose, makeChangedProject() builds it and
 * expectProjectKept() proves that a cancelled command left it alone.
 */
#include "app/LoopbackHttpServer.h"
#include "app/RecentProjectsMenu.h"
#include "app/gui/MainWindowFixture.h"

namespace brivota::test
{
namespace
{

using W = MainWindowCommands;

/** The texts of a menu as the menu bar shows it: command items by their command's name,
    separators as "-", submenus as "name >" followed by their items indented. */
juce::StringArray shownTexts (juce::ApplicationCommandManager& commands, const juce::PopupMenu& menu, const juce::String& indent = {})
{
    // The recursion passes a longer indent down, so the Themes submenu comes out as "Themes >"
    // followed by "  Cyan", "  Violet" and so on in one flat list.
    juce::StringArray texts;
    // This iterator stays on one menu level unless told otherwise, which is why submenus are
    // entered by hand below.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            texts.add (indent + "-");
        else if (item.subMenu != nullptr)
        {
            texts.add (indent + item.text + " >");
            texts.addArray (shownTexts (commands, *item.subMenu, indent + "  "));
        }
        else
            texts.add (indent + item.text);
    }
    return texts;
}

/** Every command item of a menu, through its submenus. */
void collectCommandItems (const juce::PopupMenu& menu, juce::Array<juce::CommandID>& ids)
{
    // Ids are appended in menu order and not made unique, so a command shown twice is listed
    // twice. An item that opens a submenu is entered but not recorded, and an item without a
    // command manager is skipped because its id is no command.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            collectCommandItems (*item.subMenu, ids);
        else if (item.commandManager != nullptr)
            ids.add (item.itemID);
    }
}

// A reply of the update server with one record. Both values are pasted in as they are, so they
// must not hold characters that XML needs escaped, such as an ampersand.
juce::String versionRecord (const juce::String& version, const juce::String& url)
{
    return "<SoftwareVersions><Tessel><version>" + version + "</version><url>" + url + "</url></Tessel></SoftwareVersions>";
}

// Adds to the fixture the questions put to the window about its commands, and one ready-made
// project whose survival or loss can be checked.
class MainWindowCommandsTest : public MainWindowFixture
{
protected:
    // Asks the window itself, not the command manager, so the answer reflects the settings at the
    // moment of the call. For an id the window does not answer, the record keeps only the id, with
    // an empty name and no flags.
    juce::ApplicationCommandInfo infoOf (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        window->getCommandInfo (id, info);
        return info;
    }

    // Looks at the tick bit alone and queries anew on each call, so it can be used before and
    // after a command without any refresh.
    bool isTicked (juce::CommandID id) { return (infoOf (id).flags & juce::ApplicationCommandInfo::isTicked) != 0; }

    /** A changed project with two blocks, a custom tab, a graph preset and an undo step. */
    void makeChangedProject()
    {
        // Needs a fresh document: the checks at the end count on one tab and no presets before the
        // call. A failed ASSERT here leaves only this helper, and the calling test carries on.
        addBlock ("MIDI Ch Splitter", { 100, 100 });
        // The second block is made through the canvas's undoable call, so that the history holds a
        // step which New and Open can then be seen to clear or keep.
        ASSERT_TRUE (root->getCanvas().createNewPluginUndoable ({ 300, 200 }, describe ("MIDI Delay")));
        root->addCustomTab();
        root->storeGraphPreset ("first", -1, false);
        pumpMessages (50);
        // Raises the changed flag. Without it New and Open would go ahead without the save
        // question that the tests wait for.
        document().changed();
        ASSERT_TRUE (root->getCanvas().getUndoManager().canUndo());
        ASSERT_EQ (document().getPresets().size(), 1);
        ASSERT_EQ (tabs().getNumTabs(), 2);
    }

    // Fits only a project made by makeChangedProject(), as the two tabs and one preset are fixed
    // here. The block names are passed in because the caller has to note them before running the
    // command. EXPECT is used throughout so that one run shows all the parts that were lost.
    void expectProjectKept (const juce::StringArray& blocks)
    {
        EXPECT_EQ (blockNames(), blocks);
        EXPECT_EQ (tabs().getNumTabs(), 2);
        EXPECT_EQ (document().getPresets().size(), 1);
        EXPECT_TRUE (root->getCanvas().getUndoManager().canUndo());
        EXPECT_TRUE (document().hasChangedSinceSaved());
    }
};

} // namespace

//==============================================================================
TEST_F (MainWindowCommandsTest, TableOfTheSeventeenCommands)
{
    // The order counts here, not just the set: New comes before Open although its id is higher.
    // The table of rows further down is sorted by id instead and says nothing about the order.
    juce::Array<juce::CommandID> ids;
    window->getAllCommands (ids);
    EXPECT_EQ (ids, juce::Array<juce::CommandID> ({ 0x30003, 0x30000, 0x30001, 0x30002, 0x34200, 0x30100, 0x30200, 0x30500, 0x30300,
                                                   0x35000, 0x35001, 0x35002, 0x35999, 0x36000, 0x37000, 0x38000, 0x32200 }));

    // This modifier is Ctrl on Windows and Linux and Cmd on macOS, so the table holds on each of
    // them.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    struct Row
    {
        juce::CommandID id;
        const char* name;
        const char* description;
        juce::KeyPress key;
    };
    // The texts are compared character by character, including the two spaces in the description
    // of Open. An empty key stands for a command without a shortcut, for which the window must
    // list no key at all.
    const Row rows[] = {
        { 0x30000, "Open...", "Opens a  file", juce::KeyPress ('o', ctrl, 0) },
        { 0x30001, "Save", "Saves to a file", juce::KeyPress ('s', ctrl, 0) },
        { 0x30002, "Save As...", "Saves a copy to a file", juce::KeyPress ('s', ctrl | juce::ModifierKeys::shiftModifier, 0) },
        { 0x30003, "New", "Creates a new file", juce::KeyPress ('n', ctrl, 0) },
        { 0x30100, "Plugins and blocks manager", "", juce::KeyPress ('p', ctrl, 0) },
        { 0x30200, "MIDI/Audio devices", "", juce::KeyPress ('a', ctrl, 0) },
        { 0x30300, "About...", "", {} },
        { 0x30500, "Double floating point precision rendering", "Double floating point precision rendering", juce::KeyPress ('d', ctrl, 0) },
        { 0x32200, "Show splash screen each time the plugin/editor is started/shown", "Show splash screen each time the plugin/editor is started/shown", {} },
        { 0x34200, "Set current project as a template", "Sets a file to be opened when Tessel starts", {} },
        { 0x35000, "Cyan", "Activate cyan colour theme", {} },
        { 0x35001, "Violet", "Activate dark violet colour theme", {} },
        { 0x35002, "Grey", "Activate grey colour theme", {} },
        { 0x35999, "Custom", "Activate custom colour theme", {} },
        { 0x36000, "Main window always visible on top", "Main window always visible on top", {} },
        { 0x37000, "Plugin/block windows by default visible on top", "Plugin/block windows by default visible on top", {} },
        { 0x38000, "Check for update", "", {} },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (juce::String::toHexString (row.id));
        const auto info = infoOf (row.id);
        EXPECT_EQ (info.shortName, row.name);
        EXPECT_EQ (info.description, row.description);
        EXPECT_EQ (info.categoryName, "General");
        // The tick is masked out because it depends on the settings: Cyan, for one, is ticked by
        // default. What remains must be zero, which also means that no command of the window
        // reports itself as disabled.
        EXPECT_EQ (info.flags & ~juce::ApplicationCommandInfo::isTicked, 0);
        if (row.key.isValid())
        {
            // The size is asserted before the first element is read, and it also rules out a
            // second shortcut.
            ASSERT_EQ (info.defaultKeypresses.size(), 1);
            EXPECT_EQ (info.defaultKeypresses[0], row.key);
            // Registered with the command manager: the key runs the command.
            EXPECT_EQ (commands.getKeyMappings()->findCommandForKeyPress (row.key), row.id);
        }
        else
        {
            EXPECT_TRUE (info.defaultKeypresses.isEmpty());
        }
    }

    // Another identifier is not answered.
    juce::ApplicationCommandInfo other (0x31200);
    // The marker text would be lost if the window wrote anything into the record for a foreign id.
    // Performing that id must report failure as well.
    other.shortName = "untouched";
    window->getCommandInfo (0x31200, other);
    EXPECT_EQ (other.shortName, "untouched");
    EXPECT_FALSE (window->commands.perform (0x31200));
}

TEST_F (MainWindowCommandsTest, TicksFollowTheSettingsFile)
{
    // Defaults: Cyan, plug-in windows on top and the splash screen.
    const juce::Array<juce::CommandID> tickable { 0x30500, 0x32200, 0x35000, 0x35001, 0x35002, 0x35999, 0x36000, 0x37000 };
    // Collects the ticks in the order of the tickable list, so the expected arrays follow that
    // order and not the order in which settings are changed.
    auto ticked = [&]
    {
        juce::Array<juce::CommandID> t;
        for (auto id : tickable)
            if (isTicked (id))
                t.add (id);
        return t;
    };
    EXPECT_EQ (ticked(), juce::Array<juce::CommandID> ({ 0x32200, 0x35000, 0x37000 }));

    settings().setValue ("colourTheme", 0x35999);
    settings().setValue ("doublePrecisionProcessing", true);
    settings().setValue ("mainWindowAlwaysOnTop", true);
    settings().setValue ("pluginWindowsAlwaysOnTop", false);
    settings().setValue ("showSplashScreenOnStart", false);
    EXPECT_EQ (ticked(), juce::Array<juce::CommandID> ({ 0x30500, 0x35999, 0x36000 }));

    // A number that is no theme ticks none.
    settings().setValue ("colourTheme", 12345);
    // An unknown theme number does not fall back to Cyan, which is ticked only while it is the
    // stored or default theme.
    EXPECT_EQ (ticked(), juce::Array<juce::CommandID> ({ 0x30500, 0x36000 }));

    // The other commands never show a tick.
    for (auto id : { 0x30000, 0x30001, 0x30002, 0x30003, 0x30100, 0x30200, 0x30300, 0x34200, 0x38000 })
        EXPECT_FALSE (isTicked (id));
}

TEST_F (MainWindowCommandsTest, FiveMenusInTheirOrder)
{
    // These positions are the menu numbers used throughout the tests: 0 File, 1 Edit, 2 Blocks, 3
    // Options, 4 View.
    EXPECT_EQ (window->getMenuBarNames(), juce::StringArray ({ "File", "Edit", "Blocks", "Options", "View" }));
    // The menu is requested by index with an empty name, so the window has to choose it by the
    // index alone.
    auto menuText = [&] (int index) { return shownTexts (commands, window->getMenuForIndex (index, {})); };

    // Quit is the application object's: none in this test process.
    EXPECT_EQ (menuText (0), juce::StringArray ({ "New", "Open...", "Open recent file >", "Sample projects >", "Save", "Save As...",
                                                  "Set current project as a template", "-", "Check for update", "About...", "-" }));
    EXPECT_EQ (menuText (1), juce::StringArray ({ "Undo", "Redo", "-", "Rename", "Copy", "Cut", "Paste", "Delete", "-", "Toggle macro",
                                                  "Show parent level", "-", "Export macro to file", "Import macro from file" }));
    // Menu 2 has no fixed list to compare, since its items come from the block types handed to
    // blocksMenu.rebuild().
    EXPECT_EQ (menuText (3), juce::StringArray ({ "Plugins and blocks manager", "MIDI/Audio devices", "-", "Run processing engine",
                                                  "Double floating point precision rendering",
                                                  "Allow multiple wires to be connected to in/out ports", "-", "Use grid",
                                                  "Blocks/wiring orientation >", "  Native Tessel (vertical)",
                                                  "  Traditional horizontal (experimental)" }));
    EXPECT_EQ (menuText (4), juce::StringArray ({ "Toggle block(s) compact view", "Toggle all blocks compact view", "Show GUI as a tab",
                                                  "Show GUI as a window", "-",
                                                  "Show splash screen each time the plugin/editor is started/shown",
                                                  "Show right side panel", "Show left command bar", "Show connectors",
                                                  "Show ports activity", "-", "Close current tab", "Add custom tab", "-",
                                                  "Show structure", "Show 2nd tab", "Show 3rd tab", "Show 4th tab", "Show 5th tab",
                                                  "Show 6th tab", "Show 7th tab", "Show 8th tab", "Show 9th tab", "Show next tab",
                                                  "Show previous tab", "-", "Main window always visible on top",
                                                  "Plugin/block windows by default visible on top", "-", "Themes >", "  Cyan",
                                                  "  Violet", "  Grey", "  Custom" }));
    // One past the last menu gives an empty menu rather than a repeat of another one.
    EXPECT_TRUE (window->getMenuForIndex (5, {}).getNumItems() == 0);
}

TEST_F (MainWindowCommandsTest, EveryEnabledMenuCommandIsPerformedByATarget)
{
    // A project where most commands can run: two blocks, one selected, a custom tab.
    const auto splitter = addBlock ("MIDI Ch Splitter", { 100, 100 });
    addBlock ("MIDI Delay", { 300, 200 });
    pumpMessages (50);
    root->getCanvas().selectBlock (splitter);

    juce::Array<juce::CommandID> ids;
    // The Blocks menu, index 2, is left out; the other four supply the command items.
    for (int index : { 0, 1, 3, 4 })
        collectCommandItems (window->getMenuForIndex (index, {}), ids);
    // Guards against a run that proves nothing: with no ids collected, the loop below would pass
    // without performing a command.
    ASSERT_GT (ids.size(), 50);

    juce::Array<juce::CommandID> performed, disabled;
    for (auto id : ids)
    {
        SCOPED_TRACE (juce::String::toHexString (id) + " " + commands.getNameOfCommand (id));
        juce::ApplicationCommandInfo info (id);
        // The target is looked up right before the command runs, and the lookup also refreshes the
        // flags. An earlier command in this loop may have changed the selection or the project, so
        // whether a command is enabled can't be settled up front.
        ASSERT_NE (commands.getTargetForCommand (id, info), nullptr) << "no target answers the command";
        if ((info.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
        {
            disabled.add (id);
            continue;
        }
        // The second argument asks for a synchronous run, so the command has been handled before
        // its dialogs are closed below. Closing them each time keeps a modal window from getting
        // in the way of the next command.
        EXPECT_TRUE (commands.invokeDirectly (id, false)) << "not performed";
        performed.add (id);
        closeEverythingOpen();
    }

    // Every command of the window is among them, and none of them is ever disabled.
    juce::Array<juce::CommandID> own;
    window->getAllCommands (own);
    for (auto id : own)
        EXPECT_TRUE (performed.contains (id)) << juce::String::toHexString (id);
    // Each collected id must have ended in exactly one of the two lists.
    EXPECT_EQ (performed.size() + disabled.size(), ids.size());
    // The window has 17 commands, so more than 27 must have run. That leaves room only for a
    // result in which commands of other targets were performed too.
    EXPECT_GT (performed.size(), own.size() + 10);
}

//==============================================================================
TEST_F (MainWindowCommandsTest, SwitchesAreSavedAtOnceAndActOnTheWindow)
{
    // Double precision: the setting flips, is on disk at once, and the player follows.
    ASSERT_TRUE (chooseFromMenuBar (3, { "Double floating point precision rendering" }));
    // Reads the stored file and not the settings in memory, so a value that is merely waiting to
    // be saved would fail here.
    EXPECT_EQ (settingOnDisk ("doublePrecisionProcessing"), "1");
    // The test window appends an entry for every precision it is told to apply. Comparing the
    // whole array therefore also shows that one choice applies it once.
    EXPECT_EQ (window->precisionApplied, juce::Array<bool> ({ true }));
    EXPECT_TRUE (isTicked (W::doublePrecision));
    // Ctrl+D toggles it back.
    pressKey (*window, juce::KeyPress ('d', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (settingOnDisk ("doublePrecisionProcessing"), "0");
    EXPECT_EQ (window->precisionApplied, juce::Array<bool> ({ true, false }));

    ASSERT_TRUE (chooseFromMenuBar (4, { "Main window always visible on top" }));
    // Starts from off, so the first choice turns it on and the second restores it. The window's
    // own state is checked along with the setting, because either could change without the other.
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (settingOnDisk ("mainWindowAlwaysOnTop"), "1");
    ASSERT_TRUE (chooseFromMenuBar (4, { "Main window always visible on top" }));
    EXPECT_FALSE (window->isAlwaysOnTop());
    EXPECT_EQ (settingOnDisk ("mainWindowAlwaysOnTop"), "0");

    // This switch and the splash screen switch are on by default, so a single choice writes "0",
    // whereas the switches above write "1" first.
    ASSERT_TRUE (chooseFromMenuBar (4, { "Plugin/block windows by default visible on top" }));
    EXPECT_EQ (settingOnDisk ("pluginWindowsAlwaysOnTop"), "0");
    EXPECT_FALSE (isTicked (W::pluginWindowsOnTop));

    ASSERT_TRUE (chooseFromMenuBar (4, { "Show splash screen each time the plugin/editor is started/shown" }));
    EXPECT_EQ (settingOnDisk ("showSplashScreenOnStart"), "0");

    // The dialogs of the window.
    ASSERT_TRUE (chooseFromMenuBar (3, { "Plugins and blocks manager" }));
    // The test window counts the requests for its dialogs; one choice must give exactly one.
    EXPECT_EQ (window->pluginListShown, 1);
    ASSERT_TRUE (chooseFromMenuBar (3, { "MIDI/Audio devices" }));
    EXPECT_EQ (window->deviceSettingsShown, 1);
    saveRootWindow ("main-window-options-menu-done");
}

TEST_F (MainWindowCommandsTest, ThemesAskForARestart)
{
    ASSERT_TRUE (chooseFromMenuBar (4, { "Themes", "Violet" }));
    auto* alert = waitForAlert ("Theme change");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (messageOf (*alert), "Please restart Tessel to see the changes.");
    // The theme is already saved while the notice is still open, so it doesn't depend on the OK
    // click. The id is stored in decimal: 0x35001 is written as 217089.
    EXPECT_EQ (settingOnDisk ("colourTheme"), juce::String (0x35001));
    clickAlertButton (*alert, "OK");
    // The ticks move at once, although the notice says the colours need a restart. Only one theme
    // may be ticked, so Cyan has to lose its tick.
    EXPECT_TRUE (isTicked (W::themeViolet));
    EXPECT_FALSE (isTicked (W::themeCyan));

    ASSERT_TRUE (chooseFromMenuBar (4, { "Themes", "Custom" }));
    alert = waitForAlert ("Theme change");
    ASSERT_NE (alert, nullptr);
    // Only the custom theme names the settings file, as its colours are edited there. The path is
    // taken from the live settings because it differs from one test run to the next.
    EXPECT_EQ (messageOf (*alert), "Please restart Tessel to see the changes. This custom colour theme can be modified by editing "
                                    "Tessel global .settings file (XML format) at\n" + settings().getFile().getFullPathName() + ".");
    pumpMessages (100);
    saveRootWindow ("main-window-custom-theme");
    clickAlertButton (*alert, "OK");
    EXPECT_EQ (settingOnDisk ("colourTheme"), juce::String (0x35999));
}

TEST_F (MainWindowCommandsTest, AboutShowsNameAndVersion)
{
    ASSERT_TRUE (chooseFromMenuBar (0, { "About..." }));
    auto* alert = waitForAlert ("Brivota Tessel");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (messageOf (*alert), "Brivota Tessel v1.5.2");
    // A single button: the box only informs and offers no choice.
    EXPECT_EQ (buttonsOf (*alert), juce::StringArray ({ "OK" }));
    clickAlertButton (*alert, "OK");
}

TEST_F (MainWindowCommandsTest, TemplateIsTheProjectsFullPath)
{
    ASSERT_TRUE (chooseFromMenuBar (0, { "Set current project as a template" }));
    // A project that was never saved has no path, so the stored value reads back as empty.
    EXPECT_EQ (settingOnDisk ("templateFile"), "");

    const auto file = writeProject ("projects/one.tqx", "MIDI Ch Splitter");
    // This only gives the document a file name and loads nothing. That is enough here, since the
    // command stores the path and not the content.
    document().setFile (file);
    ASSERT_TRUE (chooseFromMenuBar (0, { "Set current project as a template" }));
    EXPECT_EQ (settingOnDisk ("templateFile"), file.getFullPathName());
    EXPECT_EQ (findAlert(), nullptr);
}

TEST_F (MainWindowCommandsTest, WithoutSettingsTheSwitchesDoNothing)
{
    // A settings file that cannot be read.
    window.reset();
    // The order matters. The old window goes first because it uses these properties. Closing them
    // then writes out pending values and drops what is held in memory, so the broken text is
    // neither overwritten by a late save nor hidden by settings already loaded.
    appProperties.closeFiles();
    const auto file = appProperties.getStorageParameters().getDefaultFile();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("\x01\x02 not a settings file"));
    MainWindowCommands::Options options;
    options.applicationName = "Brivota Tessel";
    options.applicationVersion = "1.5.2";
    // The window is built only after the file has been spoiled, so it meets the unreadable
    // settings from the start.
    window = std::make_unique<CommandsTestWindow> (*root, commands, appProperties, options);
    window->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window->isShowing(); }));

    for (auto id : { W::doublePrecision, W::splashScreenOnStart, W::setAsTemplate, W::themeGrey, W::themeCustom, W::mainWindowOnTop,
                     W::pluginWindowsOnTop })
    {
        SCOPED_TRACE (juce::String::toHexString (id));
        // The command still counts as performed, although nothing changes. No alert may appear
        // either, not even for the two themes, which otherwise ask for a restart.
        EXPECT_TRUE (commands.invokeDirectly (id, false));
        pumpMessages (30);
        EXPECT_EQ (findAlert(), nullptr);
    }
    EXPECT_TRUE (window->precisionApplied.isEmpty());
    EXPECT_FALSE (window->isAlwaysOnTop());
    // The file has to keep its exact text: a switch must not replace an unreadable file with fresh
    // settings.
    EXPECT_EQ (file.loadFileAsString(), "\x01\x02 not a settings file");
    // Ticks show the defaults.
    EXPECT_TRUE (isTicked (W::themeCyan));
    EXPECT_TRUE (isTicked (W::pluginWindowsOnTop));
}

//==============================================================================
TEST_F (MainWindowCommandsTest, NewAsksFirstAndCancelKeepsEverything)
{
    makeChangedProject();
    // Noted before the command runs, as the list to compare with after Cancel.
    const auto before = blockNames();

    ASSERT_TRUE (chooseFromMenuBar (0, { "New" }));
    auto* question = waitForAlert ("Closing document...");
    ASSERT_NE (question, nullptr);
    clickAlertButton (*question, "Cancel");
    pumpMessages (50);
    expectProjectKept (before);

    // Cancel left the changed flag up, so the same question has to come again.
    ASSERT_TRUE (chooseFromMenuBar (0, { "New" }));
    question = waitForAlert ("Closing document...");
    ASSERT_NE (question, nullptr);
    clickAlertButton (*question, "Discard changes");
    // The project is emptied some time after the click, so the test waits for the graph to have no
    // nodes before it looks at tabs, presets and history.
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == 0; }));
    EXPECT_EQ (tabs().getNumTabs(), 1);
    EXPECT_EQ (document().getPresets().size(), 0);
    EXPECT_FALSE (root->getCanvas().getUndoManager().canUndo());
    EXPECT_EQ (document().getFile(), juce::File());
    EXPECT_FALSE (document().hasChangedSinceSaved());
}

TEST_F (MainWindowCommandsTest, OpenLoadsTheChosenFileAndCancelOrAWrongFileKeepsEverything)
{
    const auto project = writeProject ("projects/other.tqx", "MIDI Delay");
    // The name has the project extension, so the refusal must come from the content and not from
    // the file name.
    const auto notAProject = folder.getChildFile ("projects/notes.tqx");
    ASSERT_TRUE (notAProject.replaceWithText ("<NOTES>not a project</NOTES>"));
    // Goes back to an empty document, because makeChangedProject() asserts exact numbers of tabs
    // and presets.
    root->clear();
    document().newDocument();
    makeChangedProject();
    const auto before = blockNames();

    // Save question answered with Cancel.
    ASSERT_TRUE (chooseFromMenuBar (0, { "Open..." }));
    auto* question = waitForAlert ("Closing document...");
    ASSERT_NE (question, nullptr);
    clickAlertButton (*question, "Cancel");
    pumpMessages (50);
    // Waits a short while for something that must not come: after Cancel the file dialog may not
    // open.
    EXPECT_EQ (waitForFileDialog (200), nullptr);
    expectProjectKept (before);

    // The file dialog cancelled: nothing is emptied.
    document().setChangedFlag (false);
    // With the flag lowered there is no save question and the file dialog comes directly. Blocks,
    // tabs, preset and history are still in place to be lost.
    ASSERT_TRUE (chooseFromMenuBar (0, { "Open..." }));
    auto* dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    pumpMessages (100);
    saveRootWindow ("main-window-open-dialog");
    // Zero is the result of a cancelled dialog.
    dialog->exitModalState (0);
    pumpMessages (100);
    // Checked one by one because expectProjectKept() also demands the changed flag, which was
    // lowered above.
    EXPECT_EQ (blockNames(), before);
    EXPECT_EQ (tabs().getNumTabs(), 2);
    EXPECT_EQ (document().getPresets().size(), 1);
    EXPECT_TRUE (root->getCanvas().getUndoManager().canUndo());

    // A file that is not a project: the document says so and nothing is emptied.
    ASSERT_TRUE (chooseFromMenuBar (0, { "Open..." }));
    dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    // Receives the reason when the dialog can't be answered, and is printed with the failed
    // assertion.
    juce::String failure;
    ASSERT_TRUE (answerFileDialog (*dialog, notAProject.getFullPathName(), failure)) << failure;
    auto* error = waitForAlert ("Failed to open file...");
    ASSERT_NE (error, nullptr);
    clickAlertButton (*error, "OK");
    EXPECT_EQ (blockNames(), before);
    EXPECT_EQ (tabs().getNumTabs(), 2);
    EXPECT_EQ (document().getPresets().size(), 1);
    EXPECT_TRUE (root->getCanvas().getUndoManager().canUndo());

    // A project: loaded, the old tabs, presets and history gone.
    ASSERT_TRUE (chooseFromMenuBar (0, { "Open..." }));
    dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (answerFileDialog (*dialog, project.getFullPathName(), failure)) << failure;
    ASSERT_TRUE (pumpUntil ([&] { return document().getFile() == project; }));
    EXPECT_TRUE (blockNames().contains ("MIDI Delay"));
    // This is the line that proves the replacement: the old project held a MIDI Delay too, so
    // finding one says little, but its splitter must be gone.
    EXPECT_FALSE (blockNames().contains ("MIDI Ch Splitter"));
    EXPECT_EQ (tabs().getNumTabs(), 1);
    EXPECT_EQ (document().getPresets().size(), 0);
    EXPECT_FALSE (root->getCanvas().getUndoManager().canUndo());
}

TEST_F (MainWindowCommandsTest, SaveAsksForAFileOnlyWhenUnnamedAndSaveAsAlwaysWithAWarning)
{
    addBlock ("MIDI Ch Splitter");
    root->addCustomTab();
    document().changed();
    const auto target = folder.getChildFile ("saved/first.tqx");
    target.getParentDirectory().createDirectory();

    // Unnamed: Ctrl+S asks for a file.
    ASSERT_TRUE (takeFocus (*window));
    // The window was given the keyboard focus just before, so that the shortcut reaches it.
    pressKey (*window, juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0));
    auto* dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    juce::String failure;
    ASSERT_TRUE (answerFileDialog (*dialog, target.getFullPathName(), failure)) << failure;
    ASSERT_TRUE (pumpUntil ([&] { return target.existsAsFile(); }));
    EXPECT_EQ (document().getFile(), target);
    EXPECT_FALSE (document().hasChangedSinceSaved());
    // The tabs were stored with it.
    auto saved = juce::parseXML (target);
    ASSERT_NE (saved, nullptr);
    auto* tabsXml = saved->getChildByName ("TABS");
    ASSERT_NE (tabsXml, nullptr);
    // One custom tab was added above, so the stored element can't be empty.
    EXPECT_GE (tabsXml->getNumChildElements(), 1);

    // Named: Save writes in place without asking.
    addBlock ("MIDI Delay");
    document().changed();
    ASSERT_TRUE (chooseFromMenuBar (0, { "Save" }));
    // The lowered flag marks the end of the save. Only then is it certain that the file can be
    // read for the new block.
    ASSERT_TRUE (pumpUntil ([&] { return ! document().hasChangedSinceSaved(); }));
    EXPECT_EQ (waitForFileDialog (200), nullptr);
    EXPECT_TRUE (target.loadFileAsString().contains ("MIDI Delay"));

    // Save As asks even so, and warns before overwriting: Cancel there leaves the file.
    const auto other = folder.getChildFile ("saved/other.tqx");
    // The text is no project, so it shows plainly whether the file was overwritten.
    ASSERT_TRUE (other.replaceWithText ("keep me"));
    ASSERT_TRUE (chooseFromMenuBar (0, { "Save As..." }));
    dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    // The dialog proposes a free name of its own once its folder is read: typed over after that.
    pumpMessages (300);
    // The last argument is false in the two calls where an overwrite warning comes up over the
    // dialog instead of the dialog being done.
    ASSERT_TRUE (answerFileDialog (*dialog, other.getFullPathName(), failure, false)) << failure;
    auto* warning = waitForAlert ("File already exists");
    ASSERT_NE (warning, nullptr);
    pumpMessages (100);
    saveRootWindow ("main-window-save-as-overwrite-warning");
    clickAlertButton (*warning, "Cancel");
    pumpMessages (50);
    EXPECT_EQ (other.loadFileAsString(), "keep me");
    // Cancelling the warning leaves the file dialog open behind it, so it needs to be dismissed
    // separately. The project then still belongs to its first file.
    dialog->exitModalState (0);
    pumpMessages (100);
    EXPECT_EQ (document().getFile(), target);

    // Overwrite writes the project there, which becomes its file.
    ASSERT_TRUE (chooseFromMenuBar (0, { "Save As..." }));
    dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    // The dialog proposes a free name of its own once its folder is read: typed over after that.
    pumpMessages (300);
    ASSERT_TRUE (answerFileDialog (*dialog, other.getFullPathName(), failure, false)) << failure;
    warning = waitForAlert ("File already exists");
    ASSERT_NE (warning, nullptr);
    clickAlertButton (*warning, "Overwrite");
    // The document changes its file once the save has gone through, so this is the condition to
    // wait for before reading the file.
    ASSERT_TRUE (pumpUntil ([&] { return document().getFile() == other; }));
    EXPECT_TRUE (other.loadFileAsString().contains ("FILTERGRAPH"));
}

//==============================================================================
TEST_F (MainWindowCommandsTest, UpdateCheckThroughTheMenu)
{
    // Answers on this machine, so the test needs no outside network and decides each reply itself.
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());

    // No address set: the connection error.
    ASSERT_TRUE (chooseFromMenuBar (0, { "Check for update" }));
    auto* alert = waitForAlert ("Connection error");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (messageOf (*alert), "Cannot connect to Brivota Web Services. Check your Internet connection and try again!");
    clickAlertButton (*alert, "OK");

    // Only the base address is set. The window adds the record's name to it, which is why the
    // replies below are placed at /tessel/SoftwareVersions.xml.
    settings().setValue ("updateServerAddress", server.address ("/tessel"));

    // The last field is the address that must be opened in the end; empty means that none may be.
    struct Row
    {
        const char* name;
        juce::String body;
        const char* title;
        juce::String message;
        juce::String opened;
    };
    const auto here = server.address ("/downloads");
    // Versions are compared number by number: 1.5.10 is newer than the running 1.5.2 because 10 is
    // greater than 2, while a plain text comparison would put it first. A reply that is not XML
    // counts as a failed connection. In the last row the download lies on a host other than the
    // update server: the message names it, but no address may be opened.
    const Row rows[] = {
        { "offered", versionRecord ("1.5.10", here), "Update", "Update v1.5.10 is available for download at " + here, here },
        { "latest", versionRecord ("1.5.2", here), "Update", "You are using latest version!", {} },
        { "not XML", "down for maintenance", "Connection error",
          "Cannot connect to Brivota Web Services. Check your Internet connection and try again!", {} },
        { "download elsewhere", versionRecord ("2.0", "https://elsewhere.example/t.deb"), "Update",
          "Update v2.0 is available for download at https://elsewhere.example/t.deb", {} },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        server.setReply ("/tessel/SoftwareVersions.xml", { 200, row.body, false });
        // Emptied for each row, so an address opened for an earlier row can't be mistaken for this
        // one's.
        openedAddresses.clear();
        ASSERT_TRUE (chooseFromMenuBar (0, { "Check for update" }));
        alert = waitForAlert (row.title);
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (messageOf (*alert), row.message);
        // Two buttons mean that the alert has a download to go to; otherwise OK is the one to
        // click. The check of the opened addresses below applies in both cases.
        if (alert->getNumButtons() == 2)
        {
            if (juce::String (row.name) == "offered")
            {
                pumpMessages (100);
                saveRootWindow ("main-window-update-offered");
            }
            clickAlertButton (*alert, "Go to downloads section");
        }
        else
            clickAlertButton (*alert, "OK");
        EXPECT_EQ (openedAddresses, row.opened.isEmpty() ? juce::StringArray() : juce::StringArray (row.opened));
    }
}

//==============================================================================
TEST_F (MainWindowCommandsTest, RecentProjectChosenFromTheMenuOpens)
{
    const auto first = writeProject ("recent/first.tqx", "MIDI Delay");
    const auto second = writeProject ("recent/second.tqx", "MIDI Ch Splitter");
    const auto gone = folder.getChildFile ("recent/gone.tqx");
    root->clear();
    document().newDocument();
    // Written after the projects have been created and the document reset, so the list holds just
    // these three paths, one per line. The middle one names a file that was never created.
    settings().setValue ("recentFilterGraphFiles", first.getFullPathName() + "\n" + gone.getFullPathName() + "\n" + second.getFullPathName());

    // Ids with a gap for the missing file.
    const auto file = window->getMenuForIndex (0, {});
    // An id is 100 plus the position in the stored list. The first file gets 100, the missing one
    // would be 101 and is left out, and the second keeps 102, so an id still points at the right
    // line of the list.
    juce::Array<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (file); it.next();)
        if (it.getItem().text == "Open recent file")
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                ids.add (sub.getItem().itemID);
    EXPECT_EQ (ids, juce::Array<int> ({ 100, 102 }));

    // A changed project: Cancel in the save question keeps it all.
    makeChangedProject();
    const auto before = blockNames();
    // Recent projects are shown by their full path, so that path is the item's text.
    ASSERT_TRUE (chooseFromMenuBar (0, { "Open recent file", second.getFullPathName() }));
    auto* question = waitForAlert ("Closing document...");
    ASSERT_NE (question, nullptr);
    clickAlertButton (*question, "Cancel");
    pumpMessages (50);
    expectProjectKept (before);

    // Discarded: the recent project opens.
    ASSERT_TRUE (chooseFromMenuBar (0, { "Open recent file", second.getFullPathName() }));
    question = waitForAlert ("Closing document...");
    ASSERT_NE (question, nullptr);
    clickAlertButton (*question, "Discard changes");
    ASSERT_TRUE (pumpUntil ([&] { return document().getFile() == second; }));
    // The chosen project has one block, so the exact list can be compared and anything left over
    // from the old project would show.
    EXPECT_EQ (blockNames(), juce::StringArray ({ "MIDI Ch Splitter" }));
    EXPECT_EQ (tabs().getNumTabs(), 1);
    EXPECT_EQ (document().getPresets().size(), 0);
    EXPECT_FALSE (root->getCanvas().getUndoManager().canUndo());
}

TEST_F (MainWindowCommandsTest, SampleProjectOpensUnnamedAndEveryOneOfALargeTreeWorks)
{
    const auto examples = folder.getChildFile ("Examples");
    // Folders below Examples become submenus and a file appears without its extension, so this one
    // is found under Basics as "Transpose".
    auto sample = writeProject ("Examples/Basics/Transpose.tqx", "MIDI Delay");
    examples.getChildFile ("Many").createDirectory();
    // The copies are numbered 000 to 119 with three digits, so number 119 is the last of the 120.
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE (sample.copyFileTo (examples.getChildFile ("Many/Sample " + juce::String (i).paddedLeft ('0', 3) + ".tqx")));
    root->clear();
    document().newDocument();
    // Emptied so that a later entry for the sample could only come from opening it.
    settings().setValue ("recentFilterGraphFiles", "");

    ASSERT_TRUE (chooseFromMenuBar (0, { "Sample projects", "Basics", "Transpose" }));
    ASSERT_TRUE (pumpUntil ([&] { return blockNames().contains ("MIDI Delay"); }));
    // Unnamed: Save asks for a new file; not listed among the recent projects.
    EXPECT_EQ (document().getFile(), juce::File());
    EXPECT_FALSE (settings().getValue ("recentFilterGraphFiles").contains ("Transpose"));
    ASSERT_EQ (sample.loadFileAsString().contains ("MIDI Delay"), true);

    // The 120th sample (an id past 399) opens too.
    root->clear();
    // The first sample's block must be gone, or the wait below would succeed at once without the
    // new sample having been opened.
    document().newDocument();
    window->getMenuForIndex (0, {});
    ASSERT_TRUE (chooseFromMenuBar (0, { "Sample projects", "Many", "Sample 119" }));
    ASSERT_TRUE (pumpUntil ([&] { return blockNames().contains ("MIDI Delay"); }));
    EXPECT_EQ (document().getFile(), juce::File());
}

TEST_F (MainWindowCommandsTest, BlockChosenFromTheBlocksMenuIsCreatedAsOneUndoStep)
{
    juce::Array<juce::PluginDescription> types;
    {
        // The array owns its descriptions and deletes them at the end of this block, so copies are
        // kept in types.
        juce::OwnedArray<juce::PluginDescription> all;
        internal->addBlockDescriptions (all);
        for (auto* d : all)
            types.add (*d);
    }
    window->blocksMenu.rebuild (types, known);
    // Tells the menu bar that the content has changed, so the choice made below sees the rebuilt
    // Blocks menu.
    window->menuItemsChanged();

    // Macro blocks other than "Macro" only inside a macro.
    const auto blocks = window->getMenuForIndex (2, {});
    bool sawDisabledMacroItem = false;
    // Passing true makes the iterator go through the submenus as well. Entries that open a submenu
    // don't count, since a disabled one would not prove that a block itself is disabled.
    for (juce::PopupMenu::MenuItemIterator it (blocks, true); it.next();)
        if (! it.getItem().isEnabled && it.getItem().subMenu == nullptr)
            sawDisabledMacroItem = true;
    EXPECT_TRUE (sawDisabledMacroItem);

    ASSERT_EQ (document().getGraph().getNumNodes(), 0);
    ASSERT_TRUE (chooseFromMenuBar (2, { "MIDI Logic", "Gate" }));
    // The block appears some time after the choice, so the test waits for the node count to go
    // from 0 to 1.
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getNumNodes() == 1; }));
    EXPECT_EQ (blockNames(), juce::StringArray ({ "Gate" }));
    auto& undo = root->getCanvas().getUndoManager();
    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    pumpMessages (50);
    EXPECT_EQ (document().getGraph().getNumNodes(), 0);
    // One undo must empty both the graph and the history. A second step left over would mean that
    // creating the block was recorded in several parts.
    EXPECT_FALSE (undo.canUndo());
}

} // namespace brivota::test
