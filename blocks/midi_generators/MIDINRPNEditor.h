#pragma once

#include "blocks/midi_generators/MIDINRPN.h"
#include "framework/CCInputFilter.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** "Is NRPN", "Send on load", the channel, the parameter number and the value each as MSB,
    LSB and 14-bit total fields, and "Send". A field writes its parameters on every change; a
    200 ms timer brings the controls back in line with the parameters, leaving a field alone
    while its number already matches. */
class MIDINRPN::MIDINRPNEditor : public InternalPluginEditor,
                                 public juce::Timer,
                                 public juce::Button::Listener,
                                 public juce::Slider::Listener,
                                 public juce::TextEditor::Listener
{
public:
    static constexpr int timerPeriodMs = 200;

    /** The fields, in layout order. */
    enum Field { paramMSBField, paramLSBField, paramTotalField, valueMSBField, valueLSBField, valueTotalField, numFields };

    explicit MIDINRPNEditor (MIDINRPN& block);
    ~MIDINRPNEditor() override;

    void resized() override;
    void timerCallback() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    /** A field's text read as a decimal number, as the C library's atoi reads it, without its
        overflow: leading white space, a sign, digits up to the first other character; 0
        without digits. */
    static int readNumber (const juce::String& text) noexcept;

    juce::ToggleButton& getIsNRPNButton() noexcept      { return isNRPNButton; }
    juce::ToggleButton& getSendOnLoadButton() noexcept  { return sendOnLoadButton; }
    Slider& getChannelSlider() noexcept                 { return channelSlider; }
    juce::TextEditor& getField (Field f) noexcept       { return fields[f]; }
    juce::TextButton& getSendButton() noexcept          { return sendButton; }

private:
    /** The number a field shows: its parameter, or the 14-bit total of its pair. */
    int valueOf (Field f) const noexcept;

    /** Sets a field's text without telling anyone. */
    void show (Field f, const juce::String& text);

    MIDINRPN& block;

    juce::ToggleButton isNRPNButton { "Is NRPN" };
    juce::ToggleButton sendOnLoadButton { "Send on load" };
    Slider channelSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label channelLabel { {}, "MIDI Channel" };
    juce::TextEditor fields[numFields];
    juce::String seen[numFields];   // each field's text as last handled: another one waits for its change notice
    juce::Label msbLabel { {}, "MSB" }, lsbLabel { {}, "LSB" }, totalLabel { {}, "Total" };
    juce::Label parameterLabel { {}, "Parameter" }, valueLabel { {}, "Value" };
    juce::TextButton sendButton { "Send" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDINRPNEditor)
};

} // namespace brivota
