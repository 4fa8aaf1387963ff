/*
 * Sends an event of value 1 at the ticks of a clock whose period, tempo and frequency are kept in
 * step. A changed parameter arrives through the listener, where couple works out the three values,
 * setOwn writes back what it moved, and ticks gets a request that processValues picks up. Values
 * at the inputs are coupled inside processValues instead, and the parameters follow later through
 * inputBpm and inputFrequency. Both paths store periodMs, hence the atomic, while settingOwn and
 * restoring keep the listener from answering the block's own writes.
 */
#include "blocks/values/Clock.h"

#include "blocks/values/ClockEditor.h"
#include "framework/ApproximatelyEqual.h"

namespace brivota
{

namespace
{
    /** The value a float parameter holds after being set to v: clamped to its range, then
        through its normalised form. */
    float stored (const juce::AudioParameterFloat& p, float v) noexcept
    {
        // The round trip can change the last bits of v, so a result may only be compared exactly
        // with another value that went through it.
        return p.range.convertFrom0to1 (p.range.convertTo0to1 (p.range.getRange().clipValue (v)));
    }
}

Clock::Clock()
    : ValueBlock (getIdentifier(), { 0, 2, 0, 1 }, { "BPM", "Frequency" }, { "Clock out" }, { "BPM", "Freq" }, { "ClkOut" })
{
    const auto add = [this] (auto parameter)
    {
        // The plain pointer is taken before the move empties the unique_ptr; the member pointers
        // stay usable because the processor owns the parameter from here on.
        auto* added = parameter.get();
        addHostedParameter (std::move (parameter));
        added->addListener (this);
        return added;
    };

    subdivision = add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID ("subdivision", 1), "Subdivision",
                                                                     ClockTicks::getSubdivisionChoices(),
                                                                     ClockTicks::defaultSubdivision));
    frequency = add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("frequency", 1), "Frequency",
                                                                  juce::NormalisableRange<float> (0.01f, 160.0f), 5.0f));
    bpm = add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("BPM", 1), "BPM",
                                                            juce::NormalisableRange<float> (10.0f, 400.0f), 120.0f));
    masterClock = add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("masterClock", 1), "UseMasterClock", true));
    numerator = add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("Numerator", 1), "Numerator",
                                                                  juce::NormalisableRange<float> (0.0f, 16.0f), 1.0f));
    denominator = add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("Denominator", 1), "Denominator",
                                                                    juce::NormalisableRange<float> (0.0f, 64.0f), 1.0f));

    // Until a change couples them, the period comes from the tempo; "frequency" keeps its 5.
    periodMs.store (ClockTicks::periodMs ((double) bpm->get(), currentSubdivision()));

    getCustomActions();
    // Both go through setOwn, so a parameter that follows an input does not couple again or
    // restart the ticks.
    inputBpm = std::make_unique<ShownValue> (*this, "BPM", [this] (double v) { setOwn (*bpm, (float) v); });
    inputFrequency = std::make_unique<ShownValue> (*this, "frequency", [this] (double v) { setOwn (*frequency, (float) v); });
}

Clock::~Clock()
{
    for (auto* p : getParameters())
        p->removeListener (this);
}

juce::AudioProcessorEditor* Clock::createEditor()
{
    return new ClockEditor (*this);
}

void Clock::prepareToPlay (double sampleRate, int blockSize)
{
    ValueBlock::prepareToPlay (sampleRate, blockSize);
    ticks.prepare (sampleRate, ClockTicks::periodMs ((double) bpm->get(), currentSubdivision()));
}

// Works on a copy and touches no parameter. With e = 0.25, 120 BPM and 500 ms, a new frequency of
// 4 gives 250 ms and 240 BPM; the second pass reads 250 ms from that tempo and stops. A frequency
// of 10 would need 600 BPM, is clamped to 400, and the second pass pulls the period to 150 ms and
// the frequency to about 6.67.
Clock::Coupling Clock::couple (Coupling c, Changed changed, float e) const noexcept
{
    // As the two parameters' listeners would call each other: each sets the other only when
    // the period it reads differs; the second call finds it equal.
    for (int call = 0; call < 4; ++call)
    {
        if (changed == Changed::frequency)
        {
            const float p = 1000.0f / c.frequency;
            if (approximatelyEqual (p, c.periodMs))
                break;
            c.periodMs = p;
            const float next = stored (*bpm, 60000.0f / p * e * 4.0f);
            // Exact, since both sides are in stored form. A tempo already at its limit ends the
            // exchange here with the period taken from the frequency: at 400 BPM, 10 Hz gives 100
            // ms.
            if (next == c.bpm)
                break;
            c.bpm = next;
            changed = Changed::tempo;
        }
        else
        {
            const float d = 60000.0f / c.bpm * e * 4.0f;
            if (approximatelyEqual (d, c.periodMs))
                break;
            c.periodMs = d;
            const float next = stored (*frequency, 1000.0f / d);
            if (next == c.frequency)
                break;
            c.frequency = next;
            changed = Changed::frequency;
        }
    }
    return c;
}

