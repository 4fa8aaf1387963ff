#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The bar between the script IDE's tab content and its log: a translucent bar with a small
    round handle in its middle. */
class DarkSplitter : public juce::StretchableLayoutResizerBar
{
public:
    static constexpr juce::uint32 restColour = 0x101010ff, activeColour = 0x190000ff;

    DarkSplitter (juce::StretchableLayoutManager* layout, int itemIndex, bool isVertical)
        : juce::StretchableLayoutResizerBar (layout, itemIndex, isVertical)
    {
    }

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DarkSplitter)
};

} // namespace brivota
