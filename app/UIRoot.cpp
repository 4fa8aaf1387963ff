#include "app/UIRoot.h"

#include "app/MultiEditor.h"
#include "app/MultiEditorShell.h"
#include "app/TitleBarComponent.h"
#include "editor/ConnectorComponent.h"
#include "editor/MainWindowLink.h"
#include "editor/ProcessingBlockComponent.h"
#include "engine/DeviceManager.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

UIRoot::UIRoot (juce::AudioPluginFormatManager& formatManager, juce::KnownPluginList& known,
                DeviceManager* devices, juce::ApplicationCommandManager& commands,
                juce::ApplicationProperties& properties)
    : knownPlugins (known),
      commandManager (commands),
      appProperties (properties),
      document (formatManager, commands, properties),
      canvas (document),
      deviceManager (devices),
      tabs (*this)
{
    document.setKnownPluginList (&knownPlugins);
    document.getPlayer().setProcessor (&document.getGraph());

    // The title bar first: the structure tab's change already tells it the tab kind.
    titleBar = std::make_unique<TitleBarComponent> (*this);
    addAndMakeVisible (*titleBar);

    tabs.addContentTab ("Structure", &canvas.getViewport(), false, 0);
    tabs.addComponentListener (this);
    tabs.setOutline (0);
    tabs.setTabBarDepth (TabsComponent::tabBarDepth);
    addAndMakeVisible (tabs);

    addAndMakeVisible (commandBar);
    commandBar.addDefaultItems (commandBarFactory);
    commandBar.setVertical (true);
    titleBar->updateEngineButton();

    if (deviceManager != nullptr)
        deviceManager->addChangeListener (&canvas);
    document.getGraph().addChangeListener (this);
    document.addChangeListener (this);
    canvas.addChangeListener (this);
    document.addChangeListener (titleBar.get());
}

UIRoot::~UIRoot()
{
    document.removeChangeListener (titleBar.get());
    canvas.removeChangeListener (this);
    document.removeChangeListener (this);
    document.getGraph().removeChangeListener (this);
    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (&canvas);
    tabs.removeComponentListener (this);
}

