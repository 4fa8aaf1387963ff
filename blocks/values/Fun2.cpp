/*
 * Combines two operands, each a value or an audio signal, with one operation from a table. The two
 * signal types decide the ports and a mode, which rebuildPorts changes together; processPorts
 * branches on that mode. With two values the work goes through ValueBlock to processValues, which
 * pairs the events of both inputs and sends the results. Otherwise processAudio writes over
 * channel 0, after receiveInputs has taken in the value operand if there is one. lastOutput links
 * the value path to the label.
 */
#include "blocks/values/Fun2.h"

#include <cmath>

#include "blocks/values/PortRebuild.h"
#include "framework/ApproximatelyEqual.h"
#include "framework/DisconnectReset.h"
#include "framework/PropertyComponents.h"

namespace brivota
{

namespace
{
// The limit is 1, not nonzero: 0.5 and -3 are both false.
bool truth (double x) noexcept { return x >= 1.0; }

// The order is shared with getFunctionNames and with the enum below. Division is unguarded, so 1 /
// 0 gives infinity and 0 / 0 gives NaN. fmod keeps the sign of its first operand: -7 modulo 3 is
// -1. The two equality tests use approximatelyEqual, but the four ordering tests compare exactly.
const Fun2::Function twoInputFunctions[Fun2::numFunctions] = {
    [] (double a, double b) { return a + b; },
    [] (double a, double b) { return a - b; },
    [] (double a, double b) { return a * b; },
    [] (double a, double b) { return a / b; },
    [] (double a, double b) { return std::fmod (a, b); },
    [] (double a, double b) { return std::pow (a, b); },
    [] (double a, double b) { return b > a ? b : a; },
    [] (double a, double b) { return b < a ? b : a; },
    [] (double a, double b) { return (a + b) * 0.5; },
    [] (double a, double b) { return approximatelyEqual (a, b) ? 1.0 : 0.0; },
    [] (double a, double b) { return approximatelyEqual (a, b) ? 0.0 : 1.0; },
    [] (double a, double b) { return a >= b ? 1.0 : 0.0; },
    [] (double a, double b) { return a > b ? 1.0 : 0.0; },
    [] (double a, double b) { return a <= b ? 1.0 : 0.0; },
    [] (double a, double b) { return a < b ? 1.0 : 0.0; },
    [] (double a, double b) { return truth (a) && truth (b) ? 1.0 : 0.0; },
    [] (double a, double b) { return truth (a) || truth (b) ? 1.0 : 0.0; },
    [] (double a, double b) { return truth (a) != truth (b) ? 1.0 : 0.0; },
};

// Table positions of the operations that processAudio runs as vector operations. Positions 3 to 5
// have no such path, hence the explicit 6 and 7.
enum { add, subtract, multiply, maximum = 6, minimum = 7 };

} // namespace

Fun2::Fun2()
    : ValueBlock (getIdentifier(), { 0, 2, 0, 1 }, { "Input 1", "Input 2" }, { "Output" }, { "In1", "In2" }, { "Out" }),
      function (*this, twoInputFunctions, getFunctionNames())
{
    setProperty ("Function", 0, false);
    setProperty ("SignalType1", InternalPlugin::valuePort, false);
    setProperty ("SignalType2", InternalPlugin::valuePort, false);

    auto& actions = getCustomActions();
    setUpFunctionActions (*this, actions);

    // Picks the mode from the signal types, so their defaults are set before it.
    rebuildPorts();
    actions.markLabelDirty();
}

Fun2::~Fun2() = default;

juce::PluginDescription Fun2::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Universal");
}

const juce::StringArray& Fun2::getFunctionNames()
{
    static const juce::StringArray names { "Add", "Subtract", "Multiply", "Divide", "Modulo", "Power",
                                           "Maximum", "Minimum", "Average", "=", "!=", ">=", ">", "<=", "<",
                                           "AND", "OR", "XOR" };
    return names;
}

Fun2::Function Fun2::getFunction (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numFunctions) ? twoInputFunctions[index] : nullptr;
}

juce::String Fun2::getLabelText() const
{
    const auto name = function.getName();
    // With an audio input the output is audio too, and no single result stands for it.
    return isValue (signalType1) && isValue (signalType2) ? name + " = " + juce::String (getLastOutput()) : name;
}

