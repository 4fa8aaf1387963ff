/*
 * Builds the program's main content and keeps its tabs, side panel, command bar, title bar and
 * window size in step with a graph document that it either owns or is lent. Tab 0 is the structure
 * canvas; a later tab i is matched by position with tabs.nodeIds[i - 1], which holds the node
 * whose editor it shows, or 0 for a custom tab, so tabs and ids must be added and removed
 * together. Change messages from the document, graph, canvas and device manager arrive in
 * changeListenerCallback, which rebinds devices and carries out the document's queued requests to
 * open or close editor tabs. Size changes of tabs and editors arrive in componentMovedOrResized,
 * which centres editors, stores their sizes and grows the main window. Menu and key commands go
 * through getCommandInfo and perform, which use the same tab state. The destructor undoes the
 * listener registrations before the members they point at are destroyed.
 */
#include "app/UIRoot.h"
#include "framework/WindowPlacement.h"

#include "app/MultiEditor.h"
#include "app/MultiEditorShell.h"
#include "app/TitleBarComponent.h"
#include "editor/ConnectorComponent.h"
#include "editor/MainWindowLink.h"
#include "editor/ProcessingBlockComponent.h"
#include "app/MainHostWindowLink.h"
#include "engine/DeviceManager.h"
#include "engine/DeviceNodeBinder.h"
#include "framework/AssetsStore.h"
#include "framework/InternalPluginEditor.h"
#include "framework/PropertiesComp.h"
#include "framework/RenameDialog.h"
#include "framework/SettingsKeys.h"
#include "hosting/BlocksPickerPanel.h"

#include <unordered_set>
#include <vector>

namespace brivota
{

/** Tells the blocks that a project was loaded once the graph has been rebuilt: polled on the
    message thread, so nothing spins and nothing outlives the content root. */
class UIRoot::ProjectLoadedWait : private juce::Timer
{
public:
    // A negative timeout counts as 0, so the deadline is then already reached and the first tick
    // tells the blocks whatever state the graph is in. With a timeout of 2000 and the counter at
    // 10000, waiting ends at 12000 at the latest tick after it.
    ProjectLoadedWait (UIRoot& r, int timeoutMs)
        : root (r), deadline (juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs))
    {
        // The first check comes from the message loop, not from this constructor, so the
        // unique_ptr in the root already holds this object when timerCallback() resets it.
        startTimer (pollMs);
    }

    static constexpr int pollMs = 5;

private:
    // Ends in one of two ways: the graph is rebuilt, or the deadline has passed. The blocks are
    // told in both cases, so a graph that never gets ready delays the message but does not
    // suppress it.
    void timerCallback() override
    {
        auto& graph = root.getGraph();
        // No topology change may be pending, and the graph must be prepared, but the second only
        // counts while a device is playing: without running audio, waiting for preparation could
        // use up the whole timeout.
        const bool rebuilt = graph.getPendingTopologyChanges() == 0 && (graph.isGraphPrepared() || ! root.isAudioRunning());
        if (! rebuilt && juce::Time::getMillisecondCounter() < deadline)
            return;

        // Stopped before the blocks are told, so that a message loop run by one of them cannot
        // tick this timer again.
        stopTimer();
        root.getCanvas().notifyProjectLoaded();
        // Last: deletes this object.
        root.projectLoadedWait.reset();
    }

    UIRoot& root;
    const juce::uint32 deadline;
};

// Creates a document of its own and hands it to the private constructor; the null last argument
// says that no outside document is shown.
UIRoot::UIRoot (juce::AudioPluginFormatManager& formatManager, juce::KnownPluginList& known,
                DeviceManager* devices, juce::ApplicationCommandManager& commands,
                juce::ApplicationProperties& properties, HostFormatManager* hostFormats)
    : UIRoot (formatManager, known, devices, commands, properties, hostFormats,
              std::make_unique<GraphHolderDocument> (formatManager, commands, properties), nullptr)
{
}

// Shows a document that belongs to the caller, which must keep it alive longer than this root:
// only a reference is kept, and the destructor still uses it. The format manager serves as the
// host formats too.
UIRoot::UIRoot (HostFormatManager& formatManager, juce::KnownPluginList& known, DeviceManager* devices,
                juce::ApplicationCommandManager& commands, juce::ApplicationProperties& properties,
                GraphHolderDocument& processorDocument)
    : UIRoot (formatManager, known, devices, commands, properties, &formatManager, nullptr, &processorDocument)
{
}

