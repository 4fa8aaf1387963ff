/*
 * Turns clicks and slider moves into calls that queue messages in the block. A slider move also
 * stores its value in the block's parameter, and the timer carries parameter values back to the
 * sliders without notification, so the two directions never form a loop.
 */
#include "blocks/midi_generators/MIDITransportEditor.h"

#include "blocks/midi_generators/GeneratorEditorControls.h"

namespace brivota
{

MIDITransport::MIDITransportEditor::MIDITransportEditor (MIDITransport& b)
    : InternalPluginEditor (b), block (b)
{
    for (auto* button : buttons())
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    addNumberSlider (*this, songSelectSlider, songSelectLabel, 0.0, 127.0, *this);
    addNumberSlider (*this, songPositionSlider, songPositionLabel, 0.0, 16383.0, *this);

    setSize (480, 120);
    listenToProcessor();
    startTimer (timerPeriodMs);
}

MIDITransport::MIDITransportEditor::~MIDITransportEditor()
{
    stopTimer();
    for (auto* button : buttons())
        button->removeListener (this);
    songSelectSlider.removeListener (this);
    songPositionSlider.removeListener (this);
}

// The constructor and destructor both walk this list, so a button added here is registered and
// released alike; resized places each one separately.
juce::Array<juce::Button*> MIDITransport::MIDITransportEditor::buttons() noexcept
{
    return { &playButton, &pauseButton, &continueButton, &resetButton, &songSelectSend, &songPositionSend };
}

void MIDITransport::MIDITransportEditor::resized()
{
    const int w = getWidth();
    // Three equal bands. At 480 by 120 each is 40 high: the top buttons start at x 140, 76 apart,
    // at y 8, and the slider rows sit at y 48 and 88.
    const int third = getHeight() / 3;
    const int left = juce::jmin (w, 100);

    int i = 0;
    for (auto* button : { &playButton, &pauseButton, &continueButton, &resetButton })
        button->setBounds (left + (w - left - 300) / 2 + 76 * i++, (third - 24) / 2, 70, 24);

    const int rowX = (w - 460) / 2;
    const auto row = [&] (Slider& slider, juce::TextButton& send, int y)
    {
        slider.setBounds (rowX + 120, y, 280, 24);
        send.setBounds (rowX + 400, y, 60, 24);
    };
    row (songSelectSlider, songSelectSend, third + (third - 24) / 2);
    row (songPositionSlider, songPositionSend, 2 * third + (third - 24) / 2);
}

void MIDITransport::MIDITransportEditor::buttonClicked (juce::Button* button)
{
    // MIDI has no pause message: "Pause" sends Stop, and "Continue" lets the sequencer resume from
    // there.
    if (button == &playButton)
        block.queueRealTime (MIDITransport::start);
    else if (button == &pauseButton)
        block.queueRealTime (MIDITransport::stop);
    else if (button == &continueButton)
        block.queueRealTime (MIDITransport::continueMessage);
    else if (button == &resetButton)
        block.reset();
    else if (button == &songSelectSend)
        block.queueSongSelect ((int) songSelectSlider.getValue());
    else if (button == &songPositionSend)
        block.queueSongPosition ((int) songPositionSlider.getValue());
}

void MIDITransport::MIDITransportEditor::sliderValueChanged (juce::Slider* slider)
{
    // Heard only for the user's moves (mouse, keys, the value box): the timer moves the
    // sliders silently.
    if (slider == &songSelectSlider)
    {
        *block.songSelect = (int) slider->getValue();
        // The parameter is written as well as the message queued; with the message alone, the next
        // timer tick would pull the slider back to the old value.
        block.queueSongSelect ((int) slider->getValue());
    }
    else if (slider == &songPositionSlider)
    {
        *block.songPosition = (int) slider->getValue();
        block.queueSongPosition (block.songPosition->get());
    }
}

void MIDITransport::MIDITransportEditor::timerCallback()
{
    const auto follow = [] (juce::Slider& slider, int value)
    {
        // Compared first, so a slider already in line is not set again on every tick.
        if (slider.getValue() != (double) value)
            slider.setValue ((double) value, juce::dontSendNotification);
    };
    follow (songSelectSlider, block.songSelect->get());
    follow (songPositionSlider, block.songPosition->get());
}

} // namespace brivota
