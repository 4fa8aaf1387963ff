// Editor windows and tab editors of GraphHolderDocument.

#include "engine/GraphHolderDocument.h"

namespace brivota
{

// The document does not open editors yet: a true "uiopen_" key is stored on the node only.
void GraphHolderDocument::openWindowFromXml (AudioProcessorGraph::Node&, int, bool) {}
void GraphHolderDocument::closePluginWindowFor (NodeID) {}
bool GraphHolderDocument::closeCurrentlyOpenWindowsFor (NodeID) { return false; }
bool GraphHolderDocument::closeAnyOpenPluginWindows() { return false; }

} // namespace brivota
