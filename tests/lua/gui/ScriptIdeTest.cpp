// The script IDE of a "LUA Script" block made by name in a graph that renders, its editor on the
// test X server, driven with real key presses and pointer events: the commands and their
// states, the tabs (Ctrl+Tab, Ctrl+Shift+Tab, popped-out panes skipped), the console prompt and
// its history, the layout with the log and prompt hidden, "Compile" and live mode, the whole
// IDE and its panes popped out and back, styles kept for the next IDE, script files opened and
// saved. Screenshots of the docked IDE with log and prompt and of the popped-out IDE.

#include "lua/LuaBlockFixture.h"

#include "app/gui/BuildLuaFolder.h"
#include "app/gui/MenuBarClicks.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphFixture.h"
#include "framework/CustomLookAndFeel.h"
#include "lua/LuaScriptProcessorEditor.h"
#include "support/FileDialogs.h"
#include "support/PeerMouse.h"
#include "support/ScopedTestEnvironment.h"

namespace brivota::test
{
namespace
{

using C = ScriptIdeCommands;
using IdeEditor = LuaScriptProcessorEditor;

// Kept as plain ints so that they can be OR-ed together, stored in the command table and passed to
// key(), which builds the ModifierKeys itself.
constexpr int ctrl = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// Counts whole-line matches, so the lines must come without the " - " that the log view puts in
// front of output. The tests pass the result of logLines() rather than the shown text.
int countCompiles (const juce::StringArray& lines)
{
    int n = 0;
    for (auto& line : lines)
        n += line == "compile successful" ? 1 : 0;
    return n;
}

// SetUp builds a rendering graph around one script block and opens its editor. A test may then
// close and reopen the editor while the block lives on. What the block holds (its ide fields,
// script text, console history) therefore survives into the next IDE, while editor, ide and mouse
// are replaced each time.
class ScriptIde : public GraphFixture
{
protected:
    using IO = AudioGraphIOProcessor;

    void SetUp() override
    {
        // Both folder checks are fatal because the default script and the tests for samples,
        // styles and references read real files from there.
        ASSERT_TRUE (buildLuaFolder().exists());
        // The block made by name finds the process's Lua folder: the build tree's.
        ASSERT_TRUE (LuaFolder::getInstance().getDefaultScript().existsAsFile());
        // createTempFile() only picks an unused name, so the two folders have to be made here
        // before anything is written below them.
        userData.createDirectory();
        settingsFolder.createDirectory();
        settings.setStorageParameters (SettingsFile::makeOptions (settingsFolder));

        // Two channels in and out at 48 kHz in blocks of 64 samples, the same block size that
        // prepare() and render() get below.
        graph.setPlayConfigDetails (2, 2, 48000.0, 64);
        NodeID in, out;
        add (std::make_unique<IO> (IO::audioInputNode), in);
        add (std::make_unique<IO> (IO::audioOutputNode), out);
        lua = addScriptBlockByName (graph, in, out, luaId);
        ASSERT_NE (lua, nullptr);
        // The block only gets a pointer to the fixture's settings. It is set before the editor
        // opens, since a new IDE takes its last chosen style from them.
        lua->appProperties = &settings;
        prepare (64);
        render (64);

        // A failed ASSERT inside a helper only leaves that helper. The wrapper makes SetUp stop
        // too, so that no test starts with a null ide.
        ASSERT_NO_FATAL_FAILURE (openEditor());
    }

    void TearDown() override
    {
        // The editor goes first, while its block, the settings and the shared look-and-feels still
        // exist. The steps below then take those away one after another.
        closeEditor();
        ScriptTrustQuestion::getInstance()->setAsk ({});
        // Lets messages that were posted while closing arrive before the look-and-feels are
        // deleted.
        pumpMessages (20);
        deleteSharedLookAndFeels();
        // Closing saves settings that have changed. Done after the folder was deleted, it would
        // write the file again and leave the folder behind.
        settings.closeFiles();
        settingsFolder.deleteRecursively();
        userData.deleteRecursively();
    }

