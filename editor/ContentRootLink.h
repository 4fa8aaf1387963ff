#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/AudioProcessorGraph.h"

namespace brivota
{

class ConnectorComponent;
class ProcessingBlockComponent;

/** What the structure editor needs of the content root (tabs and the side panel's block
    picker), which the shell implements. The canvas finds it among its parents; without one,
    the calls that need it do nothing. */
class ContentRootLink
{
public:
    using NodeID = AudioProcessorGraph::NodeID;

    virtual ~ContentRootLink() = default;

    /** Makes the side panel's properties view listen to the block's property broadcaster. */
    virtual void listenToBlock (ProcessingBlockComponent&) = 0;

    /** Makes the side panel's properties view listen to the wire's property broadcaster. */
    virtual void listenToWire (ConnectorComponent&) = 0;

    /** Renames the editor tabs of the node. */
    virtual void setTabNameForBlock (NodeID, const juce::String& name) = 0;

    /** Shows the node's editor in the current custom tab, centred on the position. */
    virtual void addEditorToCustomTab (NodeID, juce::Point<int> position) = 0;

    /** Whether the tabs show their first tab, the structure canvas. */
    virtual bool isShowingStructureTab() const = 0;

    /** Where the node's editor has a tab of its own, in the list of the tabs that follow the
        structure tab (entry i is tab i + 1); -1 when it has none. */
    virtual int findBlockTab (NodeID) const = 0;

    /** Whether a custom tab (one that gathers several editors) shows the node's editor. */
    virtual bool isBlockInCustomTab (NodeID) const = 0;

    /** Closes the tab at that index; without releasing the editors, which stay the document's. */
    virtual void closeTab (int tabIndex, bool releaseEditors) = 0;

    /** The first content root among the component's parents (the component itself excluded). */
    static ContentRootLink* findAbove (const juce::Component* c)
    {
        return c != nullptr ? c->findParentComponentOfClass<ContentRootLink>() : nullptr;
    }
};

} // namespace brivota
