/*
 * Runs a linear envelope as a state machine, one audio block at a time. processValues reads the
 * times and the sustain level, applies the gate events, lets render step the level through the
 * samples and leaves the remaining transitions to endOfBlock. State, level and increment belong
 * together: the gate and start methods set them, and render adds the increment per sample until
 * the state's target is reached. An increment of 0 means the level stands still, whatever the
 * state.
 */
#include "blocks/values/ADSR.h"

#include "framework/SampleVectors.h"

namespace brivota
{

namespace
{
/** A NaN takes the lower bound. */
double clampInput (double value, double lowest, double highest) noexcept
{
    // Only a NaN differs from itself. jlimit would let it through, and it could then spread into
    // the level and every later sample.
    return value != value ? lowest : juce::jlimit (lowest, highest, value);
}
} // namespace

ADSR::ADSR()
    : ValueBlock (getIdentifier(), { 0, 5, 0, 0, 1, 2 },
                  { "Audio Input", "Gate", "Attack", "Decay", "Sustain", "Release" },
                  { "Audio Output", "Envelope Output" },
                  { "AudioIn", "Gate", "A", "D", "S", "R" },
                  { "AudioOut", "EnvOut" },
                  BusesProperties().withInput ("Input", juce::AudioChannelSet::mono(), true)
                                   .withOutput ("Output 1", juce::AudioChannelSet::mono(), true)
                                   .withOutput ("Output 2", juce::AudioChannelSet::mono(), true))
{
    audioInUse = false;
    getCustomActions();
}

juce::PluginDescription ADSR::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "DSP");
}

void ADSR::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    ValueBlock::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    // A rate of 0 keeps the former factor, so the divisions by samplesPerMs stay valid. 48000 Hz
    // gives 48 samples per ms.
    if (sampleRate > 0.0)
        samplesPerMs = sampleRate / 1000.0;
}

//==============================================================================
void ADSR::portConnected (int portIndex, bool isInput, int portKind)
{
    ValueBlock::portConnected (portIndex, isInput, portKind);
    updateAudioInUse();
}

void ADSR::portDisconnected (int portIndex, bool isInput, int portKind)
{
    ValueBlock::portDisconnected (portIndex, isInput, portKind);
    updateAudioInUse();
}

void ADSR::updateAudioInUse()
{
    // Positions: the audio input is input 0, the two audio outputs are outputs 0 and 1.
    audioInUse = (inputConnected.get (0) && outputConnected.get (0)) || outputConnected.get (1);
}

//==============================================================================
void ADSR::startAttack() noexcept
{
    if (attackMs > 0.0)
    {
        state = attack;
        level = 0.0;
        // 10 ms at 48 kHz is 480 samples, so the level rises by 1/480 each. A time of 0 never gets
        // here, which also avoids dividing by zero.
        increment = 1.0 / (attackMs * samplesPerMs);
    }
    else if (decayMs > 0.0)
    {
        startDecay();
    }
    else
    {
        enterSustain();
    }
}

void ADSR::startDecay() noexcept
{
    state = decay;
    level = 1.0;
    // Callers check that decayMs is above 0. With sustain 0.25 and 480 samples the step is -0.75 /
    // 480. A sustain level of 1 gives a step of 0: render holds the level and endOfBlock moves on
    // to sustain.
    increment = -(1.0 - sustainLevel) / (decayMs * samplesPerMs);
}

void ADSR::enterSustain() noexcept
{
    state = sustain;
    level = sustainLevel;
    increment = 0.0;
}

void ADSR::gateOn (int numSamples) noexcept
{
    if (level > 0.0)
    {
        // Still sounding: fade out over this block rather than jump, attack at the next.
        state = retriggerFade;
        // From 0.8 over 512 samples each step is -0.0015625. Rounding may leave a trace above 0,
        // but endOfBlock starts the attack whatever the level. numSamples is above 0, as
        // processValues has returned otherwise.
        increment = -level / numSamples;
    }
    else
    {
        startAttack();
    }
}