    // Also used by tests after closeEditor(). It sets editor, ide and mouse anew, so references
    // taken from an earlier IDE must not be used after it. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE because its own assertions end only this function.
    void openEditor()
    {
        // As the program opens it; the window taking the keys is the IDE's, wherever it is.
        editor.reset (dynamic_cast<IdeEditor*> (lua->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The window appears only while messages are handled. Focus and mouse events need a peer
        // that is showing, so nothing further may happen before that.
        ASSERT_TRUE (pumpUntil ([&] { return editor->getPeer() != nullptr && editor->isShowing(); }));
        // A block whose last editor was closed popped out opens popped out again. There are then
        // two windows, and the IDE's must have its size on the server before it takes the focus.
        if (editor->isPoppedOut())
        {
            ASSERT_TRUE (waitForServerSize (*editor->getPopout()));
        }
        // The top-level component is the editor when docked and the separate window when popped
        // out, so the focus goes to the right one in both cases.
        ASSERT_TRUE (takeFocus (*editor->getIdeWindow().getTopLevelComponent()));
        ide = &editor->getIdeWindow();
        // The file tests get a pointer to the dialog and answer it from this process, which needs
        // JUCE's own dialog instead of the desktop's.
        ide->setUseNativeFileDialogs (false);
        mouse = std::make_unique<PeerMouse> (*editor);
        ASSERT_TRUE (waitForServerSize (*editor));
    }

    // The mouse refers to the editor and ide points into it, so the mouse is dropped before the
    // editor and ide is cleared after it. The null check lets TearDown call this again after a
    // test has closed the editor, or when SetUp stopped early.
    void closeEditor()
    {
        mouse.reset();
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        ide = nullptr;
        pumpMessages (20);
    }

    // The false asks for a synchronous call: the command has done its work when this returns, and
    // tests check the result without pumping. A command that is refused fails the assertion, but
    // the calling test goes on.
    void invoke (int id) { ASSERT_TRUE (ide->getCommands().invokeDirectly (id, false)) << id; }

    // Asks the IDE directly with a fresh info object, so the flags describe this moment and not an
    // earlier query.
    int flagsOf (int id)
    {
        juce::ApplicationCommandInfo info (id);
        ide->getCommandInfo (id, info);
        return info.flags;
    }

    // JUCE marks the disabled state and not the enabled one, so active means that the bit is
    // absent.
    bool isActive (int id) { return (flagsOf (id) & juce::ApplicationCommandInfo::isDisabled) == 0; }
    bool isTicked (int id) { return (flagsOf (id) & juce::ApplicationCommandInfo::isTicked) != 0; }

    // The code and modifiers choose the key, and text is the character it would type. It stays 0
    // unless a test needs to see whether that character ends up in the code.
    void key (int code, int mods = 0, juce::juce_wchar text = 0) { pressKey (*editor, juce::KeyPress (code, juce::ModifierKeys (mods), text)); }
    void type (const juce::String& text) { typeText (*editor, text); }

    /** The code editor clicked, holding the focus. */
    void focusCode()
    {
        // The click lands 200 pixels in and 40 down, in the text area and clear of the line
        // numbers at the left. The focus may be held by a child of the code editor, hence the true
        // below.
        auto& code = ide->getCodeEditor();
        mouse->click (mouse->inWindow (code, { 200.0f, 40.0f }));
        ASSERT_TRUE (pumpUntil ([&] { return code.hasKeyboardFocus (true); }));
    }

    void focusPrompt()
    {
        // The prompt itself must hold the focus here, so children are not counted.
        auto& prompt = ide->getBottomPane().getPrompt();
        mouse->click (prompt);
        ASSERT_TRUE (pumpUntil ([&] { return prompt.hasKeyboardFocus (false); }));
    }

    juce::String shownLog() { return ide->getBottomPane().getLogView().getText(); }

    // Declared before xdg on purpose: members are built in order of declaration, and xdg reads
    // this path. The variable is thereby set before SetUp makes the block.
    juce::File userData { juce::File::createTempFile ("script-ide-user-data") };
    ScopedEnvironmentVariable xdg { "XDG_DATA_HOME", userData.getFullPathName() };
    juce::File settingsFolder { juce::File::createTempFile ("script-ide-settings") };
    juce::ApplicationProperties settings;
    // Not owned here. It outlives each editor, so tests read lua->ide to see what an IDE left
    // behind for the next one.
    LuaScriptProcessor* lua = nullptr;
    NodeID luaId;
    std::unique_ptr<IdeEditor> editor;
    // Points into the editor and is null while no editor is open.
    ScriptIdeWindow* ide = nullptr;
    std::unique_ptr<PeerMouse> mouse;
};

//==============================================================================
TEST_F (ScriptIde, ListsItsCommandsInOrderWithNamesAndKeys)
{
    struct Expected
    {
        int id;
        const char* name;
        int keyCode, modifiers;
    };
    // The ids are written as numbers, so that renumbering a command fails the test even if its
    // constant still has the same name. Those from 4099 to 4105 are JUCE's standard command ids. A
    // key code of 0 means that the command must have no key at all.
    const Expected expected[] = {
        { 16, "Compile Now", juce::KeyPress::returnKey, ctrl }, { 17, "Stack Dump", 0, 0 }, { 18, "Live Mode", 0, 0 },
        { 37, "Find Selected", juce::KeyPress::F3Key, ctrl }, { 38, "Find Next", juce::KeyPress::F3Key, 0 },
        { 39, "Find Previous", juce::KeyPress::F3Key, shift }, { 48, "Show Code", 0, 0 }, { 49, "Show Parameters", 0, 0 },
        { 50, "Show Custom GUI", 0, 0 }, { 64, "Show Next", juce::KeyPress::tabKey, ctrl },
        { 65, "Show Previous", juce::KeyPress::tabKey, ctrl | shift }, { 80, "Open", 0, 0 }, { 81, "Save As", 0, 0 },
        { 115, "New", 0, 0 }, { 116, "Clear Log", 0, 0 }, { 113, "API reference", 0, 0 }, { 112, "LUA reference", 0, 0 },
        { 4104, "undo", 'Z', ctrl }, { 4105, "redo", 'Y', ctrl }, { 4099, "cut", 'X', ctrl }, { 4100, "copy", 'C', ctrl },
        { 4101, "paste", 'V', ctrl }, { 117, "Log Visible", 0, 0 }, { 118, "Prompt Visible", 0, 0 },
        { 119, "Menu Bar Visible", 'M', ctrl | shift },
    };

    juce::Array<juce::CommandID> ids;
    ide->getAllCommands (ids);
    // Fatal, because the loop uses the index of ids to read the table.
    ASSERT_EQ (ids.size(), (int) std::size (expected));

    auto& commands = ide->getCommands();
    for (int i = 0; i < ids.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (ids[i], e.id);
        const auto* info = commands.getCommandForID (e.id);
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->shortName, e.name);
        EXPECT_EQ (info->categoryName, "General");
        // The key the IDE answers once "prefs.xml" is applied: the default one.
        const auto keys = commands.getKeyMappings()->getKeyPressesAssignedToCommand (e.id);
        if (e.keyCode == 0)
            EXPECT_TRUE (keys.isEmpty());
        else
            EXPECT_EQ (keys, juce::Array<juce::KeyPress> { juce::KeyPress (e.keyCode, juce::ModifierKeys (e.modifiers), 0) });
    }
    // Edit's commands carry their menu text as description.
    EXPECT_EQ (commands.getDescriptionOfCommand (C::undo), "Undo");
    EXPECT_EQ (commands.getDescriptionOfCommand (C::paste), "Paste");
}

TEST_F (ScriptIde, CommandStatesFollowTheTabTheSelectionTheSearchAndTheFlags)
{
    // The first line has 11 characters plus its line feed, so the second "local" starts at 12. The
    // ranges checked below depend on this text.
    ide->getDocument().replaceAllContent ("local a = 1\nlocal b = a\n");
    // Replacing the content is itself an edit that can be undone. Without this, undo would be
    // active from the start.
    ide->getDocument().clearUndoHistory();
    invoke (C::showCode);

    // Nothing selected, nothing searched, nothing to undo.
    for (int id : { C::findSelected, C::findNext, C::findPrevious, C::cut, C::copy, C::undo, C::redo })
        EXPECT_FALSE (isActive (id)) << id;
    EXPECT_TRUE (isActive (C::paste));
    EXPECT_TRUE (isTicked (C::showCode));
    EXPECT_FALSE (isTicked (C::showParameters));
    EXPECT_TRUE (isTicked (C::logVisible));
    EXPECT_TRUE (isTicked (C::promptVisible));
    EXPECT_TRUE (isTicked (C::menuBarVisible));
    EXPECT_FALSE (isTicked (C::liveMode));

    // "local" selected with the keyboard, then searched with Ctrl+F3: the next one is selected.
    focusCode();
    // Ctrl+Home puts the caret at 0, and five Shift+Right presses then select 0 to 5, the first
    // "local".
    key (juce::KeyPress::homeKey, ctrl);
    for (int i = 0; i < 5; ++i)
        key (juce::KeyPress::rightKey, shift);
    for (int id : { C::findSelected, C::cut, C::copy })
        EXPECT_TRUE (isActive (id)) << id;
    // One key does two things: it takes the selection as the search text and moves on to the next
    // match, from 0-5 to 12-17.
    key (juce::KeyPress::F3Key, ctrl);
    EXPECT_EQ (ide->getSearchText(), "local");
    EXPECT_EQ (ide->getCodeEditor().getHighlightedRegion(), juce::Range<int> (12, 17));
    EXPECT_TRUE (isActive (C::findNext));
    EXPECT_TRUE (isActive (C::findPrevious));
    key (juce::KeyPress::F3Key);   // wraps to the first
    EXPECT_EQ (ide->getCodeEditor().getHighlightedRegion(), juce::Range<int> (0, 5));

    // An edit can be undone, then redone.
    key (juce::KeyPress::endKey);
    // End has dropped the selection, so the x is added at the end of the line instead of replacing
    // "local".
    type ("x");
    EXPECT_TRUE (isActive (C::undo));
    key ('Z', ctrl);
    EXPECT_TRUE (isActive (C::redo));

    // None of the code's commands on another tab.
    invoke (C::showParameters);
    // The search text and the undone edit are both still there. Find and redo were active a moment
    // ago, so it is the tab that turns them off.
    EXPECT_TRUE (isTicked (C::showParameters));
    EXPECT_FALSE (isTicked (C::showCode));
    for (int id : { C::findNext, C::findPrevious, C::undo, C::redo })
        EXPECT_FALSE (isActive (id)) << id;

    invoke (C::liveMode);
    EXPECT_TRUE (isTicked (C::liveMode));
    // The flags live in the block and not in the window, so the next IDE can start with them.
    EXPECT_TRUE (lua->ide.liveMode);
    invoke (C::logVisible);
    EXPECT_FALSE (isTicked (C::logVisible));
    EXPECT_FALSE (lua->ide.logVisible);
}

//==============================================================================
TEST_F (ScriptIde, NextAndPreviousTabsSkipPoppedOutPanes)
{
    struct Case
    {
        bool paramsOut, guiOut;
        int from, command, expected;
    };
    // Tabs are 0 for code, 1 for parameters and 2 for the custom GUI. With the parameters out,
    // "Show Next" from 0 passes over 1 and lands on 2. With both out it comes round to 0. Asking
    // for a popped-out tab by name moves forward in the same way: "Show Parameters" gives 2, or 0
    // when the GUI is out as well.
    const Case cases[] = {
        { false, false, 2, C::showNext, 0 },     { false, false, 0, C::showPrevious, 2 },
        { false, false, 0, C::showNext, 1 },     { false, false, 1, C::showPrevious, 0 },
        { true, false, 0, C::showNext, 2 },      { true, false, 2, C::showPrevious, 0 },
        { false, true, 1, C::showNext, 0 },      { false, true, 0, C::showPrevious, 1 },
        { true, true, 0, C::showNext, 0 },       { true, true, 0, C::showPrevious, 0 },
        { true, false, 0, C::showParameters, 2 }, { true, true, 0, C::showParameters, 0 },
        { false, true, 0, C::showCustomGui, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("params out " + juce::String ((int) c.paramsOut) + ", gui out " + juce::String ((int) c.guiOut)
                      + ", from " + juce::String (c.from) + ", command " + juce::String (c.command));
        // Undoes the previous case. Docking a pane can bring its tab to the front, so the starting
        // tab is chosen only after both are back.
        ide->getParametersPane().popIn();
        ide->getGuiPane().popIn();
        ide->showTab (c.from);
        ASSERT_EQ (ide->getCurrentTab(), c.from);
        if (c.paramsOut)
            ide->getParametersPane().popOut ({ 500, 100 }, false);
        if (c.guiOut)
            ide->getGuiPane().popOut ({ 540, 140 }, false);
        if (! c.paramsOut && ! c.guiOut)
        {
            ASSERT_EQ (ide->getCurrentTab(), c.from);
        }
        // Popping a pane out can change the current tab, so the start is set once more just before
        // the command.
        ide->showTab (c.from == 1 && c.paramsOut ? 0 : c.from);   // where the case starts, as the user left it

        invoke (c.command);
        EXPECT_EQ (ide->getCurrentTab(), c.expected);
        EXPECT_EQ (lua->ide.currentTab, c.expected);
        EXPECT_TRUE (ide->getTabContent (c.expected).isVisible());
        for (int t = 0; t < 3; ++t)
        {
            // Popped-out panes are left out of this check, because their content may well be
            // visible in its own window.
            if (t != c.expected && ! (t == 1 && c.paramsOut) && ! (t == 2 && c.guiOut))
            {
                EXPECT_FALSE (ide->getTabContent (t).isVisible()) << t;
            }
        }
    }
    // Leaves both panes docked, so that TearDown closes the editor without extra windows.
    ide->getParametersPane().popIn();
    ide->getGuiPane().popIn();
}

TEST_F (ScriptIde, CtrlTabAndCtrlShiftTabGoRoundTheTabs)
{
    focusCode();
    // Kept for comparison at the end: a Tab that got past the IDE's shortcut would change this
    // text.
    const auto before = ide->getDocument().getAllContent();

    // The key carries its character, as a real Tab does. If the command did not take it, the code
    // editor could insert it. The round is 0, 1, 2, 0 forwards, then 2, 1, 0 backwards.
    key (juce::KeyPress::tabKey, ctrl, '\t');
    EXPECT_EQ (ide->getCurrentTab(), 1);
    key (juce::KeyPress::tabKey, ctrl, '\t');
    EXPECT_EQ (ide->getCurrentTab(), 2);
    key (juce::KeyPress::tabKey, ctrl, '\t');
    EXPECT_EQ (ide->getCurrentTab(), 0);
    key (juce::KeyPress::tabKey, ctrl | shift, '\t');
    EXPECT_EQ (ide->getCurrentTab(), 2);
    key (juce::KeyPress::tabKey, ctrl | shift, '\t');
    EXPECT_EQ (ide->getCurrentTab(), 1);

    // Back on the code tab the editor has the keys again; no tab was typed into the code.
    key (juce::KeyPress::tabKey, ctrl | shift, '\t');
    EXPECT_EQ (ide->getCurrentTab(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return ide->getCodeEditor().hasKeyboardFocus (true); }));
    EXPECT_EQ (ide->getDocument().getAllContent(), before);
}

TEST_F (ScriptIde, TabButtonsShowTheirTabAndDoubleClicksPopThePanesOut)
{
    auto& params = ide->getTabButton (1);
    auto& gui = ide->getTabButton (2);
    const int w = ide->getWidth();
    // Three buttons of 63 pixels are packed against the right edge, 189 in all. In an IDE 640 wide
    // they start at 451, 514 and 577.
    EXPECT_EQ (ide->getTabButton (0).getBounds(), juce::Rectangle<int> (w - 189, 0, 63, 20));
    EXPECT_EQ (params.getBounds(), juce::Rectangle<int> (w - 126, 0, 63, 20));
    EXPECT_EQ (gui.getBounds(), juce::Rectangle<int> (w - 63, 0, 63, 20));

    mouse->click (gui);
    EXPECT_EQ (ide->getCurrentTab(), 2);
    mouse->click (params);
    EXPECT_EQ (ide->getCurrentTab(), 1);

    // A double click: the pane goes into its own window and the code shows.
    mouse->wait (1000);
    // The pause above keeps the earlier single click on this same button from being paired with
    // this one. The two clicks here form the double click.
    mouse->click (params);
    mouse->click (params);
    ASSERT_TRUE (pumpUntil ([&] { return ide->getParametersPane().isPoppedOut(); }));
    auto* window = ide->getParametersPane().getPopout();
    EXPECT_EQ (window->getName(), "LUA parameters");
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    // At the block's pop-out place; the window manager may put its frame there instead.
    ASSERT_TRUE (waitForServerSize (*window));
    // If the window manager puts the frame at the wanted place, the content sits lower and further
    // right by the border and title bar. Up to 10 pixels across and 40 down are accepted for that.
    const auto offset = window->getPosition() - lua->ide.popoutPosition;
    EXPECT_TRUE (offset.x >= 0 && offset.x <= 10 && offset.y >= 0 && offset.y <= 40) << window->getPosition().toString();
    EXPECT_EQ (ide->getCurrentTab(), 0);
    EXPECT_EQ (ide->getParameterPanel().getTopLevelComponent(), window);

    // Its close button brings it back, with its tab.
    sendCloseRequest (window->getWindowHandle());
    // The close request comes back as an event, so it needs the message loop. The window pointer
    // must not be used once the pane is docked.
    ASSERT_TRUE (pumpUntil ([&] { return ! ide->getParametersPane().isPoppedOut(); }));
    EXPECT_EQ (ide->getCurrentTab(), 1);
    EXPECT_EQ (ide->getParameterPanel().getParentComponent(), &ide->getParametersPane());
}

//==============================================================================
TEST_F (ScriptIde, ConsoleHistoryGoesUpAndDownWithTheArrowKeys)
{
    focusPrompt();
    auto& prompt = ide->getBottomPane().getPrompt();
    auto& history = lua->getHost().getConsoleHistory();
    // The counts and positions below assume that nothing was entered before.
    ASSERT_TRUE (history.isEmpty());

    // Up on an empty history leaves the prompt alone.
    type ("partial");
    key (juce::KeyPress::upKey);
    EXPECT_EQ (prompt.getText(), "partial");
    // -1 means that the history has not been entered yet. It differs from the position after the
    // last line, which is the number of lines.
    EXPECT_EQ (ide->getBottomPane().getHistoryPosition(), -1);
    // Select all and delete, so that "partial" does not become part of the first command.
    key ('a', ctrl);
    key (juce::KeyPress::backspaceKey);

    for (auto line : { "x = 40", "print (x + 2)" })
    {
        type (line);
        key (juce::KeyPress::returnKey);
        EXPECT_TRUE (prompt.isEmpty());
        EXPECT_TRUE (prompt.hasKeyboardFocus (false));
    }
    EXPECT_EQ (history, juce::StringArray ({ "x = 40", "print (x + 2)" }));
    // The second line sees the x set by the first, so console lines share their globals: 40 + 2
    // gives 42. Entered lines are shown after "> ", output after " - ".
    ASSERT_TRUE (pumpUntil ([&] { return shownLog().contains ("> print (x + 2)") && shownLog().contains (" - 42"); }))
        << shownLog();
    // Lines added to the view as they come, the same text as the log.
    EXPECT_EQ (shownLog(), lua->getHost().getLog());

    // An empty line goes to the console but not into the history.
    key (juce::KeyPress::returnKey);
    // Still 2, so the Up keys that follow do not meet a blank entry.
    EXPECT_EQ (history.size(), 2);

    key (juce::KeyPress::upKey);
    EXPECT_EQ (prompt.getText(), "print (x + 2)");
    key (juce::KeyPress::upKey);
    EXPECT_EQ (prompt.getText(), "x = 40");
    key (juce::KeyPress::upKey);   // the oldest stays
    EXPECT_EQ (prompt.getText(), "x = 40");
    key (juce::KeyPress::downKey);
    EXPECT_EQ (prompt.getText(), "print (x + 2)");
    key (juce::KeyPress::downKey);   // past the end: empty
    EXPECT_TRUE (prompt.isEmpty());
    // The position stops at 2, the number of lines, one past the last index. Pressing Down again
    // leaves it there.
    EXPECT_EQ (ide->getBottomPane().getHistoryPosition(), 2);
    key (juce::KeyPress::downKey);
    EXPECT_TRUE (prompt.isEmpty());

    // The history is the block's: a new IDE starts before its first line.
    closeEditor();
    ASSERT_NO_FATAL_FAILURE (openEditor());
    focusPrompt();
    // The new prompt is at -1 again, so Down moves to index 0, the oldest line, and not to the
    // newest.
    key (juce::KeyPress::downKey);
    EXPECT_EQ (ide->getBottomPane().getPrompt().getText(), "x = 40");
}

//==============================================================================
TEST_F (ScriptIde, TheTabContentFillsWhatTheLogAndPromptLeave)
{
    // Taken once, since none of the steps below changes the size of the IDE. Only the division
    // inside it changes.
    const int w = ide->getWidth(), h = ide->getHeight();
    auto& content = ide->getTabContent (0);
    auto& bottom = ide->getBottomPane();

    // Log and prompt: content, an 8-pixel bar, then the pane down to the bottom.
    EXPECT_EQ (content.getY(), 20);
    // The bar starts exactly where the content ends. Tabs, content, bar and bottom pane thus add
    // up to the full height with no gap or overlap.
    EXPECT_EQ (ide->getSplitter().getBounds(), juce::Rectangle<int> (0, content.getBottom(), w, 8));
    EXPECT_EQ (bottom.getBounds(), juce::Rectangle<int> (0, content.getBottom() + 8, w, h - content.getBottom() - 8));
    EXPECT_EQ (lua->ide.splitPosition, content.getHeight());
    EXPECT_EQ (bottom.getPrompt().getBounds(), juce::Rectangle<int> (22, bottom.getHeight() - 22, w - 22, 22));
    EXPECT_EQ (bottom.getPromptLabel().getBounds(), juce::Rectangle<int> (0, bottom.getHeight() - 22, 22, 22));

    invoke (C::logVisible);
    // 42 is the 20 pixels of the tab row plus the 22 of the prompt. With a height of 480 the
    // content gets 438 and the prompt starts at 458.
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 20, w, h - 42));
    EXPECT_EQ (bottom.getBounds(), juce::Rectangle<int> (0, h - 22, w, 22));
    EXPECT_FALSE (bottom.getLogView().isVisible());
    // With no log there is nothing to divide, so the bar goes together with it.
    EXPECT_FALSE (ide->getSplitter().isVisible());

