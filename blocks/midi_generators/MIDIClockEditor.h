/*
 * Declares the panel that edits a clock block: its widgets write to the block's parameters through
 * the private listener callbacks, and the timer callback refreshes them from there.
 */
#pragma once

#include "blocks/midi_generators/ClockEditorControls.h"
#include "blocks/midi_generators/MIDIClock.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** Tempo, subdivision, tap tempo, the master-clock switch and the time code settings of a
    "MIDI Clock"; the controls follow the parameters every 200 ms. */
class MIDIClock::MIDIClockEditor : public InternalPluginEditor,
                                   private juce::Slider::Listener,
                                   private juce::ComboBox::Listener,
                                   private juce::Button::Listener,
                                   private juce::Timer
{
public:
    explicit MIDIClockEditor (MIDIClock& block);
    ~MIDIClockEditor() override;

    void resized() override;

    Slider tempoSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label tempoLabel { {}, "BPM" };
    // Is given the tempo parameter as well as the subdivision, master clock, numerator and
    // denominator, so the tempo can change without tempoSlider; the timer then moves the slider.
    ClockEditorControls controls;
    juce::Label frameRateLabel { {}, "MTC framerate" };
    juce::ComboBox frameRateBox;
    juce::ToggleButton mtcSwitch { "Send MTC" };

private:
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    // Not owned; the block has to outlive its editor.
    MIDIClock& clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIClockEditor)
};

} // namespace brivota
