/*
 * Runs the script editing window of one script block: it moves text between the code document, the
 * block's host and script files, and turns menu, key and tab input into actions. Commands arrive
 * in perform(), which changes the block's stored settings or the document and then has the command
 * states read again through getCommandInfo(). Tab changes of every kind end in showExactTab(),
 * which records the tab and calls layOut(). Document edits only note the time and show the
 * "Compile" button; the timer's refresh() does the delayed work, such as live compiling, log
 * updates and taking the focus.
 */
#include "lua/ScriptIdeWindow.h"

#include <algorithm>

#include "lua/LuaScriptProcessor.h"
#include "lua/ScriptFiles.h"

namespace brivota
{
namespace
{
// The starting folder has depth 0, so folders down to depth 8 are listed and anything deeper is
// left out.
constexpr int maxMenuFolderDepth = 8;

// Lists one level only, in natural order: "script 2" comes before "script 10", where a plain text
// comparison would put it after.
juce::Array<juce::File> sortedChildren (const juce::File& folder, int what, const juce::String& pattern)
{
    auto files = folder.findChildFiles (what, false, pattern);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });
    return files;
}
} // namespace

//==============================================================================
ScriptIdeWindow::ScriptIdeWindow (LuaScriptProcessor& b)
    : block (b),
      bottomPane (b.getHost(), [this] { compileNow(); }),
      parameterPanel (b),
      guiPanel (b.getHost()),
      themesFolder (b.getLuaFolder().getFolder().getChildFile ("themes"))
{
    // paint() fills the whole area, which an opaque component must do.
    setOpaque (true);
    openReference = [] (const juce::URL& url)
    {
        return url.isLocalFile() ? url.getLocalFile().startAsProcess() : url.launchInDefaultBrowser();
    };

    // The document listener is not attached yet, so filling in the host's script does not reach
    // codeChanged(). Clearing the history keeps Undo from going back to the empty document.
    document.setNewLineCharacters ("\n");
    document.replaceAllContent (block.getHost().getScriptText());
    document.clearUndoHistory();
    codeEditor.setModified (false);

    // The children start hidden. applyFlags() shows the bottom pane and splitter, showExactTab()
    // the current tab's content, and layOut() the menu bar and tab buttons.
    addChildComponent (menuBar);
    addChildComponent (codeEditor);
    addChildComponent (parametersPane);
    addChildComponent (guiPane);
    parametersPane.onDockChanged = [this] (Dockable& d) { paneDockChanged (d); };
    guiPane.onDockChanged = [this] (Dockable& d) { paneDockChanged (d); };

    addChildComponent (bottomPane);
    addChildComponent (splitter);

    // Negative sizes are fractions of the total: the content may take from 10% to 100% of the
    // height. The bottom pane starts with what the stored split left it, but no less than its
    // minimum: height 500 with split 400 gives 100, while split 480 gives 20 and so becomes 44.
    const auto& ide = block.ide;
    layout.setItemLayout (0, -0.1, -1.0, ide.splitPosition);
    layout.setItemLayout (1, splitterHeight, splitterHeight, splitterHeight);
    layout.setItemLayout (2, minimumBottomHeight, -0.9, juce::jmax (minimumBottomHeight, ide.editorHeight - ide.splitPosition));

    // In the order of the Tab enum, whose values index tabButtons.
    const char* tabNames[] = { "code", "params", "gui" };
    for (int i = 0; i < 3; ++i)
    {
        // The cast is made here because Listener is a private base, which make_unique could not
        // convert to by itself.
        tabButtons[i] = std::make_unique<ScriptTabButton> (tabNames[i], static_cast<ScriptTabButton::Listener&> (*this));
        addChildComponent (*tabButtons[i]);
    }

    // currentTab must hold a valid index before showTab(), since showExactTab() first hides the
    // content of the old one. A stored tab of 7 becomes 2.
    applyFlags();
    currentTab = juce::jlimit (0, 2, ide.currentTab);
    showTab (currentTab);

    // Registering asks this window for its commands and their states, so it comes after the tab is
    // set. It also installs the default keys, which restoreKeyMappings() may then change; the
    // other way round the defaults would be laid over the restored keys.
    commands.registerAllCommandsForTarget (this);
    setApplicationCommandManagerToWatch (&commands);
    addKeyListener (commands.getKeyMappings());
    // Ahead of the code editor's own keys: Ctrl+Tab switches tabs rather than typing a tab.
    codeEditor.addKeyListener (commands.getKeyMappings());
    restoreKeyMappings();

    // Attached once the document is filled, so that only later changes count as edits.
    document.addListener (this);
    showMenuValue.referTo (block.getShowMenuValue());
    showMenuValue.addListener (this);

    block.setIdeWindow (this);
    startTimer (timerMilliseconds);
}