    invoke (C::promptVisible);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 20, w, h - 20));
    EXPECT_FALSE (bottom.isVisible());

    // Ctrl+Shift+M, a real key: the menu and the tabs go, the content takes the whole window.
    focusCode();
    key ('M', ctrl | shift);
    // The shortcut changes the block's own state and not just the window, which is why the
    // property below can steer the same thing.
    EXPECT_FALSE (lua->isMenuShown());
    EXPECT_FALSE (ide->getMenuBarComponent()->isVisible());
    EXPECT_FALSE (ide->getTabButton (0).isVisible());
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, w, h));

    key ('M', ctrl | shift);
    EXPECT_TRUE (lua->isMenuShown());
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 20, w, h - 20));

    // The block's "ShowMenu" property, as the side panel sets it, does the same.
    lua->setProperty (LuaScriptProcessor::showMenuProperty, false, true);
    // Unlike the key, a property change reaches the IDE through the message loop, so the test
    // waits for the menu bar before it looks at the bounds.
    ASSERT_TRUE (pumpUntil ([&] { return ! ide->getMenuBarComponent()->isVisible(); }));
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, w, h));
    lua->setProperty (LuaScriptProcessor::showMenuProperty, true, true);
    ASSERT_TRUE (pumpUntil ([&] { return ide->getMenuBarComponent()->isVisible(); }));

    // Another tab fills the same place.
    invoke (C::showCustomGui);
    // The tab was hidden while the layout changed, so this shows that its bounds are brought up to
    // date as well.
    EXPECT_EQ (ide->getTabContent (2).getBounds(), juce::Rectangle<int> (0, 20, w, h - 20));
    EXPECT_EQ (ide->getGuiPanel().getBounds(), juce::Rectangle<int> (0, 0, w, h - 20));
}

