/*
 * Shows a running count of refused items on a block's label, marking the label dirty only when the
 * count has changed.
 */
#include "framework/DropCounter.h"
#include "framework/CustomActions.h"

namespace brivota
{

void DropCounter::showOnLabel (InternalPlugin& block)
{
    if (block.customActions == nullptr)
        block.customActions = std::make_unique<InternalPlugin::CustomActions> (&block);
    // The function captures this, so the counter must outlive its use by the label.
    block.customActions->labelText = [this] { return juce::String (get()) + " dropped"; };
    labelledBlock = &block;
}

void DropCounter::refreshLabel() noexcept
{
    const auto now = get();
    if (now == shown)
        return;

    shown = now;
    if (labelledBlock != nullptr && labelledBlock->customActions != nullptr)
        labelledBlock->customActions->markLabelDirty();
}

} // namespace brivota
