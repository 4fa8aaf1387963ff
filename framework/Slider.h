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

    ~Slider() override;

    bool keyPressed (const juce::KeyPress&) override;

    /** Whether an arrow key moved the value and the listeners have not been told yet (they are
        told asynchronously). A timer that brings the slider back to its parameter leaves it
        alone meanwhile: the parameter still holds the value from before the key. */
    bool isKeyStepPending() const noexcept { return keyStepPending; }

    /** The step of an arrow key with these modifiers (Shift, then Ctrl, then Alt). */
    static double getKeyStep (juce::ModifierKeys) noexcept;

private:
    /** Told of every change with the other listeners: the key's change has arrived. */
    struct Delivery : juce::Slider::Listener
    {
        explicit Delivery (Slider& s) : slider (s) {}
        void sliderValueChanged (juce::Slider*) override { slider.keyStepPending = false; }
        Slider& slider;
    };

    Delivery delivery { *this };
    bool keyStepPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider)
};

} // namespace brivota
