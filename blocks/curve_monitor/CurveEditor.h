#pragma once

#include "blocks/curve_monitor/MidiEnvelope.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

class MidiCurve;

/** A slider that shows its zero as a word ("Any") and reads that word back as 0. */
class ChannelSlider : public Slider
{
public:
    ChannelSlider();

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

    juce::String zeroText { "Any" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSlider)
};

/** The MIDI Curve's editor: the curve area on the left; on the right the last mapped message,
    the channel filter, the kinds of message mapped, the controller number, "Reset" and "Help".
    Resizable with its corner between 320 x 360 and 1600 x 1600; its size travels with the
    block's current program.

    It follows the block through its change broadcasters, whose messages arrive on the message
    thread (a program change from the MIDI too: the block's timer passes it on). It reads only values the
    block keeps on the message thread and the last message's atomics, so it never takes the
    callback lock and the audio thread never waits for it. */
class CurveEditor : public InternalPluginEditor,
                    private juce::ChangeListener,
                    private juce::Button::Listener,
                    private juce::Slider::Listener
{
public:
    static constexpr int minWidth = 320, minHeight = 360, maxWidth = 1600, maxHeight = 1600;
    static const char* const helpText;

    explicit CurveEditor (MidiCurve& block);
    ~CurveEditor() override;

    /** Sliders, toggles, points and size from the block. */
    void updateFromProcessor();

    void paint (juce::Graphics&) override;
    void resized() override;

    MidiEnvelope& getEnvelope() noexcept { return envelope; }
    ChannelSlider& getChannelSlider() noexcept { return channelSlider; }
    Slider& getControllerSlider() noexcept { return controllerSlider; }
    juce::ToggleButton& getVelocityButton() noexcept { return velocityButton; }
    juce::ToggleButton& getCCButton() noexcept { return ccButton; }
    juce::ToggleButton& getChannelPressureButton() noexcept { return channelPressureButton; }
    juce::ToggleButton& getAfterTouchButton() noexcept { return afterTouchButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    juce::TextButton& getHelpButton() noexcept { return helpButton; }
    juce::Label& getHelpLabel() noexcept { return helpLabel; }
    juce::Label& getInLabel() noexcept { return inLabel; }
    juce::Label& getOutLabel() noexcept { return outLabel; }
    juce::ResizableCornerComponent& getResizer() noexcept { return resizer; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    void setNotifying (int index, float value);
    void showLastMessage();

    MidiCurve& curve;
    MidiEnvelope envelope;
    juce::Label lastMessageLabel, inLabel, outLabel, inputsLabel, channelLabel;
    ChannelSlider channelSlider;
    Slider controllerSlider;
    juce::ToggleButton velocityButton { "Velocity" }, ccButton { "CC" }, channelPressureButton { "Ch. Press." },
        afterTouchButton { "Poly Aft." };
    juce::TextButton resetButton { "Reset" }, helpButton { "Help" };
    juce::Label helpLabel;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizer { this, &constrainer };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};

} // namespace brivota
