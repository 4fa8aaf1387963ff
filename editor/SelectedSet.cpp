/*
 * Keeps the set of selected blocks and wires consistent with the canvas and tells the properties
 * view what to show. JUCE's selection code calls itemSelected and itemDeselected for each item
 * that comes or goes, and these hooks add or drop a block's wires through further selection calls,
 * so they run nested. The flags wiresHeld and clearing switch parts of the hooks off while
 * addBlocks or deselectAll does that work in bulk.
 */
#include "editor/SelectedSet.h"
#include "editor/ConnectorComponent.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"

#include <unordered_set>
#include <utility>

namespace brivota
{

namespace
{
    bool isStructureTabShown (const StructurePanel& panel)
    {
        auto* root = panel.findContentRoot();
        return root != nullptr && root->isShowingStructureTab();
    }
}

void SelectedSet::selectAlone (Selectable* item)
{
    // With block B and its wire W selected, choosing W empties the set first, so selectOnly adds W
    // afresh when B can no longer drop it.
    if (isSelected (item) && getNumSelected() > 1)
        deselectAll();
    selectOnly (item);
}

void SelectedSet::addBlocks (const juce::Array<ProcessingBlockComponent*>& blocks)
{
    std::unordered_set<AudioProcessorGraph::NodeID> added;
    {
        // Held only while blocks go in: itemSelected then skips its walk over the wires, which the
        // loop further down makes once for all added blocks.
        const juce::ScopedValueSetter<bool> held (wiresHeld, true);
        for (auto* b : blocks)
        {
            if (isSelected (b))
                continue;
            addToSelection (b);
            added.insert (b->nodeId);
        }
    }

    const auto touchesAdded = [&added] (const AudioProcessorGraph::NodeAndChannel& end)
    {
        return added.count (ConnectorComponent::getShownNode (end)) != 0;
    };
    for (auto* wire : panel.getConnectors())
        if (touchesAdded (wire->getConnection().source) || touchesAdded (wire->getConnection().destination))
            addToSelection (wire);
}

void SelectedSet::deselectAll()
{
    blockCleared = false;
    {
        const juce::ScopedValueSetter<bool> whole (clearing, true);
        juce::SelectedItemSet<Selectable*>::deselectAll();
    }

    if (std::exchange (blockCleared, false) && isStructureTabShown (panel))
        panel.sendSynchronousChangeMessage();
}

void SelectedSet::itemSelected (Selectable* item)
{
    auto* block = dynamic_cast<ProcessingBlockComponent*> (item);

    if (isStructureTabShown (panel))
    {
        // The item is already in the set here, so a count of 1 means that the wire is alone.
        if (block != nullptr)
            block->sendChangeMessage();
        else if (auto* wire = dynamic_cast<ConnectorComponent*> (item); wire != nullptr && getNumSelected() == 1)
            wire->sendChangeMessage();
    }

    item->selected = true;
    item->repaint();

    // The nesting ends after one step, as a wire that is added is no block and brings nothing
    // else.
    if (block != nullptr && ! wiresHeld)
        for (auto* wire : panel.getConnectors())
            if (wire->touches (block->nodeId))
                addToSelection (wire);
}

void SelectedSet::itemDeselected (Selectable* item)
{
    item->selected = false;
    item->repaint();

    auto* block = dynamic_cast<ProcessingBlockComponent*> (item);
    if (block == nullptr)
        return;

    // Everything goes: no block is left to show, and every wire goes anyway.
    if (clearing)
    {
        blockCleared = true;
        return;
    }

    // The properties view moves on to the last block still selected, or to the canvas.
    for (int i = getNumSelected(); --i >= 0;)
    {
        if (auto* other = dynamic_cast<ProcessingBlockComponent*> (getSelectedItem (i)))
        {
            other->sendChangeMessage();
            break;
        }
    }

    if (isStructureTabShown (panel))
        panel.sendSynchronousChangeMessage();

    for (auto* wire : panel.getConnectors())
        if (wire->touches (block->nodeId))
            deselect (wire);
}

} // namespace brivota