// Ends the timer and any open file dialog first, so neither calls into a window being torn down.
// The font height and the text, compiled or not, then go back to the block and its host, from
// where the next window takes them.
ScriptIdeWindow::~ScriptIdeWindow()
{
    stopTimer();
    fileChooser.reset();
    block.setIdeWindow (nullptr);
    block.ide.codeFontHeight = codeEditor.getFontHeight();
    storeScriptText();

    showMenuValue.removeListener (this);
    document.removeListener (this);
    // The key mappings belong to the commands member, which is destroyed before this object's base
    // classes. The listeners and the menu model's watch are therefore dropped while the manager
    // still exists.
    codeEditor.removeKeyListener (commands.getKeyMappings());
    removeKeyListener (commands.getKeyMappings());
    setApplicationCommandManagerToWatch (nullptr);
}

void ScriptIdeWindow::finishWithDataFolder()
{
    // Here the document listener is attached, so replacing the text runs codeChanged() and shows
    // the "Compile" button. That is why the button is hidden after the replacement and not before.
    document.replaceAllContent (block.getHost().getScriptText());
    document.clearUndoHistory();
    codeEditor.setModified (false);
    setCompileButtonShown (false);

    // The default name stands unless the block has application properties with a user settings
    // file.
    juce::String theme = settings::lastTheme.defaultValue;
    if (block.appProperties != nullptr)
        if (auto* user = block.appProperties->getUserSettings())
            theme = settings::lastTheme.get (*user);
    loadTheme (theme);

    // A stored height of -1 leaves the editor's own font height alone.
    if (block.ide.codeFontHeight != -1.0f)
        codeEditor.setFontHeight (block.ide.codeFontHeight);
}

void ScriptIdeWindow::loadTheme (const juce::String& name)
{
    // A name from the settings file: only a file of the themes folder is read.
    auto file = themesFolder.getChildFile (name + ".xml");
    // getChildFile() resolves ".." parts, so a name like "../x" ends up outside the folder and is
    // replaced by the default theme, as is the name of a file that no longer exists. Names with a
    // subfolder are accepted.
    if (! file.existsAsFile() || ! file.isAChildOf (themesFolder))
        file = themesFolder.getChildFile (juce::String (settings::lastTheme.defaultValue) + ".xml");
    codeEditor.loadTheme (file);
}

// The theme is applied in any case, but remembered only when it lies in the themes folder and
// there are user settings to write to.
void ScriptIdeWindow::chooseStyle (const juce::File& themeFile)
{
    codeEditor.loadTheme (themeFile);
    if (block.appProperties == nullptr || ! themeFile.isAChildOf (themesFolder))
        return;
    // Stores the form loadTheme() expects: "dark/blue.xml" below the themes folder becomes
    // "dark/blue". Forward slashes keep the name the same on every platform.
    if (auto* user = block.appProperties->getUserSettings())
        settings::lastTheme.set (*user, themeFile.withFileExtension ({}).getRelativePathFrom (themesFolder).replaceCharacter ('\\', '/'));
}

//==============================================================================
juce::Component& ScriptIdeWindow::getTabContent (int i) noexcept
{
    if (i == parametersTab)
        return parametersPane;
    if (i == guiTab)
        return guiPane;
    // Any other index also gives the code editor, so there is no invalid result.
    return codeEditor;
}

bool ScriptIdeWindow::isTabPoppedOut (int i) const noexcept
{
    return (i == parametersTab && parametersPane.isPoppedOut()) || (i == guiTab && guiPane.isPoppedOut());
}