void ADSR::gateOff() noexcept
{
    // A repeated gate off must not restart the release: the slope would be worked out again from
    // the lower level and the fade would stretch.
    if (state == idle || state == release)
        return;

    state = release;
    // The slope starts from the current level, so the release takes its full time from wherever
    // the gate closed. A time at maxTimeMs holds the level instead, until the next gate on.
    increment = releaseMs < maxTimeMs ? -level / (releaseMs * samplesPerMs) : 0.0;
}

//==============================================================================
void ADSR::processValues (const Block& block)
{
    const int n = block.numSamples;
    if (n <= 0 || ! audioInUse.load (std::memory_order_relaxed))
        return;

    // Value inputs are numbered without the audio input: Gate is 0, so Attack is 1.
    attackMs = clampInput (lastValue (1), 0.0, maxTimeMs);
    decayMs = clampInput (lastValue (2), 0.0, maxTimeMs);
    sustainLevel = clampInput (lastValue (3), 0.0, 1.0);
    // The floor of 10 ms keeps the release divisor above 0.
    releaseMs = clampInput (lastValue (4), 10.0, maxTimeMs);

    // Every gate event counts, in order, before anything is rendered: their positions do not.
    const auto& gates = inputEvents (0);
    for (int i = 0; i < gates.getNumEvents(); ++i)
    {
        if (gates.getValueAt (i) > 0.0)
            gateOn (n);
        else
            gateOff();
    }

    const int channels = block.audio.getNumChannels();
    render (channels > 0 ? block.audio.getWritePointer (0) : nullptr,
            channels > 1 ? block.audio.getWritePointer (1) : nullptr, n);
    endOfBlock();
}

void ADSR::render (float* audio, float* envelope, int numSamples) noexcept
{
    int s = 0;
    while (s < numSamples)
    {
        if (state == idle || increment == 0.0)
        {
            // A level that stands still: whole-block vector operations (a NaN input stays NaN).
            const float gain = state == idle ? 0.0f : (float) level;
            if (audio != nullptr)
                SampleVectors::multiply (audio + s, gain, numSamples - s);
            if (envelope != nullptr)
                SampleVectors::fill (envelope + s, gain, numSamples - s);
            return;
        }

        const double step = increment;
        const double target = state == attack ? 1.0 : state == decay ? sustainLevel : 0.0;
        const bool rising = step > 0.0;
        double x = level;
        bool reached = false;
        for (; s < numSamples; ++s)
        {
            x += step;
            // Tested before anything is written, so an overshoot is never heard: with a step of
            // 0.3 the samples are 0.3, 0.6 and 0.9, and the next sum, 1.2, ends the attack.
            if (rising ? x >= target : x <= target)
            {
                reached = true;
                break;
            }
            if (audio != nullptr)
                audio[s] = (float) (audio[s] * x);
            if (envelope != nullptr)
                envelope[s] = (float) x;
        }

        if (! reached)
        {
            level = x;
            return;
        }

        // The stage ends at this sample, on its target; the next stage starts from there.
        level = target;
        switch (state)
        {
            case attack:
                if (decayMs > 0.0)
                    startDecay();
                else
                    enterSustain();
                break;
            case decay:
                enterSustain();
                break;
            case release:
                state = idle;
                level = 0.0;
                increment = 0.0;
                break;
            default:
                // The retrigger fade rests at 0; the attack starts at the next block.
                level = 0.0;
                increment = 0.0;
                break;
        }

        // Uses the level after the transition, so an attack without a decay puts the sustain level
        // on this sample rather than 1.
        if (audio != nullptr)
            audio[s] = (float) (audio[s] * level);
        if (envelope != nullptr)
            envelope[s] = (float) level;
        // This sample is done; the loop goes on with the next stage in the same block.
        ++s;
    }
}

// Finishes what render cannot: a stage with an increment of 0, such as a decay to a sustain level
// of 1 or a release from level 0, never reaches its target in the sample loop.
void ADSR::endOfBlock() noexcept
{
    if (state == retriggerFade)
    {
        startAttack();
    }
    else if (state == attack && level >= 1.0)
    {
        if (decayMs > 0.0)
            startDecay();
        else
            enterSustain();
    }
    else if (state == decay && level <= sustainLevel)
    {
        enterSustain();
    }
    else if (state == release && level <= 0.0)
    {
        state = idle;
        level = 0.0;
        increment = 0.0;
    }
}

} // namespace brivota