//==============================================================================
void Fun2::propertyChanged (const juce::String& name, const juce::var& v)
{
    if (name == "SignalType1" || name == "SignalType2")
    {
        // Works from the signal types alone, so the order lists are renewed without waiting for
        // the ports to be rebuilt.
        updatePortOrder();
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

// Numbers the pins by kind while keeping the order of the inputs. Audio then Value gives inputs
// "a.0", "v.0" and output "a.0"; two Audio inputs give "a.0", "a.1". One audio input is enough to
// make the output audio.
void Fun2::updatePortOrder()
{
    int values = 0, audio = 0;
    juce::StringArray inputs, outputs;
    for (auto* type : { &signalType1, &signalType2 })
        inputs.add (isValue (*type) ? "v." + juce::String (values++) : "a." + juce::String (audio++));
    outputs.add (audio == 0 ? "v.0" : "a.0");

    // Processing reads the lists for the activity stamps: they change under its lock, by a swap.
    const juce::ScopedLock sl (getCallbackLock());
    // The old lists end up in the locals, which are destroyed after the lock is released, so no
    // strings are freed while processing waits.
    inputPortOrder.swapWith (inputs);
    outputPortOrder.swapWith (outputs);
}

void Fun2::portDisconnected (int portIndex, bool isInput, int portKind)
{
    disconnectResettingHeldValue (*this, portIndex, isInput, portKind);
}

void Fun2::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    components.add (function.makeComponent (owner));
    components.add (makeSignalTypeComponent (signalType1, owner, "Type In1"));
    components.add (makeSignalTypeComponent (signalType2, owner, "Type In2"));
    setPropertyComponents (components);
}

juce::String Fun2::rebuildPorts()
{
    const bool first = isValue (signalType1), second = isValue (signalType2);
    PortSet ports;
    int mode = 3;
    if (first && second)
    {
        ports.valueInputs = 2;
        ports.valueOutputs = 1;
        mode = 0;
    }
    else if (first || second)
    {
        // Both mixed cases need the same ports, so the counts cannot tell which operand is the
        // value. The mode has to.
        ports.valueInputs = ports.audioInputs = ports.audioOutputs = 1;
        mode = first ? 1 : 2;
    }
    else
    {
        ports.audioInputs = 2;
        ports.audioOutputs = 1;
    }

    // The mode is stored from within the rebuild, so processing does not meet a new mode with old
    // counts. The lambda holds the local by reference and must therefore run before this call
    // returns.
    return brivota::rebuildPorts (*this, ports, [&] { signalMode.store (mode, std::memory_order_relaxed); });
}

//==============================================================================
void Fun2::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                         const juce::Array<ValueEventBuffer*>& values)
{
    // Mode and counts change together under the callback lock, which the graph holds here.
    const int mode = getSignalMode();
    if (mode == 0)
    {
        ValueBlock::processPorts (audio, midi, values);
        return;
    }

    // Two audio inputs have no value or MIDI port to take in.
    if (mode != 3)
        receiveInputs ({ audio, midi, values, audio.getNumSamples() });
    // Has to follow receiveInputs, since the mixed modes read the value operand through lastValue
    // (0).
    processAudio (audio, mode);
}

