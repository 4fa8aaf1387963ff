#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/MainHostWindowLink.h"
#include "app/MainWindowCommands.h"
#include "app/ScriptWindow.h"
#include "app/MainMenuBar.h"
#include "editor/MainWindowLink.h"
#include "app/ContentRootCanvasLink.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/KnobLookAndFeel.h"
#include "framework/XQueueDispatcher.h"
#include "hosting/PluginListWindow.h"

namespace brivota
{

class MainHostWindow;
class TesselAudioProcessor;
class UIRoot;
class IOPluginFormat;
class InternalPluginFormat;

namespace plugin
{

/** A thread that runs one stored function (set before it starts). */
class LambdaThread : public juce::Thread
{
public:
    LambdaThread() : juce::Thread ("LambdaThread") {}
    ~LambdaThread() override { stopThread (-1); }

    std::function<void()> function;
    void run() override
    {
        if (function != nullptr)
            function();
    }
};

/** The plug-in edition's main window: the standalone's content root, menus and block browser
    inside the host's window, over the processor's project and devices. The host makes it with
    createEditor and deletes it when it closes its window; the processor lives on meanwhile.

    The first editor of the process fills the process-wide catalogue (known list, block
    descriptions) and Blocks menu: its start-up thread prepares them without touching the shared
    objects, and they are swapped in on the message thread. Closing the editor while that thread
    runs stops it at once: its wait for the message thread gives up when it is told to exit.

    A host may make the editor on a thread of its own (holding the message thread's lock) and
    size it there before it shows it: its listeners, start-up thread and script registration
    start only once it is on the message thread (startOnTheMessageThread), and a resize from
    another thread takes the message thread's lock.

    Message thread, except finishStartup and loadPlugins (startupThread). */
class MainHostWindow : public juce::AudioProcessorEditor,
                       public juce::MenuBarModel,
                       public juce::ApplicationCommandTarget,
                       public juce::ChangeListener,
                       public juce::FileDragAndDropTarget,
                       public MainHostWindowLink,
                       public ScriptWindow,
                       public MainWindowLink,
                       public ContentRootCanvasLink,
                       public MainWindowCommands::Host
{
public:
    static constexpr int minimumWidth = 800, minimumHeight = 600;
    static constexpr int maximumWidth = 10000, maximumHeight = 10000;
    static constexpr const char* applicationName = "Brivota Tessel";

    explicit MainHostWindow (TesselAudioProcessor&);
    ~MainHostWindow() override;

    //==============================================================================
    /** Listeners, the start-up thread and the script registration: at once when made on the
        message thread, else when first shown on it. Once. */
    void startOnTheMessageThread();
    bool hasStarted() const noexcept { return started; }

    void createUIObjects();
    void applyGlobalProperties();
    /** startupThread's work: loadPlugins, then (on the message thread's lock) the swap of the
        prepared catalogue, the listeners, the right panel and the Blocks menu. */
    void finishStartup();

    /** What loadPlugins prepares for the shared objects. */
    struct Catalogue
    {
        juce::Array<juce::PluginDescription> knownTypes, blockDescriptions, thumbnailsWanted;
        juce::StringArray midiInputs, midiOutputs;
        bool prepared = false;
    };

    /** Prepares the catalogue when the shared one is still empty (the first editor); nothing is
        prepared when told to stop between its steps. */
    void loadPlugins();
    const Catalogue& getPreparedCatalogue() const noexcept { return prepared; }

    /** The catalogue's assembly: the saved list (or none) without device nodes and nameless
        entries, the I/O nodes of the enabled devices and the built-in blocks, "Internal"
        entries of another version pruned, the missing descriptions added (and wanted as
        thumbnails, as are listed built-ins whose thumbnail thumbnailUnreadable finds not to
        decode), sorted by name. shouldStop is asked before each step; true leaves the result
        unprepared. */
    static Catalogue assembleCatalogue (const juce::XmlElement* savedList, const juce::StringArray& midiInputs,
                                        const juce::StringArray& midiOutputs,
                                        const juce::Array<juce::PluginDescription>& ioDescriptions,
                                        const InternalPluginFormat& blocks, const std::function<bool()>& shouldStop,
                                        const std::function<bool (const juce::PluginDescription&)>& thumbnailUnreadable = {});

    /** Message thread: hands a prepared catalogue to the shared objects unless another editor
        filled them first; posts the thumbnail tasks of the new built-ins. */
    void installCatalogue (Catalogue);

    /** Rebuilds the shared Blocks menu from the shared descriptions and known list. */
    void buildBlocksMenu();
    juce::PluginDescription getChosenType (int menuItemId) override;

    // What the canvas and the bus-layout window ask.
    void menusChanged() override { menuItemsChanged(); }
    juce::PopupMenu getBlockMenu() override;
    UIRoot* getLinkedContentRoot() const override { return uiRoot.get(); }

    /** Applies "x y w h" (an "fs" token first is skipped); anything else is ignored. */
    bool restoreWindowBounds (const juce::String& text) override;
    /** Stores the editor's bounds as "x y w h". */
    void storeWindowBounds() override;

    void setMenuBar (juce::MenuBarModel*);
    juce::MenuBarComponent* getMenuBarComponent() const noexcept { return menuBar.get(); }

    void closeEditor();

    //==============================================================================
    void showPluginListWindow() override;
    /** The "MIDI Devices" dialog over the processor's device manager; the state is stored when
        it closes, if the editor still exists. Never a modal loop: the host's message thread
        goes on. */
    void showAudioSettings() override;
    /** Stores the device manager's explicit settings under "pluginAudioDeviceState" (nothing
        when it has none) and removes the wires the device change made illegal. */
    void saveAudioDeviceState();
    static constexpr const char* midiDevicesTitle = "MIDI Devices";
    /** The dialog's background: the window background with red, green and blue scaled. */
    static juce::Colour midiDevicesBackground (juce::Colour windowBackground);

    MainWindowCommands* getCommands() const noexcept { return commands.get(); }
    PluginListWindow* getPluginListWindow() const noexcept { return pluginListWindow.get(); }

    UIRoot* getUIRoot() const noexcept { return uiRoot.get(); }
    TesselAudioProcessor& getProcessor() noexcept { return processor; }
    LambdaThread& getStartupThread() noexcept { return startupThread; }
    bool isClosedNow() const noexcept { return isClosed; }

    /** The opaque main-window handle the canvas hands to the blocks (they only pass it on). */
    brivota::MainHostWindow* asMainWindowHandle() noexcept { return reinterpret_cast<brivota::MainHostWindow*> (this); }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void parentHierarchyChanged() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;
    void menuBarActivated (bool) override {}

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    // What the commands ask of the editor.
    juce::Component& getHostWindow() override { return *this; }
    UIRoot* getContentRoot() override { return uiRoot.get(); }
    void showPluginList() override { showPluginListWindow(); }
    void showDeviceSettings() override { showAudioSettings(); }
    /** The device player records it; rendering follows at the host's next prepareToPlay. */
    void applyDoublePrecision (bool) override;
    void commandsChanged() override;

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragEnter (const juce::StringArray&, int, int) override {}
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray&) override {}
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // What the graph functions exported for scripts ask.
    UIRoot* getScriptContentRoot() override { return uiRoot.get(); }
    bool addScriptBlock (const juce::String& name, juce::Point<int> position) override;
    juce::ApplicationCommandManager* getScriptCommandManager() override { return commandManager; }
    juce::Rectangle<int> getScriptWindowArea() override { return getLocalBounds(); }

