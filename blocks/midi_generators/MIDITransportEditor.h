#pragma once

#include "blocks/midi_generators/MIDITransport.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** "Play", "Pause", "Continue" and "Reset" on top; Song Select and Song Position below, each a
    slider that sends as the user moves it and a "Send" button that sends it again.

    Only the user's moves and clicks send: the timer brings the sliders in line with the
    parameters silently, so that opening the editor or restoring the block's state with the
    editor open never makes the external sequencer jump. */
class MIDITransport::MIDITransportEditor : public InternalPluginEditor,
                                           public juce::Timer,
                                           public juce::Button::Listener,
                                           public juce::Slider::Listener
{
public:
    static constexpr int timerPeriodMs = 66;

    explicit MIDITransportEditor (MIDITransport& block);
    ~MIDITransportEditor() override;

    void resized() override;
    void timerCallback() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    juce::TextButton& getPlayButton() noexcept            { return playButton; }
    juce::TextButton& getPauseButton() noexcept           { return pauseButton; }
    juce::TextButton& getContinueButton() noexcept        { return continueButton; }
    juce::TextButton& getResetButton() noexcept           { return resetButton; }
    Slider& getSongSelectSlider() noexcept                { return songSelectSlider; }
    Slider& getSongPositionSlider() noexcept              { return songPositionSlider; }
    juce::TextButton& getSongSelectSendButton() noexcept  { return songSelectSend; }
    juce::TextButton& getSongPositionSendButton() noexcept { return songPositionSend; }

private:
    juce::Array<juce::Button*> buttons() noexcept;

    MIDITransport& block;

    juce::TextButton playButton { "Play" }, pauseButton { "Pause" }, continueButton { "Continue" }, resetButton { "Reset" };
    Slider songSelectSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    Slider songPositionSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label songSelectLabel { {}, "Song Select" };
    juce::Label songPositionLabel { {}, "Song Position (MIDI Beats)" };
    juce::TextButton songSelectSend { "Send" }, songPositionSend { "Send" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDITransportEditor)
};

} // namespace brivota
