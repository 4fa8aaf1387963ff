// The script host between a render thread and the message thread: the render thread waits for
// the lock no longer than its bound and keeps the block for later, its log lines reach the log
// through the queue, and a script stopped there is closed by the message thread.

#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include "ScriptTestBlock.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

// The tests here call the host from a second thread and join it before they look at the results.
// The join is what lets the plain members and captured locals be shared without a lock, so a check
// on them must not move above it. The host is built from the block and the folder, so both are
// declared before it and outlive it.
class HostThreadTest : public ::testing::Test
{
protected:
    HostThreadTest() { block.host = &host; }

    // Tells whether the script's plugin_processBlock ran to its end: false when the lock was busy,
    // the script is stopped or the call failed.
    bool processOnce (int numSamples = 64)
    {
        return host.processBlock (numSamples, channels, &midi, nullptr, 48000.0);
    }

    ScratchLuaFolder folder;
    ScriptTestBlock block;
    LuaScriptHost host { block, LuaLibrary::getInstance(), folder.get() };
    float left[64] {}, right[64] {};
    float* channels[2] { left, right };
    juce::MidiBuffer midi;
};

TEST_F (HostThreadTest, TheRenderThreadKeepsTheBlockForLaterWhileTheLockIsHeldAndWaitsNoLongerThanItsBound)
{
    ASSERT_TRUE (compileScript (host, "calls = 0\n"
                                      "function plugin_processBlock () calls = calls + 1 end\n"
                                      "function plugin_paramChanged () calls = calls + 1 end\n"
                                      "function report () print (calls) end"));
    // Held until after the join, so both calls of the render thread meet a taken lock.
    LockHolder holder (host);
    // Each starts at a value the checks below reject, so a render thread that stored nothing
    // cannot pass. This left is the number of MIDI events and hides the fixture's channel array,
    // which processOnce still uses.
    bool called = true, changed = true;
    int left = -1;
    std::chrono::steady_clock::duration took {};
    std::thread render ([&]
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
        const auto start = std::chrono::steady_clock::now();
        called = processOnce();
        took = std::chrono::steady_clock::now() - start;
        // Counted before paramChanged, so it shows what the refused block alone did to the buffer.
        left = midi.getNumEvents();
        changed = host.paramChanged (2);
    });
    render.join();
    holder.release();

    EXPECT_FALSE (called);
    EXPECT_FALSE (changed);
    EXPECT_EQ (left, 0) << "a block the script did not see leaves no MIDI";
    // One for the block and one for the parameter change.
    EXPECT_EQ (host.getNumBusyCalls(), 2);
    const auto bound = LuaScriptHost::lockWaitFor (64, 48000.0);
    // The bound is worked out from the same 64 samples at 48000 Hz that processOnce passes, a
    // block of about 1.3 ms.
    EXPECT_GE (host.getLongestLockWait(), bound);
    // Its wait ended with the bound, not with the holder's call (which lasts until this thread
    // is done): a second is for a loaded machine's scheduler.
    EXPECT_LT (took, std::chrono::seconds (1));
    // A busy lock is no script failure, so the script stays ready, and its counter shows that
    // neither function ran.
    EXPECT_TRUE (host.isReady());
    ASSERT_TRUE (host.call ("report"));
    EXPECT_EQ (logLines (host).strings.getLast(), "0");

    // The next block tells the change and hands the kept note to the script.
    midi.clear();
    // The buffer is empty now, so the one event found afterwards can only be the note the host
    // kept. The counter goes from 0 to 2: one call for the kept change of parameter 2 and one for
    // this block.
    std::thread again ([&] { called = processOnce(); });
    again.join();
    EXPECT_TRUE (called);
    EXPECT_EQ (midi.getNumEvents(), 1);
    ASSERT_TRUE (host.call ("report"));
    EXPECT_EQ (logLines (host).strings.getLast(), "2");
}

TEST_F (HostThreadTest, AStoppedScriptPassesWhatItKeptWhileBusy)
{
    ASSERT_TRUE (compileScript (host, "function plugin_processBlock () end"));
    {
        // The scope ends the holder before host.stop(), and the join inside it makes sure the
        // block was refused for the lock.
        LockHolder holder (host);
        std::thread render ([&]
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
            processOnce();
        });
        render.join();
    }
    EXPECT_EQ (midi.getNumEvents(), 0);

    host.stop();
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    // No script is called, yet the kept events still have to come out. The note-on was at sample 5
    // of its own block and the note-off is at sample 0 of this one: sorted by those positions, the
    // note-off would come first and the note would hang.
    EXPECT_FALSE (processOnce());
    ASSERT_EQ (midi.getNumEvents(), 2);
    juce::Array<bool> ons;
    for (const auto meta : midi)
        ons.add (meta.getMessage().isNoteOn());
    EXPECT_EQ (ons, juce::Array<bool> ({ true, false })) << "the kept note comes first";
}

