/*
 * Turns triggers into pairs of random numbers, one whole and one fractional. Property changes are
 * cleaned into whole limits and handed to the audio thread through two atomics. Input events and
 * emission requests are added up in processValues, and each one draws twice from the generator.
 */
#include "blocks/values/Random.h"

#include <cmath>
#include <limits>

#include "framework/CustomActions.h"
#include "framework/PropertyFollower.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

Random::Random()
    : ValueBlock (getIdentifier(), { 0, 1, 0, 2 }, { "Trigger" },
                  { "Random integer number", "Random floating-point number" }, { "Trig" }, { "Integer", "Float" })
{
    random.setSeedRandomly();
    random.setSeedRandomly();
    setProperty ("Low", 0, false);
    setProperty ("High", 127, false);
    getCustomActions().onAltMouseDown = [this] (const juce::MouseEvent&) { requestEmission(); };
}

Random::~Random() = default;

juce::PluginDescription Random::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Events");
}

//==============================================================================
std::int64_t Random::scale (std::uint32_t draw, int lo, int hi) noexcept
{
    // The 64-bit sum keeps High + 1 from overflowing at the largest int. A High below Low gives
    // range 0, hence Low. For 0 to 127 the range is 128, and a draw of 2^31 gives 64.
    const auto range = (std::uint64_t) (juce::jmax ((std::int64_t) hi + 1, (std::int64_t) lo) - lo);
    return lo + (std::int64_t) (((std::uint64_t) draw * range) >> 32);
}

int Random::wholeLimit (double x) noexcept
{
    if (std::isnan (x))
        return 0;
    // Clamping comes before the conversion because a double outside int's range has no defined
    // result; -3.7 becomes -3.
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), std::trunc (x));
}

void Random::propertyChanged (const juce::String& name, const juce::var& v)
{
    const bool isLow = name == "Low";
    if (! isLow && name != "High")
        return;

    // The write-back below carries an int equal to this value, so a further call with it would
    // write nothing.
    const int whole = wholeLimit (PropertyFollower::toNumber (v));
    (isLow ? low : high).store (whole, std::memory_order_relaxed);

    // Kept as the whole number it stands for (a text "3" is kept as the number 3).
    if (! v.isInt() || (int) v != whole)
        setProperty (name, whole, true);
}

void Random::portConnected (int portIndex, bool isInput, int portKind)
{
    ValueBlock::portConnected (portIndex, isInput, portKind);
    if (portIndex == 0 && ! isInput && portKind == valuePort)
        requestEmission();
}

void Random::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;
    components.add (new NumericalPropertyComponent (owner, "Low", "Low", true));
    components.add (new NumericalPropertyComponent (owner, "High", "High", true));
    setPropertyComponents (components);
}

//==============================================================================
void Random::processValues (const Block& block)
{
    // Three events and one request make four draws; requests are taken even when no value input is
    // held.
    const int draws = (getNumValueInputsHeld (block) > 0 ? inputEvents (0).getNumEvents() : 0) + takeRequests();
    if (draws == 0)
        return;

    // Read once, so one pair of limits serves the whole block. The two loads are separate and may
    // straddle an edit; scale still returns Low if they cross.
    const int lo = low.load (std::memory_order_relaxed), hi = high.load (std::memory_order_relaxed);
    for (int i = 0; i < draws; ++i)
    {
        emit (block, 0, (double) scale ((std::uint32_t) random.nextInt(), lo, hi));
        // The unsigned cast maps negative draws to the upper half, and dividing by 2^32 keeps the
        // result below 1. This is a second draw, so a seeded sequence depends on the order of
        // these two lines.
        emit (block, 1, (double) (std::uint32_t) random.nextInt() / 4294967296.0);
    }
}

} // namespace brivota
