/*
 * Renders one periodic wave into audio channel 0, from a phase that carries over between blocks.
 * Frequency and amplitude are value inputs; FM, AM and width are each a value or an audio signal,
 * as their type properties say. Rebuilding the ports turns those types into a routing that render
 * reads for every block. The message thread reaches the audio thread through atomics for the wave,
 * the phase restart and the in-use flag, and under the callback lock for port lists and last
 * values. prepareToPlay has to set the phase increment and the work buffer before rendering.
 */
#include "blocks/values/WaveGen.h"

#include <cmath>

#include "blocks/values/PortRebuild.h"
#include "framework/PropertyComponents.h"

namespace brivota
{

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
constexpr int valueType = InternalPlugin::valuePort;
constexpr float unsetWidth = 0.5f;

/** Where a phase lies within its cycle: in [-pi, pi), for phases of either sign. */
double cyclePosition (double phase) noexcept
{
    // floor rounds down for negative phases too, which a cast would not: 4.0 becomes about -2.283
    // and -4.0 about 2.283.
    const double x = phase + pi;
    return x - twoPi * std::floor (x / twoPi) - pi;
}

/** The turning point of the rectangle and the triangle. */
double turningPoint (float width) noexcept
{
    // Width 0 gives -pi, 0.5 gives 0 and 1 gives pi. At 0.25 the result is -pi / 2, a quarter of
    // the way through the cycle.
    return pi - (double) (2.0f * (1.0f - width)) * pi;
}

/** A width as the waves read it: within 0 ... 1, NaN as the symmetric 0.5. */
float widthOf (float d) noexcept
{
    // NaN is caught first: it fails both comparisons in jlimit and would pass through unchanged.
    return d != d ? unsetWidth : juce::jlimit (0.0f, 1.0f, d);
}

// The wrappers share one signature so that renderLoop can take the wave as a type; the sine and
// the sawtooth ignore the width.
struct Sine { static float at (float p, float) noexcept { return WaveGen::sine (p); } };
struct Sawtooth { static float at (float p, float) noexcept { return (float) WaveGen::sawtooth (p); } };
struct Rectangular { static float at (float p, float d) noexcept { return (float) WaveGen::rectangular (p, d); } };
struct Triangle { static float at (float p, float d) noexcept { return (float) WaveGen::triangle (p, d); } };

// The two flags are compile-time constants, so each instantiation keeps just one side of the
// choices in the loop. Returns the phase for the sample after the last one.
template <typename Wave, bool fmSignal, bool widthSignal>
float renderLoop (float* out, int n, float phase, float frequency, float increment, const WaveGen::Modulation& m) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        out[i] = Wave::at (phase, widthSignal ? widthOf (m.width[i]) : m.widthValue);
        // Advances after the output, so the first sample uses the phase handed in. FM adds to the
        // frequency in hertz: 441 Hz at a sample rate of 44100 steps about 0.0628 radians, 100
        // samples per cycle. A negative sum runs the wave backwards.
        phase = (frequency + (fmSignal ? m.fm[i] : m.fmValue)) * increment + phase;
    }
    return phase;
}

template <typename Wave>
float renderWave (float* out, int n, float phase, float frequency, float increment, const WaveGen::Modulation& m) noexcept
{
    // One loop per kind of input, so the common all-values case has no test per sample.
    if (m.fm != nullptr)
        return m.width != nullptr ? renderLoop<Wave, true, true> (out, n, phase, frequency, increment, m)
                                  : renderLoop<Wave, true, false> (out, n, phase, frequency, increment, m);
    return m.width != nullptr ? renderLoop<Wave, false, true> (out, n, phase, frequency, increment, m)
                              : renderLoop<Wave, false, false> (out, n, phase, frequency, increment, m);
}

// The order is the meaning of the "Waveform" number and must match getWaveformNames and the values
// offered in getPropertyComponents.
const WaveGen::Render renders[] = { renderWave<Sine>, renderWave<Sawtooth>, renderWave<Rectangular>, renderWave<Triangle> };

/** The waveform index a property value names, or -1. */
int waveformIndex (double v) noexcept
{
    // The range is tested before the cast, and NaN fails the first comparison: 2.0 gives 2, while
    // 1.5, 4 and NaN give -1.
    return v >= 0.0 && v <= 3.0 && v == std::floor (v) ? (int) v : -1;
}

