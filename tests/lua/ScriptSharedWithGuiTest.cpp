// The "LUA Script" block while the message thread is in its script (a paint of its panel, a
// paint that runs away) and while a host's thread changes its parameters: every note goes
// through the script exactly once, none leaves untouched while the script runs, and every
// parameter change is told.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "ScriptTestBlock.h"
#include "framework/AudioThreadMark.h"
#include "lua/LuaScriptProcessor.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

// At 48 kHz a block of 64 samples lasts 1.33 ms; the block counts the tests wait for rest on it.
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

// Transposes notes an octave up and draws a 128-key keyboard on its panel.
const juce::String keyboardTransposer = juce::String (midiAndPaintDeclarations) + keyboardPaintBody + midiTransposerBody;

/** One note per block, told apart by its channel, key (36 to 47, so that a transposed key never
    equals an untouched one) and velocity. */
struct NoteOfBlock
{
    static juce::MidiMessage on (int b)  { return juce::MidiMessage::noteOn (channel (b), 36 + b % 12, velocity (b)); }
    static juce::MidiMessage off (int b) { return juce::MidiMessage::noteOff (channel (b), 36 + b % 12, velocity (b)); }

    /** The block a message of the script's output came from, and whether it was transposed. */
    static int blockOf (const juce::MidiMessage& m, bool& transposed)
    {
        transposed = m.getNoteNumber() >= 48;
        const int key = m.getNoteNumber() - (transposed ? 48 : 36);
        // Undoes the key, channel() and velocity() like the digits of one number. Block 1000 is
        // sent as key 40, channel 4, velocity 6, and comes back as 4 + 12 * 3 + 192 * 5 = 1000.
        // The result is unique for the first 12 * 16 * 127 = 24384 blocks, about 32 seconds; later
        // blocks would be taken for earlier ones.
        return key + 12 * (m.getChannel() - 1) + 192 * ((int) m.getVelocity() - 1);
    }

    static int channel (int b) { return 1 + (b / 12) % 16; }
    // Starts at 1, since a note-on of velocity 0 counts as a note-off.
    static juce::uint8 velocity (int b) { return (juce::uint8) (1 + (b / 192) % 127); }
};

/** What came out of the block for one note. */
struct Outcome
{
    int ons = 0, offs = 0, untransposed = 0;
    bool offBeforeOn = false;
    /** An untouched message came out of a block after which the script still ran. */
    bool untouchedWhileRunning = false;
};

/** The block rendered on a thread of its own in real time, one note per block. */
class Render
{
public:
    explicit Render (LuaScriptProcessor& b) : block (b)
    {
        midi.ensureSize (64 * 1024);
        for (auto& v : values)
            v.ensureStorageAllocated (4096);
    }

    // A failed ASSERT leaves the test early. The thread must still be joined before the buffers it
    // uses go, and destroying a joinable std::thread would end the program.
    ~Render() { stop(); }

    void start()
    {
        thread = std::thread ([this]
        {
            const auto begin = std::chrono::steady_clock::now();
            for (int b = 0; ! stopping.load() || b < stoppedAt.load(); ++b)
            {
                // Each start is reckoned from begin, not from the block before, so lateness does
                // not add up: block 750 is due at 1 second, and after a delay the overdue blocks
                // follow at once.
                std::this_thread::sleep_until (begin + std::chrono::microseconds ((juce::int64) (b * 1.0e6 * blockSize / sampleRate)));
                process (b, stopping.load() ? 0 : 1);
                blocks = b + 1;
            }
        });
    }

    /** Stops sending notes; a few empty blocks then bring out what the script kept. */
    void stop()
    {
        if (! thread.joinable())
            return;
        // Set before stopping: a loop that saw stopping with stoppedAt still 0 would end without
        // the empty blocks. Twenty blocks are about 27 ms.
        stoppedAt = blocks.load() + 20;
        stopping = true;
        thread.join();
    }

