#pragma once

#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The power ("A") and edit ("E") buttons of a block on the canvas: a rounded rectangle in the
    block's colour with the "Power" or "Edit" icon, lighter while pressed, darker under the
    mouse, translucent while the block is bypassed ("off"). The icon keeps at least a 3:1
    contrast with the block's colour. */
class FilterButton : public juce::TextButton
{
public:
    FilterButton (const juce::String& buttonText, juce::Colour colour, bool roundBottomLeft);
    ~FilterButton() override;

    /** Stores the bypass look; repaints when it changed. */
    void setOff (bool shouldBeOff);
    bool isOff() const noexcept { return off; }

    void setButtonColour (juce::Colour newColour);
    juce::Colour getButtonColour() const noexcept { return colour; }

    /** The fill for the given state, as paintButton uses it. */
    juce::Colour getFillColour (bool isMouseOver, bool isButtonDown) const;

    /** The name of the icon drawn on the button. */
    juce::String getIconName() const { return getButtonText() == "A" ? "Power" : "Edit"; }

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    void lookAndFeelChanged() override;

private:
    juce::Colour colour;
    bool roundTopLeft = false, roundTopRight = false, roundBottomLeft = false, roundBottomRight = false;
    bool off = false;

    // The registry's icon in the ink that reads on the button's colour; the shared drawable
    // stays as it is.
    std::unique_ptr<juce::Drawable> icon;
    juce::Colour iconInk;
    bool iconLookedUp = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterButton)
};

} // namespace brivota
