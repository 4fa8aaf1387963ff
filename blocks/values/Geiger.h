#pragma once

#include "blocks/values/ValueBlock.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** "Geiger": every event on "Clock Input" is a hit when "Probability" (its value after the
    block) exceeds a fresh random draw. A hit at position p with value v sends (p, v) on "On
    Output" and (p + 1, 0) on "Off Output"; with "Alternating" the hits take turns, (p, v) on
    "On Output" and (p, 0) on "Off Output", and the turn is kept across blocks.

    An off event that falls on the block's end opens the next block instead of being lost, so
    whatever the on event opened is closed. */
class Geiger : public ValueBlock
{
public:
    Geiger();
    ~Geiger() override;

    static juce::String getIdentifier() { return "Geiger"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    bool prefersCompactView() const override { return true; }

    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** Test hook: the generator's next draws follow this seed. Before processing starts. */
    void setSeed (juce::int64 seed) { random.setSeed (seed); }

protected:
    void processValues (const Block& block) override;

private:
    juce::Random random;
    PropertyFollower alternating { *this, "Alternating" };
    bool nextIsOn = true;
    int carriedOffs = 0; // off events owed to position 0 of the next block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Geiger)
};

} // namespace brivota
