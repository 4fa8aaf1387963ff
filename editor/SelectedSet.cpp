#include "editor/SelectedSet.h"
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

void SelectedSet::itemSelected (Selectable* item)
{
    auto* block = dynamic_cast<ProcessingBlockComponent*> (item);

    if (block != nullptr && isStructureTabShown (panel))
        block->sendChangeMessage();

    item->selected = true;
    item->repaint();
}

void SelectedSet::itemDeselected (Selectable* item)
{
    item->selected = false;
    item->repaint();

    if (dynamic_cast<ProcessingBlockComponent*> (item) == nullptr)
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
}

} // namespace brivota