    // Written by the render thread without a lock, so it may be read only after stop() has joined
    // that thread. The counters below are atomic and can be polled while it runs.
    std::map<int, Outcome> outcomes;
    std::atomic<int> blocks { 0 }, notesSent { 0 };

private:
    void process (int b, int numNotes)
    {
        midi.clear();
        if (numNotes > 0)
        {
            midi.addEvent (NoteOfBlock::on (b), 0);
            midi.addEvent (NoteOfBlock::off (b), blockSize / 2);
            notesSent = b + 1;
        }
        for (auto& v : values)
            v.clear();
        audio.clear();
        block.processPorts (audio, midiPorts, valuePorts);
        // Read after the block, because the script may be stopped while the block waits for it,
        // and then notes may leave untouched. Read before, such a block would be counted as wrong.
        const bool runningAfter = block.getHost().isReady();

        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();
            if (! m.isNoteOnOrOff())
                continue;
            bool transposed = false;
            // Filed under the block the note was sent in, not under the current b: a note kept
            // while the script was busy comes out of a later block.
            auto& o = outcomes[NoteOfBlock::blockOf (m, transposed)];
            if (m.isNoteOn())
                ++o.ons;
            else
            {
                o.offBeforeOn |= o.ons == 0;
                ++o.offs;
            }
            if (! transposed)
            {
                ++o.untransposed;
                o.untouchedWhileRunning |= runningAfter;
            }
        }
    }

    LuaScriptProcessor& block;
    juce::AudioBuffer<float> audio { 2, blockSize };
    juce::MidiBuffer midi;
    ValueEventBuffer values[2];
    juce::Array<juce::MidiBuffer*> midiPorts { &midi };
    juce::Array<ValueEventBuffer*> valuePorts { &values[0], &values[1] };
    std::atomic<bool> stopping { false };
    std::atomic<int> stoppedAt { 0 };
    std::thread thread;
};

class ScriptSharedWithGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        block.prepareToPlay (sampleRate, blockSize);
        // The test's render thread has no real-time priority: on a busy machine it can be
        // preempted for longer than a block, which must not stop the script as a runaway.
        block.getHost().setBudgets (std::chrono::seconds (10), LuaScriptHost::messageBudget);
    }

    // Declared before block, which is built with it and so is destroyed before the folder is
    // deleted.
    ScratchLuaFolder folder;
    LuaScriptProcessor block { LuaLibrary::getInstance(), folder.get() };
};

TEST_F (ScriptSharedWithGuiTest, EveryNoteIsTransposedOnceWhileThePanelPaintsWithoutPause)
{
    ASSERT_TRUE (block.compileScript (keyboardTransposer)) << logLines (block.getHost()).joinIntoString ("\n");
    juce::Image panel (juce::Image::ARGB, 1024, 100, true);

    Render render (block);
    render.start();
    int paints = 0;
    std::chrono::nanoseconds painting { 0 };
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds (2) || render.blocks.load() < 1000)
    {
        juce::Graphics g (panel);
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE (block.getHost().guiPaint (g));
        painting += std::chrono::steady_clock::now() - before;
        ++paints;
    }
    render.stop();

    std::cout << paints << " paints, " << std::chrono::duration<double, std::micro> (painting).count() / paints
              << " us each; " << render.notesSent.load() << " notes; the audio thread waited at most "
              << block.getHost().getLongestLockWait().count() << " us (bound "
              << LuaScriptHost::lockWaitFor (blockSize, sampleRate).count() << " us), "
              << block.getHost().getNumBusyCalls() << " blocks found the script busy\n";

    // Checked before the loop below, whose operator[] adds an empty entry for an absent note and
    // would hide the gap in the size. A message decoded to a block that was never sent also shows
    // here.
    EXPECT_EQ (render.outcomes.size(), (size_t) render.notesSent.load());
    int wrong = 0;
    for (int b = 0; b < render.notesSent.load(); ++b)
    {
        const auto& o = render.outcomes[b];
        if (o.ons != 1 || o.offs != 1 || o.untransposed != 0 || o.offBeforeOn)
            ++wrong;
    }
    EXPECT_EQ (wrong, 0) << "of " << render.notesSent.load() << " notes, each to leave once, transposed, its note-on first";
    EXPECT_EQ (block.getHost().getNumDroppedWhileBusy(), 0);
    EXPECT_TRUE (block.getHost().isReady());
}

