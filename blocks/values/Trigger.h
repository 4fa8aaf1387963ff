#pragma once

#include "blocks/values/ValueBlock.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** "Trigger": every event on "Trigger Input" sends the value "Value Input" has after the whole
    block on "Triggered Input Value", and the number "Aux" on "Auxiliary Triggered Output".
    An Alt double-click on the canvas fires it once more, after the block's own triggers. */
class Trigger : public ValueBlock
{
public:
    Trigger();
    ~Trigger() override;

    static juce::String getIdentifier() { return "Trigger"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

protected:
    void processValues (const Block& block) override;

private:
    // The audio thread reads a copy, never the property store.
    PropertyFollower aux { *this, "Aux" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Trigger)
};

} // namespace brivota