// Any number other than valuePort counts as audio, such as the 0 the side panel stores.
bool isValueType (const PropertyFollower& type) noexcept
{
    return type.getNumber() == valueType;
}
} // namespace

// The empty PortCounts is only a start: rebuildPorts, at the end of the constructor, sets up the
// real ports.
WaveGen::WaveGen()
    : ValueBlock (getIdentifier(), {},
                  { "Frequency", "Amplitude", "FM", "AM", "Duty cycle (pulse width in %) \\ skew factor" }, { "Output" },
                  { "Freq", "Amp", "FM", "AM", "Width" }, { "Out" },
                  BusesProperties().withOutput ("Output", juce::AudioChannelSet::mono(), true)),
      renderWave (renders[0])
{
    audioInUse = false;

    auto& actions = getCustomActions();
    actions.showNameInLabel = false;
    actions.labelText = [this] { return getLabelText(); };
    actions.portsHandler = [this] (const juce::String& code) { return rebuildPorts (code); };

    setProperty ("Waveform", 0, true);
    setProperty ("FreqType", valueType, false);
    setProperty ("AmpType", valueType, false);
    setProperty ("DCType", valueType, false);

    // Comes after the type properties, which decide the ports. The empty code means that no
    // particular port has changed.
    rebuildPorts ({});
}

WaveGen::~WaveGen() = default;

juce::PluginDescription WaveGen::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "DSP");
}

const juce::StringArray& WaveGen::getWaveformNames()
{
    static const juce::StringArray names { "Sine", "Sawtooth", "Rectangular", "Triangle" };
    return names;
}

juce::String WaveGen::getLabelText() const
{
    const int index = waveformIndex (waveform.getNumber());
    return "Wave Gen -> " + (index >= 0 ? getWaveformNames()[index] : juce::String());
}

//==============================================================================
float WaveGen::sine (float phase) noexcept
{
    return std::sin (phase);
}

double WaveGen::sawtooth (double phase) noexcept
{
    // Rises from -1 at the start of the cycle through 0 at phase 0 towards 1 at its end.
    return (cyclePosition (phase) + pi) * 2.0 / twoPi - 1.0;
}

double WaveGen::rectangular (double phase, float width) noexcept
{
    // The comparison is strict, so width 0 stays at -1 for the whole cycle and width 1 stays at 1.
    return turningPoint (width) > cyclePosition (phase) ? 1.0 : -1.0;
}

double WaveGen::triangle (double phase, float width) noexcept
{
    const double w = cyclePosition (phase);
    // At width 0.5 the two lines meet at phase 0, where both give 1; the wave rises there from -1
    // and falls back towards -1.
    return turningPoint (width) > w ? (w + pi) * 2.0 / pi - 1.0 : 1.0 - 2.0 * w / pi;
}

//==============================================================================
void WaveGen::propertyChanged (const juce::String& name, const juce::var& v)
{
    if (name == "Waveform")
    {
        // Another value keeps the waveform playing; the phase restarts either way.
        restartPhase.store (true, std::memory_order_release);
        // The release store pairs with the acquire load in render, which picks up the new wave at
        // its next block.
        if (const int index = waveformIndex (PropertyFollower::toNumber (v)); index >= 0)
            renderWave.store (renders[index], std::memory_order_release);
        customActions->markLabelDirty();
    }
    else if (name == "FreqType" || name == "AmpType" || name == "DCType")
    {
        const int position = name == "FreqType" ? fmInput : name == "AmpType" ? amInput : widthInput;
        updatePortOrder();
        // Passes the code the port still has: portCodes changes only in rebuildPorts, which looks
        // this code up among the old ones to return its successor.
        customActions->refreshPorts (getPortCodes()[position]);
    }
}

void WaveGen::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    components.add (new ChoicePropertyComponent (waveform.value, owner, "Waveform", "Waveform", getWaveformNames(), { 0, 1, 2, 3 }));
    components.add (new ChoicePropertyComponent (freqType.value, owner, "FreqType", "FM Type", { "Value", "Audio" }, { valueType, 0 }));
    components.add (new ChoicePropertyComponent (ampType.value, owner, "AmpType", "AM Type", { "Value", "Audio" }, { valueType, 0 }));
    components.add (new ChoicePropertyComponent (widthType.value, owner, "DCType", "Width Type", { "Value", "Audio" }, { valueType, 0 }));
    setPropertyComponents (components);
}

