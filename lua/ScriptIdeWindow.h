#pragma once

#include <functional>
#include <map>
#include <memory>
#include <juce_gui_extra/juce_gui_extra.h>

#include "framework/SettingsKeys.h"
#include "lua/BottomPane.h"
#include "lua/CustomGuiPanel.h"
#include "lua/DarkSplitter.h"
#include "lua/Dockable.h"
#include "lua/LuaEditor.h"
#include "lua/ParameterPanel.h"
#include "lua/ScriptIdeCommands.h"
#include "lua/ScriptTabButton.h"

namespace brivota
{

class LuaScriptProcessor;

namespace settings
{
/** The syntax theme of a new script IDE, by its name in the Lua folder's "themes" (without
    ".xml"); written when the user chooses a style. */
inline constexpr StringKey lastTheme { "lastTheme", "mono dark" };
} // namespace settings

/** The script IDE of one "LUA Script" block: the code editor, the parameter panel and the
    custom GUI panel as three tabs ("code", "params", "gui"; the last two can pop out into
    windows of their own), a menu bar of commands with key mappings, the log with a one-line Lua
    console and a "Compile" button, syntax themes, sample scripts, opening and saving script
    files, and a live mode that compiles once typing pauses.

    What the user arranges (size, split, tab, flags, font height) is kept in the block; the
    log and the console history in the block's host. Message thread. */
class ScriptIdeWindow : public juce::Component,
                        public juce::MenuBarModel,
                        public juce::ApplicationCommandTarget,
                        private juce::Timer,
                        private ScriptTabButton::Listener,
                        private juce::CodeDocument::Listener,
                        private juce::Value::Listener
{
public:
    enum Tab { codeTab = 0, parametersTab = 1, guiTab = 2 };

    static constexpr int timerMilliseconds = 15;
    /** Live mode compiles once the code has not changed for this long. */
    static constexpr int defaultLivePauseMilliseconds = 300;
    static constexpr int menuHeight = 20, splitterHeight = 8, tabWidth = 63;
    static constexpr int minimumBottomHeight = 44;
    static constexpr int firstSampleId = 5000, firstStyleId = 6000;
    static constexpr const char* luaManualAddress = "https://www.lua.org/manual/5.1/";

    explicit ScriptIdeWindow (LuaScriptProcessor& block);
    ~ScriptIdeWindow() override;

    /** With the Lua data folder there: the host's script again, the "Compile" button hidden,
        the theme of "lastTheme" and the block's code font height. */
    void finishWithDataFolder();

    /** Shows tab i: below 0 the last one, above 2 the first; a popped-out pane's tab gives way
        to the next one shown. */
    void showTab (int i);
    /** The tab after or before the current one that is not popped out. */
    void showNextTab();
    void showPreviousTab();
    int getCurrentTab() const noexcept { return currentTab; }

    /** The code editor's text into the host's script; compiled as the user compiles. */
    void compileNow();
    /** The code editor's text into the host's script, without compiling. */
    void storeScriptText();

    /** Loads a script file into the code editor and compiles it; a file that cannot be read
        as a script changes nothing and says why. Returns whether it was loaded. */
    bool loadScriptFile (const juce::File& file);
    /** Writes the code as UTF-8 with CR LF line ends; false (said in the log) on failure. */
    bool saveScriptFile (const juce::File& file);
    /** Applies a theme file of the themes folder and remembers its name for the next IDE. */
    void chooseStyle (const juce::File& themeFile);

    /** What one timer tick does: the log, the parameter bars, the focus, live mode. */
    void refresh();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int menuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    //==============================================================================
    ScriptIdeCommands& getCommands() noexcept { return commands; }
    juce::MenuBarComponent* getMenuBarComponent() noexcept { return &menuBar; }
    juce::CodeDocument& getDocument() noexcept { return document; }
    LuaEditor& getCodeEditor() noexcept { return codeEditor; }
    BottomPane& getBottomPane() noexcept { return bottomPane; }
    ParameterPanel& getParameterPanel() noexcept { return parameterPanel; }
    CustomGuiPanel& getGuiPanel() noexcept { return guiPanel; }
    Dockable& getParametersPane() noexcept { return parametersPane; }
    Dockable& getGuiPane() noexcept { return guiPane; }
    ScriptTabButton& getTabButton (int i) noexcept { return *tabButtons[(size_t) juce::jlimit (0, 2, i)]; }
    DarkSplitter& getSplitter() noexcept { return splitter; }
    juce::Component& getTabContent (int i) noexcept;
    /** The files behind the "Sample scripts" and "Syntax highlighting styles" items. */
    const std::map<int, juce::File>& getMenuFiles() const noexcept { return menuFiles; }
    const juce::String& getSearchText() const noexcept { return searchText; }

    /** How a chosen file is asked for; the program's own dialog in tests. */
    void setUseNativeFileDialogs (bool useNative) noexcept { nativeFileDialogs = useNative; }
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    /** How the references are opened: the desktop's handler by default (a web address or a
        local file); returns whether it was handed over. */
    std::function<bool (const juce::URL&)> openReference;

    void setLivePause (int milliseconds) noexcept { livePauseMilliseconds = milliseconds; }

private:
    bool isTabPoppedOut (int i) const noexcept;
    int availableTab (int i, int step) const noexcept;
    void showExactTab (int i);
    void layOut();
    void setMenuShown (bool shown);
    void applyFlags();
    void togglePaneOut (Dockable& pane);
    void paneDockChanged (Dockable& pane);
    void loadTheme (const juce::String& name);
    void addFolderItems (juce::PopupMenu& menu, const juce::File& folder, const juce::String& pattern, int& nextId,
                         int depth = 0);
    void chooseFileToOpen();
    void chooseFileToSave();
    void setCompileButtonShown (bool);
    void restoreKeyMappings();

    void timerCallback() override { refresh(); }
    void tabClicked (ScriptTabButton&) override;
    void tabDoubleClicked (ScriptTabButton&) override;
    void codeDocumentTextInserted (const juce::String&, int) override { codeChanged(); }
    void codeDocumentTextDeleted (int, int) override { codeChanged(); }
    void codeChanged();
    void valueChanged (juce::Value&) override;

    LuaScriptProcessor& block;
    ScriptIdeCommands commands { *this };
    juce::MenuBarComponent menuBar { this };
    std::map<int, juce::File> menuFiles;
    juce::CodeDocument document;
    LuaEditor codeEditor { document };
    BottomPane bottomPane;
    ParameterPanel parameterPanel;
    CustomGuiPanel guiPanel;
    Dockable parametersPane { "LUA parameters", parameterPanel };
    Dockable guiPane { "LUA GUI", guiPanel };
    juce::String searchText;
    std::unique_ptr<ScriptTabButton> tabButtons[3];
    int currentTab = 0;
    const juce::File themesFolder;
    juce::StretchableLayoutManager layout;
    DarkSplitter splitter { &layout, 1, false };
    juce::Value showMenuValue;

    bool focusCodeEditor = false;
    juce::uint32 lastEdit = 0;
    int livePauseMilliseconds = defaultLivePauseMilliseconds;
    bool nativeFileDialogs = true;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptIdeWindow)
};

} // namespace brivota
