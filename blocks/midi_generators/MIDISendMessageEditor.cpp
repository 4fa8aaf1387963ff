/*
 * Binds the controls to the block in both directions. Listener callbacks write a user's change
 * straight to the parameters or the custom text, while the timer polls the block and moves the
 * controls when something else changed it. A type change also runs showControlsFor, which swaps
 * the sliders for the text field. holdOff and shownText keep the poll from overwriting text that
 * is still being typed. The Send button builds its message from what the controls show, not from
 * the parameters.
 */
#include "blocks/midi_generators/MIDISendMessageEditor.h"

#include "blocks/midi_generators/GeneratorEditorControls.h"
#include "blocks/midi_transform/HexMessageText.h"
#include "framework/CustomLookAndFeel.h"

namespace brivota
{

MIDISendMessage::MIDISendMessageEditor::MIDISendMessageEditor (MIDISendMessage& b)
    : InternalPluginEditor (b), block (b)
{
    // The names follow the order of MessageType, and each item's id is the type itself, 8 to 15.
    // That leaves id 0 free, which a ComboBox reports when nothing is selected.
    const char* const typeNames[] = { "Note Off", "Note On", "Poly Press", "CC", "PC", "Channel Press", "Pitch Bend", "Custom" };
    for (int type = noteOff; type <= customMessage; ++type)
        typeBox.addItem (typeNames[type - noteOff], type);
    // Set silently and before the listener is added, so that opening the editor does not overwrite
    // the block's status. The first timer ticks bring in the real type; if it is controlChange
    // too, no notice follows, so the visibility set up here must already suit that type.
    typeBox.setSelectedId (controlChange, juce::dontSendNotification);
    typeBox.addListener (this);
    addAndMakeVisible (typeBox);
    typeLabel.attachToComponent (&typeBox, true);

    sendOnLoadButton.addListener (this);
    addAndMakeVisible (sendOnLoadButton);

    const auto setUp = [this] (Slider& slider, juce::Label& label, double lowest, double highest)
    {
        addNumberSlider (*this, slider, label, lowest, highest, *this);
    };
    setUp (channelSlider, channelLabel, 1.0, 16.0);
    setUp (data1Slider, data1Label, 0.0, 127.0);
    setUp (data2Slider, data2Label, 0.0, 127.0);

    sendButton.addListener (this);
    addAndMakeVisible (sendButton);

    // The font named for it is not on the system: the embedded monospaced one stands in.
    textField.setMultiLine (false);
    textField.setFont (juce::Font (getSharedWindowsTypeface()).withHeight (14.0f));
    // A length of 0 sets no limit.
    textField.setInputRestrictions (0, "0123456789abcdefABCDEF ");
    textField.addListener (this);
    // Added hidden, as the starting type is not the custom one.
    addChildComponent (textField);

    setSize (400, 220);
    listenToProcessor();
    startTimer (timerPeriodMs);
}

MIDISendMessage::MIDISendMessageEditor::~MIDISendMessageEditor()
{
    stopTimer();
    textField.removeListener (this);
    sendButton.removeListener (this);
    for (auto* slider : { &channelSlider, &data1Slider, &data2Slider })
        slider->removeListener (this);
    sendOnLoadButton.removeListener (this);
    typeBox.removeListener (this);
}

void MIDISendMessage::MIDISendMessageEditor::resized()
{
    // At the initial width of 400 the sliders are 290 wide and end 10 short of the right edge.
    // jmax keeps widths from going negative in a narrow window. The text field shares the row of
    // the channel slider, which works because showControlsFor never shows both.
    const int w = getWidth();
    typeBox.setBounds (100, 20, 120, 24);
    sendOnLoadButton.setBounds (225, 20, 100, 24);
    channelSlider.setBounds (100, 60, juce::jmax (0, w - 110), 24);
    data1Slider.setBounds (100, 100, juce::jmax (0, w - 110), 24);
    data2Slider.setBounds (100, 140, juce::jmax (0, w - 110), 24);
    sendButton.setBounds (105, 180, juce::jmax (0, w - 160), 30);
    textField.setBounds (10, 60, juce::jmax (0, w - 20), 24);
}

void MIDISendMessage::MIDISendMessageEditor::showControlsFor (int type)
{
    const bool custom = type == customMessage;
    const bool twoDataBytes = ! custom && type != programChange && type != channelPressure;

    for (juce::Component* c : { (juce::Component*) &channelSlider, (juce::Component*) &channelLabel,
                                (juce::Component*) &data1Slider, (juce::Component*) &data1Label })
        c->setVisible (! custom);
    data2Slider.setVisible (twoDataBytes);
    data2Label.setVisible (twoDataBytes);
    textField.setVisible (custom);
}

//==============================================================================
void MIDISendMessage::MIDISendMessageEditor::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &typeBox)
        return;

    // Id 0 means no selection and lies below the parameter's range, so it is not written.
    const int type = typeBox.getSelectedId();
    if (type == 0)
        return;

    *block.status = type;
    showControlsFor (type);
}

