#pragma once

#include "engine/MidiBackend.h"

#include <atomic>

namespace brivota
{

/** Where the audio block being rendered lies on the frame clock of a MIDI backend.

    When the audio device runs in the cycles of the MIDI backend's server (our JACK audio
    device and our JACK MIDI client on one server), the block rendered in a cycle covers that
    cycle's frames: sample p is frame (block frame + p). MIDI then goes both ways on its sample
    with one fixed latency of one cycle: a message the graph places at sample p leaves at frame
    (block frame + p + latency), and a message that arrived at frame f reaches the graph at
    sample (f + latency - block frame) of a later block. One cycle is the least that holds for
    every message: the server may run the audio and the MIDI client of a cycle in either order,
    even at once, so a block can only count on what arrived in the cycles before its own, and
    what it sends can only leave in the cycles after.

    A block is related to the clock only when it follows the previous one exactly (or is the
    first since the device started): a cycle the server skipped or a callback that read the
    next cycle's frame, a new server, another audio device or a block that is not one cycle
    long break the relation for that block, and the MIDI nodes fall back to time stamps.

    The device manager begins each block on the audio thread; the graph's MIDI device nodes
    read it while that block renders. Never blocks or allocates.
*/
class MidiBlockClock
{
public:
    struct Block
    {
        bool related = false;    ///< sample p of the block is frame (frame + p)
        bool clockRuns = false;  ///< the clock could be read: epoch is the running one
        juce::uint32 frame = 0;  ///< frame of the block's first sample
        juce::uint32 epoch = 0;
        int latency = 0;         ///< frames between the graph and the ports, each way
    };

    /** Audio thread, at the start of each device block: reads the source's clock (none: not
        related). */
    void beginBlock (MidiBackend* source, int numSamples) noexcept;

    /** Any thread: the next block starts afresh (the device started or stopped). */
    void restart() noexcept { restartPending.store (true, std::memory_order_release); }

    /** The block begun last; an unrelated block when none began. */
    Block getCurrentBlock() const noexcept;

    /** Blocks begun since construction, and how many of them were related. */
    juce::uint64 getNumBlocks() const noexcept        { return numBlocks.load (std::memory_order_relaxed); }
    juce::uint64 getNumRelatedBlocks() const noexcept { return numRelated.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> restartPending { true };

    // Written by beginBlock only.
    std::atomic<bool> related { false }, clockRuns { false };
    std::atomic<juce::uint32> frame { 0 }, epoch { 0 };
    std::atomic<int> latency { 0 };
    std::atomic<juce::uint64> numBlocks { 0 }, numRelated { 0 };

    // The previous block, for the continuity check (audio thread only).
    bool previousRead = false;
    MidiFrameStamp previousStart;
    int previousLength = 0;
};

} // namespace brivota
