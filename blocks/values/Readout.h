#pragma once

#include "blocks/values/ValueBlock.h"

namespace brivota
{

/** "Readout": shows the last value that reached its value input ("Value" / "Value Input") on
    its label ("Readout = 3") and in the read-only row "Value"; without a wire it shows 0.

    The audio thread only hands the value over (ShownValue); the message thread writes "Value"
    with the latest one. That write comes back through propertyChanged and is not taken as a
    value from outside, so it never sets the display back to an older value. */
class Readout : public ValueBlock
{
public:
    Readout();

    static juce::String getIdentifier() { return "Readout"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    bool prefersCompactView() const override { return true; }

    /** Shows the value when it differs from the one shown (a NaN always differs); any thread. */
    void setDisplayedValue (double value) noexcept { showValue (value); }

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void portDisconnected (int portIndex, bool isInput, int portKind) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

protected:
    void processValues (const Block& block) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Readout)
};

} // namespace brivota
