/*
 * Works out once per audio block whether it continues the previous one on the MIDI clock, and
 * publishes the result for the code rendering that block. beginBlock checks the cycle start it
 * reads against the start and length it stored last time; getCurrentBlock copies the atomics into
 * a Block. They are loaded one by one, so the copy is coherent only while no beginBlock runs.
 */
#include "engine/MidiBlockClock.h"

namespace brivota
{

void MidiBlockClock::beginBlock (MidiBackend* source, int numSamples) noexcept
{
    MidiFrameStamp start;
    int cycleFrames = 0;
    const bool read = source != nullptr && source->readCycleStart (start, cycleFrames);

    // After a start, or while the clock could not be read, there is nothing to follow.
    const bool fresh = restartPending.exchange (false, std::memory_order_acq_rel) || ! previousRead;
    // The unsigned sum wraps with the clock: after 256 samples at frame 0xFFFFFF00, frame 0
    // follows.
    const bool follows = fresh
                         || (start.epoch == previousStart.epoch
                             && start.frame == previousStart.frame + (juce::uint32) previousLength);
    const bool isRelated = read && numSamples > 0 && numSamples == cycleFrames && follows;

    // Stored for unrelated blocks too, so that one skipped cycle does not break the relation for
    // the blocks after it.
    previousRead = read;
    previousStart = start;
    previousLength = numSamples;

    related.store (isRelated, std::memory_order_relaxed);
    clockRuns.store (read, std::memory_order_relaxed);
    frame.store (start.frame, std::memory_order_relaxed);
    epoch.store (start.epoch, std::memory_order_relaxed);
    latency.store (numSamples, std::memory_order_relaxed);
    numBlocks.fetch_add (1, std::memory_order_relaxed);
    if (isRelated)
        numRelated.fetch_add (1, std::memory_order_relaxed);
}

MidiBlockClock::Block MidiBlockClock::getCurrentBlock() const noexcept
{
    Block b;
    b.related = related.load (std::memory_order_relaxed);
    b.clockRuns = clockRuns.load (std::memory_order_relaxed);
    b.frame = frame.load (std::memory_order_relaxed);
    b.epoch = epoch.load (std::memory_order_relaxed);
    b.latency = latency.load (std::memory_order_relaxed);
    return b;
}

} // namespace brivota