TEST_F (ScriptSharedWithGuiTest, APaintThatRunsAwayIsStoppedAndNoNoteLeavesUntouchedWhileTheScriptRuns)
{
    // The paint gets 300 ms, about 225 blocks, in which the render thread meets a busy script. The
    // audio budget stays wide so that only the paint is stopped.
    block.getHost().setBudgets (std::chrono::seconds (10), std::chrono::milliseconds (300));
    ASSERT_TRUE (block.compileScript (juce::String (midiAndPaintDeclarations) + "function gui_paint (g) while true do end end\n"
                                      + midiTransposerBody));
    juce::Image panel (juce::Image::ARGB, 64, 64, true);

    Render render (block);
    render.start();
    while (render.blocks.load() < 50)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    {
        juce::Graphics g (panel);
        EXPECT_FALSE (block.getHost().guiPaint (g));
    }
    // Another 100 blocks let the notes kept during the paint come out, and show what happens once
    // the script is stopped.
    const int stoppedNear = render.blocks.load();
    while (render.blocks.load() < stoppedNear + 100)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    render.stop();

    EXPECT_FALSE (block.getHost().isReady());
    EXPECT_TRUE (block.getHost().getLog().contains ("error calling gui_paint()"));
    // Without a busy call the paint and the blocks never met, and the counts below would prove
    // nothing.
    EXPECT_GT (block.getHost().getNumBusyCalls(), 0);

    int lost = 0, twice = 0, untouchedWhileRunning = 0, transposed = 0;
    for (int b = 0; b < render.notesSent.load(); ++b)
    {
        // A note that never came out gets an empty Outcome here and counts as lost.
        const auto& o = render.outcomes[b];
        lost += (o.ons == 0 || o.offs == 0) ? 1 : 0;
        twice += (o.ons > 1 || o.offs > 1) ? 1 : 0;
        untouchedWhileRunning += o.untouchedWhileRunning ? 1 : 0;
        // A lost note has untransposed at 0 as well, so this count means something only together
        // with lost being 0.
        transposed += o.untransposed == 0 ? 1 : 0;
    }
    EXPECT_EQ (lost, 0);
    EXPECT_EQ (twice, 0);
    EXPECT_EQ (untouchedWhileRunning, 0);
    EXPECT_GE (transposed, 40) << "the notes before the paint went through the script";
}

TEST_F (ScriptSharedWithGuiTest, EveryChangeAThreadOfTheHostMakesIsToldWhileBlocksRun)
{
    // A block that takes its script a while, so that the changes meet it often.
    ASSERT_TRUE (block.compileScript ("told = 0\n"
                                      "function plugin_processBlock ()\n"
                                      "  local t = os.clock () while os.clock () - t < 0.0002 do end\n"
                                      "end\n"
                                      "function plugin_paramChanged (i) if i == 7 then told = told + 1 end end\n"
                                      "function report () print ('told ' .. told) end\n"));
    std::atomic<bool> stop { false };
    std::thread render ([&]
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        juce::Array<juce::MidiBuffer*> midiPorts { &midi };
        juce::Array<ValueEventBuffer*> valuePorts;
        while (! stop.load())
            block.processPorts (audio, midiPorts, valuePorts);
    });
    // This thread carries no AudioThreadMark, so the block sees a thread of the host: each change
    // is to be told even when the parameter repeats, whereas the next test expects one telling per
    // parameter.
    std::thread automation ([&]
    {
        for (int k = 0; k < 1000; ++k)
            block.setParameter (7, (float) (k % 10) / 10.0f);
    });
    // The changes end while blocks still run, and only then is the render loop stopped, so the
    // last changes compete with blocks for the script as the first did.
    automation.join();
    stop = true;
    render.join();

    ASSERT_TRUE (block.getHost().call ("report"));
    EXPECT_EQ (logLines (block.getHost()).strings.getLast(), "told 1000");
    // The last change has k = 999, and 999 % 10 / 10 is 0.9.
    EXPECT_FLOAT_EQ (block.getParameter (7), 0.9f);
}