juce::Colour UIRoot::getTabColour (juce::LookAndFeel& lf)
{
    const auto c = lf.findColour (juce::ResizableWindow::backgroundColourId);
    const auto scale = [] (juce::uint8 v) { return (juce::uint8) ((float) v * 0.625f); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
}

//==============================================================================
void UIRoot::addCustomTab()
{
    tabs.nodeIds.add (0);
    auto* multiEditor = new MultiEditor (*this);
    tabs.addContentTab ("Custom", multiEditor, true);
    multiEditor->addComponentListener (this);
    tabs.setCurrentTabIndex (tabs.getNumTabs() - 1, true);
}

void UIRoot::closeTab (int index, bool releaseEditors)
{
    if (index < 0)
        index = tabs.getCurrentTabIndex();
    // The structure tab is never closed.
    if (index < 1 || index >= tabs.getNumTabs())
        return;

    const NodeID id = tabs.nodeIds[index - 1];
    auto* multiEditor = tabs.getMultiEditor (index);
    if (multiEditor != nullptr)
        multiEditor->removeAllFrames();
    else if (auto* editor = tabs.getContent (index))
        tabs.forgetEditorLimits (editor->getComponentID());

    tabs.removeContentTab (index);
    tabs.nodeIds.remove (index - 1);
    tabs.editorSizes.erase (id);
    tabs.setCurrentTabIndex (index - 1, true);

    if (! releaseEditors)
        return;

    if (multiEditor != nullptr)
        releaseUnusedEditors (document.getNodesWithOpenEditors());
    else if (id != 0)
        releaseUnusedEditors ({ id });
}

void UIRoot::releaseUnusedEditors (const juce::Array<NodeID>& candidates)
{
    // Only editors shown in tabs: a node's plug-in window has nothing to do with the tabs.
    for (auto id : candidates)
        if (! isListedInEditorTab (id) && ! isBlockInCustomTab (id) && document.getTabEditorFor (id) != nullptr)
            document.closeCurrentlyOpenWindowsFor (id);
}

void UIRoot::removeCustomTabs()
{
    // A multi-editor that stops being current gives its editors back on the tab change.
    for (int i = tabs.getNumTabs(); --i >= 1;)
        tabs.removeContentTab (i);

    tabs.nodeIds.clear();
    tabs.setCurrentTabIndex (-1, true);
}

void UIRoot::addEditorToCustomTab (NodeID id, juce::Point<int> position)
{
    auto* multiEditor = tabs.getCurrentMultiEditor();
    auto* node = document.getGraph().getNodeForId (id);
    if (multiEditor == nullptr || multiEditor->findFrame (id) != nullptr || node == nullptr || node->getProcessor() == nullptr)
        return;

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

    multiEditor->removeFrame (id);

    if (! isListedInEditorTab (id) && ! isBlockInCustomTab (id))
        document.closeCurrentlyOpenWindowsFor (id);
}

bool UIRoot::isBlockInCustomTab (NodeID id) const
{
    for (int i = 1; i < tabs.getNumTabs(); ++i)
        if (auto* multiEditor = tabs.getMultiEditor (i); multiEditor != nullptr && multiEditor->findFrame (id) != nullptr)
            return true;
    return false;
}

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
    for (int i = 1; i < tabs.getNumTabs(); ++i)
        if (tabs.nodeIds[i - 1] == id && tabs.getTabNames()[i] != name)
            tabs.renameTab (i, name);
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

void UIRoot::openEditorTabs()
{
    auto& waiting = document.getEditorsWaitingForTab();
    while (! waiting.isEmpty())
    {
        const auto id = waiting.getFirst();

        if (const int existing = tabs.nodeIds.indexOf (id); existing >= 0)
        {
            tabs.setCurrentTabIndex (existing + 1, true);
        }
        else if (auto* node = document.getGraph().getNodeForId (id))
        {
            if (auto* editor = document.getTabEditorFor (id); editor != nullptr && node->getProcessor() != nullptr)
            {
                auto name = node->getProperty ("displayName", {}).toString();
                if (name.isEmpty())
                    name = node->getProcessor()->getName();

                tabs.nodeIds.add (id);
                tabs.editorSizes[id] = { (double) editor->getWidth(), (double) editor->getHeight() };
                tabs.addContentTab (name, editor, false);
                tabs.setCurrentTabIndex (tabs.getNumTabs() - 1, true);
            }
        }

        waiting.removeAllInstancesOf (id);
    }
}

void UIRoot::closeEditorTabsOfRemovedNodes()
{
    auto& removed = document.getRemovedNodes();
    while (! removed.isEmpty())
    {
        const auto id = removed.getFirst();

        for (int i = tabs.getNumTabs(); --i >= 1;)
        {
            if (tabs.nodeIds[i - 1] == id)
            {
                tabs.removeContentTab (i);
                tabs.nodeIds.remove (i - 1);
                tabs.editorSizes.erase (id);
            }
        }

        for (int i = 1; i < tabs.getNumTabs(); ++i)
            if (auto* multiEditor = tabs.getMultiEditor (i))
                multiEditor->removeFrame (id);

        tabs.removeEditorChild (id);
        removed.removeAllInstancesOf (id);
    }
}

void UIRoot::storeTabsInDocument()
{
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
    if (commandBar.isVisible())
        commandBar.setBounds (area.removeFromLeft (juce::jmin (getWidth(), commandBarWidth)));
    titleBar->setBounds (area.removeFromTop (juce::jmin (getHeight(), titleBarHeight)));
    tabs.setBounds (area);
}

void UIRoot::changeListenerCallback (juce::ChangeBroadcaster* source)
{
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

void UIRoot::centreInContentArea (juce::Component& c)
{
    const auto area = tabs.getContentArea();
    c.setCentrePosition (juce::roundToInt (area.getWidth() * 0.5), juce::roundToInt (area.getHeight() * 0.5));
}

void UIRoot::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    auto* content = tabs.getCurrentContent();

    if (&component == &tabs)
    {
        if (content == nullptr)
            return;
        if (content->getName() == "Structure")
            content->setBounds (tabs.getContentArea());
        else if (isProcessorEditor (*content))
            centreInContentArea (*content);
        return;
    }

    // A block or plug-in editor shown as its own tab: kept in the middle, its size stored.
    if (&component != content || ! isProcessorEditor (component) || tabs.getTabKind() != TabsComponent::editorTab)
        return;

    centreInContentArea (component);
    if (! wasResized)
        return;

    const auto index = tabs.getCurrentTabIndex();
    const NodeID id = index >= 1 ? tabs.nodeIds[index - 1] : 0;
    tabs.editorSizes[id] = { (double) component.getWidth(), (double) component.getHeight() };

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

juce::ApplicationCommandTarget* UIRoot::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

} // namespace brivota