TEST_F (ScriptIde, ShowsTheDockedIdeWithLogAndPrompt)
{
    focusPrompt();
    type ("print ('hello from the console')");
    key (juce::KeyPress::returnKey);
    ASSERT_TRUE (pumpUntil ([&] { return shownLog().contains ("hello from the console"); }));
    editor->repaint();
    pumpMessages (100);
    auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (saveScreenshot (shot, "script-ide-docked").existsAsFile());
    // The log view is drawn: the pane is not one flat colour.
    const auto logArea = ide->getBottomPane().getLogView().getBoundsInParent()
                             .translated (ide->getBottomPane().getX(), ide->getBottomPane().getY());
    // A pixel just inside the corner serves as the reference. The loops sample every second pixel
    // and stop at the first one that differs, for which a single letter of the log is enough.
    juce::Colour first = shot.getPixelAt (logArea.getX() + 2, logArea.getY() + 2);
    bool varied = false;
    for (int y = logArea.getY(); y < logArea.getBottom() && ! varied; y += 2)
        for (int x = logArea.getX(); x < logArea.getRight() && ! varied; x += 2)
            varied = shot.getPixelAt (x, y) != first;
    EXPECT_TRUE (varied);
}

//==============================================================================
TEST_F (ScriptIde, CompileShowsAfterAnEditAndGoesWithCtrlReturn)
{
    auto& compile = ide->getBottomPane().getCompileButton();
    EXPECT_FALSE (compile.isVisible());
    // The button takes the right end of the prompt's row, 88 by 22 pixels. Its bounds are set even
    // while it is hidden.
    EXPECT_EQ (compile.getBounds(), juce::Rectangle<int> (ide->getWidth() - 88, ide->getBottomPane().getHeight() - 22, 88, 22));

    focusCode();
    key (juce::KeyPress::homeKey, ctrl);
    type ("-- edited");
    key (juce::KeyPress::returnKey);
    EXPECT_TRUE (compile.isVisible());
    // Empties the host's log and not only the view, so the counts below start at zero and cover
    // just this test's compiles.
    invoke (C::clearLog);
    EXPECT_TRUE (shownLog().isEmpty());

    key (juce::KeyPress::returnKey, ctrl);
    // The button, the script text and the ready state are settled as soon as the key returns. Only
    // the line in the log view arrives later, through the message loop.
    EXPECT_FALSE (compile.isVisible());
    EXPECT_TRUE (lua->getHost().getScriptText().startsWith ("-- edited\n"));
    EXPECT_TRUE (lua->getHost().isReady());
    ASSERT_TRUE (pumpUntil ([&] { return shownLog().contains (" - compile successful"); })) << shownLog();
    EXPECT_EQ (countCompiles (logLines (lua->getHost())), 1);

    // The button itself, clicked, compiles too.
    type ("x = 1");
    key (juce::KeyPress::returnKey);
    ASSERT_TRUE (compile.isVisible());
    mouse->click (compile);
    EXPECT_FALSE (compile.isVisible());
    // The caret stood at the start of the second line, so "x = 1" became a line of its own after
    // the comment.
    EXPECT_TRUE (lua->getHost().getScriptText().contains ("x = 1"));
    EXPECT_EQ (countCompiles (logLines (lua->getHost())), 2);
}

