#pragma once

#include "engine/GraphDocumentHolder.h"
#include "hosting/MainWindowCanvas.h"

namespace brivota
{

class UIRoot;

/** What the bus-layout window and the block list ask of a main window, answered from its
    content root's canvas and project: the standalone's window and the plug-in's editor alike.
    Without a content root the calls do nothing. */
class ContentRootCanvasLink : public MainWindowCanvas,
                              public GraphDocumentHolder
{
public:
    void deselectWiresOf (AudioProcessorGraph::NodeID) override;
    void rebuildWiresAndPinsOf (AudioProcessorGraph::NodeID) override;
    GraphHolderDocument* getGraphHolderDocument() override;

protected:
    /** The main window's content root; null before it is made and after it went. */
    virtual UIRoot* getLinkedContentRoot() const = 0;
};

} // namespace brivota
