#include "framework/ValueIntake.h"

namespace brivota
{

void takeValueInputs (InternalPlugin& block, const juce::Array<ValueEventBuffer*>& values, int numSamples) noexcept
{
    const int numInputs = juce::jmin (block.getNumValueInputPorts(), values.size());
    const int numOwn = juce::jmin (numInputs, block.valuePortBuffers.size(), block.lastValues.size());

    // The own copies and the last values lie apart from the block and from each other: in a
    // graph of many blocks they are rarely in the cache. Their loads start together here and
    // complete while the stamps run, instead of one after the other in the loop below.
    for (int j = 0; j < numOwn; ++j)
        __builtin_prefetch (block.valuePortBuffers.getUnchecked (j), 1);
    if (numOwn > 0)
        __builtin_prefetch (block.lastValues.getRawDataPointer(), 1);

    block.updateValuePortActivity (values, numInputs, numSamples, true);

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