TEST_F (ScriptIde, LiveModeCompilesOnceTypingPauses)
{
    // A full second, so that the gaps between simulated key presses are not taken for the end of
    // typing.
    ide->setLivePause (1000);
    invoke (C::liveMode);
    invoke (C::clearLog);
    focusCode();
    key (juce::KeyPress::endKey, ctrl);

    // A half-typed line is not compiled while the keys keep coming.
    key (juce::KeyPress::returnKey);
    type ("local live = 'abc'");
    EXPECT_EQ (countCompiles (logLines (lua->getHost())), 0);

    // The limit of 5000 ms leaves ample room beyond the pause of 1000 ms on a slow machine.
    ASSERT_TRUE (pumpUntil ([&] { return countCompiles (logLines (lua->getHost())) == 1; }, 5000));
    EXPECT_TRUE (lua->getHost().getScriptText().endsWith ("local live = 'abc'"));
    EXPECT_FALSE (ide->getBottomPane().getCompileButton().isVisible());
    // Longer than the pause, so a timer that kept running without a new edit would show up as a
    // second compile.
    pumpMessages (1300);
    EXPECT_EQ (countCompiles (logLines (lua->getHost())), 1);

    // A half-typed endless loop is stopped by the script's time limit; the IDE goes on.
    lua->getHost().setBudgets (std::chrono::milliseconds (5), std::chrono::milliseconds (200));
    key (juce::KeyPress::returnKey);
    type ("while true do end");
    ASSERT_TRUE (pumpUntil ([&] { return shownLog().contains ("script stopped: it ran longer than 200 ms"); }, 5000)) << shownLog();
    // Being ready depends on the run as well as on the compile: a script stopped by its budget
    // leaves the host not ready.
    EXPECT_FALSE (lua->getHost().isReady());
    EXPECT_EQ (countCompiles (logLines (lua->getHost())), 2);   // loaded, then stopped while running

    // Live mode off: edits wait for a compile.
    invoke (C::liveMode);
    key (juce::KeyPress::returnKey);
    type ("-- more");
    // Again longer than the pause. With live mode still on, the count would have gone to 3 by now.
    pumpMessages (1300);
    EXPECT_EQ (countCompiles (logLines (lua->getHost())), 2);
    EXPECT_TRUE (ide->getBottomPane().getCompileButton().isVisible());
}

