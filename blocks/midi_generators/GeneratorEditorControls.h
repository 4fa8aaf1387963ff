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

} // namespace brivota
