// The controller between threads: processing passes its input to "Thru" and into the intake
// while the editor's side opens and closes the intake, takes what arrived and queues messages
// of its own controls, as an editor's timer and surface do.

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIController.h"
#include "midi_transform/MidiPorts.h"

namespace brivota::test
{
namespace
{
// Numbered messages: a SysEx carrying 28 bits of a counter.
void addNumbered (juce::MidiBuffer& buffer, int n, int position)
{
    const juce::uint8 bytes[] = { 0xF0, (juce::uint8) ((n >> 21) & 0x7F), (juce::uint8) ((n >> 14) & 0x7F),
                                  (juce::uint8) ((n >> 7) & 0x7F), (juce::uint8) (n & 0x7F), 0xF7 };
    buffer.addEvent (bytes, (int) sizeof (bytes), position);
}

int numberOf (const juce::uint8* data, int size)
{
    return size == 6 ? (data[1] << 21) | (data[2] << 14) | (data[3] << 7) | data[4] : -1;
}
} // namespace

TEST (MIDIControllerThreads, TheIntakeKeepsTheInputInOrderAndThruLosesNothing)
{
    constexpr int blockSize = 4096;   // a drain the checked build delays keeps what is queued
    constexpr int perBlock = 16;
    constexpr int rounds = 40;

    MIDIController block;
    block.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> running { true };
    std::atomic<int> sent { 0 };
    int thru = 0, genOut = 0, outOfOrderThru = 0;

    std::thread processing ([&]
    {
        HandRun run (2, blockSize);
        auto& midi = run.midi;
        int next = 0, lastThru = -1;

        const auto processOne = [&]
        {
            midi.clearAll();
            for (int i = 0; i < perBlock; ++i, ++next)
                addNumbered (midi[0], next, i * 8);
            run.process (block);
            sent.store (next);

            genOut += midi[0].getNumEvents();
            for (const auto m : midi[1])
            {
                const int n = numberOf (m.data, m.numBytes);
                outOfOrderThru += n == lastThru + 1 ? 0 : 1;
                lastThru = n;
                ++thru;
            }
        };

        while (running.load())
        {
            processOne();
            std::this_thread::yield();
        }
        processOne();   // the controls' messages queued last
    });

    int taken = 0, outOfOrder = 0, queued = 0;
    for (int r = 0; r < rounds; ++r)
    {
        block.openIntake();
        int last = -1;
        for (int t = 0; t < 3; ++t)
        {
            block.takeReceivedMessages ([&] (const juce::uint8* data, int size)
            {
                const int n = numberOf (data, size);
                // Later than the last one; a full intake may skip some.
                outOfOrder += n > last ? 0 : 1;
                last = n;
                ++taken;
            });
            queued += block.addMessageToQueue (juce::MidiMessage::controllerEvent (2, 7, t)) ? 1 : 0;

            // A block or two processed before the next take.
            const int before = sent.load();
            while (sent.load() < before + 2 * perBlock)
                std::this_thread::yield();
        }
        block.closeIntake();
    }

    running.store (false);
    processing.join();

    EXPECT_EQ (outOfOrderThru, 0);
    EXPECT_EQ (thru, sent.load());
    EXPECT_EQ (outOfOrder, 0) << "one intake's messages arrive in order";
    EXPECT_EQ (genOut, queued);
    EXPECT_GT (taken, 0);
    EXPECT_LE (taken + block.getNumDroppedReceived(), sent.load());
}

} // namespace brivota::test