void MIDISendMessage::MIDISendMessageEditor::sliderValueChanged (juce::Slider* slider)
{
    const int value = (int) slider->getValue();
    if (slider == &channelSlider)
        *block.channel = value;
    else if (slider == &data1Slider)
        *block.data1 = value;
    else if (slider == &data2Slider)
        *block.data2 = value;
}

void MIDISendMessage::MIDISendMessageEditor::buttonClicked (juce::Button* button)
{
    if (button == &sendOnLoadButton)
        *block.sendOnLoad = sendOnLoadButton.getToggleState();
    else if (button == &sendButton)
        send();
}

void MIDISendMessage::MIDISendMessageEditor::send()
{
    const int type = typeBox.getSelectedId();

    if (type == customMessage)
    {
        // Parsed afresh from the field instead of taken from the block, so that a refused text can
        // be answered with a warning; the block itself would just send nothing.
        const auto bytes = parseCustomMessage (textField.getText());
        if (bytes.isEmpty())
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    HexMessageText::incorrectMessageTitle,
                                                    HexMessageText::incorrectMessageText, "OK", this);
            return;
        }
        block.addMessageToQueue (bytes.getRawDataPointer(), bytes.size());
        return;
    }

    juce::uint8 message[3];
    const int numBytes = makeChannelMessage (type, (int) channelSlider.getValue(), (int) data1Slider.getValue(),
                                             (int) data2Slider.getValue(), message);
    // With nothing selected the type is 0, makeChannelMessage returns 0 and nothing is queued.
    if (numBytes > 0)
        block.addMessageToQueue (message, numBytes);
}

void MIDISendMessage::MIDISendMessageEditor::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != &textField)
        return;

    // Each change restarts the wait: 1000 / 66 gives 15 ticks, about 990 ms.
    holdOff = holdOffTicks;

    const auto formatted = textField.keepInPairs();
    // Recording the formatted text lets timerCallback tell a field at rest from one with a newer
    // key in it.
    shownText = formatted;

    block.setCustomMessage (formatted);
}

void MIDISendMessage::MIDISendMessageEditor::timerCallback()
{
    followParameter (channelSlider, block.channel->get());
    followParameter (data1Slider, block.data1->get());
    followParameter (data2Slider, block.data2->get());

    // Notified, so the controls shown follow the type.
    if (typeBox.getSelectedId() != block.status->get())
        typeBox.setSelectedId (block.status->get(), juce::sendNotificationAsync);

    // Silent, because a notification would reach buttonClicked and write the value back to the
    // parameter it came from.
    if (sendOnLoadButton.getToggleState() != block.sendOnLoad->get())
        sendOnLoadButton.setToggleState (block.sendOnLoad->get(), juce::dontSendNotification);

    // Only the text waits; the sliders, type and button above are followed on every tick.
    if (holdOff > 0)
    {
        --holdOff;
        return;
    }

    // A key typed since the last formatting has its change notice still on the way (it comes
    // asynchronously): replacing the text now would lose the key.
    if (textField.getText() != shownText)
        return;

    const auto text = block.getCustomMessage();
    if (textField.getText() != text)
    {
        // The false suppresses the change notice, so text coming from the block is not handed back
        // to it and starts no new wait. shownText must therefore be updated here by hand: if it
        // differed from the field, every later tick would take the text for an unprocessed key and
        // stop following the block.
        textField.setText (text, false);
        shownText = text;
    }
}

} // namespace brivota
