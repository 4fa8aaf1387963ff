/*
 * Applies one function of a single argument to value events or, in place, to a mono audio channel.
 * A new function is selected at once in propertyChanged, while a new signal type waits for the
 * port refresh that runs rebuildPorts. processPorts follows the ports as they stand, not the
 * property, and leads to processAudio or, through ValueBlock, to processValues. lastOutput carries
 * the latest result from there to the label. The random function draws from one generator shared
 * by all instances.
 */
#include "blocks/values/Fun1.h"

#include <cmath>

#include "blocks/values/PortRebuild.h"
#include "framework/PropertyComponents.h"

namespace brivota
{

namespace
{
// The twelfth root of 2, to 16 digits: MIDI note 69 is 440 Hz.
constexpr double semitone = 1.059463094359295;

/** One generator for every Fun1. Drawn only on the audio thread; a reseed asked for on the
    message thread is picked up before the next draw, so the two never touch it at once. */
struct SharedRandom
{
    juce::Random random;
    std::atomic<juce::int64> pendingSeed { 0 };
    std::atomic<bool> reseed { false };

    SharedRandom() { random.setSeedRandomly(); }

    // Seeds a local generator and hands over just a number, so the message thread leaves the
    // shared generator alone. Two requests before one draw collapse into one reseed with the later
    // seed.
    void requestReseed()
    {
        juce::Random seeder;
        seeder.setSeedRandomly();
        pendingSeed.store (seeder.nextInt64(), std::memory_order_relaxed);
        // Released after the seed is stored: a draw that sees the flag also sees that seed.
        reseed.store (true, std::memory_order_release);
    }

    double next() noexcept
    {
        // The exchange takes the flag and clears it in one step, so a request reseeds once and not
        // on later draws.
        if (reseed.exchange (false, std::memory_order_acquire))
            random.setSeed (pendingSeed.load (std::memory_order_relaxed));
        return random.nextDouble();
    }
};

// The static is built on first use, which the constructor's reseed request brings about before any
// block can process.
SharedRandom& globalRandom()
{
    static SharedRandom r;
    return r;
}

// The order is shared with getFunctionNames, and processAudio tests for positions 0 and 1 by
// number, so a reordering must change all three. Results are not limited: the square root of -1 is
// NaN and the log of 0 is minus infinity. With the default rounding mode rint takes halves to the
// even number, 2.5 to 2 and 3.5 to 4. P->F turns 81 into 440 * 2 = 880, and F->P turns 880 back
// into 81.
const Fun1::Function functions[Fun1::numFunctions] = {
    [] (double x) { return std::fabs (x); },
    [] (double x) { return -x; },
    [] (double x) { return std::ceil (x); },
    [] (double x) { return std::floor (x); },
    [] (double x) { return std::rint (x); },
    [] (double x) { return std::trunc (x); },
    [] (double x) { return std::sqrt (x); },
    [] (double x) { return std::exp (x); },
    [] (double x) { return std::log (x); },
    [] (double x) { return std::log10 (x); },
    [] (double x) { return std::sin (x); },
    [] (double x) { return std::cos (x); },
    [] (double x) { return std::tan (x); },
    [] (double x) { return 440.0 * std::pow (semitone, x - 69.0); },
    [] (double x) { return std::log (x / 440.0) / std::log (semitone) + 69.0; },
    [] (double) { return globalRandom().next(); },
};

constexpr int valueSignal = InternalPlugin::valuePort;
} // namespace

Fun1::Fun1()
    : ValueBlock (getIdentifier(), { 0, 1, 0, 1 }, { "Input" }, { "Output" }, { "In" }, { "Out" }),
      function (*this, functions, getFunctionNames())
{
    setProperty ("Function", 0, false);
    setProperty ("SignalType", valueSignal, false);

    auto& actions = getCustomActions();
    setUpFunctionActions (*this, actions);

    // Reads "SignalType", so the default above has to be set first.
    rebuildPorts();
    globalRandom().requestReseed();
    actions.markLabelDirty();
}

Fun1::~Fun1() = default;

juce::PluginDescription Fun1::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Universal");
}

