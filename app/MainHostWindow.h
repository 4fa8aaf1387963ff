#pragma once

#include <functional>
#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/BlocksMenu.h"
#include "app/ContentRootCanvasLink.h"
#include "app/ScriptWindow.h"
#include "app/MainHostWindowLink.h"
#include "app/MainMenuBar.h"
#include "app/MainWindowCommands.h"
#include "app/TrayIcon.h"
#include "editor/MainWindowLink.h"
#include "engine/DeviceManager.h"
#include "engine/GraphDocumentHolder.h"
#include "framework/DocumentWindow.h"
#include "framework/XQueueDispatcher.h"
#include "hosting/HostFormatManager.h"
#include "hosting/MainWindowCanvas.h"
#include "hosting/PluginListWindow.h"

namespace brivota
{

class InternalPluginFormat;
class IOPluginFormat;
class RealtimeAudioThread;
class UIRoot;

/** The standalone program's one top-level window. It owns the devices, the plug-in formats
    with the thumbnail maker, the list of known plug-ins and blocks (external plug-ins, the
    built-in blocks and the device nodes), the "Available Plugins" window and the content root,
    which owns the project.

    Made hidden by the application; the start-up steps build its content (createUIObjects),
    fill the list (loadPlugins), apply the global options, show it (attachListeners and
    setVisible) and open the start-up project. It follows the project with its title, takes
    project and plug-in files dropped onto it, opens the devices dialog, and quits in order:
    the project is stored and saved if the user wants, editor windows and dialogs are closed
    (again every 500 ms while any is left), the devices released and the content deleted.

    It is the command target of the seventeen commands and the model of the menu bar, handing
    both over to its MainWindowCommands and MainMenuBar, and it owns the tray icon
    (TaskbarComponent): without a tray, minimising iconifies the window instead of hiding it.

    It is what the canvas, the content root's bars and the bus-layout window ask for the main
    window. Message thread, except loadPlugins (the start-up's step thread). */
class MainHostWindow : public DocumentWindow,
                       public juce::MenuBarModel,
                       public juce::ApplicationCommandTarget,
                       public juce::ChangeListener,
                       public juce::FileDragAndDropTarget,
                       public MainWindowLink,
                       public MainHostWindowLink,
                       public ContentRootCanvasLink,
                       public ScriptWindow,
                       private MainWindowCommands::Host,
                       private TrayIcon::Owner,
                       private DeviceManager::ErrorListener
{
public:
    using TaskbarComponent = TrayIcon;

    static constexpr int minimumWidth = 800, minimumHeight = 600;
    static constexpr int maximumWidth = 10000, maximumHeight = 10000;
    /** How long the start-up waits for a loaded project's graph to be ready. */
    static constexpr int graphWaitMilliseconds = 10000;
    /** Rounds of the quit while editor windows or dialogs are still closing. */
    static constexpr int quitRetryMilliseconds = 500;

    /** Devices: the program's own DeviceManager unless another is given (tests). */
    MainHostWindow (juce::ApplicationProperties& settings, juce::ApplicationCommandManager& commandManager,
                    std::unique_ptr<DeviceManager> devices = {});
    ~MainHostWindow() override;

    //==============================================================================
    // Start-up

    /** Asks for the audio-input and storage permissions (granted at once here), then restores
        the devices from "audioDeviceState". */
    void requestPermissions();

    /** Restores the devices from "audioDeviceState" (the default devices when missing or not a
        "DEVICESETUP"), with 256 input channels when input was granted. */
    void restoreAudioDeviceState (bool inputGranted);

    /** Builds the content root and hooks it to the devices and the project. */
    void createUIObjects();

    /** Start-up step 3 (step thread): formats, the saved list, device nodes, built-in blocks. */
    void loadPlugins();

    /** Posts applyGlobalProperties to the message thread. */
    void postGlobalProperties();

    /** Always on top, precision, the canvas's connectors and wires, the command bar, the title
        bar, from the user settings. */
    void applyGlobalProperties();

    /** The known list tells its listeners at once (which saves it). */
    void refreshPluginList();

    /** Listens to the devices and the known list from now on, and lets the list announce
        itself. */
    void attachListeners();

    /** Opens the project named by the first argument that is an existing file (relative to the
        working folder), else the template, else the newest recent project. ready is called
        once the opened project's graph runs (at most graphWaitMilliseconds later, logged when
        the wait runs out), at once when nothing is opened; from any thread. */
    void openStartupDocument (const juce::StringArray& arguments, std::function<void()> ready);

    /** The project a start with these arguments opens; none when nothing fits. */
    juce::File chooseStartupDocument (const juce::StringArray& arguments);

    /** When no audio device is open: the alert, then the devices dialog. */
    void warnIfNoAudioDevice();

    /** Title of the alert that tells an error of the devices (a JACK server that stopped). */
    static constexpr const char* deviceErrorTitle = "Audio and MIDI devices";

    /** Builds the Blocks menu from the internal types and the known list. */
    void buildBlocksMenu();

    //==============================================================================
    // Projects

    /** Loads a project file, emptying the content root only once the file proved to be a
        project: a file that is not one leaves everything as it was and says why. */
    void openProject (const juce::File& file);

    /** The seventeen commands, and the five menus. */
    MainWindowCommands& getCommands() noexcept { return *commands; }
    MainMenuBar& getMenus() noexcept { return *menus; }

    /** The tray icon (which shows itself only where the desktop has a tray). */
    TaskbarComponent* getTaskbarIcon() const noexcept { return taskbarIcon.get(); }

    //==============================================================================
    // Quitting

    /** Stores the tabs, asks to save changes, then quits; Cancel keeps everything. */
    void saveAndQuit();

    /** Closes editor windows and dialogs, then releases the devices and the content. With
        editor windows or dialogs open it tries again quitRetryMilliseconds later. */
    void tryToQuitApplication (bool quit);

    /** Disconnects the engine from every device. */
    void releaseDevices();

    /** How the quit ends the program (JUCE's quit unless replaced; tests). */
    std::function<void()> quitApplication;

    bool isQuittingNow() const noexcept { return isQuitting; }
    bool isClosedNow() const noexcept { return isClosed; }

    //==============================================================================
    // Dialogs and options

    void showAudioSettings() override;
    void showPluginListWindow() override;

    /** The "doublePrecisionProcessing" setting (false without settings). */
    bool isDoublePrecisionProcessing();
    void setDoublePrecisionProcessing (bool);

    //==============================================================================
    // The block list

    /** The block or plug-in of a Blocks menu item; an empty description for any other id. */
    juce::PluginDescription getChosenType (int itemId) override;

    /** Creates the first known type of exactly that name at a canvas point, on the level the
        canvas shows; nothing (false) without a match or a content root. */
    bool addBlockByName (const juce::String& name, juce::Point<int> position);

    // What the graph functions exported for scripts ask.
    UIRoot* getScriptContentRoot() override { return uiRoot.get(); }
    bool addScriptBlock (const juce::String& name, juce::Point<int> position) override { return addBlockByName (name, position); }
    juce::ApplicationCommandManager* getScriptCommandManager() override { return &commandManager; }
    juce::Rectangle<int> getScriptWindowArea() override { return getLocalBounds(); }

    /** Makes the editor thumbnail of one built-in block (message thread). */
    void makeBlockThumbnail (const juce::PluginDescription&);

    /** Descriptions a thumbnail task was posted for at the last loadPlugins, in order, then
        those of known blocks whose thumbnail was found not to decode. */
    const juce::StringArray& getThumbnailRequests() const noexcept { return thumbnailRequests; }

    //==============================================================================
    UIRoot* getUIRoot() const noexcept { return uiRoot.get(); }
    DeviceManager& getDeviceManager() noexcept { return *deviceManager; }
    juce::KnownPluginList& getKnownPluginList() noexcept { return knownPluginList; }
    HostFormatManager& getFormatManager() noexcept { return formatManager; }
    const juce::Array<juce::PluginDescription>& getInternalTypes() const noexcept { return internalTypes; }
    BlocksMenu& getBlocksMenu() noexcept { return blocksMenu; }
    PluginListWindow* getPluginListWindow() const noexcept { return pluginListWindow.get(); }
    juce::ApplicationProperties& getSettings() noexcept { return settings; }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    const juce::StringArray& getMidiInputNames() const noexcept { return midiInputNames; }
    const juce::StringArray& getMidiOutputNames() const noexcept { return midiOutputNames; }

    //==============================================================================
    void resized() override;
    void moved() override;
    void closeButtonPressed() override;
    void minimiseButtonPressed() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragEnter (const juce::StringArray&, int, int) override {}
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray&) override {}
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Files dropped that are not one project: the plug-ins they hold are added to the known
        list and the first five types found created at the point (content-root coordinates). */
    void scanDroppedFiles (const juce::StringArray& files, juce::Point<int> contentPoint);

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    // What the canvas asks.
    void menusChanged() override { menuItemsChanged(); }
    juce::PopupMenu getBlockMenu() override;