// Both public constructors end here. Exactly one of own and shown is meant to be set: with both
// null the document reference would be bound through a null pointer. The choice tests
// ownedDocument, since own is empty once it has been moved from.
UIRoot::UIRoot (juce::AudioPluginFormatManager&, juce::KnownPluginList& known, DeviceManager* devices,
                juce::ApplicationCommandManager& commands, juce::ApplicationProperties& properties,
                HostFormatManager* hostFormats, std::unique_ptr<GraphHolderDocument> own, GraphHolderDocument* shown)
    : knownPlugins (known),
      commandManager (commands),
      appProperties (properties),
      ownedDocument (std::move (own)),
      document (ownedDocument != nullptr ? *ownedDocument : *shown),
      canvas (document),
      deviceManager (devices),
      tabs (*this)
{
    document.setKnownPluginList (&knownPlugins);
    // Only a document made here has its player connected to its graph; for a lent one that is left
    // to whoever made it.
    if (ownedDocument != nullptr)
        document.getPlayer().setProcessor (&document.getGraph());
    // Without a device manager there is no binder, and bindMidiDevices() does nothing.
    if (deviceManager != nullptr)
        deviceBinder = std::make_unique<DeviceNodeBinder> (*deviceManager, document.getGraph());

    // The title bar first: the structure tab's change already tells it the tab kind.
    titleBar = std::make_unique<TitleBarComponent> (*this);
    addAndMakeVisible (*titleBar);

    // Has to be the first tab added: index 0 means the structure tab throughout, and it has no
    // entry in tabs.nodeIds. The name matters as well, because componentMovedOrResized() and the
    // close command compare against "Structure".
    tabs.addContentTab ("Structure", &canvas.getViewport(), false, 0);
    tabs.addComponentListener (this);
    tabs.setOutline (0);
    tabs.setTabBarDepth (TabsComponent::tabBarDepth);
    addAndMakeVisible (tabs);

    addAndMakeVisible (commandBar);
    commandBar.addDefaultItems (commandBarFactory);
    commandBar.setVertical (true);
    titleBar->updateEngineButton();

    // Added without being made visible, so the panel starts hidden until showRightPanel() opens
    // it.
    addChildComponent (rightPanel);
    rightPanel.onPanelShowHide = [this] (bool showing) { sidePanelShownOrHidden (showing); };

    auto picker = std::make_unique<BlocksPickerPanel> (knownPlugins, document.getPresets(), commandManager,
                                                       hostFormats);
    // The picker gets the tabs before setBlocksPicker() registers it as a listener of both the
    // canvas and the tabs.
    picker->setTabComponent (&tabs);
    setBlocksPicker (std::move (picker));

    // The canvas and this root both listen to the device manager; the destructor must take both
    // off again, since the device manager lives longer than either.
    if (deviceManager != nullptr)
    {
        deviceManager->addChangeListener (&canvas);
        deviceManager->addChangeListener (this);
    }
    document.getGraph().addChangeListener (this);
    document.addChangeListener (this);
    canvas.addChangeListener (this);
    document.addChangeListener (titleBar.get());

    // Comes last because registering calls getAllCommands() and getCommandInfo() at once, and the
    // latter reads the tabs, the right panel, the picker and the canvas's settings.
    commandManager.registerAllCommandsForTarget (this);
}

UIRoot::~UIRoot()
{
    // The wait's timer reads the graph and the canvas through this root, so it goes before
    // anything is taken apart.
    projectLoadedWait.reset();
    // The device manager outlives the graph: it must not keep calling its collectors or let
    // its nodes keep outputs open.
    deviceBinder.reset();

    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);
    document.getGraph().removeChangeListener (this);
    document.removeChangeListener (this);
    canvas.removeChangeListener (this);
    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (&canvas);
    // Undoes what setBlocksPicker() registered. A listener added here but not removed would leave
    // a broadcaster with a dangling pointer, so a new registration needs its counterpart in this
    // destructor.
    if (blocksPicker != nullptr)
    {
        canvas.removeChangeListener (blocksPicker.get());
        tabs.removeChangeListener (blocksPicker.get());
    }
    document.removeChangeListener (titleBar.get());

    // The dialog and the store are singletons and would otherwise outlive this root.
    RenameDialog::deleteInstance();
    AssetsStore::deleteInstance();

    tabs.removeComponentListener (this);
    // Nothing keeps pointing at the canvas, a multi-editor or this root.
    commandManager.setFirstCommandTarget (nullptr);
}

// False without a device manager, without an open device, and with a device that is open but
// stopped.
bool UIRoot::isAudioRunning() const
{
    auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr;
    return device != nullptr && device->isPlaying();
}