void WaveGen::portConnected (int portIndex, bool isInput, int portKind)
{
    ValueBlock::portConnected (portIndex, isInput, portKind);
    // A new wire on any port restarts the phase, but only the output's connection decides whether
    // processing renders.
    restartPhase.store (true, std::memory_order_release);
    audioInUse = outputConnected.get (0);
}

void WaveGen::portDisconnected (int portIndex, bool isInput, int portKind)
{
    ValueBlock::portDisconnected (portIndex, isInput, portKind);
    audioInUse = outputConnected.get (0);
}

//==============================================================================
juce::StringArray WaveGen::codesFor (const bool (&isValue)[numInputs])
{
    // Values and signals are numbered separately, in port order. With only FM as audio the codes
    // are v.0, v.1, a.0, v.2, v.3.
    juce::StringArray codes;
    int values = 0, signals = 0;
    for (bool v : isValue)
        codes.add (v ? "v." + juce::String (values++) : "a." + juce::String (signals++));
    return codes;
}

juce::StringArray WaveGen::getPortCodes() const
{
    const juce::ScopedLock sl (getCallbackLock());
    return portCodes;
}

void WaveGen::updatePortOrder()
{
    const bool isValue[numInputs] { true, true, isValueType (freqType), isValueType (ampType), isValueType (widthType) };
    auto order = codesFor (isValue);

    // Processing reads the list for the activity stamps: it changes under its lock, by a swap.
    const juce::ScopedLock sl (getCallbackLock());
    // The old list ends up in order, which was declared before the lock and so is freed after the
    // lock is released.
    inputPortOrder.swapWith (order);
}

juce::String WaveGen::rebuildPorts (const juce::String& changedCode)
{
    const bool isValue[numInputs] { true, true, isValueType (freqType), isValueType (ampType), isValueType (widthType) };
    const auto codes = codesFor (isValue);

    PortSet ports;
    ports.audioOutputs = 1;
    for (bool v : isValue)
        ++(v ? ports.valueInputs : ports.audioInputs);

    // Held across the rebuild (the lock is re-entrant) so that no block processed in between
    // changes a last value this one is about to move.
    const juce::ScopedLock sl (getCallbackLock());
    // Copies, because the callback below overwrites both members while it still needs their former
    // contents.
    const auto oldCodes = portCodes;
    const auto oldValues = lastValues;
    const int changed = changedCode.isNotEmpty() ? oldCodes.indexOf (changedCode) : -1;

    // Qualified because the member function of the same name hides the free one.
    brivota::rebuildPorts (*this, ports, [&]
    {
        // Each value input keeps the value it had, whatever index it had; a new one starts afresh.
        Routing r;
        for (int p = 0; p < numInputs; ++p)
        {
            const int index = codes[p].fromFirstOccurrenceOf (".", false, false).getIntValue();
            if (isValue[p])
            {
                const auto& old = oldCodes[p];
                const int oldIndex = old.startsWith ("v.") ? old.substring (2).getIntValue() : -1;
                // When FM turns from value to audio, AM moves from v.3 to v.2, so slot 2 receives
                // old value 3. A port that was audio before has no old value: Width then starts at
                // 0.5, the others at 0.
                lastValues.set (index, juce::isPositiveAndBelow (oldIndex, oldValues.size()) ? oldValues[oldIndex]
                                                                                             : p == widthInput ? (double) unsetWidth : 0.0);
            }

            // One int holds both kinds: value index i stays i, audio channel c becomes -1 - c, so
            // channel 0 is -1 and channel 1 is -2. The sign tells render which it has.
            const int source = isValue[p] ? index : -1 - index;
            if (p == fmInput) r.fm = source;
            else if (p == amInput) r.am = source;
            else if (p == widthInput) r.width = source;
        }
        routing = r;
        portCodes = codes;
    });

    // With FM switched to audio, "v.2" comes in and "a.0" goes out; an empty or unknown code gives
    // an empty string.
    return juce::isPositiveAndBelow (changed, numInputs) ? codes[changed] : juce::String();
}

