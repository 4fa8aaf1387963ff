#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Selectable.h"

namespace brivota
{

class ProcessingBlockComponent;
class StructurePanel;

/** The canvas's selection of blocks and wires. A selected block brings every wire that ends at
    it on the canvas (hidden links included) and takes them along when it is deselected. While
    the structure tab is on show the hooks tell the side panel's properties view what to show: a
    selected block, a wire when it is the only item, the last block still selected when one
    goes. */
class SelectedSet : public juce::SelectedItemSet<Selectable*>
{
public:
    explicit SelectedSet (StructurePanel& owner) : panel (owner) {}

    /** Makes the item the only one selected, also when it came in with a selected block (whose
        deselection would otherwise take it along). */
    void selectAlone (Selectable*);

    /** Adds the blocks as addToSelection would one by one, their wires after them: one pass
        over the canvas's wires instead of one per block. */
    void addBlocks (const juce::Array<ProcessingBlockComponent*>&);

    /** Empties the selection and tells the properties view once, not once per block. */
    void deselectAll();

    void itemSelected (Selectable*) override;
    void itemDeselected (Selectable*) override;

private:
    StructurePanel& panel;
    bool wiresHeld = false;
    bool clearing = false, blockCleared = false;

    JUCE_DECLARE_NON_COPYABLE (SelectedSet)
};

} // namespace brivota
