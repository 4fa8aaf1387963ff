/*
 * Builds the amplifier's panel and links its controls to the parameters in both directions. The
 * range slider is handed its own two parameters, so here only its label is refreshed; the
 * amplification slider and the switches are written to their parameters in the listener callbacks.
 * The timer carries changes the other way, from the parameters to the controls.
 */
#include "blocks/midi_transform/MIDIVelocityAmpEditor.h"

namespace brivota
{

MIDIVelocityAmp::MIDIVelocityAmpEditor::MIDIVelocityAmpEditor (MIDIVelocityAmp& a)
    : InternalPluginEditor (a), amp (a), range (*a.rangeMin, *a.rangeMax)
{
    addAndMakeVisible (rangeCaption);

    // Limits come before values, because a slider clamps its values to the limits in force.
    range.setRange (0.0, 127.0, 1.0);
    range.updateFromParameters();
    range.addListener (this);
    addAndMakeVisible (range);

    rangeValue.setJustificationType (juce::Justification::centred);
    rangeValue.setText (range.getRangeText(), juce::dontSendNotification);
    addAndMakeVisible (rangeValue);

    addAndMakeVisible (amplificationCaption);
    amplification.setTextBoxStyle (juce::Slider::TextBoxRight, false, 100, 20);
    amplification.setRange (0.0, 10.0, 0.01);
    // Set silently and before the listener is added, so opening the editor does not write the
    // factor back.
    amplification.setValue (amp.velocityAmp->get(), juce::dontSendNotification);
    amplification.addListener (this);
    addAndMakeVisible (amplification);

    // The switches start off; the timer brings them to their parameters, one per tick.
    for (auto* button : { &noteOffs, &zeros })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // This calls resized(), so it comes after the controls are set up.
    setSize (560, 120);
    listenToProcessor();
    startTimer (66);
}

MIDIVelocityAmp::MIDIVelocityAmpEditor::~MIDIVelocityAmpEditor()
{
    // Stopped first, because the callback uses controls that are destroyed before the timer base
    // class.
    stopTimer();
    range.removeListener (this);
    amplification.removeListener (this);
    noteOffs.removeListener (this);
    zeros.removeListener (this);
}

void MIDIVelocityAmp::MIDIVelocityAmpEditor::resized()
{
    const auto bounds = getLocalBounds();
    const int w = getWidth();
    // Negative sizes become zero and the rest is clipped to the editor: at a width of 100, the
    // range slider's -50 becomes 0.
    const auto place = [&] (juce::Component& c, int x, int y, int width, int height)
    {
        c.setBounds (juce::Rectangle<int> (x, y, juce::jmax (0, width), juce::jmax (0, height)).getIntersection (bounds));
    };

    place (rangeCaption, 0, 10, 150, 40);
    place (range, 150, 10, juce::jmin (w - 150, 300), 40);
    // Uses the right edge of the range slider, which must therefore be placed first. At a width of
    // 560 that edge is 450, and the label gets its full 100 pixels.
    place (rangeValue, range.getRight(), 10, juce::jmin (w - range.getRight(), 100), 40);
    place (amplificationCaption, 0, 50, 150, 40);
    place (amplification, 150, 50, juce::jmin (w - 150, 400), 40);

    // The switches take what is left below y = 90, up to 40 pixels: 30 at the initial height of
    // 120.
    const int toggleHeight = juce::jmin (getHeight() - 90, 40);
    place (noteOffs, 5, 90, 200, toggleHeight);
    place (zeros, 205, 90, juce::jmin (w - 205, 200), toggleHeight);
}

void MIDIVelocityAmp::MIDIVelocityAmpEditor::buttonClicked (juce::Button* button)
{
    if (button == &noteOffs)
        *amp.includeNoteOffs = noteOffs.getToggleState();
    else if (button == &zeros)
        *amp.includeZeros = zeros.getToggleState();
}

void MIDIVelocityAmp::MIDIVelocityAmpEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &range)
    {
        rangeValue.setText (range.getRangeText(), juce::sendNotificationAsync);
    }
    else if (slider == &amplification)
    {
        auto& p = *amp.velocityAmp;
        // The host works with normalised values, so on the linear range of 0 to 10 a factor of 2.5
        // is sent as 0.25.
        p.setValueNotifyingHost (p.convertTo0to1 ((float) amplification.getValue()));
    }
}

void MIDIVelocityAmp::MIDIVelocityAmpEditor::timerCallback()
{
    // An unchanged value does nothing. A changed one moves the slider and reaches
    // sliderValueChanged() later, asynchronously.
    amplification.setValue (amp.velocityAmp->get(), juce::sendNotificationAsync);

    // If both parameters are on when the editor opens, the first tick turns on the note-off switch
    // and the second the zeros switch, after about 132 ms. Neither calls buttonClicked().
    if (noteOffs.getToggleState() != amp.includeNoteOffs->get())
        noteOffs.setToggleState (amp.includeNoteOffs->get(), juce::dontSendNotification);
    else if (zeros.getToggleState() != amp.includeZeros->get())
        zeros.setToggleState (amp.includeZeros->get(), juce::dontSendNotification);

    // Thumbs moved by an outside change send no notification: the label catches up here.
    if (rangeValue.getText() != range.getRangeText())
        rangeValue.setText (range.getRangeText(), juce::dontSendNotification);
}

} // namespace brivota
