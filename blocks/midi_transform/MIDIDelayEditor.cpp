/*
 * Two-way link between a slider and the block's delay parameter: a move of the slider is written
 * straight to the parameter, and a timer polls the parameter to bring changes made elsewhere back
 * to the slider.
 */
#include "blocks/midi_transform/MIDIDelayEditor.h"

namespace brivota
{

MIDIDelay::MIDIDelayEditor::MIDIDelayEditor (MIDIDelay& b)
    : InternalPluginEditor (b), delayBlock (b)
{
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    slider.setRange (1.0, 2000.0, 1.0);
    slider.setTextValueSuffix (" ms");
    // Half of the slider's travel covers 1 to 200 ms, the other half the remaining 1800 ms.
    slider.setSkewFactorFromMidPoint (200.0);
    // Set silently and before addListener, so opening the editor does not write the parameter.
    slider.setValue ((double) delayBlock.getDelayParameter().get(), juce::dontSendNotification);
    slider.addListener (this);
    addAndMakeVisible (slider);

    label.setText ("Delay time", juce::dontSendNotification);
    label.attachToComponent (&slider, true);

    setSize (400, 50);
    startTimer (200);
}

MIDIDelay::MIDIDelayEditor::~MIDIDelayEditor()
{
    stopTimer();
    slider.removeListener (this);
}

void MIDIDelay::MIDIDelayEditor::resized()
{
    slider.setBounds (80, 20, getWidth() - 90, 20);
}

void MIDIDelay::MIDIDelayEditor::sliderValueChanged (juce::Slider*)
{
    // The parameter notifies only when the value changes.
    delayBlock.getDelayParameter() = (int) slider.getValue();
}

void MIDIDelay::MIDIDelayEditor::timerCallback()
{
    const auto current = (double) delayBlock.getDelayParameter().get();
    if (slider.getValue() != current)
        slider.setValue (current, juce::sendNotificationAsync);
}

} // namespace brivota
