// The SysEx operator between threads: processing sends copies and captures while the message
// thread replaces the message, presses "Send" and takes what was captured, as its editor does.

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDISysEx.h"
#include "midi_transform/MidiPorts.h"

namespace brivota::test
{
namespace
{

// A worker thread renders 400 blocks, each with a numbered SysEx at input 0 and a note at input 1,
// while the main thread alternates two texts, sends and drains captures until `running` goes
// false. The worker's counters are plain ints, so they are read only after the join. The block
// numbers gathered in `seen` must then run from 0 to 399 in order, which exposes a lost, repeated
// or reordered capture.
TEST (MIDISysExThreads, CopiesAreWholeMessagesAndEveryCaptureArrivesOnce)
{
    constexpr int blockSize = 256;
    constexpr int blocksToRun = 400;

    MIDISysEx block;
    block.prepareToPlay (48000.0, blockSize);
    const std::vector<juce::uint8> first { 0xF0, 0x01, 0x02, 0x03, 0xF7 };
    const std::vector<juce::uint8> second { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0x00, 0x00, 0xF7 };
    block.setSysExFromText ("F0 01 02 03 F7");

    std::atomic<bool> running { true };
    int copies = 0, torn = 0, notOnFirstSample = 0, thruEvents = 0;

    std::thread processing ([&]
    {
        HandRun run (2, blockSize);
        auto& midi = run.midi;

        for (int b = 0; b < blocksToRun; ++b)
        {
            midi.clearAll();
            // The block number is split into two 7-bit data bytes, since a SysEx body may not hold
            // values of 0x80 or more: b = 300 gives 44 and 2, and the main thread rebuilds 44 | (2
            // << 7) = 300.
            const juce::uint8 captured[] = { 0xF0, 0x43, (juce::uint8) (b & 0x7F), (juce::uint8) (b >> 7), 0xF7 };
            midi[0].addEvent (captured, (int) sizeof (captured), 5);
            midi[1].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 9);
            run.process (block);

            for (const auto m : midi[0])
            {
                ++copies;
                const std::vector<juce::uint8> bytes (m.data, m.data + m.numBytes);
                torn += bytes != first && bytes != second ? 1 : 0;
                notOnFirstSample += m.samplePosition != 0 ? 1 : 0;
            }
            thruEvents += midi[1].getNumEvents();
        }
        running = false;
    });

    std::vector<int> seen;
    int sends = 0;
    while (running)
    {
        // Round 0 sets the second message because the block already holds the first, so each round
        // really changes it.
        block.setSysExFromText (sends % 2 == 0 ? "F0 7E 7F 06 01 00 00 F7" : "F0 01 02 03 F7");
        block.sendCurrentMessage();
        ++sends;
        for (const auto& m : block.takeCaptured())
            seen.push_back (m[2] | (m[3] << 7));
        std::this_thread::yield();
    }
    // The drain after the join collects captures stored after the loop's last take.
    processing.join();
    for (const auto& m : block.takeCaptured())
        seen.push_back (m[2] | (m[3] << 7));

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (notOnFirstSample, 0);
    EXPECT_EQ (thruEvents, blocksToRun);
    // One copy per trigger; the Sends of the last block's gap may still wait.
    EXPECT_GE (copies, blocksToRun);
    EXPECT_LE (copies, blocksToRun + sends);

    ASSERT_EQ ((int) seen.size(), blocksToRun);
    for (int b = 0; b < blocksToRun; ++b)
        EXPECT_EQ (seen[(size_t) b], b);
}

} // namespace
} // namespace brivota::test