//==============================================================================
void WaveGen::prepareToPlay (double sampleRate, int blockSize)
{
    ValueBlock::prepareToPlay (sampleRate, blockSize);
    // At least one sample, since render steps through a block by this length and a step of 0 would
    // never end.
    workBuffer.setSize (1, juce::jmax (1, blockSize), false, false, true);
    // Radians per sample for each hertz, about 0.000131 at 48000 Hz.
    phaseIncrement = (float) (6.2831854820251465 / sampleRate);
    phase = 0.0f;
    // The phase has just been reset, so a restart still pending is dropped.
    restartPhase.store (false, std::memory_order_relaxed);
}

void WaveGen::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                            const juce::Array<ValueEventBuffer*>& values)
{
    // Replaces the base's frame: render stands in for processValues, and with the output unwired
    // the call ends before the output stamps.
    const Block block { audio, midi, values, audio.getNumSamples() };
    receiveInputs (block);

    // Unwired, the inputs still keep their last values, and nothing else happens.
    if (! audioInUse.load (std::memory_order_relaxed))
        return;

    render (block);
    stampOutputs (block);
}

void WaveGen::render (const Block& block) noexcept
{
    auto& audio = block.audio;
    const int n = block.numSamples;
    // Reads and clears the flag in one step, so a restart requested just afterwards is kept for
    // the next block.
    if (restartPhase.exchange (false, std::memory_order_acquire))
        phase = 0.0f;
    if (n <= 0 || audio.getNumChannels() < 1 || workBuffer.getNumSamples() < 1)
        return;

    const auto valueOf = [this] (int index) { return juce::isPositiveAndBelow (index, lastValues.size()) ? (float) lastValues.getUnchecked (index) : 0.0f; };
    const auto signalOf = [&audio] (int source) -> const float*
    {
        const int channel = -1 - source;
        return juce::isPositiveAndBelow (channel, audio.getNumChannels()) ? audio.getReadPointer (channel) : nullptr;
    };

    const auto r = routing;
    // Frequency and Amplitude are always values and come first, so their indices are 0 and 1
    // whatever the other types are.
    const float frequency = valueOf (0), amplitude = valueOf (1);
    const auto wave = renderWave.load (std::memory_order_acquire);
    auto* out = audio.getWritePointer (0);
    const int chunk = workBuffer.getNumSamples();
    workBuffer.setNotClear();
    auto* work = workBuffer.getWritePointer (0);

    // The engine hands no more than the prepared size; a larger block is still rendered whole.
    for (int start = 0; start < n; start += chunk)
    {
        // With a work buffer of 512, a block of 1000 is rendered as 512 and 488 samples, the phase
        // running on between them.
        const int count = juce::jmin (chunk, n - start);
        Modulation m;
        m.fmValue = r.fm >= 0 ? valueOf (r.fm) : 0.0f;
        m.amValue = r.am >= 0 ? valueOf (r.am) : 0.0f;
        m.widthValue = r.width >= 0 ? widthOf (valueOf (r.width)) : unsetWidth;
        // A signal the buffer lacks reads as silence; an unwired Width as the symmetric wave.
        if (r.fm < 0) m.fm = signalOf (r.fm);
        if (r.am < 0) m.am = signalOf (r.am);
        if (r.width < 0 && inputConnected.get (widthInput))
            m.width = signalOf (r.width);
        // The pointers are fetched anew for each chunk and then moved to its start. A chunk writes
        // only its own range of channel 0, so later input samples there are still intact.
        if (m.fm != nullptr) m.fm += start;
        if (m.am != nullptr) m.am += start;
        if (m.width != nullptr) m.width += start;

        phase = wave (work, count, phase, frequency, phaseIncrement, m);

        // AM adds to the amplitude instead of scaling it: amplitude 0.5 with AM 0.25 gives a gain
        // of 0.75.
        if (m.am != nullptr)
            for (int i = 0; i < count; ++i)
                work[i] *= m.am[i] + amplitude;
        else
            juce::FloatVectorOperations::multiply (work, m.amValue + amplitude, count);

        // Kept within one cycle either way, so a long run keeps the phase's precision.
        if (! std::isfinite (phase))
            phase = 0.0f;
        else if (phase > (float) pi || phase < (float) -pi)
            phase = (float) std::remainder ((double) phase, twoPi);

        // The signals are read before channel 0, which is also the first audio input, is written.
        juce::FloatVectorOperations::copy (out + start, work, count);
    }
    // JUCE may skip work on a buffer flagged as clear, so the flag must be down once channel 0
    // holds the wave.
    audio.setNotClear();
}

} // namespace brivota
