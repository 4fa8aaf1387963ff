#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** A canvas item that can be selected: a block or a wire. Its selected flag is written only
    by the canvas's selection (SelectedSet). */
class Selectable : public juce::Component
{
public:
    ~Selectable() override = default;

    /** Refreshes the item's geometry: a block places itself again, a wire rebuilds its path. */
    virtual void update (bool force) = 0;

    bool isSelected() const noexcept { return selected; }

private:
    friend class SelectedSet;
    bool selected = false;
};

} // namespace brivota