TEST_F (HostThreadTest, WhatABusyScriptCannotKeepIsDroppedCountedAndLoggedAndTheRestGoesThroughInOrder)
{
    ASSERT_TRUE (compileScript (host, "function plugin_processBlock () end"));
    host.clearLog();
    // Three-byte messages take nine bytes each: a block buffer's room keeps this many.
    const int room = MidiBufferTools::reservedBytes / 9;
    // Writes an event's running number into its channel, controller and value, so that order and
    // gaps can be read back. Event 5000 becomes channel 1, controller 39, value 8, as 39 * 128 + 8
    // = 5000. The positions spread over the 64 samples and do not fall, so the buffer keeps the
    // order of adding.
    auto block = [] (int first, int count)
    {
        juce::MidiBuffer b;
        for (int i = 0; i < count; ++i)
            b.addEvent (juce::MidiMessage::controllerEvent (1 + (first + i) / 16384 % 16, (first + i) / 128 % 128, (first + i) % 128), i * 64 / count);
        return b;
    };
    {
        LockHolder holder (host);
        std::thread render ([&]
        {
            // Events 0 to 3999, then 4000 to 7999, both refused, so the second block has to be
            // kept behind the first.
            for (int k = 0; k < 2; ++k)
            {
                midi = block (k * 4000, 4000);
                processOnce();
            }
        });
        render.join();
    }
    midi = block (8000, 10);
    std::thread again ([&] { EXPECT_TRUE (processOnce()); });
    again.join();

    // Offered are 4000 + 4000 + 10 events. The test needs room to be below 8010: if reservedBytes
    // grows past that, the blocks have to grow too.
    const int dropped = 8010 - room;
    EXPECT_EQ (host.getNumDroppedWhileBusy(), dropped);
    ASSERT_EQ (midi.getNumEvents(), room);
    int expected = 0;
    bool inOrder = true;
    for (const auto meta : midi)
    {
        const auto m = meta.getMessage();
        // Undoes the numbering of the lambda above. One gap or swap makes inOrder false for good.
        inOrder &= (m.getChannel() - 1) * 16384 + m.getControllerNumber() * 128 + m.getControllerValue() == expected++;
    }
    EXPECT_TRUE (inOrder) << "the oldest are kept, in order";
    EXPECT_TRUE (pumpUntil ([&] { return logLines (host).contains (juce::String (dropped) + " MIDI events dropped: the script was busy elsewhere for longer than a block can keep them"); }))
        << logLines (host).joinIntoString ("\n");
}

TEST_F (HostThreadTest, AnEmptyProcessBlockAndAPostedLineAllocateNothing)
{
    ASSERT_TRUE (compileScript (host, "function plugin_processBlock () end\n"
                                      "function plugin_paramChanged (i) print ('changed', i) end"));
    int allocations = -1;
    std::thread render ([&]
    {
        // One call of each kind runs before the counter starts, so what only a first call
        // allocates is not counted.
        processOnce();
        host.paramChanged (1);
        ScopedAllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            processOnce();
        host.paramChanged (4);
        // Read on the render thread while the counter is still in scope.
        allocations = counter.getCount();
    });
    render.join();
    EXPECT_EQ (allocations, 0);
    // The counted call passed 4 and the warm-up 1, so this line is the one posted under the
    // counter.
    EXPECT_TRUE (pumpUntil ([&] { return logLines (host).strings.getLast() == "changed    4"; }));
}

TEST_F (HostThreadTest, LinesPrintedOnTheRenderThreadArriveInOrderWithTheirTimes)
{
    ASSERT_TRUE (compileScript (host, "n = 0\nfunction plugin_processBlock () n = n + 1 print ('block', n) end"));
    // A fixed clock makes the time stamp predictable: 15:07:07 is written as 3:07:07pm.
    host.getScriptLog().setClock ([] { return juce::Time (2024, 2, 3, 15, 7, 7); });
    host.clearLog();

    std::thread render ([&] { for (int i = 0; i < 5; ++i) processOnce(); });
    render.join();

    EXPECT_TRUE (pumpUntil ([&] { return logLines (host).size() == 5; }));
    EXPECT_EQ (logLines (host), juce::StringArray ({ "block    1", "block    2", "block    3", "block    4", "block    5" }));
    EXPECT_TRUE (host.getLog().startsWith ("\n3:07:07pm - block    1"));
    EXPECT_GT (block.logChanges.load(), 0);
}

