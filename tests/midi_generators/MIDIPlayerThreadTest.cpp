// The MIDI Player between threads: processing plays while the message thread loads one file and
// another, chooses tracks, moves the position and presses the editor's buttons.

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIPlayer.h"
#include "midi_generators/TestMidiFiles.h"
#include "midi_transform/MidiPorts.h"

namespace brivota::test
{
namespace
{

// Stresses one player from two threads. A processing thread renders blocks through its own HandRun
// and sorts what the player sent into four counters, while the test's thread makes 400 control
// calls about 300 microseconds apart. It then restores a plain playing state, waits for fresh
// notes, stops the thread and joins it. The three plain counters belong to the processing thread
// until that join, so they may be read only after it.
TEST (MIDIPlayerThreads, LoadsAndRequestsWhilePlayingGiveOnlyTheFilesEventsAndWholeSilencing)
{
    constexpr int blockSize = 256;
    constexpr int stormRounds = 400;

    TestMidiFiles files;
    const auto three = files.write ("three.mid", { TestMidiFiles::notes (1, 40, 40, 30), TestMidiFiles::notes (2, 50, 40, 40),
                                                   TestMidiFiles::notes (3, 60, 40, 50) }, 1);
    const auto one = files.write ("one.mid", { TestMidiFiles::notes (9, 36, 60, 20) }, 0);

    MIDIPlayer player;
    player.prepareToPlay (48000.0, blockSize);
    player.setTempoFactor (4.0f);
    player.setLooping (true);
    // A failed ASSERT leaves the test at once. It stands before the thread exists, because
    // destroying a std::thread that is still joinable ends the program.
    ASSERT_TRUE (player.loadMidiFile (three));
    player.play();

    // Processing runs until the message thread is done: on a loaded machine it may otherwise
    // finish its blocks while the first load has the player stopped.
    std::atomic<bool> running { true };
    // Atomic because the waiting loop below reads it while the thread still counts.
    std::atomic<int> notes { 0 };
    int foreign = 0, brokenSets = 0, outside = 0;

    std::thread processing ([&]
    {
        HandRun run (1, blockSize);
        auto& midi = run.midi;
        while (running)
        {
            midi.clearAll();
            run.process (player);

            std::vector<std::vector<juce::uint8>> sent;
            for (const auto m : midi[0])
            {
                outside += m.samplePosition < 0 || m.samplePosition >= blockSize ? 1 : 0;
                sent.emplace_back (m.data, m.data + m.numBytes);
            }
            for (size_t i = 0; i < sent.size(); ++i)
            {
                const auto& m = sent[i];
                if (m == std::vector<juce::uint8> { 0xB0, 123, 0 })
                {
                    // A whole set is 48 messages, three for each of the 16 channels: k = 0 to 2
                    // must carry 0xB0 and k = 45 to 47 0xBF. The bounds test comes first, so a set
                    // cut off by the block's end counts as broken.
                    for (int k = 0; k < 48; ++k)
                        if (i + (size_t) k >= sent.size() || sent[i + (size_t) k][0] != 0xB0 + k / 3)
                            ++brokenSets;
                    // With the loop's own ++i this steps over all 48.
                    i += 47;
                    continue;
                }
                // The mask keeps 0x80 to 0x9F, note offs and note ons alike.
                if (m.size() == 3 && (m[0] & 0xE0) == 0x80)
                {
                    ++notes;
                    const int channel = (m[0] & 0x0F) + 1;
                    foreign += channel == 1 || channel == 2 || channel == 3 || channel == 9 ? 0 : 1;
                }
                else if (m[0] != 0xFF)
                {
                    ++foreign;
                }
            }
        }
    });

    for (int round = 0; round < stormRounds;)
    {
        // The increment happens here, so the cases see the number already raised: loads run with
        // 1, 9, 17 and so take the two files in turn.
        switch (round++ % 8)
        {
            case 0: player.loadMidiFile (round % 16 < 8 ? one : three); break;
            case 1: player.play(); break;
            case 2: player.selectTrack (round % 4); break;
            case 3: player.setPlayPosition (0.5 * player.getFileLength()); break;
            case 4: player.pause(); break;
            case 5: player.continuePlaying(); break;
            case 6: player.reset(); player.play(); break;
            default: player.setTempoFactor (round % 3 == 0 ? 0.5f : 4.0f); break;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (300));
    }

    // Then it plays undisturbed: notes come, whatever the storm left behind.
    player.selectTrack (0);
    player.setTempoFactor (4.0f);
    player.play();
    // Taken after play(), so only notes counted from here on end the wait. The deadline turns
    // silence into a failure, not a hang.
    const int before = notes.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (notes.load() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    running = false;
    processing.join();

    EXPECT_GT (notes.load(), before);
    EXPECT_EQ (foreign, 0);
    EXPECT_EQ (brokenSets, 0);
    EXPECT_EQ (outside, 0);
}

} // namespace
} // namespace brivota::test
