#pragma once

#include <atomic>
#include <cstdint>

#include "blocks/values/ValueBlock.h"

namespace brivota
{

/** "Random": every event on "Trigger" sends a random whole number from "Low" to "High" on
    "Random integer number" and a random fraction in [0, 1) on "Random floating-point number".
    An Alt press on the canvas, and a new wire on the first output, fire it once. */
class Random : public ValueBlock
{
public:
    Random();
    ~Random() override;

    static juce::String getIdentifier() { return "Random"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    bool prefersCompactView() const override { return true; }

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void portConnected (int portIndex, bool isInput, int portKind) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** The whole number a 32-bit draw gives: low + floor (draw * range / 2^32) over low..high;
        a High below Low always gives Low. */
    static std::int64_t scale (std::uint32_t draw, int low, int high) noexcept;

    /** A limit as the block keeps it: the whole part, within int (NaN reads as 0). */
    static int wholeLimit (double value) noexcept;

    /** Test hook: the generator's next draws follow this seed. Before processing starts. */
    void setSeed (std::int64_t seed) { random.setSeed (seed); }

protected:
    void processValues (const Block& block) override;

private:
    juce::Random random;
    std::atomic<int> low { 0 }, high { 127 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Random)
};

} // namespace brivota