// Starts at i and moves by step until it meets a tab that is not popped out, wrapping at both
// ends. The code tab cannot pop out, so a step of 1 or -1 finds a tab within three tries.
int ScriptIdeWindow::availableTab (int i, int step) const noexcept
{
    for (int n = 0; n < 3; ++n)
    {
        // The remainder of a negative number is negative in C++, hence the added 3: -1 becomes 2,
        // and 3 becomes 0.
        i = ((i % 3) + 3) % 3;
        if (! isTabPoppedOut (i))
            return i;
        i += step;
    }
    return codeTab;
}

void ScriptIdeWindow::showTab (int i)
{
    // Searches backwards from the last tab: with the GUI pane popped out, -1 shows the parameters,
    // and with both panes out, the code.
    if (i < 0)
        showExactTab (availableTab (guiTab, -1));
    else if (i > guiTab)
        showExactTab (codeTab);
    else
        showExactTab (availableTab (i, 1));
}

void ScriptIdeWindow::showNextTab()
{
    showExactTab (availableTab (currentTab + 1, 1));
}

void ScriptIdeWindow::showPreviousTab()
{
    showExactTab (availableTab (currentTab - 1, -1));
}

// Switches without asking whether the tab is popped out; callers pick the index through
// availableTab() or pass the code tab.
void ScriptIdeWindow::showExactTab (int i)
{
    // Hiding comes before showing, so choosing the tab that is already current leaves it visible.
    getTabContent (currentTab).setVisible (false);
    currentTab = i;
    block.ide.currentTab = i;
    getTabContent (i).setVisible (true);

    if (i == parametersTab)
    {
        parameterPanel.refreshValues();
        parameterPanel.refreshNames();
    }
    else if (i == guiTab)
    {
        guiPanel.repaint();
    }
    else
    {
        // Only a request: refresh() grabs the focus on a later tick, once the editor is showing in
        // a focused window.
        focusCodeEditor = true;
    }

    layOut();
    bottomPane.scrollLogToEnd();
    // Ticks and the active state of the edit and find commands depend on currentTab.
    commands.commandStatusChanged();
}

//==============================================================================
void ScriptIdeWindow::tabClicked (ScriptTabButton& tab)
{
    // The tab of a popped-out pane brings that pane's window forward; showTab() would pass over it
    // to another tab.
    if (&tab == tabButtons[parametersTab].get() && parametersPane.isPoppedOut())
        parametersPane.getPopout()->toFront (true);
    else if (&tab == tabButtons[guiTab].get() && guiPane.isPoppedOut())
        guiPane.getPopout()->toFront (true);
    else
        showTab (&tab == tabButtons[parametersTab].get() ? parametersTab : &tab == tabButtons[guiTab].get() ? guiTab : codeTab);
}

void ScriptIdeWindow::tabDoubleClicked (ScriptTabButton& tab)
{
    if (&tab == tabButtons[parametersTab].get())
        togglePaneOut (parametersPane);
    else if (&tab == tabButtons[guiTab].get())
        togglePaneOut (guiPane);
    else if (auto* editor = block.getActiveEditor())
        editor->postCommandMessage (1);
}

void ScriptIdeWindow::togglePaneOut (Dockable& pane)
{
    if (pane.isPoppedOut())
        pane.popIn();
    else
        pane.popOut (block.ide.popoutPosition, block.ide.windowsOnTop);
}

void ScriptIdeWindow::paneDockChanged (Dockable& pane)
{
    const int tab = &pane == &parametersPane ? parametersTab : guiTab;
    if (pane.isPoppedOut())
    {
        // showExactTab() hides only the current tab's content, so the pane that has left is hidden
        // here whichever tab was current.
        pane.setVisible (false);
        showTab (codeTab);
    }
    else
    {
        showTab (tab);
    }
}

//==============================================================================
void ScriptIdeWindow::applyFlags()
{
    const auto& ide = block.ide;
    bottomPane.setLogVisible (ide.logVisible);
    bottomPane.setPromptVisible (ide.promptVisible);
    bottomPane.setVisible (ide.logVisible || ide.promptVisible);
    splitter.setVisible (ide.logVisible);
}

void ScriptIdeWindow::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void ScriptIdeWindow::resized()
{
    layOut();
}

