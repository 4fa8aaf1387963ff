/*
 * Keeps a running total that belongs to the audio thread. The message thread changes it only by
 * request: setAccumulated leaves a number and a flag, and processValues picks them up before it
 * folds in the input events. Totals travel back through showValue, and isPublishing keeps that
 * return trip from being taken as a new request.
 */
#include "blocks/values/Accumulator.h"

#include "framework/CustomActions.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

Accumulator::Accumulator()
    : ValueBlock (getIdentifier(), { 0, 1, 0, 1 }, { "Value Input" }, { "Accumulated" }, { "Value" }, { "Acc" })
{
    setProperty ("Mode", 0, false);
    setProperty ("Value", 0, false);

    auto& actions = getCustomActions();
    actions.labelText = [this] { return juce::String (getShownValue()); };
    actions.onAltMouseDown = [this] (const juce::MouseEvent&) { requestEmission(); };
    makePublishedValue();
}

Accumulator::~Accumulator() = default;

juce::PluginDescription Accumulator::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Events");
}

//==============================================================================
void Accumulator::setAccumulated (double total)
{
    // The number is stored before the flag is released, so a block that sees the flag also sees
    // the number. Several requests between two blocks collapse into the last.
    requestedTotal.store (total, std::memory_order_relaxed);
    totalRequested.store (true, std::memory_order_release);
    showValue (total, true);
}

void Accumulator::propertyChanged (const juce::String& name, const juce::var& v)
{
    if (name == "Value")
    {
        // Our own publication carries a total the audio thread may have moved on from.
        if (! isPublishing())
            setAccumulated (PropertyFollower::toNumber (v));
    }
    else if (name == "Mode" || name == "Reset")
    {
        // Add starts again from 0 and Multiply from 1, as a product started at 0 would stay there.
        setAccumulated (neutral());
    }
}

void Accumulator::setStateInformation (const void* data, int sizeInBytes)
{
    ValueBlock::setStateInformation (data, sizeInBytes);
    setAccumulated (PropertyFollower::toNumber (getProperty ("Value", 0)));
}

void Accumulator::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    components.add (new NumericalPropertyComponent (owner, "Value", "Value", true));
    components.add (new ChoicePropertyComponent (mode.value, owner, "Mode", "Mode", { "Add", "Multiply" }, { 0, 1 }));
    // An action stores nothing: its press goes to the block itself, whoever shows the rows.
    components.add (new ButtonPropertyComponent (this, "Reset", "Reset"));
    setPropertyComponents (components);
}

//==============================================================================
void Accumulator::processValues (const Block& block)
{
    // The exchange clears the flag while reading it, so each request is applied once.
    if (totalRequested.exchange (false, std::memory_order_acquire))
    {
        accumulated = requestedTotal.load (std::memory_order_relaxed);
        showValue (accumulated, true);
    }

    if (block.values.isEmpty())
        return;

    if (getNumValueInputsHeld (block) > 0)
    {
        const auto& in = inputEvents (0);
        const int n = in.getNumEvents();
        // Worked on in a local copy, so the display is told once per block, with the final total.
        double t = accumulated;
        block.values.getUnchecked (0)->appendEvents (n, block.numSamples, [&] (auto&& put)
        {
            for (int i = 0; i < n; ++i)
            {
                // From a total of 1, the inputs 2, 0 and 3 send 2, 2 and 6 in Multiply; from 0,
                // they send 2, 2 and 5 in Add.
                const double x = in.getValueAt (i);
                if (mode.getNumber() == 0.0)
                    t += x;
                else if (x != 0.0)
                    t *= x;
                put (t);
            }
        });
        if (n > 0 && differs (t, accumulated))
        {
            accumulated = t;
            showValue (t);
        }
    }

    // Comes after the events, so a requested emission carries the total this block has reached.
    for (int i = takeRequests(); i > 0; --i)
        emit (block, 0, accumulated);
}

} // namespace brivota
