#pragma once

#include "blocks/midi_transform/MIDIDelay.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** A slider for "delay", with its text box and a "Delay time" label; it follows the parameter
    every 200 ms. */
class MIDIDelay::MIDIDelayEditor : public InternalPluginEditor,
                                   private juce::Slider::Listener,
                                   private juce::Timer
{
public:
    explicit MIDIDelayEditor (MIDIDelay& block);
    ~MIDIDelayEditor() override;

    void resized() override;

    Slider& getSlider() noexcept { return slider; }
    juce::Label& getLabel() noexcept { return label; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

    MIDIDelay& delayBlock;
    Slider slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIDelayEditor)
};

} // namespace brivota