TEST_F (ScriptSharedWithGuiTest, ChangesOnTheAudioThreadThatMeetABusyScriptAreToldAtTheNextBlockOncePerParameter)
{
    ASSERT_TRUE (block.compileScript (juce::String (midiAndPaintDeclarations) +
                                      "local params = ffi.cast ('double*', plugin_params)\n"
                                      "function plugin_paramChanged (i) print ('changed ' .. i .. ' ' .. params[i]) end\n"
                                      "function plugin_processBlock (n, channels, midi)\n"
                                      "  print ('block of ' .. lib.MidiBuffer_getDataSize (midi) .. ' bytes')\n"
                                      "end\n"));
    block.getHost().clearLog();

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    // Events pair up by place: the first port names the parameter and the second gives its value,
    // here 5 = 0.25, 5 = 0.75 and 9 = 0.125.
    ValueEventBuffer values[2];
    juce::Array<juce::MidiBuffer*> midiPorts { &midi };
    juce::Array<ValueEventBuffer*> valuePorts { &values[0], &values[1] };

    // The constructor returns only when its thread has the lock, so the first block is certain to
    // find the script busy.
    LockHolder holder (block.getHost());
    int midiLeftBusy = -1;
    std::thread audioThread ([&]
    {
        // The script is busy: two changes of parameter 5 and one of 9 through the value ports,
        // one of 11 from a block the graph renders, and a note.
        values[0].add (5.0, 0.0);
        values[0].add (5.0, 1.0);
        values[0].add (9.0, 2.0);
        values[1].add (0.25, 0.0);
        values[1].add (0.75, 1.0);
        values[1].add (0.125, 2.0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        block.processPorts (audio, midiPorts, valuePorts);
        midiLeftBusy = midi.getNumEvents();
        {
            // Marks this scope as audio work, where a change must not wait for the script. Waiting
            // would never end here, as this same thread releases the lock further down.
            const AudioThreadMark renderThread;
            block.setParameter (11, 0.5f);
        }
        holder.release();

        // The next block: what was told late comes first.
        for (auto& v : values)
            v.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 1);
        block.processPorts (audio, midiPorts, valuePorts);
    });
    audioThread.join();

    EXPECT_EQ (midiLeftBusy, 0) << "nothing leaves a block the script did not see";
    EXPECT_EQ (midi.getNumEvents(), 2) << "the kept note and the block's own";
    EXPECT_TRUE (pumpUntil ([&] { return logLines (block.getHost()).size() >= 4; }));
    // Parameter 5 changed twice but is told once, with its newest value. The 18 bytes are two MIDI
    // events of 9: 4 for the position, 2 for the length and 3 of message. The values are exact as
    // floats, so they print without extra digits.
    EXPECT_EQ (logLines (block.getHost()),
               juce::StringArray ({ "changed 5 0.75", "changed 9 0.125", "changed 11 0.5", "block of 18 bytes" }));
}

TEST_F (ScriptSharedWithGuiTest, WhatABusyScriptKeptGoesWhenTheBlockIsBypassedOrPreparedAnewNotLaterAfterNewerMessages)
{
    ASSERT_TRUE (block.compileScript (juce::String (midiAndPaintDeclarations) + midiTransposerBody));
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    juce::Array<juce::MidiBuffer*> midiPorts { &midi };
    juce::Array<ValueEventBuffer*> valuePorts;

    struct Case { const char* name; std::function<void()> between; };
    // Each step stands between a block whose note was kept and the next normal one. The bypassed
    // block starts with an empty buffer, and whatever it brings out is cleared before the last
    // block.
    const Case cases[] = {
        { "bypassed", [&] { midi.clear(); block.processPortsBypassed (audio, midiPorts, valuePorts); } },
        { "prepared anew", [&] { block.prepareToPlay (sampleRate, blockSize); } },
    };
    for (const auto& c : cases)
    {
        std::thread audioThread ([&]
        {
            {
                // Holds the script only for this block. After the braces the lock is free, but the
                // note is still kept, as no block has run since.
                LockHolder holder (block.getHost());
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
                block.processPorts (audio, midiPorts, valuePorts);
            }
            c.between();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
            block.processPorts (audio, midiPorts, valuePorts);
        });
        audioThread.join();

        juce::Array<int> keys;
        for (const auto meta : midi)
            keys.add (meta.getMessage().getNoteNumber());
        // Key 64 leaves as 64 + 12 = 76. The kept note would show as 72 had it stayed behind for
        // this block.
        EXPECT_EQ (keys, juce::Array<int> ({ 76 })) << c.name << ": only the new note, through the script";
    }
}

} // namespace
} // namespace brivota::test
