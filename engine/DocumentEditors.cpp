// Editor windows and tab editors of GraphHolderDocument.

#include "engine/GraphHolderDocument.h"
#include "framework/WindowPlacement.h"

namespace brivota
{

namespace
{
    // Lookups by node id alone accept just these two kinds; editors of other kinds are reached by
    // closeAllEditorsFor or by asking for the exact kind.
    bool isNormalOrGeneric (int kind) { return kind == 0 || kind == 1; }
}

// True for plug-in instances of the "I/O" format, except those in the "Parameters" category, which
// get an editor like other nodes. A processor that is no AudioPluginInstance is never a device
// node.
bool GraphHolderDocument::isDeviceNode (juce::AudioProcessor& processor) const
{
    auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (&processor);
    if (plugin == nullptr)
        return false;

    const auto d = plugin->getPluginDescription();
    return d.pluginFormatName == "I/O" && d.category != "Parameters";
}

namespace
{
// The editor of that node and kind in a list of windows or tab editors, or null.
template <typename List>
auto findEditorFor (const List& list, const AudioProcessorGraph::Node* node, int kind) -> decltype (list.getFirst())
{
    // Works for both lists because windows and tab entries each expose node and kind. The match is
    // on the node object, not on its id.
    for (auto* e : list)
        if (e->node.get() == node && e->kind == kind)
            return e;
    return nullptr;
}
} // namespace

// Null means that no editor is to be made, either because the node has no processor or because the
// audio settings command was invoked in its place.
juce::AudioProcessor* GraphHolderDocument::getProcessorForNewEditor (AudioProcessorGraph::Node& node)
{
    auto* processor = node.getProcessor();
    if (processor != nullptr && isDeviceNode (*processor))
    {
        // Device nodes are edited in the device settings.
        commandManager.invokeDirectly (showAudioSettingsCommand, false);
        return nullptr;
    }
    return processor;
}

NodeEditorWindow* GraphHolderDocument::getOrCreateWindowFor (AudioProcessorGraph::Node* node, int kind)
{
    // A node has at most one editor of a kind, in a window or in a tab. While a tab holds it, no
    // window is made.
    if (node == nullptr || findEditorFor (tabEditors, node, kind) != nullptr)
        return nullptr;

    if (auto* w = findEditorFor (pluginWindows, node, kind))
        return w;

    auto* factory = NodeEditorFactory::getInstalled();
    // The factory is tested first, so that without one the audio settings are not opened as a side
    // effect.
    if (factory == nullptr || getProcessorForNewEditor (*node) == nullptr)
        return nullptr;

    auto* window = factory->createWindow (node, kind, pluginWindows, &appProperties);
    if (window == nullptr)
        return nullptr;

    window->addActionListener (this);
    // From here findEditorFor finds the window, and a second request returns it instead of making
    // another.
    pluginWindows.add (window);
    return window;
}

GraphHolderDocument::TabEditorEntry* GraphHolderDocument::getOrCreateTabEditorFor (AudioProcessorGraph::Node* node, int kind)
{
    // The mirror of the check in getOrCreateWindowFor: an open window of this kind rules out a
    // tab.
    if (node == nullptr || findEditorFor (pluginWindows, node, kind) != nullptr)
        return nullptr;

    if (auto* entry = findEditorFor (tabEditors, node, kind))
        return entry;

    auto* factory = NodeEditorFactory::getInstalled();
    auto* processor = factory != nullptr ? getProcessorForNewEditor (*node) : nullptr;
    if (processor == nullptr)
        return nullptr;

    return addTabEditor (*node, kind, factory->createTabEditor (*processor, kind));
}

// Adds without looking for an existing entry, so callers must have ruled one out. Node and kind
// must be set, as the lookups read entry->node unchecked.
GraphHolderDocument::TabEditorEntry* GraphHolderDocument::addTabEditor (AudioProcessorGraph::Node& node, int kind,
                                                                       std::unique_ptr<juce::Component> editor)
{
    auto* entry = new TabEditorEntry();
    entry->owner = &tabEditors;
    entry->node = &node;
    entry->kind = kind;
    entry->editor = std::move (editor);
    return tabEditors.add (entry);
}

GraphHolderDocument::TabEditorEntry* GraphHolderDocument::moveWindowEditorToTab (NodeID id)
{
    auto* window = getPluginWindowFor (id);
    if (window == nullptr)
        return nullptr;

    // Node and kind are copied out first because the window may be gone after takeEditorAndClose.
    // The counted pointer keeps the node alive meanwhile.
    const AudioProcessorGraph::Node::Ptr node (window->node);
    const int kind = window->kind;
    // The editor component itself moves to the tab; it is not created anew.
    auto editor = window->takeEditorAndClose();
    return addTabEditor (*node, kind, std::move (editor));
}

// If windows of both kinds are open, the one earlier in the list is returned.
NodeEditorWindow* GraphHolderDocument::getPluginWindowFor (NodeID id)
{
    for (auto* w : pluginWindows)
        if (w->node->nodeID == id && isNormalOrGeneric (w->kind))
            return w;
    return nullptr;
}

GraphHolderDocument::TabEditorEntry* GraphHolderDocument::findTabEditorFor (NodeID id) const
{
    for (auto* entry : tabEditors)
        if (entry->node->nodeID == id && isNormalOrGeneric (entry->kind))
            return entry;
    return nullptr;
}

juce::Component* GraphHolderDocument::getTabEditorFor (NodeID id)
{
    auto* entry = findTabEditorFor (id);
    return entry != nullptr ? entry->editor.get() : nullptr;
}

bool GraphHolderDocument::hasTabEditorFor (NodeID id) const
{
    return findTabEditorFor (id) != nullptr;
}

// The index must be valid, as getUnchecked does not test it. The editor is closed while the entry
// still holds its node, and only then is the entry removed.
void GraphHolderDocument::deleteTabEditor (int index)
{
    auto* entry = tabEditors.getUnchecked (index);
    closeNodeEditor (std::move (entry->editor), entry->node);
    tabEditors.remove (index);
}

// Closes one editor per call, tabs before windows. With one kind in a tab and the other in a
// window, the first call closes the tab, the second the window, and the third returns false.
bool GraphHolderDocument::closeCurrentlyOpenWindowsFor (NodeID id)
{
    for (int i = 0; i < tabEditors.size(); ++i)
    {
        auto* entry = tabEditors.getUnchecked (i);
        if (entry->node->nodeID == id && isNormalOrGeneric (entry->kind))
        {
            deleteTabEditor (i);
            return true;
        }
    }

    if (auto* w = getPluginWindowFor (id))
    {
        w->close();
        return true;
    }
    return false;
}

bool GraphHolderDocument::closeAnyOpenPluginWindows()
{
    // Read before the closing empties both lists.
    const bool any = ! tabEditors.isEmpty() || ! pluginWindows.isEmpty();

    // Backwards, since each removal shifts the entries behind it.
    for (int i = tabEditors.size(); --i >= 0;)
        deleteTabEditor (i);

    // Closing removes windows from the list, so an index may lie past its end by the time it is
    // reached; operator[] then gives null.
    for (int i = pluginWindows.size(); --i >= 0;)
        if (auto* w = pluginWindows[i])
            w->close();
    pluginWindows.clear();

    return any;
}

// Unlike closeCurrentlyOpenWindowsFor, this closes every editor of the node, whatever its kind.
void GraphHolderDocument::closeAllEditorsFor (NodeID id)
{
    for (int i = tabEditors.size(); --i >= 0;)
        if (tabEditors.getUnchecked (i)->node->nodeID == id)
            deleteTabEditor (i);

    // A window leaves the list as it closes.
    for (int i = pluginWindows.size(); --i >= 0;)
        if (auto* w = pluginWindows[i]; w != nullptr && w->node->nodeID == id)
            w->close();
}

void GraphHolderDocument::setPluginWindowsAlwaysOnTop (bool onTop)
{
    for (auto* w : pluginWindows)
    {
        w->setAlwaysOnTopKeepingEditor (onTop);
        // Drops the choice stored on the node for this kind, so that it does not outlast the
        // setting made for all windows. Nodes without an open window keep theirs.
        w->node->removePropertyValue (NodeEditorWindow::getAlwaysOnTopProp (w->kind));
    }
}

// Compares the plug-in, not the instance: with two nodes of the same plug-in, the first one with
// an open window of kind 0 is found.
NodeEditorWindow* GraphHolderDocument::findOpenWindowForPlugin (const juce::PluginDescription& description)
{
    const auto wanted = description.createIdentifierString();
    for (auto* w : pluginWindows)
        if (w->kind == 0)
            if (auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (w->node->getProcessor()))
                if (plugin->getPluginDescription().createIdentifierString() == wanted)
                    return w;
    return nullptr;
}

// A node with several editors is listed once; nodes with windows come before those that only have
// tabs.
juce::Array<GraphHolderDocument::NodeID> GraphHolderDocument::getNodesWithOpenEditors() const
{
    juce::Array<NodeID> ids;
    for (auto* w : pluginWindows)
        ids.addIfNotAlreadyThere (w->node->nodeID);
    for (auto* entry : tabEditors)
        ids.addIfNotAlreadyThere (entry->node->nodeID);
    return ids;
}

//==============================================================================
void GraphHolderDocument::openWindowFromXml (AudioProcessorGraph::Node& node, int kind, bool restoreBounds)
{
    // A new window reads its stored bounds itself; an open one is moved to them.
    const bool wasOpen = findEditorFor (pluginWindows, &node, kind) != nullptr;
    auto* window = getOrCreateWindowFor (&node, kind);
    if (window == nullptr || ! restoreBounds || ! wasOpen)
        return;

    // A property that is not stored falls back to the window's present value. A window at 10, 20
    // sized 400 by 300 with only x stored as 50 goes to 50, 20 and keeps its size.
    const int x = (int) node.getProperty (NodeEditorWindow::getLastXProp (kind), window->getX());
    const int y = (int) node.getProperty (NodeEditorWindow::getLastYProp (kind), window->getY());
    const int w = (int) node.getProperty (NodeEditorWindow::getLastWProp (kind), window->getWidth());
    const int h = (int) node.getProperty (NodeEditorWindow::getLastHProp (kind), window->getHeight());
    const auto fitted = WindowPlacement::fitBoundsOntoScreens ({ x, y, w, h });
    // An empty result from the fitting is not applied; the bounds are then used as read.
    window->setBounds (fitted.isEmpty() ? juce::Rectangle<int> (x, y, w, h) : fitted);
}

// Affects windows only; an editor in a tab stays open.
void GraphHolderDocument::closePluginWindowFor (NodeID id)
{
    if (auto* w = getPluginWindowFor (id))
        w->close();
}

} // namespace brivota
