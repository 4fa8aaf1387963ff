/*
 * Forwards wire and pin requests to the canvas of the main window's content root and hands out its
 * document. The root is asked for anew on every call, so no pointer can outlast it here.
 */
#include "app/ContentRootCanvasLink.h"

#include "app/UIRoot.h"

namespace brivota
{

void ContentRootCanvasLink::deselectWiresOf (AudioProcessorGraph::NodeID node)
{
    if (auto* root = getLinkedContentRoot())
        root->getCanvas().deselectWiresOf (node);
}

void ContentRootCanvasLink::rebuildWiresAndPinsOf (AudioProcessorGraph::NodeID node)
{
    if (auto* root = getLinkedContentRoot())
        root->getCanvas().rebuildPinsAndWires (node);
}

GraphHolderDocument* ContentRootCanvasLink::getGraphHolderDocument()
{
    auto* root = getLinkedContentRoot();
    return root != nullptr ? &root->getDocument() : nullptr;
}

} // namespace brivota
