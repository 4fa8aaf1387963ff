#include "blocks/values/SmoothedValue.h"

#include <cmath>

#include "blocks/values/OperationChoice.h"
#include "blocks/values/PortRebuild.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

namespace
{
constexpr int valueType = InternalPlugin::valuePort;

// Far beyond any useful ramp, and within int whatever the time typed.
constexpr double longestRamp = 1 << 30;
} // namespace

SmoothedValue::SmoothedValue()
    : ValueBlock (getIdentifier(), {}, { "Value Input" }, { "Smoothed Output" }, { "ValueIn" }, { "AudioOut" })
{
    setProperty ("InputType", valueType, false);
    setProperty ("TransitionTime", 50.0, false);

    auto& actions = getCustomActions();
    actions.portsHandler = [this] (const juce::String&) { return rebuildPorts(); };

    rebuildPorts();
}

SmoothedValue::~SmoothedValue() = default;

juce::PluginDescription SmoothedValue::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Universal");
}

int SmoothedValue::stepsFor (double milliseconds, double sampleRate) noexcept
{
    const double steps = std::floor (milliseconds / 1000.0 * sampleRate);
    // NaN and negative times jump, as a time of 0 does.
    return steps > 0.0 ? (int) juce::jmin (steps, longestRamp) : 0;
}

void SmoothedValue::requestReset (double sampleRate) noexcept
{
    pendingSteps.store (stepsFor (transitionTime.getNumber(), sampleRate), std::memory_order_release);
}

//==============================================================================
void SmoothedValue::propertyChanged (const juce::String& name, const juce::var&)
{
    if (name == "InputType")
    {
        customActions->refreshPorts ({});
    }
    else if (name == "TransitionTime")
    {
        // Without a rate yet, the next prepare applies the new time.
        const double seen = lastSampleRate.load (std::memory_order_relaxed);
        const double rate = seen > 0.0 ? seen : getSampleRate();
        if (rate > 0.0)
            requestReset (rate);
    }
}

void SmoothedValue::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    components.add (makeSignalTypeComponent (inputType, owner, "Input Type"));
    components.add (new NumericalPropertyComponent (owner, "TransitionTime", "Time [ms]", true));
    setPropertyComponents (components);
}

juce::String SmoothedValue::rebuildPorts()
{
    PortSet ports;
    ports.audioOutputs = 1;
    if (inputType.getNumber() == valueType)
        ports.valueInputs = 1;
    else
        ports.audioInputs = 1;

    return brivota::rebuildPorts (*this, ports);
}

//==============================================================================
void SmoothedValue::prepareToPlay (double sampleRate, int blockSize)
{
    ValueBlock::prepareToPlay (sampleRate, blockSize);
    requestReset (sampleRate);
}

void SmoothedValue::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                  const juce::Array<ValueEventBuffer*>& values)
{
    const Block block { audio, midi, values, audio.getNumSamples() };
    receiveInputs (block);
    lastSampleRate.store (getSampleRate(), std::memory_order_relaxed);

    // A reset jumps to the target and ends the ramp; the target itself stays.
    if (const int steps = pendingSteps.exchange (noReset, std::memory_order_acquire); steps != noReset)
        smoother.reset (steps);

    const int n = block.numSamples;
    if (n > 0 && audio.getNumChannels() > 0)
    {
        audio.setNotClear();
        auto* out = audio.getWritePointer (0);

        // Worked on as a local: written through `out`, a member would be stored back every sample.
        auto ramp = smoother;

        // The counts change only under the callback lock, which the graph holds around this call.
        if (hasAudioInput())
        {
            // In place: sample i is read as a target before the output replaces it.
            for (int i = 0; i < n; ++i)
            {
                const float x = out[i];
                if (x != ramp.getTargetValue() || x != x)
                    ramp.setTargetValue (x);
                out[i] = ramp.getNextValue();
            }
        }
        else
        {
            const int numEvents = getNumValueInputsHeld (block) > 0 ? inputEvents (0).getNumEvents() : 0;
            int cursor = 0;
            for (int e = 0; e < numEvents; ++e)
            {
                const auto& events = inputEvents (0);
                const int position = juce::jlimit (cursor, n, (int) events.getPosition (e));
                for (; cursor < position; ++cursor)
                    out[cursor] = ramp.getNextValue();

                const auto v = (float) events.getValueAt (e);
                if (v != ramp.getTargetValue() || v != v)
                    ramp.setTargetValue (v);
            }
            for (; cursor < n; ++cursor)
                out[cursor] = ramp.getNextValue();
        }
        smoother = ramp;
    }

    stampOutputs (block);
}

} // namespace brivota