    /** The editor's name for the project: "Brivota Tessel", or "x.tqx - Brivota Tessel". */
    static juce::String nameFor (const juce::File& projectFile);

private:
    void devicesChanged();
    void makeBlockThumbnail (const juce::PluginDescription&);
    juce::StringArray enabledMidiInputs();
    juce::StringArray enabledMidiOutputs();

    /** Listens to the device manager, the document and the canvas's undo manager. */
    void listenToParts();

    bool isClosed = false;
    bool started = false;
    std::unique_ptr<UIRoot> uiRoot;
    juce::ApplicationCommandManager* commandManager = nullptr;
    int menuBarHeight = 24;
    std::unique_ptr<juce::MenuBarComponent> menuBar;
    juce::MenuBarModel* menuBarModel = nullptr;
    TesselAudioProcessor& processor;
    std::unique_ptr<PluginListWindow> pluginListWindow;
    bool isClosing = false;
    LambdaThread startupThread;
    // What the X server sent is handled when it comes, not at the next pointer move: made once
    // the editor is on the message thread (the host's run loop gets its descriptor).
    std::unique_ptr<XQueueDispatcher> xQueue;

    std::unique_ptr<MainWindowCommands> commands;
    MainMenuBar menus;
    Catalogue prepared;
    // The shared look-and-feels this editor holds until it closes.
    CustomLookAndFeel* lookAndFeel = nullptr;
    bool holdsLookAndFeels = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainHostWindow)
};

} // namespace plugin
} // namespace brivota
