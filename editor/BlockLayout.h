#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The size, label place, outline, hit area and placement of a block on the canvas in its
    four layouts: vertical (pins along the bottom) or horizontal (inputs left, outputs right),
    each in full or compact view. Plain arithmetic on what the block shows, so that every rule
    can be checked on its own. */
struct BlockLayout
{
    bool horizontal = false;
    bool compact = false;
    int ins = 0, outs = 0, total = 0;  // pins per side and in all
    bool hasIcon = false;
    bool hasEditButton = false;

    /** The label font's height: 13 in full view, 10 in compact view. */
    float getFontHeight() const noexcept { return compact ? 10.0f : 13.0f; }

    /** The block's size for a label text of that width (rounded up); with keepWidth the width
        never shrinks below currentWidth. */
    juce::Point<int> getSize (int labelTextWidth, int currentWidth, bool keepWidth) const noexcept;

    juce::Rectangle<int> getLabelBounds (int width) const noexcept;
    juce::Justification getLabelJustification() const noexcept;

    /** Where the icon sits in horizontal compact view. */
    juce::Rectangle<int> getCompactIconBounds (int width, int height) const noexcept;

    /** Where the icon sits in vertical view. */
    static juce::Rectangle<int> getVerticalIconBounds() noexcept { return { 4, 4, 20, 20 }; }

    /** The grey parts (frame) and the coloured parts (body) of the outline. */
    void buildOutline (int width, int height, juce::Path& frame, juce::Path& body) const;

    /** Whether a point belongs to the block outside its children. */
    bool hitsBody (int x, int y, int width, int height) const noexcept;

    /** The block's top-left minus its node's stored position. */
    juce::Point<int> getPlacementOffset() const noexcept;

    // Fixed places of the vertical full view's left column.
    static juce::Rectangle<int> getPowerButtonBounds() noexcept { return { 1, 29, 27, 26 }; }
    static juce::Rectangle<int> getEditButtonBounds() noexcept { return { 1, 56, 27, 27 }; }

    static constexpr int maximumWidth = 300;
};

} // namespace brivota
