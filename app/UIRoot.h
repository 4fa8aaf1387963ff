#pragma once

#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/CommandBarItemFactory.h"
#include "app/TabsComponent.h"
#include "editor/ContentRootLink.h"
#include "editor/StructurePanel.h"
#include "engine/GraphHolderDocument.h"

namespace brivota
{

class DeviceManager;
class MultiEditor;
class TitleBarComponent;

/** The content of the main window: owns the project document, the structure canvas and the
    tabs (the "Structure" tab with the canvas, then the custom tabs with block editors and
    multi-editors), and answers what the canvas asks of the content root.

    It carries out the document's editor-tab requests whenever the document or the canvas
    announces a change: editors waiting for a tab of their own get one (or the one they have is
    selected), and blocks that went lose their tabs and their frames in multi-editors.

    Message thread only. */
class UIRoot : public juce::Component,
               public juce::ChangeListener,
               public juce::ComponentListener,
               public juce::Button::Listener,
               public juce::DragAndDropContainer,
               public juce::ApplicationCommandTarget,
               public ContentRootLink
{
public:
    using NodeID = AudioProcessorGraph::NodeID;

    static constexpr int commandBarWidth = 30;
    static constexpr int titleBarHeight = 30;

    UIRoot (juce::AudioPluginFormatManager& formatManager, juce::KnownPluginList& knownPlugins,
            DeviceManager* deviceManager, juce::ApplicationCommandManager& commandManager,
            juce::ApplicationProperties& appProperties);
    ~UIRoot() override;

    /** The colour of every tab: the window background with red, green and blue at 62.5 %. */
    static juce::Colour getTabColour (juce::LookAndFeel&);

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
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform (const InvocationInfo&) override { return false; }

private:
    void openEditorTabs();
    void closeEditorTabsOfRemovedNodes();

    /** Centres a tab's editor in the content area. */
    void centreInContentArea (juce::Component&);

    /** Every node with an editor that no custom tab lists and no multi-editor shows is closed. */
    void releaseUnusedEditors (const juce::Array<NodeID>& candidates);

    bool isListedInEditorTab (NodeID) const;

    juce::KnownPluginList& knownPlugins;
    juce::ApplicationCommandManager& commandManager;
    juce::ApplicationProperties& appProperties;

    GraphHolderDocument document;
    StructurePanel canvas;
    DeviceManager* deviceManager = nullptr;
    std::unique_ptr<TitleBarComponent> titleBar;
    CommandBarItemFactory commandBarFactory { commandManager };
    juce::Toolbar commandBar;
    TabsComponent tabs;
    juce::TooltipWindow tooltips { this };

    juce::ChangeListener* propertiesView = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UIRoot)
};

} // namespace brivota
