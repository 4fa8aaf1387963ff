/*
 * Turns the latest note-on into a continuous sine and writes it to the whole audio buffer. The
 * MIDI loop sets the frequency, prepareToPlay sets the sample rate and restarts the phase, and
 * processBlock combines them, carrying the phase from block to block so that the wave has no
 * jumps. The bus methods decide which layouts and bus counts a host may ask for. Gain is the one
 * value that is saved and restored.
 */
#include "TestInstrument.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota::test
{

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

class InstrumentEditor : public juce::AudioProcessorEditor
{
public:
    explicit InstrumentEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setSize (320, 180);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff30304a));
        g.setColour (juce::Colour (0xfff0c040));
        juce::Path wave;
        wave.startNewSubPath (0.0f, 90.0f);
        // The curve swings 60 pixels around the middle of the 180 pixel height, from y 30 to y
        // 150, which leaves the top 30 pixels for the title.
        for (int x = 0; x <= getWidth(); x += 4)
            wave.lineTo ((float) x, 90.0f + 60.0f * std::sin ((float) x * 0.05f));
        g.strokePath (wave, juce::PathStrokeType (3.0f));
        g.setColour (juce::Colours::white);
        g.drawText ("Tessel Test Instrument", getLocalBounds().removeFromTop (30), juce::Justification::centred);
    }
};
} // namespace

TestInstrument::TestInstrument()
    : PlainProcessor (BusesProperties()
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Main", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Aux", juce::AudioChannelSet::stereo(), true))
{
    // The processor owns the parameter; the raw pointer is kept for reading and stays valid as
    // long as the processor.
    addParameter (gain = new juce::AudioParameterFloat ({ "gain", 1 }, "Gain", 0.0f, 1.0f, 1.0f));
}

void TestInstrument::prepareToPlay (double rate, int)
{
    // A rate of zero or less would break the division in processBlock, so 44100 stands in. The
    // frequency is kept, so a note chosen earlier still sounds.
    sampleRate = rate > 0.0 ? rate : 44100.0;
    phase = 0.0;
}

void TestInstrument::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    // The last note-on in the block wins and applies from the block's first sample, whatever its
    // timestamp. Note-offs are ignored, so the tone goes on.
    for (const auto meta : midi)
    {
        const auto message = meta.getMessage();
        if (message.isNoteOn())
            frequency = juce::MidiMessage::getMidiNoteInHertz (message.getNoteNumber());
    }

    // Radians per sample: 440 Hz at 44100 Hz gives about 0.0627, or some 100 samples a cycle.
    const double step = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const float amplitude = level * gain->get();
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto sample = (float) (amplitude * std::sin (phase));
        // Wrapping at a full turn keeps the phase small, so precision does not fade in long runs.
        phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.setSample (c, i, sample);
    }
}

bool TestInstrument::isBusesLayoutSupported (const BusesLayout& layout) const
{
    for (int i = 0; i < layout.inputBuses.size(); ++i)
        if (! layout.inputBuses[i].isDisabled() && ! isMonoOrStereo (layout.inputBuses[i]))
            return false;

    for (int i = 0; i < layout.outputBuses.size(); ++i)
    {
        const auto& set = layout.outputBuses[i];
        // Output 0 must be enabled, while later outputs may be disabled; an enabled one must be
        // mono or stereo.
        if (set.isDisabled() ? i == 0 : ! isMonoOrStereo (set))
            return false;
    }
    return true;
}

bool TestInstrument::canAddBus (bool isInput) const
{
    return getBusCount (isInput) < (isInput ? maxInputBuses : maxOutputBuses);
}

bool TestInstrument::canRemoveBus (bool isInput) const
{
    return getBusCount (isInput) > 1;
}

juce::AudioProcessorEditor* TestInstrument::createEditor()
{
    return new InstrumentEditor (*this);
}

void TestInstrument::getStateInformation (juce::MemoryBlock& data)
{
    // The temporary stream ends with this statement, which trims the block to the four bytes
    // written.
    juce::MemoryOutputStream (data, false).writeFloat (gain->get());
}

void TestInstrument::setStateInformation (const void* data, int size)
{
    // Data too short to hold a float leaves the gain as it was.
    if (size >= 4)
        *gain = juce::MemoryInputStream (data, (size_t) size, false).readFloat();
}

} // namespace brivota::test
