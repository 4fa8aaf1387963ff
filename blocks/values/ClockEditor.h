#pragma once

#include "blocks/midi_generators/ClockEditorControls.h"
#include "blocks/values/Clock.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** Tempo, frequency, subdivision, tap tempo and the master-clock switch of a "Clock"; the
    controls follow the parameters every 200 ms. */
class Clock::ClockEditor : public InternalPluginEditor,
                           private juce::Slider::Listener,
                           private juce::Timer
{
public:
    explicit ClockEditor (Clock& block);
    ~ClockEditor() override;

    void resized() override;

    Slider tempoSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label tempoLabel { {}, "BPM" };
    Slider frequencySlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label frequencyLabel { {}, "Freq" };
    ClockEditorControls controls;

private:
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

    Clock& clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClockEditor)
};

} // namespace brivota
