/*
 * Sums several mono or stereo inputs in place into the first one or two channels, and turns the
 * sum down when it peaks above 1.0. Each block is summed and measured first; a peak above the
 * current divisor restarts the glide, and the gain ramp then follows that glide. The divisor is
 * the state kept between blocks, and prepareToPlay must set its glide length before it can return
 * gradually.
 */
#include "blocks/values/AutoMixer.h"

namespace brivota
{

namespace
{
constexpr double returnSeconds = 0.2;

} // namespace

juce::AudioProcessor::BusesProperties AutoMixer::mixerBuses (int numInputs, bool stereo)
{
    const auto layout = stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    BusesProperties buses;
    for (int i = 1; i <= numInputs; ++i)
        buses = buses.withInput ("Input " + juce::String (i), layout, true);
    return buses.withOutput ("Output", layout, true);
}

AutoMixer::AutoMixer (const juce::String& name, int inputs, bool isStereo)
    : InternalPlugin (name, {}, {}, {}, {}, mixerBuses (inputs, isStereo)),
      numInputs (inputs),
      stereo (isStereo)
{
    const int width = stereo ? 2 : 1;
    // Ports count channels, not buses: 8 stereo inputs make 16 input ports and 2 output ports.
    numAudioInputPorts = numInputs * width;
    numAudioOutputPorts = width;
    divisor.setCurrentAndTargetValue (0.0);
}

AutoMixer::~AutoMixer() = default;

juce::PluginDescription AutoMixer::describe (const juce::String& name)
{
    return makeBlockDescription (name, false, false, "Audio");
}

void AutoMixer::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    InternalPlugin::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);

    // reset keeps the target of the last glide: the divisor starts again at rest.
    divisor.reset (sampleRate, returnSeconds);
    divisor.setCurrentAndTargetValue (1.0);
    returnLength = (int) std::floor (returnSeconds * sampleRate);
}

void AutoMixer::processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&)
{
    const int n = audio.getNumSamples();
    const int width = stereo ? 2 : 1;
    const int channels = numInputs * width;
    if (n <= 0 || audio.getNumChannels() < channels)
        return;

    audio.setNotClear();

    float peak = 0.0f;
    for (int side = 0; side < width; ++side)
    {
        auto* out = audio.getWritePointer (side);
        // Channels lie input by input, so a stereo mixer's left side adds channels 2, 4, 6 and so
        // on to channel 0. Starting at side + width skips the channel that already holds the first
        // input.
        for (int c = side + width; c < channels; c += width)
            juce::FloatVectorOperations::add (out, audio.getReadPointer (c), n);

        const auto range = juce::FloatVectorOperations::findMinAndMax (out, n);
        peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
    }

    // A peak that is no finite number would leave the divisor infinite or NaN, and the output
    // silent or NaN until the next prepare.
    const auto p = (double) peak;
    if (std::isfinite (p) && p > 1.0 && p > divisor.getCurrentValue())
    {
        // Both calls are needed: setTargetValue ignores a target equal to the present one, so
        // moving the target to the peak first is what lets the second call start a new full-length
        // glide.
        divisor.setCurrentAndTargetValue (p);
        divisor.setTargetValue (1.0);
    }

    const double d0 = divisor.getCurrentValue();
    if (! (d0 > 1.0))
        return;

    // Skipped once for both sides, so they share one ramp. After a peak of 2.0 at 48000 Hz, 480 of
    // the 9600 glide samples bring the divisor to 1.95, and the gain runs from 0.5 to about 0.513.
    const double d1 = divisor.skip (n);
    for (int side = 0; side < width; ++side)
        audio.applyGainRamp (side, 0, n, (float) (1.0 / d0), (float) (1.0 / d1));
}

} // namespace brivota