const juce::StringArray& Fun1::getFunctionNames()
{
    static const juce::StringArray names { "Abs", "Neg", "Ceil", "Floor", "Round", "Truncate", "Sqrt", "Exp",
                                           "Log", "Log10", "Sin", "Cos", "Tan", "P->F", "F->P", "Random" };
    return names;
}

Fun1::Function Fun1::getFunction (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numFunctions) ? functions[index] : nullptr;
}

juce::String Fun1::getLabelText() const
{
    const auto name = function.getName();
    // An audio block has no single last result to show, so the label is then the bare name.
    return isAudioMode() ? name : name + " = " + juce::String (getLastOutput());
}

//==============================================================================
void Fun1::propertyChanged (const juce::String& name, const juce::var& v)
{
    if (name == "SignalType")
    {
        customActions->refreshPorts ({});
        customActions->markLabelDirty();
    }
    else if (name == "Function")
    {
        // The request is counted whether or not the index is on the table.
        function.select (v);
        customActions->markLabelDirty();
        requestEmission();
    }
}

void Fun1::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    components.add (function.makeComponent (owner));
    components.add (makeSignalTypeComponent (signalType, owner, "SignalType"));
    setPropertyComponents (components);
}

juce::String Fun1::rebuildPorts()
{
    PortSet ports;
    // Any number other than 8192 counts as audio here, not just 0.
    if ((int) signalType.getNumber() == valueSignal)
        ports.valueInputs = ports.valueOutputs = 1;
    else
        ports.audioInputs = ports.audioOutputs = 1;

    // The namespace is needed: the member of the same name hides the free function.
    return brivota::rebuildPorts (*this, ports);
}

//==============================================================================
void Fun1::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                         const juce::Array<ValueEventBuffer*>& values)
{
    // The counts change only under the callback lock, which the graph holds around this call.
    if (isAudioMode())
        processAudio (audio);
    else
        ValueBlock::processPorts (audio, midi, values);
}

void Fun1::processAudio (juce::AudioBuffer<float>& audio) noexcept
{
    const int numSamples = audio.getNumSamples();
    if (audio.getNumChannels() < 1 || numSamples <= 0)
        return;

    // Silence in need not be silence out, as cos (0) is 1, so the buffer must not stay marked
    // clear.
    audio.setNotClear();
    auto* samples = audio.getWritePointer (0);

    // The two most used operations run on the whole channel at once.
    const double index = function.getIndex();
    if (index == 0.0)
    {
        juce::FloatVectorOperations::abs (samples, samples, numSamples);
    }
    else if (index == 1.0)
    {
        juce::FloatVectorOperations::multiply (samples, -1.0f, numSamples);
    }
    else
    {
        // Fetched once, so a function chosen meanwhile takes effect with the next block.
        const auto f = function.get();
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float) f ((double) samples[i]);
    }
}

void Fun1::processValues (const Block& block)
{
    // Requests wait while no output buffer is handed over (a render sequence of other ports).
    if (getNumValueInputsHeld (block) < 1 || block.values.isEmpty())
        return;

    const auto& input = inputEvents (0);
    const int numEvents = input.getNumEvents();
    // The limit is the room that the input events leave in reservedEvents.
    const int requests = takeRequests (ValueEventBuffer::reservedEvents - numEvents);
    if (numEvents == 0 && requests == 0)
        return;

    const auto f = function.get();
    double last = lastOutput.load (std::memory_order_relaxed);
    bool changed = false;

    for (int i = 0; i < numEvents; ++i)
    {
        // A result that does not differ from the last one is still sent, but as the stored value,
        // so the output does not creep by tiny steps.
        const double y = f (input.getValueAt (i));
        if (differs (y, last))
        {
            last = y;
            changed = true;
        }
        emit (block, 0, last);
    }

    // Repeats the stored result without calling f: after a change of function the old result goes
    // out until the next input event.
    for (int i = 0; i < requests; ++i)
        emit (block, 0, last);

    // Stored before the label is marked, because getLabelText reads it.
    lastOutput.store (last, std::memory_order_relaxed);
    if (changed)
        customActions->markLabelDirty();
}

} // namespace brivota
