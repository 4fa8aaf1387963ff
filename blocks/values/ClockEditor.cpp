/*
 * Shows the tempo and frequency of a Clock on two sliders and leaves its other parameters to the
 * shared controls. A moved slider writes its parameter, whose listener in Clock couples the other
 * one, and the timer then brings the second slider up to date. The same timer shows changes that
 * come from inputs or a restored state.
 */
#include "blocks/values/ClockEditor.h"

#include "framework/ApproximatelyEqual.h"

namespace brivota
{

Clock::ClockEditor::ClockEditor (Clock& b)
    : InternalPluginEditor (b),
      controls (*this, { *b.bpm, *b.subdivision, *b.masterClock, *b.numerator, *b.denominator }),
      clock (b)
{
    for (auto [slider, label, parameter, lowest, highest] :
         { std::tuple { &tempoSlider, &tempoLabel, clock.bpm, 10.0, 400.0 },
           std::tuple { &frequencySlider, &frequencyLabel, clock.frequency, 0.01, 160.0 } })
    {
        // The range comes first because it limits what setValue takes, and the listener last, so
        // opening the editor writes nothing to the parameters.
        slider->setRange (lowest, highest, 0.001);
        slider->setValue ((double) parameter->get(), juce::dontSendNotification);
        slider->addListener (this);
        label->attachToComponent (slider, true);
        addAndMakeVisible (slider);
    }

    setSize (400, 160);
    startTimer (200);
}

Clock::ClockEditor::~ClockEditor()
{
    stopTimer();
    tempoSlider.removeListener (this);
    frequencySlider.removeListener (this);
}

void Clock::ClockEditor::resized()
{
    const int w = getWidth();
    auto area = getLocalBounds().reduced (10);
    // At a width of 400 the slider spans 340 pixels, from 50 to 390, and the attached label gets
    // the room to its left.
    tempoSlider.setBounds (area.removeFromTop (20).removeFromRight (w - 60));
    area.removeFromTop (10);
    frequencySlider.setBounds (area.removeFromTop (20).removeFromRight (w - 60));
    area.removeFromTop (10);
    controls.layOutSubdivisionRow (area.removeFromTop (24), w);
    area.removeFromTop (10);
    controls.layOutButtonRow (area, w);
}

void Clock::ClockEditor::sliderValueChanged (juce::Slider* slider)
{
    auto& parameter = slider == &tempoSlider ? *clock.bpm : *clock.frequency;
    parameter = (float) slider->getValue();
}

void Clock::ClockEditor::timerCallback()
{
    // Compared as the parameters hold them: a slider step of 0.001 is not a change.
    for (auto [slider, parameter] : { std::pair { &tempoSlider, clock.bpm }, std::pair { &frequencySlider, clock.frequency } })
        if (! approximatelyEqual ((float) slider->getValue(), parameter->get()))
            slider->setValue ((double) parameter->get(), juce::sendNotificationAsync);
    controls.follow();
}

} // namespace brivota
