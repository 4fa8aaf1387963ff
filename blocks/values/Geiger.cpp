/*
 * Thins a stream of clock events at random and turns the survivors into on and off events. A block
 * first pays the off events it owes, then reads the inputs, then walks the clocks in order. The
 * generator, the turn and the debt persist between calls, so the output depends on earlier blocks.
 */
#include "blocks/values/Geiger.h"

#include "framework/PropertyComponents.h"

namespace brivota
{

Geiger::Geiger()
    : ValueBlock (getIdentifier(), { 0, 2, 0, 2 }, { "Clock Input", "Probability" }, { "On Output", "Off Output" },
                  { "ClockIn", "Prob" }, { "OnOut", "OffOut" })
{
    random.setSeedRandomly();
    random.setSeedRandomly();
    setProperty ("Alternating", false, false);
}

Geiger::~Geiger() = default;

juce::PluginDescription Geiger::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Events");
}

void Geiger::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    components.add (new BooleanPropertyComponent (alternating.value, target != nullptr ? target : this, "Alternating", "Alternating"));
    setPropertyComponents (components);
}

void Geiger::processValues (const Block& block)
{
    if (block.values.size() < 2)
        return;

    auto& on = *block.values.getUnchecked (0);
    auto& off = *block.values.getUnchecked (1);
    // Paid before the input checks below, so an owed off goes out even when no input is held.
    for (; carriedOffs > 0; --carriedOffs)
        off.add (0.0, 0.0);

    const int held = getNumValueInputsHeld (block);
    if (held < 1)
        return;

    // Draws lie in [0, 1): 0 never hits, 1 hits on every clock.
    const double probability = held > 1 ? lastValue (1) : 0.0;
    const bool alternates = alternating.getNumber() != 0.0;
    const auto& clocks = inputEvents (0);
    const int n = clocks.getNumEvents();
    const double last = (double) (block.numSamples - 1);

    for (int i = 0; i < n; ++i)
    {
        // One draw per clock event, hit or not.
        if (! (probability > random.nextDouble()))
            continue;

        const double p = clocks.getPosition (i), v = clocks.getValueAt (i);
        if (alternates)
        {
            if (nextIsOn)
                on.add (v, p);
            else
                off.add (0.0, p);
            nextIsOn = ! nextIsOn;
        }
        else
        {
            on.add (v, p);
            // With 512 samples last is 511: a hit at 510 puts its off at 511, a hit at 511 owes
            // it.
            if (p + 1.0 <= last)
                off.add (0.0, p + 1.0);
            else
                ++carriedOffs;
        }
    }
}

} // namespace brivota
