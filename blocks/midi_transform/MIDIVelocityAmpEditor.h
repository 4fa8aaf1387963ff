#pragma once

#include "blocks/midi_transform/MIDIVelocityAmp.h"
#include "blocks/midi_transform/RangeSlider.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** The remapping range with its min:max label, the amplification slider and the two switches.
    A 66 ms timer keeps the slider in step with its parameter and corrects at most one switch
    per tick, the note-off one first. */
class MIDIVelocityAmp::MIDIVelocityAmpEditor : public InternalPluginEditor,
                                               public juce::Button::Listener,
                                               public juce::Slider::Listener,
                                               public juce::Timer
{
public:
    explicit MIDIVelocityAmpEditor (MIDIVelocityAmp& amp);
    ~MIDIVelocityAmpEditor() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

    RangeSlider& getRangeSlider()          { return range; }
    juce::Label& getRangeLabel()           { return rangeValue; }
    Slider& getAmplificationSlider()       { return amplification; }
    juce::ToggleButton& getNoteOffButton() { return noteOffs; }
    juce::ToggleButton& getZerosButton()   { return zeros; }

private:
    MIDIVelocityAmp& amp;
    juce::Label rangeCaption { {}, "Velocity remapping range" };
    RangeSlider range;
    juce::Label rangeValue;
    juce::Label amplificationCaption { {}, "Velocity amplification" };
    Slider amplification { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::ToggleButton noteOffs { "Include Note Off messages" };
    juce::ToggleButton zeros { "Include messages with 0 velocity" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIVelocityAmpEditor)
};

} // namespace brivota