// Darkens the window background to five eighths per channel and keeps its alpha. The cast cuts off
// the fraction: 200 becomes 125, and 255 becomes 159 (from 159.375).
juce::Colour UIRoot::getTabColour (juce::LookAndFeel& lf)
{
    const auto c = lf.findColour (juce::ResizableWindow::backgroundColourId);
    const auto scale = [] (juce::uint8 v) { return (juce::uint8) ((float) v * 0.625f); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
}

//==============================================================================
void UIRoot::clear()
{
    // The tabs go before the canvas is cleared, so multi-editors can give their editors back while
    // the blocks are still there.
    removeCustomTabs();
    document.getPresets().clear();
    canvas.clear (true);
}

// Puts the window and the tabs back from what the document holds. The panel layout and the window
// bounds come first, so the tabs are rebuilt inside a window that already has its restored size.
void UIRoot::restoreWindowState()
{
    canvas.restorePanelLayout();
    restoreMainWindowBounds();

    if (document.getTabsXml().hasTagName ("TABS"))
    {
        // A copy, so nothing that happens to the document's tab XML during the restore can change
        // the element being read.
        const auto stored = document.getTabsXml();
        tabs.restoreFromXml (stored);
    }

    notifyMenusChanged (&canvas);
    document.getPresets().sendChangeMessage();
}

// A negative index inserts at the front, which also works on an empty list. Otherwise the index
// must name an existing preset: with three presets, index 1 and insertAfter puts the new one at 2
// and moves the old one there to 3, index 1 without insertAfter overwrites preset 1, and index 3
// does nothing.
void UIRoot::storeGraphPreset (const juce::String& name, int index, bool insertAfter)
{
    auto& presets = document.getPresets();
    if (index >= presets.size())
        return;

    // Must come before createXml(): the document holds the tab layout only as it was last stored,
    // and the preset would otherwise get that older layout.
    storeTabsInDocument();
    const auto xml = document.createXml();
    const GraphPreset preset (name, *xml);

    if (index < 0)
        presets.insert (0, preset);
    else if (insertAfter)
        presets.insert (index + 1, preset);
    else
        presets.replace (index, preset);

    // Presets are saved with the project: one stored and not saved is asked about on closing.
    document.changed();
}

void UIRoot::loadGraphPreset (int index)
{
    // An index outside the list would bring the graph in line with an empty preset: every
    // block would go.
    if (! juce::isPositiveAndBelow (index, document.getPresets().size()))
        return;

    // Order matters from here on: old tabs, then old blocks, then the graph from the preset, then
    // its components, and only then the window bounds and the tabs, which refer to nodes of the
    // new graph.
    removeCustomTabs();
    canvas.clear (false);

    const auto preset = document.getPresets().getPreset (index);
    document.updateFromXml (*preset.graph);
    // A preset is read from the project only now: what it held that could not be used is said.
    document.reportLoadProblems();
    canvas.updateComponents (StructurePanel::repaintAllPins);

    restoreMainWindowBounds();
    if (document.getTabsXml().hasTagName ("TABS"))
    {
        const auto stored = document.getTabsXml();
        tabs.restoreFromXml (stored);
    }

    notifyMenusChanged (this);
    // The lock toggle is switched off with every preset that gets this far, whatever its state was
    // before.
    titleBar->setLockToggle (false);

    // Comes after the rebuild has been asked for, so the wait sees the topology changes that are
    // still pending.
    tellBlocksWhenLoaded();
}

// Replacing the pointer destroys a wait still running from an earlier load, so two loads in quick
// succession lead to one message, sent for the later one.
void UIRoot::tellBlocksWhenLoaded()
{
    projectLoadedWait = std::make_unique<ProjectLoadedWait> (*this, projectLoadedTimeoutMs);
}

void UIRoot::bindMidiDevices()
{
    if (deviceBinder != nullptr)
        deviceBinder->bind();
}

//==============================================================================
void UIRoot::showRightPanel (bool toggle)
{
    // With toggle true this switches between shown and hidden; with false it shows the panel even
    // when it is already showing, and brings it to the front.
    if (toggle && rightPanel.isPanelShowing())
    {
        // Open modal components, such as a popup menu opened from the panel, are dismissed before
        // the panel slides away.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        rightPanel.showOrHide (false);
    }
    else
    {
        rightPanel.showOrHide (true);
        rightPanel.toFront (true);
    }

    if (auto* settings = canvas.getUserSettings())
        settings::isRightPanelVisible.set (*settings, rightPanel.isPanelShowing());

    lastShownSidePanel = &rightPanel;
    notifyMenusChanged (this);
}

void UIRoot::sidePanelShownOrHidden (bool showing)
{
    // JUCE reports the state at the end of every animation on the desktop, not only the panel's.
    if (showing == sidePanelReportedShowing)
        return;
    // Stored before anything below runs, so a repeated report of the same state ends at the check
    // above and neither rebuilds the properties nor writes the setting again.
    sidePanelReportedShowing = showing;

    notifyMenusChanged (this);

    // The properties view is built afresh from the presented object when the panel opens; with
    // nothing presented the picker keeps the content it has.
    if (showing && blocksPicker != nullptr)
        if (auto* presented = blocksPicker->getPresentedObject())
            blocksPicker->setContentComponent (std::make_unique<PropertiesComp> (*presented));

    if (auto* settings = canvas.getUserSettings())
        settings::isRightPanelVisible.set (*settings, showing);
}

void UIRoot::hideLastSidePanel()
{
    if (lastShownSidePanel != nullptr)
        lastShownSidePanel->showOrHide (false);

    // Forgets the panel once it is hidden, so a second call does nothing until showRightPanel()
    // has set the pointer again.
    lastShownSidePanel = rightPanel.isPanelShowing() ? &rightPanel : nullptr;
}

void UIRoot::setLeftCommandBarVisible (bool shouldBeVisible)
{
    commandBar.setVisible (shouldBeVisible);
    // Hiding a child does not lay out its parent, so the strip would stay empty, or the bar would
    // cover the tabs, without this call.
    resized();
}

// Takes effect once, and only for a picker that is not null. A second call asserts in debug builds
// and returns, and the picker passed in is destroyed with the parameter.
void UIRoot::setBlocksPicker (std::unique_ptr<SidePanelContent> picker)
{
    // Blocks, wires and multi-editors keep the one they were given: it stays to the end.
    if (blocksPicker != nullptr || picker == nullptr)
    {
        jassertfalse;
        return;
    }

    // The false leaves ownership with blocksPicker; if the panel deleted its content too, the
    // picker would be destroyed twice.
    rightPanel.setContent (picker.get(), false);
    blocksPicker = std::move (picker);
    // From now on listenToBlock() and listenToWire() register the picker with new blocks and
    // wires, unless setPropertiesView() names another view.
    propertiesView = blocksPicker.get();
    canvas.addChangeListener (blocksPicker.get());
    tabs.addChangeListener (blocksPicker.get());
}

//==============================================================================
void UIRoot::addCustomTab()
{
    // The id 0 marks a tab that belongs to no single node. It is added before the tab, so that a
    // callback during addContentTab() finds an entry for the new index.
    tabs.nodeIds.add (0);
    auto* multiEditor = new MultiEditor (*this);
    tabs.addContentTab ("Custom", multiEditor, true);
    // Makes size changes of the multi-editor reach componentMovedOrResized(), which adapts the
    // window's limits and size to it.
    multiEditor->addComponentListener (this);
    tabs.setCurrentTabIndex (tabs.getNumTabs() - 1, true);
}

// A negative index means the current tab. Afterwards the tab to the left is selected: with
// Structure, A and B, closing B (index 2) removes nodeIds[1] and selects A, and closing A after
// that selects Structure. With releaseEditors false the editors stay in the document.
void UIRoot::closeTab (int index, bool releaseEditors)
{
    if (index < 0)
        index = tabs.getCurrentTabIndex();
    // The structure tab is never closed.
    if (index < 1 || index >= tabs.getNumTabs())
        return;

    // Read before the entry is removed, since the size entry and the release of the editor below
    // still need it.
    const NodeID id = tabs.nodeIds[index - 1];
    auto* multiEditor = tabs.getMultiEditor (index);
    if (multiEditor != nullptr)
        multiEditor->removeAllFrames();
    else if (auto* editor = tabs.getContent (index))
        tabs.forgetEditorLimits (editor->getComponentID());

    // The multi-editor may be gone after this call: from here on its pointer is only compared with
    // null, never followed.
    tabs.removeContentTab (index);
    tabs.nodeIds.remove (index - 1);
    tabs.editorSizes.erase (id);
    tabs.setCurrentTabIndex (index - 1, true);

    if (! releaseEditors)
        return;

    // A custom tab can have shown many editors, so every node with an open editor is a candidate;
    // an editor tab concerns just its own node.
    if (multiEditor != nullptr)
        releaseUnusedEditors (document.getNodesWithOpenEditors());
    else if (id != 0)
        releaseUnusedEditors ({ id });
}

// Closes an editor only if no tab lists the node, no multi-editor frames it and the document has a
// tab editor for it. The tab in question must therefore be gone already, or it would count as a
// user.
void UIRoot::releaseUnusedEditors (const juce::Array<NodeID>& candidates)
{
    // Only editors shown in tabs: a node's plug-in window has nothing to do with the tabs.
    for (auto id : candidates)
        if (! isListedInEditorTab (id) && ! isBlockInCustomTab (id) && document.getTabEditorFor (id) != nullptr)
            document.closeCurrentlyOpenWindowsFor (id);
}

// Removes editor tabs as well as custom ones, everything but the structure tab. Counting down
// keeps the indices still to be visited valid.
void UIRoot::removeCustomTabs()
{
    // A multi-editor that stops being current gives its editors back on the tab change.
    for (int i = tabs.getNumTabs(); --i >= 1;)
        tabs.removeContentTab (i);

    tabs.nodeIds.clear();
    // Leaves no tab selected, so code that reads the current index must cope with -1 until a tab
    // is selected again.
    tabs.setCurrentTabIndex (-1, true);
}

// Works on the current tab only, and does nothing if that is not a multi-editor, if the node is
// already framed there, or if it has no processor.
void UIRoot::addEditorToCustomTab (NodeID id, juce::Point<int> position)
{
    auto* multiEditor = tabs.getCurrentMultiEditor();
    auto* node = document.getGraph().getNodeForId (id);
    if (multiEditor == nullptr || multiEditor->findFrame (id) != nullptr || node == nullptr || node->getProcessor() == nullptr)
        return;

    // A processor without an editor of its own gets the generic one, so it can be placed in a
    // custom tab too.
    const int kind = node->getProcessor()->hasEditor() ? NodeEditorWindow::normal : NodeEditorWindow::generic;
    auto* entry = document.getOrCreateTabEditorFor (node, kind);
    auto* editor = entry != nullptr ? entry->editor.get() : nullptr;
    if (editor == nullptr)
        return;

    auto* frame = multiEditor->addEditor (*editor, id, position);
    tabs.addEditorChild (*editor, frame->getZOrder());
    frame->setEditorLimits (tabs.getEditorLimits (editor->getComponentID()));
    updateEditorList();
}

void UIRoot::removeEditorFromCustomTab (NodeID id)
{
    auto* multiEditor = tabs.getCurrentMultiEditor();
    if (multiEditor == nullptr || multiEditor->findFrame (id) == nullptr)
        return;

    // The frame goes first: the check below would otherwise still find it and never close the
    // editor. If the block is framed in another custom tab or has its own tab, its editor stays.
    multiEditor->removeFrame (id);

    if (! isListedInEditorTab (id) && ! isBlockInCustomTab (id))
        document.closeCurrentlyOpenWindowsFor (id);
}

void UIRoot::renameTab (int index)
{
    if (! juce::isPositiveAndBelow (index, tabs.getNumTabs()))
        return;

    // The answer comes later, when this root may be gone or tabs may have been closed. The safe
    // pointer covers the first, and the callback checks the index again for the second.
    juce::Component::SafePointer<UIRoot> safe (this);
    RenameDialog::getInstance()->show (tabs.getTabNames()[index], &canvas, [safe, index] (const juce::String& name)
    {
        auto* root = safe.getComponent();
        if (root == nullptr || ! juce::isPositiveAndBelow (index, root->tabs.getNumTabs()) || index == 0)
            return;
        if (root->tabs.getTabNames()[index] != name)
            root->tabs.renameTab (index, name);
    }, false, "Rename", "Name");
}

// Looks at all custom tabs, not just the current one. The search starts at 1 because tab 0 is the
// structure canvas.
bool UIRoot::isBlockInCustomTab (NodeID id) const
{
    for (int i = 1; i < tabs.getNumTabs(); ++i)
        if (auto* multiEditor = tabs.getMultiEditor (i); multiEditor != nullptr && multiEditor->findFrame (id) != nullptr)
            return true;
    return false;
}

// The result is a position in nodeIds, one less than the tab's own index: 0 stands for tab 1. It
// is -1 for a node without an editor tab, and for id 0, which would otherwise match the first
// custom tab.
int UIRoot::findBlockTab (NodeID id) const
{
    return id != 0 ? tabs.nodeIds.indexOf (id) : -1;
}

bool UIRoot::isListedInEditorTab (NodeID id) const
{
    return id != 0 && tabs.nodeIds.contains (id);
}

void UIRoot::setTabNameForBlock (NodeID id, const juce::String& name)
{
    // Every block's label comes here on each canvas sync: the names are read once, and the
    // tab bar laid out once.
    const auto names = tabs.getTabNames();
    // Compared in the bounded form rather than as given: a label that boundName() alters would
    // otherwise look like a change on each sync and lay the tab bar out again.
    const auto shown = TabsComponent::boundName (name);
    juce::Array<int> renamed;
    for (int i = 1; i < names.size(); ++i)
        if (tabs.nodeIds[i - 1] == id && names[i] != shown)
            renamed.add (i);

    if (! renamed.isEmpty())
        tabs.renameTabs (renamed, name);
}

bool UIRoot::isShowingStructureTab() const
{
    return tabs.getCurrentTabIndex() == 0;
}

void UIRoot::listenToBlock (ProcessingBlockComponent& block)
{
    listenForProperties (block);
}

void UIRoot::listenToWire (ConnectorComponent& wire)
{
    listenForProperties (wire);
}

// Applies to blocks and wires registered from now on; those registered earlier keep the view they
// were given. Null stops further registration.
void UIRoot::setPropertiesView (juce::ChangeListener* view)
{
    propertiesView = view;
}

void UIRoot::listenForProperties (juce::ChangeBroadcaster& broadcaster)
{
    if (propertiesView != nullptr)
        broadcaster.addChangeListener (propertiesView);
}

//==============================================================================
void UIRoot::carryOutEditorTabRequests()
{
    openEditorTabs();
    closeEditorTabsOfRemovedNodes();
}

// Works through the document's queue of nodes whose editor wants a tab. A node that already has
// one gets it selected; otherwise a tab is made, provided the node exists, has a processor and its
// tab editor has already been created.
void UIRoot::openEditorTabs()
{
    auto& waiting = document.getEditorsWaitingForTab();
    while (! waiting.isEmpty())
    {
        const auto id = waiting.getFirst();

        if (const int existing = tabs.nodeIds.indexOf (id); existing >= 0)
        {
            // Positions in nodeIds start at tab 1, hence the + 1.
            tabs.setCurrentTabIndex (existing + 1, true);
        }
        else if (auto* node = document.getGraph().getNodeForId (id))
        {
            if (auto* editor = document.getTabEditorFor (id); editor != nullptr && node->getProcessor() != nullptr)
            {
                // The user's display name comes first, and the processor's name stands in when
                // that is empty.
                auto name = node->getProperty ("displayName", {}).toString();
                if (name.isEmpty())
                    name = node->getProcessor()->getName();

                // Id and size are recorded before the tab is added, because adding and selecting
                // it can lead to componentMovedOrResized(), which looks up the node by tab index.
                tabs.nodeIds.add (id);
                tabs.editorSizes[id] = { (double) editor->getWidth(), (double) editor->getHeight() };
                tabs.addContentTab (name, editor, false);
                tabs.setCurrentTabIndex (tabs.getNumTabs() - 1, true);
            }
        }

        // Done for every id, also when no tab could be made: otherwise the loop would never end.
        // Removing all instances keeps a node queued twice from being handled twice.
        waiting.removeAllInstancesOf (id);
    }
}

void UIRoot::closeEditorTabsOfRemovedNodes()
{
    auto& removed = document.getRemovedNodes();
    while (! removed.isEmpty())
    {
        // All of them in one pass over the tabs: a recall or an undo removes thousands at once.
        juce::Array<NodeID> batch;
        // The swap empties the document's list before any work is done, so nodes added to it
        // meanwhile form a new batch for the next round instead of being lost.
        batch.swapWith (removed);
        const std::unordered_set<NodeID> ids (batch.begin(), batch.end());
        const auto isRemoved = [&ids] (NodeID id) { return ids.count (id) != 0; };

        // Backwards, since each removal shifts the later tabs and ids down by one. Custom tabs are
        // passed over here unless 0 is in the batch; their frames follow in the next loop.
        for (int i = tabs.getNumTabs(); --i >= 1;)
        {
            if (const auto id = tabs.nodeIds[i - 1]; isRemoved (id))
            {
                tabs.removeContentTab (i);
                tabs.nodeIds.remove (i - 1);
                tabs.editorSizes.erase (id);
            }
        }

        for (int i = 1; i < tabs.getNumTabs(); ++i)
        {
            if (auto* multiEditor = tabs.getMultiEditor (i))
            {
                // The ids are collected first because removeFrame() changes the list of frames
                // that is being walked. The set keeps an id that has several frames from being
                // listed more than once.
                std::vector<NodeID> framed;
                std::unordered_set<NodeID> seen;
                for (auto* frame : multiEditor->getFrames())
                    if (isRemoved (frame->nodeId) && seen.insert (frame->nodeId).second)
                        framed.push_back (frame->nodeId);
                for (auto id : framed)
                    multiEditor->removeFrame (id);
            }
        }

        for (auto id : batch)
            tabs.removeEditorChild (id);
    }
}

void UIRoot::storeTabsInDocument()
{
    // If the tabs give no XML, the document keeps the layout stored before.
    if (auto xml = tabs.createXml())
        document.setTabsXml (*xml);
}

void UIRoot::updateEditorList()
{
    titleBar->updateEditorList();
}

void UIRoot::refreshTitleBar()
{
    titleBar->refresh();
}

void UIRoot::fillCommandBar (int mode)
{
    // The mode must be set before the bar is refilled, because the bar asks the factory for its
    // default items during that call.
    commandBarFactory.setMode (mode);
    commandBar.addDefaultItems (commandBarFactory);
}

void UIRoot::showTabKindInTitleBar (int kind)
{
    titleBar->updateForTabKind (kind);
    titleBar->updateEngineButton();
}

//==============================================================================
void UIRoot::resized()
{
    // The command bar's strip at the left, the title bar along the top, the tabs below it.
    auto area = getLocalBounds();
    // A hidden command bar takes no space. Each strip is cut from what is left, so the command bar
    // has the full height and the title bar starts to its right; the limits keep both inside a
    // root smaller than they are.
    if (commandBar.isVisible())
        commandBar.setBounds (area.removeFromLeft (juce::jmin (getWidth(), commandBarWidth)));
    titleBar->setBounds (area.removeFromTop (juce::jmin (getHeight(), titleBarHeight)));
    tabs.setBounds (area);
}

void UIRoot::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // New nodes and changed devices both alter what has to be bound, so any of these three sources
    // triggers it. A message from the document goes on to the tab requests below as well.
    if (source == &document || source == &document.getGraph() || (deviceManager != nullptr && source == deviceManager))
        bindMidiDevices();

    if (source == &document || source == &canvas)
    {
        carryOutEditorTabRequests();
        notifyMenusChanged (this);
    }
}