//==============================================================================
TEST_F (ScriptIde, PopsOutAndBackInWithItsSizesAndRemembersWhere)
{
    EXPECT_EQ (editor->getLocalBounds().getBottomRight(), juce::Point<int> (640, 480));   // a new block's editor size
    EXPECT_FALSE (editor->getBringToFrontButton().isVisible());
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 419);
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), 100);
    EXPECT_TRUE (editor->isResizable());

    // A double click on "code" pops the whole IDE out.
    mouse->click (ide->getTabButton (0));
    mouse->click (ide->getTabButton (0));
    ASSERT_TRUE (pumpUntil ([&] { return editor->isPoppedOut(); }));
    auto* window = editor->getPopout();
    EXPECT_EQ (window->getName(), "LUA Script");
    EXPECT_EQ (ide->getTopLevelComponent(), window);
    // The IDE takes its docked size with it. What stays behind in the editor is a small frame with
    // two buttons.
    EXPECT_EQ (ide->getBounds().getBottomRight(), juce::Point<int> (640, 480));
    EXPECT_EQ (editor->getLocalBounds().getBottomRight(), juce::Point<int> (280, 130));
    // Both buttons are centred: (280 - 150) / 2 gives 65.
    EXPECT_EQ (editor->getBringToFrontButton().getBounds(), juce::Rectangle<int> (65, 45, 150, 30));
    EXPECT_EQ (editor->getPopBackInButton().getBounds(), juce::Rectangle<int> (65, 87, 150, 30));
    EXPECT_TRUE (editor->getBringToFrontButton().isVisible());
    EXPECT_TRUE (lua->ide.poppedOut);
    ASSERT_TRUE (waitForServerSize (*window));
    window->repaint();
    editor->repaint();
    // The picture is taken from the screen and not from a component, so both windows need time to
    // be drawn there.
    pumpMessages (400);
    EXPECT_TRUE (saveRootWindow ("script-ide-popped-out").existsAsFile());

    // Moved, then back in with the button: 670 x 455, and the place is kept.
    window->setTopLeftPosition (320, 210);
    // The place must have been confirmed before docking, because docking stores the window's
    // position in the block.
    ASSERT_TRUE (pumpUntil ([&] { return window->getPosition() == juce::Point<int> (320, 210); }));
    mouse->click (editor->getPopBackInButton());
    ASSERT_FALSE (editor->isPoppedOut());
    // Docking gives the editor a size of its own and does not return to the 640 x 480 it had
    // before. The same size is stored in the block for the next editor.
    EXPECT_EQ (editor->getLocalBounds().getBottomRight(), juce::Point<int> (670, 455));
    EXPECT_EQ (ide->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (lua->ide.popoutPosition, juce::Point<int> (320, 210));
    EXPECT_FALSE (lua->ide.poppedOut);
    EXPECT_EQ (lua->ide.editorWidth, 670);
    EXPECT_EQ (lua->ide.editorHeight, 455);

    // The next pop-out opens there, at the new size.
    editor->postCommandMessage (1);
    // Command message 1 pops the IDE out. It was posted, so it takes effect only once messages are
    // handled.
    ASSERT_TRUE (pumpUntil ([&] { return editor->isPoppedOut(); }));
    EXPECT_EQ (editor->getPopout()->getPosition(), juce::Point<int> (320, 210));
    EXPECT_EQ (ide->getBounds().getBottomRight(), juce::Point<int> (670, 455));
}

