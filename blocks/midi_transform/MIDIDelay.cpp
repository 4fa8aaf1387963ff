#include "blocks/midi_transform/MIDIDelay.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

MIDIDelay::MIDIDelay()
    : MidiTransformBlock (getIdentifier(), 1, { "Input signal" }, { "Delayed signal", "Thru" },
                          { "Input" }, { "Delayed", "Thru" })
{
    auto parameter = std::make_unique<juce::AudioParameterInt> (juce::ParameterID ("delay", 1), "Delay", 1, 2000, 100,
                                                                juce::AudioParameterIntAttributes().withLabel (" ms"));
    delay = parameter.get();
    addHostedParameter (std::move (parameter));

    thruScratch.ensureSize (ScheduledMidiQueue::blockReserveBytes);

    scheduled.showDropsOnLabel (*this);
}

MIDIDelay::~MIDIDelay() = default;

juce::AudioProcessorEditor* MIDIDelay::createEditor()
{
    return new MIDIDelayEditor (*this);
}

void MIDIDelay::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    const auto start = now;
    now += juce::jmax (0, numSamples);
    release.begin (start, numSamples);

    const double rate = getSampleRate();
    const auto& input = *midiPortBuffers.getUnchecked (0);
    for (const auto meta : input)
    {
        // Read for every message: a change applies from the next one.
        const auto delaySamples = (juce::int64) ((double) delay->get() / 1000.0 * rate);
        release.add (start + meta.samplePosition + delaySamples, meta.data, meta.numBytes);
    }

    release.finish (midi.size() > 0 ? midi.getUnchecked (0) : nullptr);
    if (midi.size() > 1)
        MidiBufferTools::addInBlock (*midi.getUnchecked (1), input, numSamples, thruScratch);

    scheduled.refreshLabelOnDrops();
}

//==============================================================================
MIDIDelay::MIDIDelayEditor::MIDIDelayEditor (MIDIDelay& b)
    : InternalPluginEditor (b), delayBlock (b)
{
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    slider.setRange (1.0, 2000.0, 1.0);
    slider.setTextValueSuffix (" ms");
    slider.setSkewFactorFromMidPoint (200.0);
    slider.setValue ((double) delayBlock.getDelayParameter().get(), juce::dontSendNotification);
    slider.addListener (this);
    addAndMakeVisible (slider);

    label.setText ("Delay time", juce::dontSendNotification);
    label.attachToComponent (&slider, true);

    setSize (400, 50);
    startTimer (200);
}

MIDIDelay::MIDIDelayEditor::~MIDIDelayEditor()
{
    stopTimer();
    slider.removeListener (this);
}

void MIDIDelay::MIDIDelayEditor::resized()
{
    slider.setBounds (80, 20, getWidth() - 90, 20);
}

void MIDIDelay::MIDIDelayEditor::sliderValueChanged (juce::Slider*)
{
    // The parameter notifies only when the value changes.
    delayBlock.getDelayParameter() = (int) slider.getValue();
}

void MIDIDelay::MIDIDelayEditor::timerCallback()
{
    const auto current = (double) delayBlock.getDelayParameter().get();
    if (slider.getValue() != current)
        slider.setValue (current, juce::sendNotificationAsync);
}

} // namespace brivota
