/*
 * Counts the trigger events of a block, adds the emissions requested by hand, and sends that many
 * pairs of a value and the Aux number. Incoming values alone send nothing.
 */
#include "blocks/values/Trigger.h"

#include "framework/CustomActions.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

Trigger::Trigger()
    : ValueBlock (getIdentifier(), { 0, 2, 0, 2 }, { "Trigger Input", "Value Input" },
                  { "Triggered Input Value", "Auxiliary Triggered Output" }, { "Trig", "ValueIn" }, { "ValueOut", "AuxOut" })
{
    // Aux has to be stored as a property because the side panel edits it there, while processing
    // reads it through its follower.
    setProperty ("Aux", 0, false);
    getCustomActions().onAltDoubleClick = [this] (const juce::MouseEvent&) { requestEmission(); };
}

Trigger::~Trigger() = default;

juce::PluginDescription Trigger::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Events");
}

void Trigger::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    components.add (new NumericalPropertyComponent (target != nullptr ? target : this, "Aux", "Aux", true));
    setPropertyComponents (components);
}

void Trigger::processValues (const Block& block)
{
    const int held = getNumValueInputsHeld (block);
    // Two trigger events and one request make three pairs; an absent trigger port counts as no
    // events, so requests still fire.
    const int fired = (held > 0 ? inputEvents (0).getNumEvents() : 0) + takeRequests();
    if (fired == 0)
        return;

    // Every pair of the block carries the value after all of its Value Input events.
    const double v = held > 1 ? lastValue (1) : 0.0;
    const double a = aux.getNumber();
    // All pairs are alike, since both numbers are read once before the loop.
    for (int i = 0; i < fired; ++i)
    {
        emit (block, 0, v);
        emit (block, 1, a);
    }
}

} // namespace brivota
