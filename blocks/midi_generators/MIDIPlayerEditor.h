#pragma once

#include <memory>

#include "blocks/midi_generators/MIDIPlayer.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** "Load a MIDI file", the times, the position slider, "Play", "Pause", "Continue", "Reset",
    "Loop", the tempo factor and the track box. Controls act on the block at once; a 66 ms timer
    brings the sliders and the times in line with the block. */
class MIDIPlayer::MIDIPlayerEditor : public InternalPluginEditor,
                                     public juce::Timer,
                                     public juce::Button::Listener,
                                     public juce::Slider::Listener,
                                     public juce::ComboBox::Listener
{
public:
    static constexpr int timerPeriodMs = 66;

    explicit MIDIPlayerEditor (MIDIPlayer& block);
    ~MIDIPlayerEditor() override;

    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    /** "All tracks", then "Track number k" for each track of the file; the block's choice
        selected. Empty while the block has no tracks. */
    void updateTrackList();

    /** Opens the file dialog; its completion loads the chosen file. */
    void chooseFile();

    /** A duration as "mm:ss:mmm": minutes within the hour, seconds, milliseconds. */
    static juce::String formatTime (double seconds);

    /** The dialog of the last load; null before the first. */
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }
    void setUseNativeFileDialogs (bool useNative) noexcept { nativeFileDialogs = useNative; }

    juce::TextButton& getLoadButton() noexcept     { return loadButton; }
    juce::Label& getTimeLabel() noexcept           { return timeLabel; }
    Slider& getPositionSlider() noexcept           { return positionSlider; }
    juce::TextButton& getPlayButton() noexcept     { return playButton; }
    juce::TextButton& getPauseButton() noexcept    { return pauseButton; }
    juce::TextButton& getContinueButton() noexcept { return continueButton; }
    juce::TextButton& getResetButton() noexcept    { return resetButton; }
    juce::TextButton& getLoopButton() noexcept     { return loopButton; }
    Slider& getTempoSlider() noexcept              { return tempoSlider; }
    juce::ComboBox& getTrackBox() noexcept         { return trackBox; }

private:
    void showTimes();

    MIDIPlayer& block;

    juce::TextButton loadButton { "Load a MIDI file" };
    juce::Label timeLabel;
    Slider positionSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::TextButton playButton { "Play" }, pauseButton { "Pause" }, continueButton { "Continue" },
                     resetButton { "Reset" }, loopButton { "Loop" };
    Slider tempoSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
    juce::ComboBox trackBox;

    std::unique_ptr<juce::FileChooser> fileChooser;
    bool nativeFileDialogs = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIPlayerEditor)
};

} // namespace brivota
