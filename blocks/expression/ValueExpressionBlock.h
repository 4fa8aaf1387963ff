#pragma once

#include <atomic>
#include <memory>

#include "framework/InternalPlugin.h"
#include "framework/ShownValue.h"

namespace brivota
{

/** Base of the blocks that evaluate on value events: value input 0 ("Trig") and the inputs
    "In1" to "In8", whose values the evaluations see, and value output 0, which carries one
    event per evaluation.

    Each processing block, after takeValueInputs, runEvaluations evaluates once for every
    trigger event, then (with "SendOnInput") once for every input event not at or before one
    already handled, then once for every recalculation asked for meanwhile (Alt-click on the
    block, a new wire on the output, the editor). The results leave at positions 0, 1, 2... in
    that order. The last result is the property "Value" and follows the block's name on its
    label; "SendOnInput" shows as "Recalc on". */
class ValueExpressionBlock : public InternalPlugin
{
public:
    static constexpr int numValueInputs = 9;

    ValueExpressionBlock (const juce::String& name, int numMidiBuffers,
                          const juce::StringArray& outputPortNames, const juce::StringArray& outputPortIds);
    ~ValueExpressionBlock() override;

    /** A wire on value output 0 asks for one result at the next processing block. */
    void portConnected (int portIndex, bool isInput, int portKind) override;

    /** A value input's last value goes back to 0. */
    void portDisconnected (int portIndex, bool isInput, int portKind) override;

    /** "Value" sets the last result (shown, not sent); "SendOnInput" switches the input pass. */
    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** "Value", then "Recalc on". */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** One more evaluation at the next processing block. Any thread. */
    void requestRecalculation() noexcept { pendingRecalculations.fetch_add (1); }
    int getPendingRecalculations() const noexcept { return pendingRecalculations.load(); }

    /** The last result (or the "Value" set in its place). */
    double getLastResult() const noexcept { return shownValue->get(); }

    bool sendsOnInput() const noexcept { return sendOnInput.load (std::memory_order_relaxed); }

protected:
    /** The values the evaluation sees: entries 1 to 8 are In1 to In8 (entry 0 stays 0). */
    double inputValues[numValueInputs] {};

    /** The three passes over the staged events. evaluate (double& result) is called with
        inputValues set and returns false when the block is to evaluate no more in this block
        (then nothing is sent for that evaluation and a recalculation stays pending). */
    template <typename Evaluate>
    void runEvaluations (const juce::Array<ValueEventBuffer*>& values, int numSamples, Evaluate&& evaluate) noexcept
    {
        ValueEventBuffer* output = values.isEmpty() ? nullptr : values.getUnchecked (0);
        auto step = [&]
        {
            double result = 0.0;
            if (! evaluate (result))
                return false;
            shownValue->set (result);
            if (output != nullptr)
                output->appendWithin (result, numSamples);
            return true;
        };

        if (! evaluateTriggers (step) || (sendsOnInput() && ! evaluateInputEvents (step)))
            return;

        while (pendingRecalculations.load() > 0)
        {
            for (int k = 1; k < numValueInputs; ++k)
                inputValues[k] = lastValueOf (k);
            if (! step())
                return;
            pendingRecalculations.fetch_sub (1);
        }
    }

private:
    /** The value input k has at a position: its first staged event at or after it, else its
        last value. */
    double sampleInput (int k, double position) const noexcept;
    double lastValueOf (int k) const noexcept { return juce::isPositiveAndBelow (k, lastValues.size()) ? lastValues.getUnchecked (k) : 0.0; }

    template <typename Step>
    bool evaluateTriggers (Step& step) noexcept
    {
        const auto& trigger = *valuePortBuffers.getUnchecked (0);
        for (int e = 0; e < trigger.getNumEvents(); ++e)
        {
            const double position = trigger.getPosition (e);
            for (int k = 1; k < numValueInputs; ++k)
                inputValues[k] = sampleInput (k, position);
            if (! step())
                return false;
        }
        return true;
    }

    template <typename Step>
    bool evaluateInputEvents (Step& step) noexcept
    {
        // One running position for all inputs: an input's events at or before the last one
        // handled for the inputs before it are not evaluated.
        double handled = -1.0;
        for (int l = 1; l < numValueInputs; ++l)
        {
            const auto& input = *valuePortBuffers.getUnchecked (l);
            const double from = handled + 1.0;
            for (int e = 0; e < input.getNumEvents(); ++e)
            {
                if (input.getPosition (e) < from)
                    continue;
                inputValues[l] = input.getValueAt (e);
                handled = input.getPosition (e);
                for (int m = 1; m < numValueInputs; ++m)
                    if (m != l)
                        inputValues[m] = sampleInput (m, handled);
                if (! step())
                    return false;
            }
        }
        return true;
    }

    std::unique_ptr<ShownValue> shownValue;
    std::atomic<int> pendingRecalculations { 0 };
    std::atomic<bool> sendOnInput { true };
    juce::Value sendOnInputValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueExpressionBlock)
};

} // namespace brivota
