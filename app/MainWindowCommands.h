#pragma once

#include <functional>
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/UpdateChecker.h"

/*  The seventeen commands of the main window: the project file commands, the dialogs, the four
    switches kept in the settings file, the four colour themes and the update check.

    The main window is the command target: its getAllCommands, getCommandInfo and perform hand
    over to its MainWindowCommands, which does the work on the window through the Host below.
    Every switch or theme is written to the user settings and saved at once; where the settings
    cannot be opened, those commands do nothing at all.

    Projects: New, Open and the menus' recent and sample projects ask to save first; a project is
    read before anything of the open one is emptied, so Cancel, or a file that is not a project,
    keeps the project, its tabs, presets and undo history. Save and Save As store the tabs first.
    Message thread only. */

namespace brivota
{

class UIRoot;

class MainWindowCommands
{
public:
    enum CommandIDs : juce::CommandID
    {
        openFile = 0x30000,
        saveFile = 0x30001,
        saveFileAs = 0x30002,
        newFile = 0x30003,
        showPluginListWindow = 0x30100,
        showAudioSettings = 0x30200,
        aboutBox = 0x30300,
        doublePrecision = 0x30500,
        splashScreenOnStart = 0x32200,
        setAsTemplate = 0x34200,
        themeCyan = 0x35000,
        themeViolet = 0x35001,
        themeGrey = 0x35002,
        themeCustom = 0x35999,
        mainWindowOnTop = 0x36000,
        pluginWindowsOnTop = 0x37000,
        checkForUpdate = 0x38000
    };

    /** What the commands need of the main window (which implements it). */
    struct Host
    {
        virtual ~Host() = default;

        /** The window (the plug-in edition: its editor): owner of the message boxes and dialogs,
            and what "always on top" moves. */
        virtual juce::Component& getHostWindow() = 0;
        /** The content root with the project; null before it exists and after the quit. */
        virtual UIRoot* getContentRoot() = 0;
        virtual void showPluginList() = 0;
        virtual void showDeviceSettings() = 0;
        /** Switches the device player's precision. */
        virtual void applyDoublePrecision (bool) = 0;
        /** Ticks and names changed: the menu bar fetches them again. */
        virtual void commandsChanged() = 0;
    };

    struct Options
    {
        juce::String applicationName, applicationVersion;
        /** The desktop's own file dialogs where it has them (tests use the program's). */
        bool nativeFileDialogs = true;
        UpdateChecker::Options updateCheck;
        /** Opens an allowed download address (the default browser unless replaced; tests). */
        std::function<void (const juce::URL&)> openAddress;
        /** The plug-in edition: fifteen commands (no template, no main window on top), in its
            order, with "MIDI devices". */
        bool pluginEdition = false;
        /** The precision switch: the plug-in edition keeps it with its own default. */
        const settings::BoolKey* doublePrecisionKey = &settings::doublePrecisionProcessing;
    };

    MainWindowCommands (Host&, juce::ApplicationProperties& settings, Options);
    ~MainWindowCommands();

    /** Replaces the options; a running update check is cancelled. */
    void setOptions (Options);
    const Options& getOptions() const noexcept { return options; }

    //==============================================================================
    // The command target's operations, in the main window's name.

    /** The seventeen identifiers (the plug-in edition's fifteen) in the menus' order of definition. */
    static void getAllCommands (juce::Array<juce::CommandID>&, bool pluginEdition = false);

    /** Name, description, category "General", ticks and default keys; any other identifier
        leaves the info as it is. */
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&);

    /** Runs one of the edition's commands (true), then tells the host; false for any other. */
    bool perform (juce::CommandID);

    //==============================================================================
    // Projects, also for the menus, the dropped files and the start-up.

    /** Asks to save the project when it changed; then, unless the user cancelled, empties the
        project. */
    void newProject();

    /** Asks to save, then lets the user choose a project file and opens it. */
    void openProjectChosenByUser();

    /** Asks to save, then opens the file (unnamed: a sample project, which a later Save does
        not overwrite). */
    void askToSaveThenOpen (const juce::File&, bool unnamed);

    /** Opens a project file: read first, the open project emptied only once the file proved to
        be a project; a file that is not one leaves everything as it was and says why. */
    bool openProject (const juce::File&, bool unnamed = false);

    /** Brings the main window to the front with the keyboard focus, once the editors a project
        opens with have come up as windows of their own (which the window manager activates as
        they appear). Nothing for a window that is not shown, or for the plug-in's editor. */
    void takeFocusFromReopenedEditors();

    /** Stores the tabs, then saves in place (asking for a file when the project has none), or
        with asNewFile always asking, with a warning before overwriting. */
    void saveProject (bool asNewFile);

    //==============================================================================
    /** The text of the custom theme's restart message, naming the settings file. */
    juce::String getCustomThemeMessage();

    UpdateChecker& getUpdateChecker() noexcept { return *updateChecker; }
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    static constexpr const char* themeChangeTitle = "Theme change";
    static constexpr const char* themeChangeMessage = "Please restart Tessel to see the changes.";

private:
    /** The user settings, opened on first use; null when they cannot be opened. */
    juce::PropertiesFile* openSettings();
    void saveSettings();
    bool toggle (const settings::BoolKey&);
    void chooseTheme (int theme);
    void showAbout();
    void startUpdateCheck();
    void showMessage (const juce::String& title, const juce::String& message);

    Host& host;
    juce::ApplicationProperties& settings;
    Options options;
    std::unique_ptr<UpdateChecker> updateChecker;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainWindowCommands)
    JUCE_DECLARE_NON_COPYABLE (MainWindowCommands)
};

} // namespace brivota
