#pragma once

#include "blocks/midi_generators/MIDISendMessage.h"
#include "blocks/midi_transform/MIDITextEditor.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** The message type, "Send on load", the channel and data sliders (or, for a custom message,
    the hexadecimal text field) and "Send", which queues the message the controls show. Controls
    write their parameters at once; a 66 ms timer brings them back in line with the parameters
    and, unless the text was typed in the last second, the text field with the block's text. */
class MIDISendMessage::MIDISendMessageEditor : public InternalPluginEditor,
                                               public juce::Timer,
                                               public juce::Button::Listener,
                                               public juce::Slider::Listener,
                                               public juce::ComboBox::Listener,
                                               public juce::TextEditor::Listener
{
public:
    using MIDITextEditor = brivota::MIDITextEditor;

    static constexpr int timerPeriodMs = 66;

    /** Ticks after a change of the text during which the timer leaves the text alone. */
    static constexpr int holdOffTicks = 1000 / timerPeriodMs;

    explicit MIDISendMessageEditor (MIDISendMessage& block);
    ~MIDISendMessageEditor() override;

    void resized() override;
    void timerCallback() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** Keeps the text in pairs and makes it the block's custom message. */
    void textEditorTextChanged (juce::TextEditor&) override;

    juce::ComboBox& getTypeBox() noexcept           { return typeBox; }
    juce::ToggleButton& getSendOnLoadButton() noexcept { return sendOnLoadButton; }
    Slider& getChannelSlider() noexcept             { return channelSlider; }
    Slider& getData1Slider() noexcept               { return data1Slider; }
    Slider& getData2Slider() noexcept               { return data2Slider; }
    juce::TextButton& getSendButton() noexcept      { return sendButton; }
    MIDITextEditor& getTextField() noexcept         { return textField; }
    int getHoldOff() const noexcept                 { return holdOff; }

private:
    /** Sliders for a channel message (Data 2 only where the type has it), the text field for
        a custom one. */
    void showControlsFor (int type);

    /** Queues the message the controls make; a custom text that is no message is refused
        with a warning. */
    void send();

    MIDISendMessage& block;

    juce::ComboBox typeBox;
    juce::Label typeLabel { {}, "Message type" };
    juce::ToggleButton sendOnLoadButton { "Send on load" };
    Slider channelSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    Slider data1Slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    Slider data2Slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label channelLabel { {}, "MIDI Channel" };
    juce::Label data1Label { {}, "Data 1" };
    juce::Label data2Label { {}, "Data 2" };
    juce::TextButton sendButton { "Send" };
    MIDITextEditor textField;

    int holdOff = 0;
    juce::String shownText;   // the field's text as this editor last set or formatted it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDISendMessageEditor)
};

} // namespace brivota
