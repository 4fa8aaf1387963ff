/*
 * Edits a clock block's tempo, time code frame rate and time code switch, and leaves the other
 * parameters to the shared clock controls. A user's change goes from the widget through a listener
 * callback into the parameter; a timer carries the parameters back into the widgets, so that
 * changes made elsewhere show up too.
 */
#include "blocks/midi_generators/MIDIClockEditor.h"

namespace brivota
{

// The widgets get their values before the editor starts listening to them, so filling them writes
// nothing back to the parameters.
MIDIClock::MIDIClockEditor::MIDIClockEditor (MIDIClock& b)
    : InternalPluginEditor (b),
      controls (*this, { *b.bpm, *b.subdivision, *b.masterClock, *b.numerator, *b.denominator }),
      clock (b)
{
    tempoSlider.setRange (10.0, 400.0, 0.01);
    tempoSlider.setValue ((double) clock.bpm->get(), juce::dontSendNotification);
    tempoSlider.addListener (this);
    tempoLabel.attachToComponent (&tempoSlider, true);
    addAndMakeVisible (tempoSlider);

    // Item ids start at 1 because a ComboBox uses 0 for no selection; the item indices still equal
    // the parameter's choice indices.
    frameRateBox.addItemList (clock.smpteType->choices, 1);
    frameRateBox.setSelectedItemIndex (clock.smpteType->getIndex(), juce::dontSendNotification);
    frameRateBox.addListener (this);
    addAndMakeVisible (frameRateLabel);
    addAndMakeVisible (frameRateBox);

    mtcSwitch.setToggleState (clock.mtcEnabled->get(), juce::dontSendNotification);
    mtcSwitch.addListener (this);
    addAndMakeVisible (mtcSwitch);

    setSize (400, 164);
    startTimer (200);
}

MIDIClock::MIDIClockEditor::~MIDIClockEditor()
{
    // Stopped before the widgets go: the Timer base is destroyed only after the members its
    // callback uses.
    stopTimer();
    tempoSlider.removeListener (this);
    frameRateBox.removeListener (this);
    mtcSwitch.removeListener (this);
}

void MIDIClock::MIDIClockEditor::resized()
{
    const int w = getWidth();
    auto area = getLocalBounds().reduced (10);
    // At a width of 400 the slider runs from x 50 to 390, which leaves 50 pixels for the attached
    // label.
    tempoSlider.setBounds (area.removeFromTop (20).removeFromRight (w - 60));
    area.removeFromTop (10);
    controls.layOutSubdivisionRow (area.removeFromTop (24), w);
    area.removeFromTop (10);
    controls.layOutButtonRow (area.removeFromTop (48), w);
    area.removeFromTop (10);
    auto row = area.removeFromTop (24);
    frameRateLabel.setBounds (row.removeFromLeft (110));
    frameRateBox.setBounds (row.removeFromLeft (73));
    row.removeFromLeft (10);
    mtcSwitch.setBounds (row.removeFromLeft (juce::jmin (100, row.getWidth())));
}

void MIDIClock::MIDIClockEditor::sliderValueChanged (juce::Slider*)
{
    *clock.bpm = (float) tempoSlider.getValue();
}

void MIDIClock::MIDIClockEditor::comboBoxChanged (juce::ComboBox*)
{
    // The index is -1 while nothing is selected, which is no valid choice.
    if (frameRateBox.getSelectedItemIndex() >= 0)
        *clock.smpteType = frameRateBox.getSelectedItemIndex();
}

void MIDIClock::MIDIClockEditor::buttonClicked (juce::Button*)
{
    *clock.mtcEnabled = mtcSwitch.getToggleState();
}

void MIDIClock::MIDIClockEditor::timerCallback()
{
    if (tempoSlider.getValue() != (double) clock.bpm->get())
        tempoSlider.setValue ((double) clock.bpm->get(), juce::sendNotificationAsync);
    if (frameRateBox.getSelectedItemIndex() != clock.smpteType->getIndex())
        frameRateBox.setSelectedItemIndex (clock.smpteType->getIndex(), juce::sendNotificationAsync);
    mtcSwitch.setToggleState (clock.mtcEnabled->get(), juce::dontSendNotification);
    controls.follow();
}

} // namespace brivota
