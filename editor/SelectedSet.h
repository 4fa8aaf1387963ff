#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Selectable.h"

namespace brivota
{

class StructurePanel;

/** The canvas's selection of blocks and wires. Its hooks mark items selected and tell the side
    panel's properties view what to show while the structure tab is on show. */
class SelectedSet : public juce::SelectedItemSet<Selectable*>
{
public:
    explicit SelectedSet (StructurePanel& owner) : panel (owner) {}

    void itemSelected (Selectable*) override;
    void itemDeselected (Selectable*) override;

private:
    StructurePanel& panel;

    JUCE_DECLARE_NON_COPYABLE (SelectedSet)
};

} // namespace brivota
