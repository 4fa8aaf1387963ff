// Macro grouping on the structure canvas: selected blocks into a new "Macro" block, and a
// macro dissolved into the level around it, each as one undoable step.

#include <vector>

#include "blocks/values/Macro.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"

namespace brivota
{

void StructurePanel::toggleMacro()
{
    const auto before = document.createXml();
    bool edited = false;

    if (selection.getNumSelected() > 0 && shownLevel != nullptr)
    {
        // Inside a macro the shown macro is dissolved, whatever is selected.
        auto* macro = shownLevel;
        auto* outer = macro->getParentMacro();
        const auto moved = moveInsideUp (*macro, outer);
        removeDissolvedMacro (macro->nodeId);

        shownLevel = outer;
        for (auto* b : moved)
            selection.addToSelection (b);
        updateComponents (synchroniseAll);
        edited = true;
    }
    else if (auto* macro = findBlock (getSelectedMacro()))
    {
        const auto id = macro->nodeId;
        const auto moved = moveInsideUp (*macro, macro->getParentMacro());

        selection.deselectAll();
        removeDissolvedMacro (id);
        updateComponents (synchroniseAll);

        for (auto* b : moved)
            selection.addToSelection (b);
        edited = true;
    }
    else if (selection.getNumSelected() > 0)
    {
        edited = groupSelection();
    }

    if (edited)
    {
        const auto after = document.createXml();
        if (before->toString() != after->toString())
            if (undoManager.perform (new Undoable::StateAction (*this, *before, *after)))
                finishEdit (true);
    }

    updateLevelLabel();
}

juce::Array<ProcessingBlockComponent*> StructurePanel::moveInsideUp (ProcessingBlockComponent& macro, ProcessingBlockComponent* level)
{
    juce::Array<ProcessingBlockComponent*> inside, moved;
    for (auto* b : blocks)
        if (b->getParentMacro() == &macro)
            inside.add (b);

    for (auto* b : inside)
    {
        // Macro port blocks are pins of the macro around them; the top level has none.
        if (level == nullptr && b->getBlockName().startsWith ("Macro "))
        {
            removeBlock (b->nodeId);
            continue;
        }

        b->setParentMacro (level);
        moved.add (b);
    }
    return moved;
}

void StructurePanel::removeDissolvedMacro (NodeID id)
{
    // The wires shown at its pins ran to port blocks that now sit elsewhere; found before the
    // macro goes, which takes it away as their drawn end.
    auto& graph = document.getGraph();
    std::vector<AudioProcessorGraph::Connection> shownAtPins;
    for (auto& c : graph.getConnections())
        if (c.source.visibleNodeID == id || c.destination.visibleNodeID == id)
            shownAtPins.push_back (c);

    removeBlock (id);

    for (auto& c : shownAtPins)
        graph.removeConnection (c);
}

bool StructurePanel::groupSelection()
{
    auto& graph = document.getGraph();
    const auto position = getSelectionCentre();

    const NodeID wanted = graph.getLastNodeID() + 1;
    NodeID id = wanted;
    document.addPlugin (Macro::getPluginDescription(), position, id);

    // The document has told the user why it failed; nothing may move into a macro that is
    // not there.
    auto* node = id != 0 ? graph.getNodeForId (id) : nullptr;
    if (node == nullptr || node->getProcessor() == nullptr || node->getProcessor()->getName() != Macro::getIdentifier())
        return false;

    auto* macro = componentForNewNode (*node);

    juce::Array<NodeID> grouped;
    for (auto blockId : getSelectedBlockIds())
    {
        if (auto* b = findBlock (blockId))
        {
            b->setParentMacro (macro);
            grouped.add (blockId);
        }
    }

    // Wires that would cross the macro's edge go; the macro starts without pins.
    const auto shownEnd = [] (const NodeAndChannel& end) { return end.visibleNodeID != 0 ? end.visibleNodeID : end.nodeID; };
    for (auto& c : graph.getConnections())
        if (grouped.contains (shownEnd (c.source)) != grouped.contains (shownEnd (c.destination)))
            graph.removeConnection (c);

    macro->setParentMacro (shownLevel);
    selection.selectOnly (macro);
    pairSendReceive();
    updateComponents (synchroniseAll);
    return true;
}

} // namespace brivota
