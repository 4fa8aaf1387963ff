#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The slider of the block editors: a juce::Slider that the arrow keys move, by 1, or by 10 with
    Shift, 0.1 with Ctrl, 0.01 with Alt. */
class Slider : public juce::Slider
{
public:
    Slider();
    explicit Slider (const juce::String& componentName);
    Slider (SliderStyle style, TextEntryBoxPosition textBoxPosition);

    bool keyPressed (const juce::KeyPress&) override;

    /** The step of an arrow key with these modifiers (Shift, then Ctrl, then Alt). */
    static double getKeyStep (juce::ModifierKeys) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider)
};

} // namespace brivota