namespace
{
    bool isProcessorEditor (juce::Component& c)
    {
        return dynamic_cast<juce::AudioProcessorEditor*> (&c) != nullptr;
    }
}

// Uses the size of the content area, not its position: for an area of 1000 by 600 the centre is
// put at 500, 300 in the parent's coordinates.
void UIRoot::centreInContentArea (juce::Component& c)
{
    const auto area = tabs.getContentArea();
    c.setCentrePosition (juce::roundToInt (area.getWidth() * 0.5), juce::roundToInt (area.getHeight() * 0.5));
}

// Handles three senders: the tabs themselves, a multi-editor, and the current editor tab's
// content. The calls made here can move or resize components and so bring this method up again; it
// settles because unchanged bounds send no further message.
void UIRoot::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    auto* content = tabs.getCurrentContent();

    // The tabs changed size: the structure view fills the new area, an editor keeps its size and
    // is centred again, and a multi-editor may need a larger window.
    if (&component == &tabs)
    {
        if (content == nullptr)
            return;
        if (content->getName() == "Structure")
            content->setBounds (tabs.getContentArea());
        else if (isProcessorEditor (*content))
            centreInContentArea (*content);
        else if (auto* multiEditor = dynamic_cast<MultiEditor*> (content))
            growWindowToFit (multiEditor->getWidth(), multiEditor->getHeight());
        return;
    }

    if (auto* multiEditor = dynamic_cast<MultiEditor*> (&component))
    {
        // The limits are raised before the window grows, so the user cannot afterwards shrink it
        // below what the multi-editor needs, as far as the screen allows.
        limitWindowFor (*multiEditor);
        growWindowToFit (multiEditor->getWidth(), multiEditor->getHeight());
        return;
    }

    // A block or plug-in editor shown as its own tab: kept in the middle, its size stored.
    if (&component != content || ! isProcessorEditor (component) || tabs.getTabKind() != TabsComponent::editorTab)
        return;

    growWindowToFit (component.getWidth(), component.getHeight());
    centreInContentArea (component);
    // Centring moves the component and leads back here with wasResized false; such moves must not
    // be stored as a new size.
    if (! wasResized)
        return;

    const auto index = tabs.getCurrentTabIndex();
    const NodeID id = index >= 1 ? tabs.nodeIds[index - 1] : 0;
    // Kept per node, not per tab index, so the size stays with its editor when other tabs are
    // closed.
    tabs.editorSizes[id] = { (double) component.getWidth(), (double) component.getHeight() };

    // A built-in block's editor stores the size through itself, any other editor through its graph
    // node. Whichever took it has its Width and Height monitors refreshed, so an open properties
    // view shows the new values.
    ProcessorWithProperties* holder = nullptr;
    if (auto* blockEditor = dynamic_cast<InternalPluginEditor*> (&component))
    {
        blockEditor->setProperty ("Width", component.getWidth(), false);
        blockEditor->setProperty ("Height", component.getHeight(), false);
        holder = &blockEditor->getBlock();
    }
    else if (auto* node = document.getGraph().getNodeForId (id))
    {
        node->setProperty ("Width", component.getWidth(), false);
        node->setProperty ("Height", component.getHeight(), false);
        holder = node;
    }

    if (holder != nullptr)
        for (auto* name : { "Width", "Height" })
            refreshPropertyMonitor (holder->getMonitor (name));
}