// Places everything from the block's flags and the current tab, then writes the resulting sizes
// back to the block.
void ScriptIdeWindow::layOut()
{
    const int w = getWidth(), h = getHeight();
    // The constructor gets here through showTab() before the window has a size. Returning early
    // keeps the stored split and size from being overwritten with zeros.
    if (w <= 0 || h <= 0)
        return;

    const bool menuShown = block.isMenuShown();
    const int menuH = menuShown ? menuHeight : 0;
    menuBar.setVisible (menuShown);
    menuBar.setBounds (0, 0, w, menuH);
    for (int i = 0; i < 3; ++i)
    {
        tabButtons[i]->setVisible (menuShown);
        // Right-aligned in tab order: a width of 600 puts the buttons at 411, 474 and 537.
        tabButtons[i]->setBounds (w - 3 * tabWidth + i * tabWidth, 0, tabWidth, menuH);
        // The menu bar spans the full width and would otherwise cover the buttons.
        tabButtons[i]->toFront (false);
    }

    auto& content = getTabContent (currentTab);
    auto& ide = block.ide;
    if (ide.logVisible)
    {
        juce::Component* items[] = { &content, &splitter, &bottomPane };
        layout.layOutComponents (items, 3, 0, menuH, w, h - menuH, true, true);
        // The log takes whatever the layout left over.
        bottomPane.setBounds (0, bottomPane.getY(), w, h - bottomPane.getY());
        // Measured without the menu's height. The branch without a log leaves this value alone, so
        // the split is still there when the log comes back.
        ide.splitPosition = (int) layout.getItemCurrentAbsoluteSize (0);
    }
    else
    {
        // With neither log nor prompt the bottom pane gets height 0 and the content reaches the
        // lower edge.
        const int promptH = ide.promptVisible ? BottomPane::promptHeight : 0;
        content.setBounds (0, menuH, w, h - menuH - promptH);
        bottomPane.setBounds (0, h - promptH, w, promptH);
    }

    ide.editorWidth = w;
    ide.editorHeight = h;
}

// Runs when the block's menu setting changes, also from outside this window, so the layout and the
// "Menu Bar Visible" tick follow it.
void ScriptIdeWindow::valueChanged (juce::Value&)
{
    layOut();
    commands.commandStatusChanged();
}

//==============================================================================
void ScriptIdeWindow::refresh()
{
    if (block.takeLogChanged())
        bottomPane.showLog (block.getHost().getLog());

    if (block.takeParameterPanelRefresh())
        parameterPanel.refreshValues();

    // Only within a window that has the focus already (as the X server has it too): taking it
    // would take it from another window, the main window when the project reopened this one.
    if (focusCodeEditor && codeEditor.isShowing() && getTopLevelComponent()->hasKeyboardFocus (true)
        && getPeer() != nullptr && getPeer()->isFocused())
    {
        // Cleared only once the focus is really taken; until then the request waits from tick to
        // tick.
        focusCodeEditor = false;
        codeEditor.grabKeyboardFocus();
    }

    // The unsigned subtraction stays right when the millisecond counter wraps: an edit at
    // 4294967200 and a tick at 100 are 196 ms apart, so a pause of 300 is not over yet.
    // compileNow() clears the modified flag, which limits this to one compile per pause.
    if (block.ide.liveMode && codeEditor.isModified()
        && juce::Time::getMillisecondCounter() - lastEdit >= (juce::uint32) livePauseMilliseconds)
        compileNow();
}

// Every insertion or deletion starts the live mode pause again, whether typed or made by replacing
// the whole text.
void ScriptIdeWindow::codeChanged()
{
    lastEdit = juce::Time::getMillisecondCounter();
    setCompileButtonShown (true);
}

void ScriptIdeWindow::setCompileButtonShown (bool shown)
{
    bottomPane.getCompileButton().setVisible (shown);
}

void ScriptIdeWindow::storeScriptText()
{
    block.getHost().setScriptText (document.getAllContent());
}

// Clearing the modified flag keeps live mode from compiling the same text again. The button is
// hidden whatever the compile's outcome and returns with the next edit.
void ScriptIdeWindow::compileNow()
{
    codeEditor.setModified (false);
    block.compileScript (document.getAllContent());
    setCompileButtonShown (false);
}

