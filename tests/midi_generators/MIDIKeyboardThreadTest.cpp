// The keyboard between threads: processing passes incoming notes and records the keys they
// hold while another thread plays keys and adds and removes listeners of the keyboard state,
// as an editor's keyboard does when it opens and closes.

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIKeyboard.h"
#include "midi_transform/MidiPorts.h"

namespace brivota::test
{
namespace
{

struct KeyListener : juce::MidiKeyboardState::Listener
{
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override { ++notes; }
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override { ++notes; }
    int notes = 0;
};

TEST (MIDIKeyboardThreads, IncomingNotesAndPlayedKeysEachLeaveTheirOwnOutputOnce)
{
    constexpr int keysPlayed = 200;
    // Long blocks: a drain the checked build delays still keeps everything (32 blocks' worth).
    constexpr int blockSize = 4096;
    constexpr int incomingPerBlock = 8;

    MIDIKeyboard block;
    block.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> playing { true };
    int genOut = 0, thru = 0, wrongChannel = 0, blocks = 0;

    std::thread processing ([&]
    {
        HandRun run (2, blockSize);
        auto& midi = run.midi;

        const auto processOne = [&]
        {
            midi.clearAll();
            for (int i = 0; i < incomingPerBlock - 1; ++i)
                midi[0].addEvent (juce::MidiMessage::noteOn (2, (blocks + i) % 128, (juce::uint8) (i % 2 == 0 ? 90 : 0)), i * 64);
            midi[0].addEvent (juce::MidiMessage::allNotesOff (2), blockSize - 1);
            run.process (block);
            ++blocks;

            for (const auto m : midi[0])
            {
                ++genOut;
                wrongChannel += (m.data[0] & 0x0F) != 0 ? 1 : 0;
            }
            for (const auto m : midi[1])
            {
                ++thru;
                wrongChannel += (m.data[0] & 0x0F) != 1 ? 1 : 0;
            }
        };

        while (playing.load())
            processOne();
        processOne();   // the keys played last
    });

    for (int i = 0; i < keysPlayed; ++i)
    {
        KeyListener listener;
        block.getKeyboardState().addListener (&listener);
        block.getKeyboardState().noteOn (1, i % 128, 0.5f);
        juce::ignoreUnused (block.isIncomingNoteOn (0xFFFF, i % 128));   // as the editor reads it
        block.getKeyboardState().noteOff (1, i % 128, 0.0f);
        block.getKeyboardState().removeListener (&listener);
        EXPECT_EQ (listener.notes, 2);
        if (i % 16 == 0)
            std::this_thread::yield();
    }
    playing.store (false);
    processing.join();

    EXPECT_EQ (genOut, 2 * keysPlayed);
    EXPECT_EQ (thru, blocks * incomingPerBlock);
    EXPECT_EQ (wrongChannel, 0);
    // The last block's all-notes-off left nothing held.
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (block.isIncomingNoteOn (0xFFFF, note)) << note;
}

} // namespace
} // namespace brivota::test
