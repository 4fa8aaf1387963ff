#pragma once

#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/CommandBarItemFactory.h"
#include "app/TabsComponent.h"
#include "editor/ContentRootLink.h"
#include "editor/StructurePanel.h"
#include "engine/GraphHolderDocument.h"
#include "hosting/GraphPresetsHost.h"
#include "hosting/HostFormatManager.h"
#include "hosting/SidePanelContent.h"

namespace brivota
{

class DeviceManager;
class DeviceNodeBinder;
class MultiEditor;
class TitleBarComponent;

/** The content of the main window: owns the project document, the structure canvas, the title
    bar, the left command bar, the tabs (the "Structure" tab with the canvas, then the custom tabs
    with block editors and multi-editors) and the right side panel, and answers what the canvas
    asks of the content root.

    It runs the shell's tab, panel, engine and grid commands; keeps the graph's MIDI device nodes
    bound to the enabled devices whenever the devices, the graph or the document change; carries
    out the document's editor-tab requests whenever the document or the canvas announces a change
    (editors waiting for a tab of their own get one, or the one they have is selected; blocks that
    went lose their tabs and their frames in multi-editors); stores and loads graph presets; and
    grows the main window to fit the editors shown in its tabs.

    Message thread only. */
class UIRoot : public juce::Component,
               public juce::ChangeListener,
               public juce::ComponentListener,
               public juce::Button::Listener,
               public juce::DragAndDropContainer,
               public juce::ApplicationCommandTarget,
               public ContentRootLink,
               public GraphPresetsHost
{
public:
    using NodeID = AudioProcessorGraph::NodeID;

    static constexpr int commandBarWidth = 30;
    static constexpr int titleBarHeight = 30;
    static constexpr int sidePanelWidth = 256;

    /** The right side panel: JUCE's, except that a drag does not dismiss it. */
    class SidePanel : public juce::SidePanel
    {
    public:
        SidePanel() : juce::SidePanel ({}, sidePanelWidth, false) {}
        void mouseDrag (const juce::MouseEvent&) override {}
        void mouseUp (const juce::MouseEvent&) override {}
    };

    /** The commands of the content root. */
    enum CommandIDs
    {
        closeCurrentTab = 0x30400,
        showRightSidePanel = 0x30600,
        renameActiveTab = 0x30740,
        runProcessingEngine = 0x31200,
        showGuiAsTab = 0x31500,
        showGuiAsWindow = 0x31600,
        addCustomTabCommand = 0x31800,
        showLeftCommandBar = 0x32000,
        showStructure = 0x33000,   // then 0x33100 ... 0x33800 for the 2nd to the 9th tab
        showNextTab = 0x33900,
        showPreviousTab = 0x33910,
        useGridCommand = 0x39000
    };

    /** With the host's formats (null: none) the block browser shows the plug-ins' thumbnails. */
    UIRoot (juce::AudioPluginFormatManager& formatManager, juce::KnownPluginList& knownPlugins,
            DeviceManager* deviceManager, juce::ApplicationCommandManager& commandManager,
            juce::ApplicationProperties& appProperties, HostFormatManager* hostFormats = nullptr);

    /** The main window's formats, with their thumbnails. */
    UIRoot (HostFormatManager& formatManager, juce::KnownPluginList& knownPlugins,
            DeviceManager* deviceManager, juce::ApplicationCommandManager& commandManager,
            juce::ApplicationProperties& appProperties)
        : UIRoot (static_cast<juce::AudioPluginFormatManager&> (formatManager), knownPlugins, deviceManager,
                  commandManager, appProperties, &formatManager)
    {
    }

    /** The plug-in edition's content root: over the processor's own project, which it neither
        owns nor attaches to the device player (the host drives the graph). */
    UIRoot (HostFormatManager& formatManager, juce::KnownPluginList& knownPlugins,
            DeviceManager* deviceManager, juce::ApplicationCommandManager& commandManager,
            juce::ApplicationProperties& appProperties, GraphHolderDocument& processorDocument);

    /** Built over a plug-in processor's project (the transport bar has no tempo or timing). */
    bool isPluginEdition() const noexcept { return ownedDocument == nullptr; }
    ~UIRoot() override;

    /** The colour of every tab: the window background with red, green and blue at 62.5 %. */
    static juce::Colour getTabColour (juce::LookAndFeel&);

    //==============================================================================
    /** Empties the content root before another project is read: no custom tabs, no graph
        presets, no block components. */
    void clear();

    /** After a project was read: the canvas's stored layout, the main window's stored bounds,
        the stored custom tabs; then the menus and the preset lists are told. */
    void restoreWindowState();

    /** The project takes the main window's current bounds as its "windowBounds" (a new project,
        or one whose stored bounds could not be used). */
    void storeMainWindowBounds();

    /** Stores the project as a graph preset: a negative index puts it first; with insertAfter it
        goes after the index, otherwise it replaces the preset there; an index at or beyond the
        end stores nothing. The project counts as changed. */
    void storeGraphPreset (const juce::String& name, int index, bool insertAfter) override;

    /** Brings the graph in line with a preset and replaces the custom tabs by the preset's;
        once the graph is rebuilt, every block hears that a project was loaded. Nothing for an
        index outside the presets. */
    void loadGraphPreset (int index) override;

    /** Once the graph read last is rebuilt (or after a while, whatever), every block hears that
        a project was loaded; a later load takes the place of one still waiting. */
    void tellBlocksWhenLoaded();

    /** Binds the graph's MIDI device nodes to the device manager's enabled devices. */
    void bindMidiDevices();

    //==============================================================================
    /** With toggle, hides a showing panel (dismissing modal components first); otherwise shows
        it. The state goes to the setting "isRightPanelVisible". */
    void showRightPanel (bool toggle);

    /** Hides the side panel shown last, if any. */
    void hideLastSidePanel();

    void setLeftCommandBarVisible (bool shouldBeVisible);

    /** The side panel's content, the block browser: it presents the properties of what the
        canvas, the tabs, the blocks, the wires and the multi-editors announce. */
    SidePanelContent* getBlocksPicker() const noexcept { return blocksPicker.get(); }

    SidePanel& getRightPanel() noexcept { return rightPanel; }
    juce::SidePanel* getLastShownSidePanel() const noexcept { return lastShownSidePanel; }

    //==============================================================================
    /** Appends a multi-editor tab named "Custom" and selects it. */
    void addCustomTab();

    /** Closes a tab (-1: the current one); with releaseEditors, editors that no other custom
        tab shows are closed in the document. */
    void closeTab (int index, bool releaseEditors) override;

    /** Removes every custom tab; the structure tab becomes current. */
    void removeCustomTabs();

    /** Puts the node's editor into a new frame of the current multi-editor, centred on the
        position; nothing unless a multi-editor is current and has no frame for the node. */
    void addEditorToCustomTab (NodeID, juce::Point<int> position) override;

    /** Takes the node's frame out of the current multi-editor; the document closes the editor
        when no other custom tab shows it. */
    void removeEditorFromCustomTab (NodeID);

    /** Asks for a tab's new name in the shared rename dialog. */
    void renameTab (int index);

    /** The node's entry in the list of custom tabs (entry i is tab i + 1) when a tab shows its
        editor alone; -1 when none does. */
    int findBlockTab (NodeID) const override;

    /** Whether a multi-editor has a frame for the node. */
    bool isBlockInCustomTab (NodeID) const override;

    void setTabNameForBlock (NodeID, const juce::String& name) override;
    bool isShowingStructureTab() const override;
    void listenToBlock (ProcessingBlockComponent&) override;
    void listenToWire (ConnectorComponent&) override;

    /** Shows the editors waiting for a tab and closes the tabs and frames of removed nodes. */
    void carryOutEditorTabRequests();

    /** Hands the tabs' "TABS" element to the document, which saves it with the project. */
    void storeTabsInDocument();

    /** Refreshes what depends on the nodes with editors: the title bar's list of editors and
        the captions of the current multi-editor's frames. */
    void updateEditorList();

    /** The title bar as a change of the document refreshes it. */
    void refreshTitleBar();

    //==============================================================================
    /** The command bar refilled with the default items of a mode (CommandBarItemFactory). */
    void fillCommandBar (int mode);

    /** Tells the title bar the kind of the tab now current (TabsComponent::TabKind) and sets
        its engine button. */
    void showTabKindInTitleBar (int kind);

    //==============================================================================
    /** The side panel's properties view, which shows the rows of whatever exposer it last heard
        from; none until the side panel exists. */
    void setPropertiesView (juce::ChangeListener* view);
    juce::ChangeListener* getPropertiesView() const noexcept { return propertiesView; }

    /** Makes the properties view hear the broadcaster. */
    void listenForProperties (juce::ChangeBroadcaster&);

    //==============================================================================
    GraphHolderDocument& getDocument() noexcept { return document; }
    AudioProcessorGraph& getGraph() noexcept { return document.getGraph(); }
    StructurePanel& getCanvas() noexcept { return canvas; }
    TabsComponent& getTabs() noexcept { return tabs; }
    TitleBarComponent& getTitleBar() noexcept { return *titleBar; }
    juce::Toolbar& getCommandBar() noexcept { return commandBar; }
    CommandBarItemFactory& getCommandBarFactory() noexcept { return commandBarFactory; }
    juce::KnownPluginList& getKnownPlugins() noexcept { return knownPlugins; }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    juce::ApplicationProperties& getAppProperties() noexcept { return appProperties; }
    DeviceManager* getDeviceManager() const noexcept { return deviceManager; }

    //==============================================================================
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void buttonClicked (juce::Button*) override {}

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

private:
    class ProjectLoadedWait;

    UIRoot (juce::AudioPluginFormatManager&, juce::KnownPluginList&, DeviceManager*, juce::ApplicationCommandManager&,
            juce::ApplicationProperties&, HostFormatManager*, std::unique_ptr<GraphHolderDocument> own,
            GraphHolderDocument* shown);

    void sidePanelShownOrHidden (bool showing);
    bool isAudioRunning() const;
    void showSelectedBlockEditor (bool inWindow);
    void selectTab (int index);

    /** The main window above, as a window; null without one. */
    juce::ResizableWindow* findMainWindow() const;

    /** The main window's bounds from the document's "windowBounds", when usable. */
    void restoreMainWindowBounds();

    /** Grows the main window, keeping its position, so that the tabs' content area is at least
        the size given. */
    void growWindowToFit (int width, int height);

    /** The main window's minimum size leaves room for the multi-editor. */
    void limitWindowFor (const MultiEditor&);

    void openEditorTabs();
    void closeEditorTabsOfRemovedNodes();

    /** Centres a tab's editor in the content area. */
    void centreInContentArea (juce::Component&);

    /** Every node with an editor that no custom tab lists and no multi-editor shows is closed. */
    void releaseUnusedEditors (const juce::Array<NodeID>& candidates);

    bool isListedInEditorTab (NodeID) const;

    /** Installs the side panel's content once, before blocks are shown (they keep it). */
    void setBlocksPicker (std::unique_ptr<SidePanelContent>);

    juce::KnownPluginList& knownPlugins;
    juce::ApplicationCommandManager& commandManager;
    juce::ApplicationProperties& appProperties;

    // Before the tab component and the canvas, which ask for it while they are built.
    juce::ChangeListener* propertiesView = nullptr;

    // Children are deleted in the reverse of this order. The standalone's root owns its
    // project; the plug-in edition's shows the processor's.
    std::unique_ptr<GraphHolderDocument> ownedDocument;
    GraphHolderDocument& document;
    StructurePanel canvas;
    DeviceManager* deviceManager = nullptr;
    std::unique_ptr<DeviceNodeBinder> deviceBinder;
    SidePanel rightPanel;
    std::unique_ptr<TitleBarComponent> titleBar;
    CommandBarItemFactory commandBarFactory { commandManager };
    juce::Toolbar commandBar;
    std::unique_ptr<SidePanelContent> blocksPicker;
    TabsComponent tabs;
    juce::SidePanel* lastShownSidePanel = nullptr;
    juce::TooltipWindow tooltips { this };

    std::unique_ptr<ProjectLoadedWait> projectLoadedWait;
    // How long a load waits for the rebuilt graph before it tells the blocks anyway.
    static constexpr int projectLoadedTimeoutMs = 5000;
    bool sidePanelReportedShowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UIRoot)
};

} // namespace brivota
