#include "editor/SelectedSet.h"
#include "editor/ConnectorComponent.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"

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
    if (isSelected (item) && getNumSelected() > 1)
        deselectAll();
    selectOnly (item);
}

void SelectedSet::itemSelected (Selectable* item)
{
    auto* block = dynamic_cast<ProcessingBlockComponent*> (item);

    if (isStructureTabShown (panel))
    {
        if (block != nullptr)
            block->sendChangeMessage();
        else if (auto* wire = dynamic_cast<ConnectorComponent*> (item); wire != nullptr && getNumSelected() == 1)
            wire->sendChangeMessage();
    }

    item->selected = true;
    item->repaint();

    if (block != nullptr)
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