//==============================================================================
bool ScriptIdeWindow::loadScriptFile (const juce::File& file)
{
    // The file is read in full before the document is touched, so a failure leaves the current
    // code as it was.
    const auto read = ScriptFiles::readScript (file);
    if (! read.wasOk())
    {
        block.getHost().addLog (read.result.getErrorMessage());
        return false;
    }

    // The undo history is kept, unlike in finishWithDataFolder(), so Undo can bring back the
    // previous script.
    document.replaceAllContent (read.text);
    showTab (codeTab);
    compileNow();
    return true;
}

bool ScriptIdeWindow::saveScriptFile (const juce::File& file)
{
    // Line ends are first brought to a single LF, then written as CR LF. JUCE writes to a
    // temporary file and swaps it in, so a failed write does not leave a half-written script.
    // Saving neither compiles nor clears the modified flag.
    if (file.replaceWithText (document.getAllContent().replace ("\r\n", "\n"), false, false, "\r\n"))
        return true;
    block.getHost().addLog ("the script could not be written to \"" + file.getFullPathName() + "\"");
    return false;
}

void ScriptIdeWindow::chooseFileToOpen()
{
    // The dialog runs asynchronously, so the chooser must outlive this call and is kept as a
    // member. Opening another dialog replaces it.
    fileChooser = std::make_unique<juce::FileChooser> ("Open", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                       "*.lua", nativeFileDialogs);
    // The window may be gone by the time the callback runs; the safe pointer is null then. A
    // cancelled dialog gives an empty File, which is ignored as well.
    juce::Component::SafePointer<ScriptIdeWindow> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe] (const juce::FileChooser& chooser)
    {
        if (safe != nullptr && chooser.getResult() != juce::File())
            safe->loadScriptFile (chooser.getResult());
    });
}

void ScriptIdeWindow::chooseFileToSave()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Save", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                       "*.lua", nativeFileDialogs);
    juce::Component::SafePointer<ScriptIdeWindow> safe (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safe] (const juce::FileChooser& chooser)
    {
        // Here too, a closed window or a cancelled dialog means nothing is written.
        if (safe != nullptr && chooser.getResult() != juce::File())
            safe->saveScriptFile (chooser.getResult());
    });
}

void ScriptIdeWindow::restoreKeyMappings()
{
    const auto prefs = block.getLuaFolder().getFolder().getChildFile ("prefs.xml");
    // Without the file the default keys simply stay, and nothing is logged.
    if (! prefs.existsAsFile())
        return;

    const auto restored = ScriptFiles::restoreKeyMappings (prefs, *commands.getKeyMappings());
    if (restored.failed())
        block.getHost().addLog ("the key mappings were not restored: " + restored.getErrorMessage());
}

//==============================================================================
juce::StringArray ScriptIdeWindow::getMenuBarNames()
{
    // The positions are the menuIndex values that getMenuForIndex() switches on.
    return { "File", "Edit", "Build", "View", "Help" };
}

// Adds subfolders first, then the files. nextId is shared by the whole recursion, so ids stay
// unique across submenus: starting at 5000, a subfolder with two scripts takes 5000 and 5001, and
// the first file beside it gets 5002.
void ScriptIdeWindow::addFolderItems (juce::PopupMenu& menu, const juce::File& folder, const juce::String& pattern,
                                      int& nextId, int depth)
{
    // A folder linked into itself ends here.
    if (depth > maxMenuFolderDepth)
        return;

    for (const auto& sub : sortedChildren (folder, juce::File::findDirectories, "*"))
    {
        juce::PopupMenu subMenu;
        addFolderItems (subMenu, sub, pattern, nextId, depth + 1);
        // A folder with no matching file at any listed level gets no entry.
        if (subMenu.getNumItems() > 0)
            menu.addSubMenu (sub.getFileName(), subMenu);
    }
    for (const auto& file : sortedChildren (folder, juce::File::findFiles, pattern))
    {
        menuFiles[nextId] = file;
        menu.addItem (nextId++, file.getFileNameWithoutExtension());
    }
}