void Fun2::processAudio (juce::AudioBuffer<float>& audio, int mode) noexcept
{
    const int numSamples = audio.getNumSamples();
    // Two audio operands arrive on channels 0 and 1; a mixed mode needs just channel 0. With fewer
    // channels the audio is left as it is.
    const int channelsNeeded = mode == 3 ? 2 : 1;
    if (audio.getNumChannels() < channelsNeeded || numSamples <= 0)
        return;
    // Without a held value there is no second operand, and the audio passes unchanged.
    if (mode != 3 && lastValues.isEmpty())
        return;

    // A silent input can give a sounding result, for example 0 + 0.5, so the clear mark has to go.
    audio.setNotClear();
    auto* x = audio.getWritePointer (0);
    const double index = function.getIndex();
    const auto f = function.get();

    if (mode == 3)
    {
        // Channel 1 is only read; the result replaces channel 0.
        const auto* y = audio.getReadPointer (1);
        if (index == add)
            juce::FloatVectorOperations::add (x, y, numSamples);
        else if (index == subtract)
            juce::FloatVectorOperations::subtract (x, y, numSamples);
        else if (index == multiply)
            juce::FloatVectorOperations::multiply (x, y, numSamples);
        else if (index == maximum)
            juce::FloatVectorOperations::max (x, x, y, numSamples);
        else if (index == minimum)
            juce::FloatVectorOperations::min (x, x, y, numSamples);
        else
            for (int i = 0; i < numSamples; ++i)
                x[i] = (float) f ((double) x[i], (double) y[i]);
        // Keeps two audio operands out of the code below, which needs a held value.
        return;
    }

    // The value operand holds for the whole block.
    const double v = lastValue (0);
    // The vector operations take the operand in single precision; the loops at the end compute in
    // double and round just the result.
    const auto vf = (float) v;
    if (index == add)
        juce::FloatVectorOperations::add (x, vf, numSamples);
    else if (index == subtract && mode == 1)
    {
        // Here the value comes first, so v - x is formed as -x + v. With v = 1 and x = 0.25 that
        // is -0.25 + 1 = 0.75, while mode 2 gives x - v = -0.75. Add, multiply, maximum and
        // minimum need no such split, as their operands can be swapped.
        juce::FloatVectorOperations::negate (x, x, numSamples);
        juce::FloatVectorOperations::add (x, vf, numSamples);
    }
    else if (index == subtract)
        juce::FloatVectorOperations::add (x, -vf, numSamples);
    else if (index == multiply)
        juce::FloatVectorOperations::multiply (x, vf, numSamples);
    else if (index == maximum)
        juce::FloatVectorOperations::max (x, x, vf, numSamples);
    else if (index == minimum)
        juce::FloatVectorOperations::min (x, x, vf, numSamples);
    else if (mode == 1)
        for (int i = 0; i < numSamples; ++i)
            x[i] = (float) f (v, (double) x[i]);
    else
        for (int i = 0; i < numSamples; ++i)
            x[i] = (float) f ((double) x[i], v);
}

void Fun2::processValues (const Block& block)
{
    // Leaves before takeRequests, so pending requests stay for a block that has both inputs and an
    // output buffer.
    if (getNumValueInputsHeld (block) < 2 || block.values.isEmpty())
        return;

    const auto& first = inputEvents (0);
    const auto& second = inputEvents (1);
    const int numEvents = first.getNumEvents();
    // Input 2 does not count towards the limit, because its events send nothing by themselves.
    const int requests = takeRequests (ValueEventBuffer::reservedEvents - numEvents);
    if (numEvents == 0 && requests == 0)
        return;

    const auto f = function.get();
    double last = lastOutput.load (std::memory_order_relaxed);
    bool changed = false;
    // A result that does not differ from the last is sent as the stored value, and the label is
    // marked once after all events.
    const auto send = [&] (double y)
    {
        if (differs (y, last))
        {
            last = y;
            changed = true;
        }
        emit (block, 0, last);
    };

    // Input 2's partner for each event of input 1: its first event at or after it, else its
    // last value. Positions only grow, so one pass over input 2 serves all.
    const int numSecond = second.getNumEvents();
    // Not reset between events, so the two loops together take at most numEvents + numSecond
    // steps. Say input 1 has events at 10 and 50, and input 2 has 5 at 20 and 7 at 40. The event
    // at 10 pairs with 5; the event at 50 runs past the end and takes lastValue (1). Events at
    // equal positions pair up, since the test is strict, and several events of input 1 may share
    // one partner.
    int partner = 0;
    for (int i = 0; i < numEvents; ++i)
    {
        const double p = first.getPosition (i);
        while (partner < numSecond && second.getPosition (partner) < p)
            ++partner;
        send (f (first.getValueAt (i), partner < numSecond ? second.getValueAt (partner) : lastValue (1)));
    }

    // Computed afresh, so a newly chosen function shows its result without waiting for an input
    // event.
    for (int i = 0; i < requests; ++i)
        send (f (lastValue (0), lastValue (1)));

    lastOutput.store (last, std::memory_order_relaxed);
    if (changed)
        customActions->markLabelDirty();
}

} // namespace brivota
