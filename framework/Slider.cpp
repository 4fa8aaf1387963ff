/*
 * Moves a slider by arrow keys and tracks whether its listeners have heard of the move. keyPressed
 * changes the value at once and raises keyStepPending; the delivery listener, registered by every
 * constructor, lowers it when the asynchronous notification arrives.
 */
#include "framework/Slider.h"

namespace brivota
{

Slider::Slider()
{
    addListener (&delivery);
    setWantsKeyboardFocus (true);
}

Slider::Slider (const juce::String& componentName)
    : juce::Slider (componentName)
{
    addListener (&delivery);
    setWantsKeyboardFocus (true);
}

Slider::Slider (SliderStyle style, TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition)
{
    addListener (&delivery);
    setWantsKeyboardFocus (true);
}

Slider::~Slider()
{
    // The member delivery is destroyed before the base slider, which must not keep a pointer to
    // it.
    removeListener (&delivery);
}

double Slider::getKeyStep (juce::ModifierKeys mods) noexcept
{
    if (mods.isShiftDown()) return 10.0;
    if (mods.isCtrlDown())  return 0.1;
    if (mods.isAltDown())   return 0.01;
    return 1.0;
}

bool Slider::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    double direction = 0.0;

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
        direction = -1.0;
    else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
        direction = 1.0;
    else
        return false;

    const auto before = getValue();
    // Asynchronous on purpose of the flag: a synchronous call would run delivery first, and the
    // next line would then raise a flag that nothing lowers.
    setValue (before + direction * getKeyStep (key.getModifiers()), juce::sendNotificationAsync);
    // At the end of the range, or when the interval snaps 5.1 back to 5, the value stays and no
    // notification follows. An earlier pending step is kept.
    keyStepPending = keyStepPending || getValue() != before;
    return true;
}

} // namespace brivota
