#include "framework/ValueIntake.h"

namespace brivota
{

void takeValueInputs (InternalPlugin& block, const juce::Array<ValueEventBuffer*>& values, int numSamples) noexcept
{
    const int numInputs = juce::jmin (block.getNumValueInputPorts(), values.size());
    block.updateValuePortActivity (values, numInputs, numSamples, true);

    const int numOwn = juce::jmin (numInputs, block.valuePortBuffers.size(), block.lastValues.size());
    for (int j = 0; j < numInputs; ++j)
    {
        // No buffer handed over: the block's own holds nothing from an earlier block either.
        auto* graphBuffer = values.getUnchecked (j);
        if (j < numOwn)
            block.valuePortBuffers.getUnchecked (j)->clear();
        if (graphBuffer == nullptr)
            continue;

        if (j < numOwn)
        {
            auto& own = *block.valuePortBuffers.getUnchecked (j);

            // Sorted by position: the events taken are one run.
            const int n = graphBuffer->getNumEvents();
            int first = 0;
            while (first < n && ! (graphBuffer->getPosition (first) >= 0.0))
                ++first;
            int end = first;
            while (end < n && graphBuffer->getPosition (end) < (double) numSamples)
                ++end;

            const int taken = juce::jmin (end - first, own.getEventRoom());
            if (taken > 0)
            {
                own.addArray (graphBuffer->getRawDataPointer() + 2 * first, 2 * taken);
                block.lastValues.setUnchecked (j, own.getValueAt (taken - 1));
            }
        }

        graphBuffer->clear();
    }
}

} // namespace brivota
