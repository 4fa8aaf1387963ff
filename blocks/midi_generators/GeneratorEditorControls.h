#pragma once

#include "framework/Slider.h"

namespace brivota
{

/** A whole-number slider of a generator's editor: its range in steps of 1, its value in a
    40 x 24 box on the right, its label on the left; shown in the editor and listened to. */
inline void addNumberSlider (juce::Component& editor, Slider& slider, juce::Label& label,
                             double lowest, double highest, juce::Slider::Listener& listener)
{
    slider.setRange (lowest, highest, 1.0);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 24);
    slider.addListener (&listener);
    editor.addAndMakeVisible (slider);
    label.attachToComponent (&slider, true);
}

/** Brings a whole-number slider to its parameter's value, with an asynchronous notice (its
    listener then writes back the value the slider settled on), as an editor's timer does; but
    never while an arrow key's step is on its way: the parameter still holds the value from
    before the key, and following it would undo the key. */
inline void followParameter (Slider& slider, int value)
{
    if (! slider.isKeyStepPending() && slider.getValue() != (double) value)
        slider.setValue ((double) value, juce::sendNotificationAsync);
}

} // namespace brivota