// Builds the menu anew on each request, so scripts and themes added to the folders meanwhile
// appear.
juce::PopupMenu ScriptIdeWindow::getMenuForIndex (int menuIndex, const juce::String&)
{
    using C = ScriptIdeCommands;
    juce::PopupMenu menu;
    auto* cm = &commands;

    switch (menuIndex)
    {
        case 0:
        {
            menu.addCommandItem (cm, C::newScript);
            menu.addCommandItem (cm, C::open);
            menu.addCommandItem (cm, C::saveAs);
            // Removes only the ids from 5000 up to 5999, leaving the style entries usable. Without
            // this, ids from an earlier, longer listing would still lead to files.
            menuFiles.erase (menuFiles.lower_bound (firstSampleId), menuFiles.lower_bound (firstStyleId));
            juce::PopupMenu samples;
            int nextId = firstSampleId;
            addFolderItems (samples, block.getLuaFolder().getExamplesFolder(), "*.lua", nextId);
            menu.addSubMenu ("Sample scripts", samples);
            break;
        }
        case 1:
            // The edit commands are registered under lower-case names, so the menu passes its own
            // labels.
            menu.addCommandItem (cm, C::undo, "Undo");
            menu.addCommandItem (cm, C::redo, "Redo");
            menu.addSeparator();
            menu.addCommandItem (cm, C::cut, "Cut");
            menu.addCommandItem (cm, C::copy, "Copy");
            menu.addCommandItem (cm, C::paste, "Paste");
            menu.addSeparator();
            menu.addCommandItem (cm, C::findSelected);
            menu.addCommandItem (cm, C::findNext);
            menu.addCommandItem (cm, C::findPrevious);
            break;
        case 2:
            menu.addCommandItem (cm, C::compileNow);
            menu.addCommandItem (cm, C::stackDump);
            menu.addCommandItem (cm, C::clearLog);
            menu.addCommandItem (cm, C::liveMode);
            break;
        case 3:
        {
            menu.addCommandItem (cm, C::showCode);
            menu.addCommandItem (cm, C::showParameters);
            menu.addCommandItem (cm, C::showCustomGui);
            menu.addSeparator();
            menu.addCommandItem (cm, C::menuBarVisible);
            menu.addCommandItem (cm, C::promptVisible);
            menu.addCommandItem (cm, C::logVisible);
            menu.addSeparator();
            // Style ids are the highest in the map, so everything from firstStyleId on goes.
            menuFiles.erase (menuFiles.lower_bound (firstStyleId), menuFiles.end());
            juce::PopupMenu styles;
            int nextId = firstStyleId;
            addFolderItems (styles, themesFolder, "*.xml", nextId);
            menu.addSubMenu ("Syntax highlighting styles", styles);
            break;
        }
        case 4:
            menu.addCommandItem (cm, C::luaReference);
            menu.addCommandItem (cm, C::apiReference);
            break;
        default:
            break;
    }
    return menu;
}

void ScriptIdeWindow::menuItemSelected (int menuItemID, int)
{
    const auto found = menuFiles.find (menuItemID);
    // Only sample and style items have an entry here; command items are carried out by the command
    // manager.
    if (found == menuFiles.end())
        return;
    // A copy, which stays valid even if getMenuForIndex() erases the entry.
    const auto file = found->second;
    if (menuItemID >= firstStyleId)
        chooseStyle (file);
    else
        loadScriptFile (file);
}

//==============================================================================
void ScriptIdeWindow::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    ids.addArray (ScriptIdeCommands::allCommands());
}