//==============================================================================
juce::ResizableWindow* UIRoot::findMainWindow() const
{
    // Null when there is no main window above this root or when it is not a resizable window;
    // callers must check.
    return dynamic_cast<juce::ResizableWindow*> (MainHostWindowLink::findAbove (this));
}

void UIRoot::restoreMainWindowBounds()
{
    const auto bounds = document.getProperties()["windowBounds"].toString().trim();
    // A plug-in editor places itself inside the host's window.
    if (auto* link = MainHostWindowLink::findAbove (this))
        if (link->restoreWindowBounds (bounds))
            return;

    // Reached only if there is no link above or it did not take the bounds itself.
    auto* window = findMainWindow();
    if (window == nullptr)
        return;

    // Bounds saved on another set of screens would leave the window mostly off screen.
    const auto fitted = bounds.isEmpty() || bounds == "0 0 0 0" ? juce::String() : WindowPlacement::fitOntoScreens (bounds);
    // Empty text, "0 0 0 0" and bounds that could not be fitted to the screens all arrive here as
    // an empty string.
    if (fitted.isNotEmpty())
        window->restoreWindowStateFromString (fitted);
    else
        // The window stays where it is, and so does the project once saved.
        storeMainWindowBounds();
}

void UIRoot::storeMainWindowBounds()
{
    if (auto* link = MainHostWindowLink::findAbove (this))
        link->storeWindowBounds();
}