void Clock::setOwn (juce::AudioParameterFloat& parameter, float value)
{
    // The assignment calls the listeners before it returns, so the flag has to span it.
    const juce::ScopedValueSetter<bool> own (settingOwn, true);
    parameter = parameter.range.getRange().clipValue (value);
}

void Clock::setStateInformation (const void* data, int sizeInBytes)
{
    {
        // While this is set the listener passes on the custom subdivision and does no coupling, so
        // half-restored pairs never pull at each other.
        const juce::ScopedValueSetter<bool> quiet (restoring, true);
        ValueBlock::setStateInformation (data, sizeInBytes);
    }

    // Coupling each parameter as it came would move the written pair by the float steps of
    // their normalised storage, so that a state would not read back as it was written.
    const float period = 60000.0f / bpm->get() * currentSubdivision() * 4.0f;
    // 120 BPM at a subdivision of 0.25 gives 500 ms, so a restored frequency of 5 is pulled to 2,
    // while one within a hundred-thousandth of 2 keeps its written value.
    periodMs.store (period);
    coupled = true;
    if (std::abs (1000.0f / period - frequency->get()) > 1.0e-5f * frequency->get())
        setOwn (*frequency, stored (*frequency, 1000.0f / period));
    ticks.requestPeriod (period, 1.0);
}

void Clock::parameterValueChanged (int parameterIndex, float)
{
    // Whoever set the flag has already dealt with the period; a request from here would restart
    // ticks whose phase an input has just kept.
    if (settingOwn)
        return;

    auto* changed = getParameters()[parameterIndex];
    if (changed == numerator || changed == denominator)
        ticks.setCustomSubdivision (ClockTicks::customSubdivision (numerator->get(), denominator->get()));
    if (restoring)
        return;

    if (changed != masterClock)
    {
        // A new subdivision, numerator or denominator counts as a tempo change: the tempo holds
        // and the frequency follows. Going from 0.25 to 0.125 at 120 BPM turns 2 Hz into 4 Hz.
        const auto kind = changed == frequency ? Changed::frequency : Changed::tempo;
        // NaN equals no period, so the first change is coupled even if it leads to the period
        // already stored.
        const float before = coupled ? periodMs.load() : std::numeric_limits<float>::quiet_NaN();
        const auto c = couple ({ before, bpm->get(), frequency->get() }, kind, currentSubdivision());
        coupled = true;
        periodMs.store (c.periodMs);
        if (c.bpm != bpm->get())
            setOwn (*bpm, c.bpm);
        if (c.frequency != frequency->get())
            setOwn (*frequency, c.frequency);
    }

    // Every change restarts the free-running train, a period after the next block's start.
    ticks.requestPeriod (periodMs.load(), 1.0);
}

void Clock::applyInput (float value, Changed changed) noexcept
{
    auto& parameter = changed == Changed::tempo ? *bpm : *frequency;
    // The second test drops NaN, the one value that differs from itself. A value the parameter
    // already holds leaves period and phase alone.
    if (value == parameter.get() || value != value)
        return;

    Coupling now { periodMs.load(), bpm->get(), frequency->get() };
    (changed == Changed::tempo ? now.bpm : now.frequency) = stored (parameter, value);
    const auto c = couple (now, changed, currentSubdivision());
    periodMs.store (c.periodMs);
    // Unlike requestPeriod in the listener, this does not start the train afresh, so a modulated
    // tempo does not keep pushing the next tick away.
    ticks.setPeriodKeepingPhase (c.periodMs);
    // Shown even when equal to the last handed over: the editor may have changed them since.
    inputBpm->set (c.bpm, true);
    inputFrequency->set (c.frequency, true);
}

void Clock::processValues (const Block& block)
{
    // Requests come first, so that an input event in this block has the last word on the period.
    ticks.takeRequests();

    // Only the last event of each input counts, and its period holds for the whole block whatever
    // its position.
    const int held = getNumValueInputsHeld (block);
    if (held > 0 && ! inputEvents (0).isEmpty())
        applyInput ((float) valueAt (0, inputEvents (0).getNumEvents() - 1), Changed::tempo);
    // After the tempo: when both come in one block, the frequency decides.
    if (held > 1 && ! inputEvents (1).isEmpty())
        applyInput ((float) valueAt (1, inputEvents (1).getNumEvents() - 1), Changed::frequency);

    // Checked after the inputs, so the period follows them even when there is no output to write
    // to.
    if (block.values.isEmpty())
        return;
    auto& out = *block.values.getUnchecked (0);
    const auto send = [&out] (double position) { out.add (1.0, position); };

    if (! masterClock->get())
    {
        ticks.placeFreeRunning (block.numSamples, send);
        return;
    }

    // Locked ticks come from the play head's position and the subdivision, not from periodMs;
    // without a playing position the block sends nothing.
    ClockTicks::Position at;
    if (ClockTicks::readPlayingPosition (getPlayHead(), at))
        ticks.placeMaster (at, currentSubdivision(), getSampleRate(), block.numSamples, false, send);
}

} // namespace brivota