void ScriptIdeWindow::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    using C = ScriptIdeCommands;
    // Must come first, as it resets the flags that the switch then adjusts. Commands without a
    // case, such as paste, stay active and unticked.
    ScriptIdeCommands::describe (id, info);

    const bool code = currentTab == codeTab;
    const bool selected = ! codeEditor.getHighlightedRegion().isEmpty();
    auto& undoManager = document.getUndoManager();

    switch (id)
    {
        case C::liveMode:       info.setTicked (block.ide.liveMode); break;
        case C::findSelected:   info.setActive (code && selected); break;
        case C::findNext:
        // searchText is empty until "Find Selected" has run once, so there is nothing to repeat
        // before that.
        case C::findPrevious:   info.setActive (code && searchText.isNotEmpty()); break;
        case C::showCode:       info.setTicked (currentTab == codeTab); break;
        case C::showParameters: info.setTicked (currentTab == parametersTab); break;
        case C::showCustomGui:  info.setTicked (currentTab == guiTab); break;
        case C::logVisible:     info.setTicked (block.ide.logVisible); break;
        case C::promptVisible:  info.setTicked (block.ide.promptVisible); break;
        case C::menuBarVisible: info.setTicked (block.isMenuShown()); break;
        case C::cut:
        case C::copy:           info.setActive (code && selected); break;
        case C::undo:           info.setActive (code && undoManager.canUndo()); break;
        case C::redo:           info.setActive (code && undoManager.canRedo()); break;
        default: break;
    }
}

// Returns true for every command listed here, even when its action could not be completed, and
// false for an unknown id.
bool ScriptIdeWindow::perform (const InvocationInfo& invocation)
{
    using C = ScriptIdeCommands;
    auto& host = block.getHost();
    auto& ide = block.ide;

    switch (invocation.commandID)
    {
        case C::compileNow:     compileNow(); break;
        case C::stackDump:      host.stackDump(); break;
        // Only flips the flag. If the code was changed longer ago than the pause, the next timer
        // tick compiles it.
        case C::liveMode:       ide.liveMode = ! ide.liveMode; break;
        case C::findSelected:
            // Kept in the member, so "Find Next" and "Find Previous" go on with this text after
            // the selection has moved.
            searchText = document.getTextBetween (codeEditor.getSelectionStart(), codeEditor.getSelectionEnd());
            codeEditor.find (searchText, true);
            break;
        case C::findNext:       codeEditor.find (searchText, true); break;
        case C::findPrevious:   codeEditor.find (searchText, false); break;
        case C::showCode:       showTab (codeTab); break;
        case C::showParameters: showTab (parametersTab); break;
        case C::showCustomGui:  showTab (guiTab); break;
        case C::showNext:       showNextTab(); break;
        case C::showPrevious:   showPreviousTab(); break;
        case C::open:           chooseFileToOpen(); break;
        case C::saveAs:         chooseFileToSave(); break;
        case C::luaReference:   openReference (juce::URL (luaManualAddress)); break;
        case C::apiReference:
        {
            const auto reference = block.getLuaFolder().getFolder().getChildFile ("doc/index.html");
            if (reference.existsAsFile())
                openReference (juce::URL (reference));
            break;
        }
        case C::newScript:
        {
            const auto file = block.getLuaFolder().getDefaultScript();
            const auto read = ScriptFiles::readScript (file);
            if (! read.wasOk())
            {
                host.addLog (read.result.getErrorMessage());
                // An unreadable default script leaves the current code in place, with the reason
                // in the log.
                break;
            }
            document.replaceAllContent (read.text);
            showTab (codeTab);
            compileNow();
            break;
        }
        case C::clearLog:
            host.clearLog();
            // Shows the emptied log at once instead of waiting for the next tick.
            bottomPane.showLog (host.getLog());
            break;
        case C::logVisible:
            ide.logVisible = ! ide.logVisible;
            // Visibility first, then positions; layOut() alone would not show or hide the bottom
            // pane and the splitter.
            applyFlags();
            layOut();
            break;
        case C::promptVisible:
            ide.promptVisible = ! ide.promptVisible;
            applyFlags();
            layOut();
            break;
        case C::menuBarVisible:
            // The menu setting is a property of the block, not one of the ide flags, so it is
            // changed through the block.
            block.setProperty (LuaScriptProcessor::showMenuProperty, ! block.isMenuShown(), true);
            layOut();
            break;
        case C::cut:            codeEditor.cutToClipboard(); break;
        case C::copy:           codeEditor.copyToClipboard(); break;
        case C::paste:          codeEditor.pasteFromClipboard(); break;
        case C::undo:           codeEditor.undo(); break;
        case C::redo:           codeEditor.redo(); break;
        default:                return false;
    }
    // Has ticks and active states read again, since nearly any command can change the tab, a flag,
    // the selection or the undo history.
    commands.commandStatusChanged();
    return true;
}

} // namespace brivota