TEST_F (HostThreadTest, LinesBeyondTheQueueAreCountedAndTheLogSaysSo)
{
    ASSERT_TRUE (compileScript (host, "function plugin_processBlock () for i = 1, 400 do print (string.rep ('x', 200), i) end end"));
    host.clearLog();
    // A long block, so that the budget leaves time for all 400 lines.
    std::thread render ([&] { processOnce (4800); });
    render.join();

    const int dropped = host.getScriptLog().getNumDropped();
    // Both ends matter: no loss would leave the queue's limit untested, and a loss of all 400
    // would leave no line to check the order by.
    EXPECT_GT (dropped, 0);
    EXPECT_LT (dropped, 400);
    const auto lines = logLines (host);
    EXPECT_EQ (lines.strings.getLast(), juce::String (dropped) + " log lines lost: they came faster than the log could take them");
    // The lines that found room came first, in order; the rest were lost.
    EXPECT_TRUE (lines[lines.size() - 2].endsWith ("    " + juce::String (400 - dropped))) << lines[lines.size() - 2];
}

TEST_F (HostThreadTest, AScriptFailingOnTheRenderThreadIsClosedByTheMessageThread)
{
    // A finalizer tells when the state closes.
    ASSERT_TRUE (compileScript (host,
        "local ffi = require ('ffi')\n"
        "local params = ffi.cast ('double*', plugin_params)\n"
        "sentinel = newproxy (true)\n"
        "getmetatable (sentinel).__gc = function () params[0] = 0.125 end\n"
        "function plugin_processBlock () error ('on the render thread') end"));

    // The finalizer writes 0.125 into the block's own parameter array, so parameters[0] shows from
    // outside whether the Lua state has been closed.
    std::thread render ([&] { EXPECT_FALSE (processOnce()); });
    render.join();
    EXPECT_FALSE (host.isReady());
    // The script is stopped at once, but its state is still open: closing waits for the message
    // thread, which has pumped nothing yet.
    EXPECT_EQ (block.parameters[0], 0.5);

    EXPECT_TRUE (pumpUntil ([&] { return block.parameters[0] == 0.125; }));
    EXPECT_TRUE (pumpUntil ([&] { return host.getLog().endsWith ("error calling plugin_processBlock() : [string \"Lua Script\"]:5: on the render thread"); }));
    // First and last place are the same, so the error was logged once.
    EXPECT_EQ (host.getLog().indexOf ("on the render thread"), host.getLog().lastIndexOf ("on the render thread"));
}

TEST_F (HostThreadTest, CompilesGuiCallsAndTheLogGoOnWhileARenderThreadRuns)
{
    // The test for 5 in plugin_paramChanged also ends the recursion: setting parameter 6 calls the
    // function again with 6, which sets nothing.
    const juce::String script ("n = 0\n"
                               "function plugin_processBlock () n = n + 1 if n % 50 == 0 then print ('tick') end end\n"
                               "function plugin_paramChanged (i) if i == 5 then plugin_setParameter (6, 0.25) end end\n"
                               "function gui_resized () plugin_setParameter (0, 0.75) end\n"
                               "function plugin_getParameterName (i) return 'p' .. i end");
    ASSERT_TRUE (compileScript (host, script));

    std::atomic<bool> stop { false };
    std::atomic<int> called { 0 };
    std::thread render ([&]
    {
        while (! stop)
        {
            // Blocks refused because the message thread held the lock are not counted.
            if (processOnce())
                ++called;
            host.paramChanged (5);
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        host.guiResized();
        EXPECT_EQ (host.getParameterName (3), "p3");
        host.getLog();
        if (round % 5 == 4)
        {
            // EXPECT and not ASSERT while the thread runs: ASSERT would leave the test with the
            // thread unjoined, and destroying a joinable std::thread ends the program. Rounds 4,
            // 9, 14 and 19 get here.
            EXPECT_TRUE (compileScript (host, script));
        }
        pumpMessages (2);
    }
    EXPECT_TRUE (pumpUntil ([&] { return called.load() > 100; }));
    // Has to come before the join, as the render loop has no other end.
    stop = true;
    render.join();

    EXPECT_TRUE (host.isReady());
    EXPECT_TRUE (pumpUntil ([&] { return host.getLog().contains (" - tick"); }));
    EXPECT_FALSE (host.getLog().contains ("error"));
}

} // namespace
} // namespace brivota::test