// Closing the editor is not the same as docking. The block stays marked as popped out, and only
// the window's close button or the editor's own button clears that.
TEST_F (ScriptIde, AnEditorClosedPoppedOutReopensPoppedOutAndItsCloseButtonDocks)
{
    editor->popOut();
    ASSERT_TRUE (editor->isPoppedOut());
    ide->getDocument().replaceAllContent ("-- typed while out\n");
    closeEditor();
    EXPECT_TRUE (lua->ide.poppedOut);
    // No compile was asked for: closing the editor hands the typed text to the host, so that
    // nothing is lost.
    EXPECT_EQ (lua->getHost().getScriptText(), "-- typed while out\n");

    ASSERT_NO_FATAL_FAILURE (openEditor());
    ASSERT_TRUE (editor->isPoppedOut());
    EXPECT_EQ (editor->getLocalBounds().getBottomRight(), juce::Point<int> (280, 130));
    EXPECT_EQ (ide->getDocument().getAllContent(), "-- typed while out\n");
    EXPECT_EQ (ide->getTopLevelComponent(), editor->getPopout());

    // The window's close button, as the window manager delivers it.
    auto* window = editor->getPopout();
    // The window must be known to the server at its full size before an event is sent to its
    // handle.
    ASSERT_TRUE (waitForServerSize (*window));
    sendCloseRequest (window->getWindowHandle());
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->isPoppedOut(); }));
    EXPECT_EQ (ide->getParentComponent(), editor.get());
    EXPECT_EQ (editor->getLocalBounds().getBottomRight(), juce::Point<int> (670, 455));
}

TEST_F (ScriptIde, WithoutTheLuaFolderTheEditorIsAnEmptyFrame)
{
    // The fixture's own editor is not wanted here, as the test makes a second block without a
    // graph.
    closeEditor();
    // Only a name is picked and nothing is created, so the folder really is missing.
    const juce::File missing (juce::File::createTempFile ("no-lua-folder"));
    const LuaFolder folder (missing);
    // The folder is declared before the block and the editor after it. They are destroyed in
    // reverse, so the editor goes before its block and the block before its folder.
    LuaScriptProcessor block (LuaLibrary::getInstance(), folder);
    std::unique_ptr<IdeEditor> empty (dynamic_cast<IdeEditor*> (block.createEditorIfNeeded()));
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getLocalBounds().getBottomRight(), juce::Point<int> (380, 130));
    EXPECT_FALSE (empty->getIdeWindow().isVisible());
    // The IDE window object still exists, so getIdeWindow() can be called, but it is never put
    // into the editor.
    EXPECT_EQ (empty->getIdeWindow().getParentComponent(), nullptr);
    // Double-clicking nowhere pops nothing out.
    empty->handleCommandMessage (1);
    // The message was handled directly above and not posted, so the result counts without any
    // pumping.
    EXPECT_FALSE (empty->isPoppedOut());
}

//==============================================================================
TEST_F (ScriptIde, AStyleChosenFromTheMenuIsKeptForTheNextIde)
{
    const auto themes = lua->getLuaFolder().getFolder().getChildFile ("themes");
    // Reads the expected colour from the theme file itself, so the test holds no colour values.
    // The hex text includes the alpha byte, hence the cast to 32 bits. A theme without a
    // "Background" entry gives the default colour.
    auto background = [] (const juce::File& theme)
    {
        auto xml = juce::parseXML (theme);
        for (auto* c : xml->getChildIterator())
            if (c->getStringAttribute ("target") == "Background")
                return juce::Colour ((juce::uint32) c->getStringAttribute ("hex").getHexValue64());
        return juce::Colour();
    };
    const auto dark = background (themes.getChildFile ("mono dark.xml"));
    const auto light = background (themes.getChildFile ("mono light.xml"));
    // The later checks tell the styles apart only by this colour. This also stops the test if
    // neither file has a "Background" entry.
    ASSERT_NE (dark, light);

    auto shownBackground = [&] { return ide->getCodeEditor().findColour (juce::CodeEditorComponent::backgroundColourId); };
    EXPECT_EQ (shownBackground(), dark);   // the default style

    // Menus are counted from 0, so 3 is the fourth one. The list gives the path through the
    // submenu.
    ASSERT_TRUE (chooseFromMenuBar (*ide, 3, { "Syntax highlighting styles", "mono light" }));
    EXPECT_EQ (shownBackground(), light);
    EXPECT_EQ (settings.getUserSettings()->getValue ("lastTheme"), "mono light");

    closeEditor();
    ASSERT_NO_FATAL_FAILURE (openEditor());
    EXPECT_EQ (shownBackground(), light);

    // A name that leads out of the themes folder is not followed.
    const auto outside = userData.getChildFile ("outside.xml");
    // A copy of the light theme, so following the name would turn the background light, while
    // refusing it leaves the default dark.
    ASSERT_TRUE (themes.getChildFile ("mono light.xml").copyFileTo (outside));
    settings.getUserSettings()->setValue ("lastTheme", outside.withFileExtension ({}).getRelativePathFrom (themes));
    // Proves that the stored name plus ".xml" does reach a real file. The dark background below
    // therefore comes from refusing the name and not from a file that could not be found.
    ASSERT_TRUE (themes.getChildFile (outside.withFileExtension ({}).getRelativePathFrom (themes) + ".xml").existsAsFile());
    closeEditor();
    ASSERT_NO_FATAL_FAILURE (openEditor());
    EXPECT_EQ (shownBackground(), dark);
}

TEST_F (ScriptIde, SampleScriptsFromTheMenuAreLoadedAndCompiled)
{
    // Starting from another tab makes the later check for tab 0 mean something: loading a sample
    // has to bring the code to the front.
    invoke (C::showParameters);
    invoke (C::clearLog);
    ASSERT_TRUE (chooseFromMenuBar (*ide, 0, { "Sample scripts", "basics", "note" }));

    const auto sample = lua->getLuaFolder().getExamplesFolder().getChildFile ("basics/note.lua").loadFileAsString();
    EXPECT_EQ (ide->getDocument().getAllContent(), sample);
    EXPECT_EQ (lua->getHost().getScriptText(), sample);
    EXPECT_EQ (ide->getCurrentTab(), 0);
    EXPECT_EQ (countCompiles (logLines (lua->getHost())), 1);
    EXPECT_FALSE (ide->getBottomPane().getCompileButton().isVisible());

    // Every item stands for a file of the examples folder.
    for (auto& [id, file] : ide->getMenuFiles())
    {
        // From firstStyleId on, the ids no longer stand for samples, so their files are not
        // expected in the examples folder.
        if (id < ScriptIdeWindow::firstStyleId)
        {
            EXPECT_TRUE (file.isAChildOf (lua->getLuaFolder().getExamplesFolder())) << file.getFullPathName();
        }
    }
}

