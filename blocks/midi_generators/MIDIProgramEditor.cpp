/*
 * Lets the user set the block's parameters and send a sequence by hand. Listener callbacks carry
 * changes from the controls to the parameters, and the timer carries them the other way, so
 * changes made elsewhere also show up. The button's sequence goes straight to the block's queue
 * without waiting for a trigger.
 */
#include "blocks/midi_generators/MIDIProgramEditor.h"

#include "blocks/midi_generators/GeneratorEditorControls.h"

namespace brivota
{

MIDIProgram::MIDIProgramEditor::MIDIProgramEditor (MIDIProgram& b)
    : InternalPluginEditor (b), block (b)
{
    const auto setUp = [this] (Slider& slider, juce::Label& label, double lowest, double highest)
    {
        addNumberSlider (*this, slider, label, lowest, highest, *this);
    };
    setUp (channelSlider, channelLabel, 1.0, 16.0);
    setUp (bankMSBSlider, bankMSBLabel, 0.0, 127.0);
    setUp (bankLSBSlider, bankLSBLabel, 0.0, 127.0);
    setUp (programSlider, programLabel, 0.0, 127.0);

    // Enabled by their switches, which the first tick shows.
    bankMSBSlider.setEnabled (false);
    bankLSBSlider.setEnabled (false);

    // The casts give the list one element type, since toggle and text buttons differ.
    for (juce::Button* button : { (juce::Button*) &sendMSBButton, (juce::Button*) &sendLSBButton, (juce::Button*) &sendButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // Calls resized() at once, which places the controls.
    setSize (400, 200);
    listenToProcessor();
    startTimer (timerPeriodMs);
}

MIDIProgram::MIDIProgramEditor::~MIDIProgramEditor()
{
    // Stopped first, so no tick follows while the listeners are being removed.
    stopTimer();
    for (juce::Button* button : { (juce::Button*) &sendMSBButton, (juce::Button*) &sendLSBButton, (juce::Button*) &sendButton })
        button->removeListener (this);
    for (auto* slider : { &channelSlider, &bankMSBSlider, &bankLSBSlider, &programSlider })
        slider->removeListener (this);
}

void MIDIProgram::MIDIProgramEditor::resized()
{
    // At the initial width of 400 a bank slider spans 100 to 340 and its switch starts at 350. The
    // jmax calls keep widths from going negative in a narrow editor.
    const int w = getWidth();
    channelSlider.setBounds (100, 10, juce::jmax (0, w - 110), 24);
    bankMSBSlider.setBounds (100, 40, juce::jmax (0, w - 160), 24);
    sendMSBButton.setBounds (w - 50, 40, 50, 24);
    bankLSBSlider.setBounds (100, 75, juce::jmax (0, w - 160), 24);
    sendLSBButton.setBounds (w - 50, 70, 50, 24);
    programSlider.setBounds (100, 120, juce::jmax (0, w - 110), 24);
    sendButton.setBounds (105, 150, juce::jmax (0, w - 160), 30);
}

void MIDIProgram::MIDIProgramEditor::sliderValueChanged (juce::Slider* slider)
{
    const int value = (int) slider->getValue();
    if (slider == &channelSlider)
        *block.channel = value;
    else if (slider == &bankMSBSlider)
        *block.bankMSB = value;
    else if (slider == &bankLSBSlider)
        *block.bankLSB = value;
    else if (slider == &programSlider)
        *block.program = value;
}

void MIDIProgram::MIDIProgramEditor::buttonClicked (juce::Button* button)
{
    if (button == &sendMSBButton)
    {
        *block.sendBankMSB = sendMSBButton.getToggleState();
        // Done here too, so the slider responds to the click without waiting for the next tick.
        bankMSBSlider.setEnabled (sendMSBButton.getToggleState());
    }
    else if (button == &sendLSBButton)
    {
        *block.sendBankLSB = sendLSBButton.getToggleState();
        bankLSBSlider.setEnabled (sendLSBButton.getToggleState());
    }
    else if (button == &sendButton)
    {
        // The values as the sliders show them; the switches as the block has them.
        block.queueSequence (makeSequence ((int) channelSlider.getValue(), (int) programSlider.getValue(),
                                           (int) bankMSBSlider.getValue(), (int) bankLSBSlider.getValue(),
                                           block.sendBankMSB->get(), block.sendBankLSB->get()));
    }
}

void MIDIProgram::MIDIProgramEditor::timerCallback()
{
    followParameter (channelSlider, block.channel->get());
    followParameter (bankMSBSlider, block.bankMSB->get());
    followParameter (bankLSBSlider, block.bankLSB->get());
    followParameter (programSlider, block.program->get());

    // Shows a switch parameter on its button and enables the matching bank slider to suit.
    const auto followSwitch = [] (juce::ToggleButton& button, Slider& slider, bool on)
    {
        // Without a notification, as the change came from the parameter: sending one would run
        // buttonClicked and write the value back.
        if (button.getToggleState() != on)
            button.setToggleState (on, juce::dontSendNotification);
        // Set on every tick, even when the button already agrees, so the sliders disabled in the
        // constructor get their proper state.
        slider.setEnabled (on);
    };
    followSwitch (sendMSBButton, bankMSBSlider, block.sendBankMSB->get());
    followSwitch (sendLSBButton, bankLSBSlider, block.sendBankLSB->get());
}

} // namespace brivota
