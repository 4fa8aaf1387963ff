#pragma once

#include "framework/InternalPlugin.h"

namespace brivota
{

/** The first step of a value block's processing. Stamps the value inputs' activity; then, for
    each value input j, the block's own buffer j takes the events of the graph's buffer j whose
    positions lie in [0, numSamples) (later ones are dropped), the port's last value becomes
    that of the last event taken (kept when none came), and the graph's buffer is emptied, free
    for the block's outputs (input and output j share it).

    Audio thread: never fills the block's buffers beyond the room they were reserved for
    (prepareToPlay), so never allocates there. */
void takeValueInputs (InternalPlugin& block, const juce::Array<ValueEventBuffer*>& values, int numSamples) noexcept;

} // namespace brivota