    // What the bus-layout window asks.
    UIRoot* getLinkedContentRoot() const override { return uiRoot.get(); }

    void storeWindowBounds() override;

private:
    class AsyncQuitRetrier;
    class GraphLoadedWaiter;

    void saveAudioDeviceState();
    /** What the quit releases once no editor window or dialog is left. */
    void releaseEverything();
    void updateTitle();
    void knownPluginListChanged();
    void deviceNodesChanged();
    void removeKnownTypesWhere (const std::function<bool (const juce::PluginDescription&)>&);
    void postThumbnailTask (const juce::PluginDescription&);
    /** Posts a task that makes the block's thumbnail again when its file does not decode. */
    void postThumbnailRepair (const juce::PluginDescription&);
    void deletePluginListWindow();
    void saveSettingsNow();
    void deviceErrorReported (const juce::String& message) override;

    // What the commands ask.
    juce::ResizableWindow& getHostWindow() override { return *this; }
    UIRoot* getContentRoot() override { return uiRoot.get(); }
    void showPluginList() override { showPluginListWindow(); }
    void showDeviceSettings() override { showAudioSettings(); }
    void applyDoublePrecision (bool d) override { setDoublePrecisionProcessing (d); }
    void commandsChanged() override { menuItemsChanged(); }

    // What the tray icon asks.
    void showFromTray() override;
    void hideFromTray() override;
    void minimiseFromTray() override;
    void quitFromTray() override;
    void trayAvailabilityChanged (bool docked) override;
    bool isTrayDocked() const noexcept;