// Only ever asks for more room, never less. With a root 900 wide in a window 920 wide, a command
// bar of 40 and content of 1000, the root needs 1040; the missing 140 is added to the window,
// which becomes 1060 wide.
void UIRoot::growWindowToFit (int width, int height)
{
    auto* window = findMainWindow();
    if (window == nullptr)
        return;

    // What the content area needs, measured from this root: the window's frame, title bar and
    // menu bar lie between the two and stay as they are.
    const int commandBarSpace = commandBar.isVisible() ? commandBar.getWidth() : 0;
    const int wantedWidth = commandBarSpace + width;
    const int wantedHeight = titleBar->getHeight() + tabs.getTabBarDepth() + height;

    const int extraWidth = juce::jmax (0, wantedWidth - getWidth());
    const int extraHeight = juce::jmax (0, wantedHeight - getHeight());
    if (extraWidth == 0 && extraHeight == 0)
        return;

    // Never past the screen it is on: an editor larger than that is cut, not the window sent
    // off the screen.
    auto bounds = window->getBounds().withSize (window->getWidth() + extraWidth, window->getHeight() + extraHeight);
    if (const auto screen = WindowPlacement::userAreaHolding (window->getScreenBounds()); ! screen.isEmpty())
    {
        // The screen limits the growth, but a window already larger than the screen is not cut by
        // this step: at 1500 on a screen 1366 wide, a wish for 1600 gives 1500.
        bounds.setSize (juce::jmin (bounds.getWidth(), juce::jmax (window->getWidth(), screen.getWidth())),
                        juce::jmin (bounds.getHeight(), juce::jmax (window->getHeight(), screen.getHeight())));
        // Only a window without a parent has bounds in screen coordinates. For it,
        // constrainedWithin() shifts the window onto the screen and trims whatever is still too
        // large.
        if (window->getParentComponent() == nullptr)
            bounds = bounds.constrainedWithin (screen);
    }
    // Skipping unchanged bounds also ends the chain of resize callbacks that started this call.
    if (bounds != window->getBounds())
        window->setBounds (bounds);
}

