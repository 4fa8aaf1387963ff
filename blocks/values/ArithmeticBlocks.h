#pragma once

#include "blocks/values/TwoInputWalk.h"
#include "blocks/values/ValueBlock.h"

namespace brivota
{

/** Add, Subtract, Multiply and Divide: value inputs "Value 1" and "Value 2", value output
    "Out" ("Output"), category "Events", shown compact with their operator sign alone.

    Each event of "Value 1" gives one result, op (its value, "Value 2"'s value at the same or a
    later event of this block, else its last value); each event of "Value 2" that comes at
    least one sample after the last of "Value 1" gives op ("Value 1"'s last value, its value).
    Results are appended in that order; an input that never had an event counts as 0. An Alt
    press on the canvas block asks for op (last value 1, last value 2) once more, sent after
    the next block's results. Plain IEEE arithmetic: NaN and infinities pass as they come. */
class TwoInputArithmetic : public ValueBlock
{
public:
    bool prefersCompactView() const override { return true; }

    /** Multiply and Divide forget an unwired input's last value (it counts as 0 again); Add
        and Subtract go on using it. */
    void portDisconnected (int portIndex, bool isInput, int portKind) override;

    /** The catalogue's description: category "Events", no MIDI. */
    static juce::PluginDescription describe (const juce::String& name);

protected:
    TwoInputArithmetic (const juce::String& name, const juce::String& sign, bool forgetsUnwiredInputs);

    template <typename Operation>
    void combine (const Block& block, Operation op) noexcept
    {
        if (block.values.isEmpty() || getNumValueInputsHeld (block) < 2)
            return;

        const auto& first = inputEvents (0);
        const auto& second = inputEvents (1);
        const int results = countTwoInputResults (first, second, true);
        auto& out = *block.values.getUnchecked (0);
        const int requests = takeRequests (out.getEventRoom() - results);
        const double last0 = lastValue (0), last1 = lastValue (1);

        out.appendEvents (results + requests, block.numSamples, [&] (auto&& put)
        {
            walkTwoInputs (first, last0, second, last1, true, [&] (double x, double y) { put (op (x, y)); });
            for (int i = requests; --i >= 0;)
                put (op (last0, last1));
        });
    }

private:
    const bool forgetsUnwiredInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoInputArithmetic)
};

/** One of the four: its name (Derived::getIdentifier) and its operation (Derived::operate). */
template <typename Derived>
class ArithmeticBlock : public TwoInputArithmetic
{
public:
    static juce::PluginDescription getPluginDescription() { return describe (Derived::getIdentifier()); }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

protected:
    ArithmeticBlock (const juce::String& sign, bool forgetsUnwiredInputs)
        : TwoInputArithmetic (Derived::getIdentifier(), sign, forgetsUnwiredInputs)
    {
    }

    void processValues (const Block& block) override
    {
        // A lambda, not the function's address: the operation is inlined into the walk.
        combine (block, [] (double x, double y) noexcept { return Derived::operate (x, y); });
    }
};

/** "Add": value 1 + value 2. */
class Sum : public ArithmeticBlock<Sum>
{
public:
    Sum() : ArithmeticBlock ("+", false) {}
    static juce::String getIdentifier() { return "Add"; }
    static double operate (double x, double y) noexcept { return x + y; }
};

/** "Subtract": value 1 - value 2. */
class Subtract : public ArithmeticBlock<Subtract>
{
public:
    Subtract() : ArithmeticBlock ("-", false) {}
    static juce::String getIdentifier() { return "Subtract"; }
    static double operate (double x, double y) noexcept { return x - y; }
};

/** "Multiply": value 1 * value 2. */
class Multiply : public ArithmeticBlock<Multiply>
{
public:
    Multiply() : ArithmeticBlock ("*", true) {}
    static juce::String getIdentifier() { return "Multiply"; }
    static double operate (double x, double y) noexcept { return x * y; }
};

/** "Divide": value 1 / value 2, a zero divisor giving an infinity (0 / 0 NaN). */
class Divide : public ArithmeticBlock<Divide>
{
public:
    Divide() : ArithmeticBlock ("/", true) {}
    static juce::String getIdentifier() { return "Divide"; }
    static double operate (double x, double y) noexcept { return x / y; }
};

//==============================================================================
/** "Abs": one value in ("In" / "Input"), one out ("Out" / "Output"); every event gives its
    value with the sign bit cleared (-0 gives 0, NaN stays NaN). No canvas actions. */
class ValueAbs : public ValueBlock
{
public:
    ValueAbs();

    static juce::String getIdentifier() { return "Abs"; }
    static juce::PluginDescription getPluginDescription() { return TwoInputArithmetic::describe (getIdentifier()); }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    bool prefersCompactView() const override { return true; }

protected:
    void processValues (const Block& block) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueAbs)
};

} // namespace brivota