TEST_F (ScriptIde, SaveAsWritesCrLfAndOpenRefusesAFileThatIsNotText)
{
    // Lies below the user data folder, so TearDown removes the saved files with it.
    const auto folder = userData.getChildFile ("scripts");
    ASSERT_TRUE (folder.createDirectory());
    ide->getDocument().replaceAllContent ("local a = 1\nprint (a)\n");

    invoke (C::saveAs);
    auto* dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    // Gives the dialog time to settle before it is answered.
    pumpMessages (300);
    juce::String failure;
    const auto saved = folder.getChildFile ("mine.lua");
    ASSERT_TRUE (answerFileDialog (*dialog, saved.getFullPathName(), failure)) << failure;
    ASSERT_TRUE (pumpUntil ([&] { return saved.existsAsFile(); }));
    // The raw bytes show the line ends just as they are on disk. The document uses plain line
    // feeds, and each of the two gains a carriage return: 22 characters become 24 bytes.
    juce::MemoryBlock bytes;
    saved.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), "local a = 1\r\nprint (a)\r\n");

    // Not text: refused, the code stays.
    const auto binary = folder.getChildFile ("binary.lua");
    const char data[] = { 'x', 0, 1, 2, '\n' };
    // Written with an explicit length, since the zero after the first character would end it if it
    // were taken as a string.
    ASSERT_TRUE (binary.replaceWithData (data, sizeof (data)));
    invoke (C::open);
    dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    pumpMessages (300);
    ASSERT_TRUE (answerFileDialog (*dialog, binary.getFullPathName(), failure)) << failure;
    // A refusal shows as a log line with the file's name. Waiting for it makes sure that the open
    // has finished before the code is checked.
    ASSERT_TRUE (pumpUntil ([&] { return shownLog().contains ("binary.lua"); })) << shownLog();
    EXPECT_EQ (ide->getDocument().getAllContent(), "local a = 1\nprint (a)\n");

    // The saved one opens, CR LF and all, and runs.
    invoke (C::clearLog);
    invoke (C::open);
    dialog = waitForFileDialog();
    ASSERT_NE (dialog, nullptr);
    pumpMessages (300);
    ASSERT_TRUE (answerFileDialog (*dialog, saved.getFullPathName(), failure)) << failure;
    // Opening compiles by itself. The log was cleared just before, so a count of 1 belongs to this
    // file.
    ASSERT_TRUE (pumpUntil ([&] { return countCompiles (logLines (lua->getHost())) == 1; }));
    // Carriage returns are taken out first, so the check holds whichever line ends the host keeps.
    EXPECT_EQ (lua->getHost().getScriptText().removeCharacters ("\r"), "local a = 1\nprint (a)\n");
}

TEST_F (ScriptIde, ReferencesGoToTheDesktopsHandler)
{
    juce::Array<juce::URL> opened;
    // Stands in for the desktop: it collects the addresses and reports success, so no browser is
    // started. It refers to the local array, so it may only be called while this test runs.
    ide->openReference = [&] (const juce::URL& url) { opened.add (url); return true; };
    invoke (C::luaReference);
    invoke (C::apiReference);
    // Fatal, because the lines below index both entries.
    ASSERT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[0].toString (false), ScriptIdeWindow::luaManualAddress);
    EXPECT_TRUE (opened[1].isLocalFile());
    EXPECT_EQ (opened[1].getLocalFile(), lua->getLuaFolder().getFolder().getChildFile ("doc/index.html"));
}

TEST_F (ScriptIde, ReplacingTheDefaultScriptLeavesNothingOfItsLinesOnScreen)
{
    // The default script's long lines run past the editor's right edge.
    auto& code = ide->getCodeEditor();
    // The test only makes sense if the long lines are really there to begin with.
    ASSERT_EQ (ide->getDocument().getAllContent(), lua->getLuaFolder().getDefaultScript().loadFileAsString());
    pumpMessages (300);
    saveRootWindow ("lua-default-script");

    // All of it selected and typed over with the keys.
    focusCode();
    key ('a', ctrl, 'a');
    type ("x");
    ASSERT_EQ (ide->getDocument().getAllContent(), "x");
    // Time for the repaint to reach the screen, since the next check looks at what is shown there
    // and not at the document.
    pumpMessages (500);

    // The right edge of the text area, where the vertical scroll bar stands when there is one.
    const auto edge = code.getScreenBounds().removeFromRight (30).withTrimmedBottom (code.getScrollbarThickness());
    // The strip is the rightmost 30 pixels of the editor, less the height of the horizontal scroll
    // bar at the bottom. The result is a fraction, multiplied by 100 for the message.
    const double share = staleShareOnScreen (*editor, edge, "lua-script-replaced");
    // Half a percent is tolerated: in a strip of 30 by 300 pixels, 9000 in all, the count must
    // stay below 45.
    EXPECT_LT (share, 0.005) << share * 100.0 << " % of the right edge still shows the old lines";
}

TEST_F (ScriptIde, NewLoadsTheDefaultScriptAndASavedStateTakesTheTypedCode)
{
    ide->getDocument().replaceAllContent ("-- not compiled yet\n");
    juce::MemoryBlock state;
    // Saving the state first passes the editor's text to the host, so a project saved in the
    // middle of an edit keeps code that was not compiled.
    lua->getStateInformation (state);
    EXPECT_EQ (lua->getHost().getScriptText(), "-- not compiled yet\n");

    invoke (C::newScript);
    EXPECT_EQ (ide->getDocument().getAllContent(), lua->getLuaFolder().getDefaultScript().loadFileAsString());
    // "New" does not wait for a compile: the host already has the default script and is ready when
    // the command returns.
    EXPECT_EQ (lua->getHost().getScriptText(), ide->getDocument().getAllContent());
    EXPECT_TRUE (lua->getHost().isReady());
}

} // namespace
} // namespace brivota::test
