/*
 * Turns samples of an audio channel into value events, in one of three ways picked by the mode:
 * all samples, a fixed grid, or one per trigger event. processValues runs once per block: it takes
 * up a requested grid restart, samples while the audio input is wired, then answers Alt clicks
 * with the last sampled value. Property changes only set atomics, which the next block reads.
 * countdown carries the grid from block to block, and lastSampled outlives both blocks and wires.
 */
#include "blocks/values/AudioToValue.h"

#include <cmath>
#include <limits>

#include "framework/CustomActions.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

AudioToValue::AudioToValue()
    : ValueBlock (getIdentifier(), { 0, 1, 0, 1, 1, 0 }, { "Input", "Trigger/clock input" }, { "Output" },
                  { "In", "Trig" }, { "Out" },
                  BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true))
{
    setProperty ("Mode", (int) triggered, false);
    setProperty ("Rate", 25, false);
    getCustomActions().onAltMouseDown = [this] (const juce::MouseEvent&) { requestEmission(); };
}

AudioToValue::~AudioToValue() = default;

juce::PluginDescription AudioToValue::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Universal");
}

//==============================================================================
void AudioToValue::portConnected (int portIndex, bool isInput, int portKind)
{
    // A wire on the trigger input leaves the flag alone; sampling depends on the audio input only.
    ValueBlock::portConnected (portIndex, isInput, portKind);
    if (isInput && portKind == audioPort)
        audioInUse = true;
}

void AudioToValue::portDisconnected (int portIndex, bool isInput, int portKind)
{
    ValueBlock::portDisconnected (portIndex, isInput, portKind);
    if (isInput && portKind == audioPort)
        audioInUse = false;
}

void AudioToValue::propertyChanged (const juce::String& name, const juce::var& value)
{
    if (name == "Rate")
        rate = PropertyFollower::toNumber (value);
    if (name == "Rate" || name == "Mode")
        restartGrid = true;
}

void AudioToValue::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    components.add (new ChoicePropertyComponent (mode.value, owner, "Mode", "Mode",
                                                 { "Audio rate", "Custom rate", "Triggered" },
                                                 { (int) audioRate, (int) customRate, (int) triggered }));
    components.add (new NumericalPropertyComponent (owner, "Rate", "Rate [Hz]", true));
    setPropertyComponents (components);
}

int AudioToValue::intervalFor (double sampleRate, double r) noexcept
{
    // 44100 Hz at a rate of 25 gives 1764. A zero rate gives an infinity, a negative one a
    // negative number, and NaN fails both comparisons, so each of them ends at 1; this keeps the
    // cast defined and the grid loop moving forward.
    const double samples = sampleRate / r;
    if (! (samples >= 1.0 && samples < (double) std::numeric_limits<int>::max()))
        return 1;
    return (int) samples;
}

int AudioToValue::currentMode() const noexcept
{
    // Any number outside the three modes means no sampling; a NaN or a huge one included.
    const double m = mode.getNumber();
    return m >= 0.0 && m < 3.0 ? (int) m : -1;
}

//==============================================================================
void AudioToValue::processValues (const Block& block)
{
    const int n = block.numSamples;
    if (n <= 0 || block.values.isEmpty())
        return;

    // The exchange takes the request and clears it in one step, so a change arriving later still
    // counts for the next block. A countdown of 0 puts the next grid point on the block's first
    // sample.
    if (restartGrid.exchange (false, std::memory_order_relaxed))
        countdown = 0;

    if (audioInUse.load (std::memory_order_relaxed) && block.audio.getNumChannels() > 0)
        sample (block, block.audio.getReadPointer (0));

    // Comes after the sampling, so a click repeats the newest value, one from this block included.
    // Before anything was sampled it sends 0.
    for (int i = takeRequests(); --i >= 0;)
        emit (block, 0, lastSampled);
}

void AudioToValue::sample (const Block& block, const float* x)
{
    const int n = block.numSamples;
    auto& out = *block.values.getUnchecked (0);

    switch (currentMode())
    {
        case audioRate:
            out.appendEvents (n, n, [x, n] (auto&& put) noexcept
            {
                for (int s = 0; s < n; ++s)
                    put ((double) x[s]);
            });
            lastSampled = x[n - 1];
            break;

        case customRate:
        {
            const int interval = intervalFor (getSampleRate(), rate.load (std::memory_order_relaxed));
            // countdown is the next grid point's distance from this block's start. With an
            // interval of 1764 and blocks of 512, the first block samples at 0 and leaves 1252,
            // the next two leave 740 and 228, and the fourth samples at 228. The sum is 64 bits
            // wide because an interval close to the int limit would overflow an int; the remainder
            // is below the interval or the old countdown and fits again.
            juce::int64 p = countdown;
            for (; p < n; p += interval)
            {
                lastSampled = x[p];
                emit (block, 0, lastSampled);
            }
            countdown = (int) (p - n);
            break;
        }

        case triggered:
        {
            const int triggers = inputEvents (0).getNumEvents();
            if (triggers <= 0)
                break;
            // Three triggers in 512 samples give a step of 170 and read samples 0, 170 and 340;
            // the triggers' own positions play no part. With more triggers than samples the step
            // is 0 and each event carries the block's first sample.
            const int step = n / triggers;
            for (int k = 0; k < triggers; ++k)
            {
                lastSampled = x[k * step];
                emit (block, 0, lastSampled);
            }
            break;
        }

        default:
            break;
    }
}

} // namespace brivota
