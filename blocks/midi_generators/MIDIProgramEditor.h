#pragma once

#include "blocks/midi_generators/MIDIProgram.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** Channel, bank MSB and LSB each with the switch that sends it, program, and "Send". Controls
    write their parameters at once; a 200 ms timer brings them back in line with the
    parameters. A bank slider is enabled only while its switch is on. */
class MIDIProgram::MIDIProgramEditor : public InternalPluginEditor,
                                       public juce::Timer,
                                       public juce::Button::Listener,
                                       public juce::Slider::Listener,
                                       public juce::ComboBox::Listener
{
public:
    static constexpr int timerPeriodMs = 200;

    explicit MIDIProgramEditor (MIDIProgram& block);
    ~MIDIProgramEditor() override;

    void resized() override;
    void timerCallback() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override {}

    Slider& getChannelSlider() noexcept               { return channelSlider; }
    Slider& getBankMSBSlider() noexcept               { return bankMSBSlider; }
    Slider& getBankLSBSlider() noexcept               { return bankLSBSlider; }
    Slider& getProgramSlider() noexcept               { return programSlider; }
    juce::ToggleButton& getSendMSBButton() noexcept   { return sendMSBButton; }
    juce::ToggleButton& getSendLSBButton() noexcept   { return sendLSBButton; }
    juce::TextButton& getSendButton() noexcept        { return sendButton; }

private:
    MIDIProgram& block;

    Slider channelSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    Slider bankMSBSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    Slider bankLSBSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    Slider programSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label channelLabel { {}, "MIDI Channel" };
    juce::Label bankMSBLabel { {}, "Bank MSB" };
    juce::Label bankLSBLabel { {}, "Bank LSB" };
    juce::Label programLabel { {}, "Program" };
    juce::ToggleButton sendMSBButton { "Send Bank MSB" };
    juce::ToggleButton sendLSBButton { "Send Bank LSB" };
    juce::TextButton sendButton { "Send" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIProgramEditor)
};

} // namespace brivota
