#pragma once

#include <atomic>

#include "blocks/values/ValueBlock.h"
#include "framework/PropertyFollower.h"

namespace brivota
{

/** "Accumulator": a running sum ("Add") or product ("Multiply", where an input of exactly 0 is
    skipped) of the values reaching its input; every input event sends the total.

    The total lives on the audio thread. "Reset", a change of mode and an outside change of
    "Value" (typed, restored, scripted) are requests the next block applies before its events;
    the total the block reaches comes back to "Value" and the label through ShownValue and is
    never taken back as a new total, however late the message thread sees it. */
class Accumulator : public ValueBlock
{
public:
    Accumulator();
    ~Accumulator() override;

    static juce::String getIdentifier() { return "Accumulator"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    bool prefersCompactView() const override { return true; }

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    /** The stored "Value" is the total, whatever order the properties come back in: a restored
        "Mode" resets it, and a "Value" equal to what the block held changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** The total as the audio thread left it. */
    double getAccumulated() const noexcept { return accumulated; }

protected:
    void processValues (const Block& block) override;

private:
    /** Message thread: the total from the next block on. */
    void setAccumulated (double total);
    double neutral() const noexcept { return mode.getNumber() != 0.0 ? 1.0 : 0.0; }

    PropertyFollower mode { *this, "Mode" };
    std::atomic<double> requestedTotal { 0.0 };
    std::atomic<bool> totalRequested { false };
    double accumulated = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Accumulator)
};

} // namespace brivota