// Sets the window's minimum size so that the whole multi-editor stays visible, with 800 by 600 as
// the floor.
void UIRoot::limitWindowFor (const MultiEditor& multiEditor)
{
    auto* window = findMainWindow();
    if (window == nullptr)
        return;

    // JUCE takes a native window's limits as its outer size: the window manager's frame counts
    // too, or the multi-editor would lose that much of its area.
    juce::BorderSize<int> nativeFrame;
    if (auto* peer = window->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            nativeFrame = *frame;

    // Everything between the root and the outer edge of the window. If the window is 20 wider than
    // the root and the native frame adds 10, this is 30; with a command bar of 40 and a
    // multi-editor of 1000 the minimum width is 1070.
    const int frameWidth = window->getWidth() - getWidth() + nativeFrame.getLeftAndRight();
    const int frameHeight = window->getHeight() - getHeight() + nativeFrame.getTopAndBottom();
    const int commandBarSpace = commandBar.isVisible() ? commandBar.getWidth() : 0;

    int minWidth = juce::jmax (800, commandBarSpace + multiEditor.getWidth() + frameWidth);
    int minHeight = juce::jmax (600, titleBar->getHeight() + tabs.getTabBarDepth() + multiEditor.getHeight() + frameHeight);

    // No larger than the screen it is on: frames beyond it stay there, the window does not.
    if (const auto screen = WindowPlacement::userAreaHolding (window->getScreenBounds()); ! screen.isEmpty())
    {
        // The floor wins over the screen: a wish for 1070 becomes 1024 on a screen 1024 wide, but
        // 800 on one that is 700 wide.
        minWidth = juce::jmax (800, juce::jmin (minWidth, screen.getWidth()));
        minHeight = juce::jmax (600, juce::jmin (minHeight, screen.getHeight()));
    }

    // The maximum already set is kept, or a very large one is used if there is no constrainer. It
    // is raised where needed, since it must not lie below the new minimum.
    auto* constrainer = window->getConstrainer();
    const int maxWidth = constrainer != nullptr ? constrainer->getMaximumWidth() : 0x3fffffff;
    const int maxHeight = constrainer != nullptr ? constrainer->getMaximumHeight() : 0x3fffffff;
    window->setResizeLimits (minWidth, minHeight, juce::jmax (minWidth, maxWidth), juce::jmax (minHeight, maxHeight));
}

//==============================================================================
juce::ApplicationCommandTarget* UIRoot::getNextCommandTarget()
{
    // Commands not handled here go on to the nearest parent component that is a command target.
    return findFirstTargetParentComponent();
}

namespace
{
    // Indexed by the result of tabOfCommand(), so the order must follow the tab order and the
    // length must match numTabCommands.
    const char* const tabCommandNames[] = { "Show structure", "Show 2nd tab", "Show 3rd tab", "Show 4th tab", "Show 5th tab",
                                            "Show 6th tab", "Show 7th tab", "Show 8th tab", "Show 9th tab" };

    // Nine is also the limit of the shortcuts: getCommandInfo() adds the tab index to the
    // character '1', which leaves the digits after '9'.
    constexpr int numTabCommands = 9;
    constexpr int tabCommandStep = 0x100;

    /** The tab a "Show ... tab" command selects (0 for "Show structure"), or -1. */
    int tabOfCommand (juce::CommandID id)
    {
        // The ids lie one step apart: showStructure + 0x200 gives 2, the third tab, while
        // showStructure + 0x210 is no multiple of the step and showStructure + 0x900 gives 9, so
        // both return -1.
        const int n = (id - UIRoot::showStructure) / tabCommandStep;
        return id >= UIRoot::showStructure && (id - UIRoot::showStructure) % tabCommandStep == 0 && n < numTabCommands ? n : -1;
    }
}

// A command has to be listed here to be registered at all; a new one also needs its case in
// getCommandInfo() and in perform().
void UIRoot::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    ids.addArray ({ renameActiveTab, showGuiAsWindow, showRightSidePanel, showGuiAsTab, closeCurrentTab, addCustomTabCommand,
                    runProcessingEngine, useGridCommand, showLeftCommandBar });
    for (int n = 0; n < numTabCommands; ++n)
        ids.add (showStructure + n * tabCommandStep);
    ids.addArray ({ showNextTab, showPreviousTab });
}