    bool isClosed = false;
    juce::ApplicationCommandManager& commandManager;
    juce::ApplicationProperties& settings;
    HostFormatManager formatManager;
    BlocksMenu blocksMenu;
    std::unique_ptr<UIRoot> uiRoot;
    std::unique_ptr<DeviceManager> deviceManager;
    juce::StringArray midiInputNames, midiOutputNames;
    InternalPluginFormat* internalFormat = nullptr;
    IOPluginFormat* ioFormat = nullptr;
    juce::Array<juce::PluginDescription> internalTypes;
    juce::KnownPluginList knownPluginList;
    std::unique_ptr<PluginListWindow> pluginListWindow;
    bool isQuitting = false;
    bool playerRegistered = false;
    bool blocksMenuBuilt = false;
    juce::StringArray thumbnailRequests;
    std::unique_ptr<GraphLoadedWaiter> graphLoadedWaiter;
    std::unique_ptr<RealtimeAudioThread> realtimeAudioThread;
    std::unique_ptr<MainWindowCommands> commands;
    std::unique_ptr<MainMenuBar> menus;
    std::unique_ptr<TaskbarComponent> taskbarIcon;
    // What the X server sent is handled when it comes, not at the next pointer move: a closed
    // menu, drag image or dialog would leave its picture on the window otherwise (the
    // application holds one too, from its start).
    XQueueDispatcher xQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainHostWindow)
};

} // namespace brivota
