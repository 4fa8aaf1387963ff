#pragma once

#include "engine/AudioProcessorGraph.h"

namespace brivota
{

/** What windows outside the main window ask of its structure canvas. The main window (the
    GraphDocumentHolder on the desktop) implements it by passing the calls to the canvas of the
    level on show; without a main window nobody is asked. */
class MainWindowCanvas
{
public:
    virtual ~MainWindowCanvas() = default;

    /** Takes the node's wires out of the canvas selection, before the graph drops them. */
    virtual void deselectWiresOf (AudioProcessorGraph::NodeID) = 0;

    /** Rebuilds every wire component, and the node's pins from its current buses (no node: 0). */
    virtual void rebuildWiresAndPinsOf (AudioProcessorGraph::NodeID) = 0;
};

} // namespace brivota