// Asked whenever menus and buttons are refreshed, so names, ticks and availability are worked out
// from the present state and nothing is changed here.
void UIRoot::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const int current = tabs.getCurrentTabIndex();
    const int count = tabs.getNumTabs();
    auto* settings = canvas.getUserSettings();

    auto set = [&info] (const juce::String& name, const juce::String& description)
    {
        info.setInfo (name, description, "General", 0);
    };

    if (const int tab = tabOfCommand (id); tab >= 0)
    {
        set (tabCommandNames[tab], tabCommandNames[tab]);
        // Tab 0 gets the digit 1 and tab 8 the digit 9. "Show 3rd tab" (index 2) is available from
        // three tabs on; the structure command stays available.
        info.addDefaultKeypress ('1' + tab, ctrl);
        info.setActive (tab == 0 || count >= tab + 1);
        return;
    }

    switch (id)
    {
        case closeCurrentTab:
            set ("Close current tab", "Close current tab");
            info.addDefaultKeypress ('-', juce::ModifierKeys::noModifiers);
            info.setActive (tabs.getCurrentTabName() != "Structure");
            break;
        case showRightSidePanel:
            set ("Show right side panel", "Show right side panel");
            info.addDefaultKeypress ('b', ctrl);
            info.setTicked (rightPanel.isPanelShowing());
            break;
        case renameActiveTab:
            set ("Rename", "Rename active tab");
            info.addDefaultKeypress ('r', ctrl);
            info.setActive (current >= 1);
            break;
        case runProcessingEngine:
            set ("Run processing engine", "Run processing engine");
            info.addDefaultKeypress ('e', ctrl);
            info.setTicked (! document.isProcessingSuspended());
            break;
        case showGuiAsTab:
            set ("Show GUI as a tab", "Show GUI as a tab");
            info.addDefaultKeypress ('t', ctrl);
            info.setActive (blocksPicker != nullptr && blocksPicker->getPresentedObject() != nullptr);
            break;
        case showGuiAsWindow:
            set ("Show GUI as a window", "Show GUI as a window");
            info.addDefaultKeypress ('w', ctrl);
            // Available on a tab that shows one node's editor; a custom tab has id 0 and no single
            // editor to move.
            info.setActive (current >= 1 && tabs.nodeIds[current - 1] != 0);
            break;
        case addCustomTabCommand:
            set ("Add custom tab", "Add custom tab");
            // Three entries for one key, because depending on the keyboard layout a plus arrives
            // by itself, as Shift with the equals key, or as a plus with Shift held.
            info.addDefaultKeypress ('+', juce::ModifierKeys::noModifiers);
            info.addDefaultKeypress ('=', juce::ModifierKeys::shiftModifier);
            info.addDefaultKeypress ('+', juce::ModifierKeys::shiftModifier);
            break;
        case showLeftCommandBar:
            set ("Show left command bar", "Show left command bar");
            info.addDefaultKeypress ('k', ctrl);
            // The tick shows the stored setting, which perform() changes together with the bar
            // itself.
            info.setTicked (settings != nullptr && settings::isLeftCommandBarVisible.get (*settings));
            break;
        case showNextTab:
            set ("Show next tab", "Show next tab");
            info.addDefaultKeypress (juce::KeyPress::rightKey, ctrl);
            info.setActive (count >= 2);
            break;
        case showPreviousTab:
            set ("Show previous tab", "Show previous tab");
            info.addDefaultKeypress (juce::KeyPress::leftKey, ctrl);
            info.setActive (count >= 2);
            break;
        case useGridCommand:
            set ("Use grid", "Use grid for dragging/resizing objects");
            info.addDefaultKeypress ('g', ctrl);
            info.setTicked (settings != nullptr && settings::useGrid.get (*settings));
            break;
        default:
            break;
    }
}

// An index without a tab is ignored, so a command for a tab that does not exist leaves the current
// one in place.
void UIRoot::selectTab (int index)
{
    if (juce::isPositiveAndBelow (index, tabs.getNumTabs()))
        tabs.setCurrentTabIndex (index, true);
}

// Only the first selected item counts, and nothing happens if it is not a block, such as a
// selected wire.
void UIRoot::showSelectedBlockEditor (bool inWindow)
{
    auto& selection = canvas.getSelection();
    if (selection.getNumSelected() > 0)
        if (auto* block = dynamic_cast<ProcessingBlockComponent*> (selection.getSelectedItem (0)))
            block->showEditor (inWindow, true);
}

// Returns true for each command known here, even when its conditions were not met and nothing
// happened; false means that the command does not belong to this target.
bool UIRoot::perform (const InvocationInfo& invocation)
{
    const auto id = invocation.commandID;
    const int current = tabs.getCurrentTabIndex();
    const int count = tabs.getNumTabs();
    auto* settings = canvas.getUserSettings();

    if (const int tab = tabOfCommand (id); tab >= 0)
    {
        selectTab (tab);
    }
    else
    {
        switch (id)
        {
            case closeCurrentTab:
                // The structure tab needs no check here, because closeTab() refuses index 0.
                closeTab (current, true);
                break;
            case showRightSidePanel:
                showRightPanel (true);
                break;
            case renameActiveTab:
                if (current != 0)
                    renameTab (current);
                break;
            case runProcessingEngine:
                // The port-activity display follows: it starts when processing starts.
                canvas.setProcessingSuspended (! document.isProcessingSuspended());
                refreshTitleBar();
                break;
            case showGuiAsTab:
                if (tabs.getCurrentMultiEditor() != nullptr)
                    showSelectedBlockEditor (false);
                break;
            case showGuiAsWindow:
                // On an editor tab the tab's own block is opened in a window, on the structure tab
                // the selected one. A custom tab, with id 0, matches neither branch.
                if (current >= 1 && tabs.nodeIds[current - 1] != 0)
                {
                    if (auto* block = canvas.findBlock (tabs.nodeIds[current - 1]))
                        block->showEditor (true, true);
                }
                else if (current == 0)
                {
                    showSelectedBlockEditor (true);
                }
                break;
            case addCustomTabCommand:
                addCustomTab();
                break;
            case showLeftCommandBar:
                if (settings != nullptr)
                {
                    // The new value is written and saved before the bar changes. Without settings
                    // the command does nothing, as there would be no state to switch.
                    const bool show = ! settings::isLeftCommandBarVisible.get (*settings);
                    settings::isLeftCommandBarVisible.set (*settings, show);
                    settings->saveIfNeeded();
                    setLeftCommandBarVisible (show);
                }
                break;
            case showNextTab:
                // Wraps around: with four tabs, 3 goes on to 0. With no tab selected, -1 leads to
                // tab 0. The count check avoids a division by zero.
                if (count > 0)
                    selectTab ((current + 1) % count);
                break;
            case showPreviousTab:
                // Adding count before subtracting keeps the value from going negative on the first
                // tab: with four tabs, 0 gives (0 + 4 - 1) % 4 = 3.
                if (count > 0)
                    selectTab ((current + count - 1) % count);
                break;
            case useGridCommand:
                if (settings != nullptr)
                {
                    settings::useGrid.set (*settings, ! settings::useGrid.get (*settings));
                    settings->saveIfNeeded();
                }
                break;
            default:
                return false;
        }
    }

    // Ticks and availability depend on the state just changed, so the menus are told after every
    // command handled.
    notifyMenusChanged (this);
    return true;
}

} // namespace brivota
