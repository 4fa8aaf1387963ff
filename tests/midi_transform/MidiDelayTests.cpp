/*
 * Runs MIDIDelay block by block and checks when and where each message leaves. DelayRun drives
 * most of the tests: it feeds one block at a time and notes each output event with the index of
 * its block, so a delay in samples can be compared as a block and a position. Port buffer 0
 * carries the input in and "Delayed" out, while buffer 1 carries "Thru". The delay and sample rate
 * in force when a message comes in fix its time, so the order of setDelay(), prepareToPlay() and
 * run() matters.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include "MidiPorts.h"
#include "blocks/midi_transform/MIDIDelay.h"
#include "framework/BlockCatalogue.h"
#include "framework/CustomActions.h"

namespace brivota::test
{
namespace
{
// The positions of these two are only placeholders; the tests place them with at().
const Event longSysex { { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 }, 0 };
const Event clock { { 0xF8 }, 0 };

Event controller (int number, int value, int position) { return { { 0xB0, number, value }, position }; }

/** A delay block run block by block, as the graph runs it, recording both outputs with the
    index of the block they left in. */
class DelayRun
{
public:
    explicit DelayRun (int blockSizeToUse = 512, double rate = 48000.0) : blockSize (blockSizeToUse)
    {
        delay.prepareToPlay (rate, blockSize);
    }

    // Takes effect for input of the blocks run after this call. Messages already scheduled keep
    // their times.
    void setDelay (int ms) { delay.getDelayParameter() = ms; }

    /** Processes one block with the given input; returns its index. */
    int run (std::initializer_list<Event> input = {}) { return run (Events (input)); }

    int run (const Events& input)
    {
        // Clears both buffers. "Thru" is added to what its buffer holds, so without this the
        // events of earlier blocks would be recorded again.
        ports.clearAll();
        ports.addAll (0, input);
        process (delay, ports, blockSize);
        for (const auto& e : ports.get (0))
            delayed.push_back ({ blocks, e });
        for (const auto& e : ports.get (1))
            thru.push_back ({ blocks, e });
        // Returns the index of the block just run and then moves on, so the recorded events and
        // the returned value agree.
        return blocks++;
    }

    // Runs empty blocks up to and including the given index, and does nothing if that block has
    // already been run. After one run(), runUntil (2) runs blocks 1 and 2.
    void runUntil (int block)
    {
        while (blocks <= block)
            run();
    }

    struct Out
    {
        int block;
        Event event;
        bool operator== (const Out& o) const { return block == o.block && event == o.event; }
    };

    MIDIDelay delay;
    PortBuffers ports { 2 };
    std::vector<Out> delayed, thru;
    int blockSize;
    // The number of blocks run so far, which is also the index of the next one.
    int blocks = 0;
};

// Has to be in the namespace of DelayRun for GoogleTest to find it when it prints a mismatch.
std::ostream& operator<< (std::ostream& os, const DelayRun::Out& o) { return os << "block " << o.block << " " << o.event; }
using Outs = std::vector<DelayRun::Out>;
} // namespace

//==============================================================================
TEST (MIDIDelay, PortsParameterAndDescription)
{
    MIDIDelay block;
    EXPECT_EQ (MIDIDelay::getIdentifier(), "MIDI Delay");
    EXPECT_EQ (block.getNumMidiInputPorts(), 1);
    EXPECT_EQ (block.getNumMidiOutputPorts(), 2);
    EXPECT_EQ (block.getNumValueInputPorts() + block.getNumAudioInputPorts(), 0);
    EXPECT_EQ (block.getPortName (0, true), "Input signal");
    EXPECT_EQ (block.getPortId (0, true), "Input");
    EXPECT_EQ (block.getPortName (0, false), "Delayed signal");
    EXPECT_EQ (block.getPortId (0, false), "Delayed");
    EXPECT_EQ (block.getPortName (1, false), "Thru");
    EXPECT_EQ (block.getPortId (1, false), "Thru");
    // Working buffers go by inputs: one here, although the block has two outputs.
    EXPECT_EQ (block.midiPortBuffers.size(), 1);
    EXPECT_EQ (block.getBlockDescription().category, "MIDI Transformer");
    EXPECT_TRUE (block.hasEditor());

    auto& p = block.getDelayParameter();
    EXPECT_EQ (p.paramID, "delay");
    EXPECT_EQ (p.getName (20), "Delay");
    EXPECT_EQ (p.getLabel(), " ms");
    EXPECT_EQ (p.getRange().getStart(), 1);
    EXPECT_EQ (p.getRange().getEnd(), 2000);
    EXPECT_EQ (p.get(), 100);
}

TEST (MIDIDelay, DelaySurvivesAStateRoundTrip)
{
    MIDIDelay a, b;
    // Any value but the default of 100 will do; b can then only have got it from the state.
    a.getDelayParameter() = 731;
    juce::MemoryBlock state;
    a.getStateInformation (state);
    b.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (b.getDelayParameter().get(), 731);
}

// Delay d ms at 48 kHz: a message at p leaves trunc(d / 1000 * 48000) + p samples later.
TEST (MIDIDelay, DelayedLeavesInTheBlockWhereItsDelayEnds)
{
    struct Case { const char* name; int delay; int blockSize; int position; int block; int outPosition; };
    // The expected block and position are the quotient and remainder of the leaving time by the
    // block size. 2000 ms is 96000 samples = 187 * 512 + 256; with 64-sample blocks, 4800 + 63 =
    // 75 * 64 + 63.
    const Case cases[] = {
        { "100 ms: 4810 samples, ninth block after", 100, 512, 10, 9, 202 },
        { "1 ms inside the same block", 1, 512, 100, 0, 148 },
        { "on a block boundary: position 0 of the later block", 10, 512, 32, 1, 0 },
        { "one sample before the boundary", 10, 512, 31, 0, 511 },
        { "2000 ms", 2000, 512, 0, 187, 256 },
        { "64-sample blocks", 100, 64, 63, 75, 63 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayRun r (c.blockSize);
        r.setDelay (c.delay);
        r.run ({ noteOn (1, 60, 100, c.position) });
        // Three blocks more than needed, so that a message sent twice or late would be caught.
        r.runUntil (c.block + 3);

        EXPECT_EQ (r.delayed, (Outs { { c.block, noteOn (1, 60, 100, c.outPosition) } }));
        EXPECT_EQ (r.thru, (Outs { { 0, noteOn (1, 60, 100, c.position) } }));
    }
}

TEST (MIDIDelay, EveryKindOfMessageLeavesUnchangedOnBothOutputsAndThruKeepsItsPositions)
{
    DelayRun r;
    r.setDelay (5); // 240 samples
    // Two messages share position 3, so their order on each output is checked too.
    const Events input { at (clock, 0), controller (7, 99, 3), at (longSysex, 3), noteOff (2, 40, 64, 300), at (clock, 511) };
    r.run ({ input[0], input[1], input[2], input[3], input[4] });
    r.runUntil (2);

    Outs thru, delayed;
    for (const auto& e : input)
        thru.push_back ({ 0, e });
    for (const auto& e : input)
    {
        // For example, the note-off at 300 is due at 540, which is block 1, position 28.
        const int t = e.position + 240;
        delayed.push_back ({ t / 512, at (e, t % 512) });
    }
    EXPECT_EQ (r.thru, thru);
    EXPECT_EQ (r.delayed, delayed);
}

TEST (MIDIDelay, MessagesScheduledEarlierGoFirstAtEqualTimes)
{
    DelayRun r;
    r.setDelay (10);                              // 480 samples
    r.run ({ controller (1, 1, 500) });           // leaves at block 1, position 468
    r.setDelay (1);                               // 48 samples
    r.run ({ controller (1, 2, 420) });           // leaves at block 1, position 468 as well
    // Counted from the start, both are due at sample 980: 500 + 480 for the first and 512 + 420 +
    // 48 for the second. The tie has to go to the one scheduled first.
    EXPECT_EQ (r.delayed, (Outs { { 1, controller (1, 1, 468) }, { 1, controller (1, 2, 468) } }));
}

TEST (MIDIDelay, AShorterDelayLetsLaterInputOvertake)
{
    DelayRun r;
    r.setDelay (2000);
    r.run ({ noteOn (1, 60, 100, 0) });
    r.run ({ noteOn (1, 61, 100, 0) });
    r.setDelay (1);
    r.run ({ noteOn (1, 62, 100, 0) });
    r.runUntil (190);

    // The last message in is the first out, so the order follows the due times and not the
    // arrival. The first two are each due 187 blocks and 256 samples after their own block.
    EXPECT_EQ (r.delayed, (Outs { { 2, noteOn (1, 62, 100, 48) },
                                  { 187, noteOn (1, 60, 100, 256) },
                                  { 188, noteOn (1, 61, 100, 256) } }));
}

TEST (MIDIDelay, ScheduledMessagesKeepTheirTimesAcrossAPrepareAndADelayChange)
{
    DelayRun r;
    // Relies on the parameter's default of 100 ms.
    r.run ({ noteOn (1, 60, 100, 10) }); // 100 ms: block 9, position 202
    r.run();
    r.delay.prepareToPlay (96000.0, 512);
    r.setDelay (500);
    r.runUntil (12);
    EXPECT_EQ (r.delayed, (Outs { { 9, noteOn (1, 60, 100, 202) } }));

    // New input follows the new rate and delay: 500 ms at 96 kHz.
    const int block = r.run ({ noteOn (1, 61, 100, 0) });
    r.runUntil (block + 100);
    // 500 ms at 96 kHz is 48000 samples, so 93 blocks and 384 samples later. back() is used
    // because the first note is still in the record.
    EXPECT_EQ (r.delayed.back(), (DelayRun::Out { block + 48000 / 512, noteOn (1, 61, 100, 48000 % 512) }));
}

TEST (MIDIDelay, EventsOutsideTheBlockStayOnTheDelayedOutputUnchanged)
{
    DelayRun r;
    r.setDelay (1);
    r.run ({ noteOn (1, 60, 100, -5), noteOn (1, 61, 100, 5), noteOn (1, 62, 100, 600) });
    // Staging takes only positions 0 to 511, so -5 and 600 are never scheduled and stay in the
    // buffer that "Delayed" shares with the input. They are not copied to "Thru" either.
    EXPECT_EQ (r.delayed, (Outs { { 0, noteOn (1, 60, 100, -5) }, { 0, noteOn (1, 61, 100, 53) }, { 0, noteOn (1, 62, 100, 600) } }));
    EXPECT_EQ (r.thru, (Outs { { 0, noteOn (1, 61, 100, 5) } }));
}

TEST (MIDIDelay, ThruIsAddedToWhatItsBufferAlreadyHolds)
{
    // Set up by hand because DelayRun clears the "Thru" buffer before each block.
    MIDIDelay block;
    block.prepareToPlay (48000.0, 512);
    PortBuffers ports (2);
    ports.add (0, { noteOn (1, 60, 100, 10), noteOn (1, 61, 100, 30) });
    ports.add (1, { controller (1, 1, 20) });
    process (block, ports, 512);
    EXPECT_EQ (ports.get (1), (Events { noteOn (1, 60, 100, 10), controller (1, 1, 20), noteOn (1, 61, 100, 30) }));
}

// More input than the queue holds: the rest is counted, shown on the label, and every note-on
// that goes out on "Delayed" is followed by its note-off.
TEST (MIDIDelay, OverflowIsCountedAndNoNoteIsLeftHanging)
{
    DelayRun r;
    r.setDelay (2000);
    ASSERT_NE (r.delay.customActions, nullptr);
    // Reset first, so that the 1 expected below can only come from the dropped messages.
    r.delay.customActions->labelDirty = 0;

    // Note-ons of every channel and key, again and again, then one note-off for each.
    constexpr int perBlock = 4096;
    constexpr int blocksOfNoteOns = 20;
    for (int b = 0; b < blocksOfNoteOns; ++b)
    {
        Events noteOns;
        for (int i = 0; i < perBlock; ++i)
        {
            // The key changes fastest, then the channel: n = 130 is channel 2, key 2. All 2048
            // notes come round twice per block, and i / 8 puts eight on each sample, which keeps
            // the positions within 0 to 511. Nothing leaves during these 20 blocks, since 2000 ms
            // is over 187 blocks.
            const int n = b * perBlock + i;
            noteOns.push_back (noteOn ((n / 128) % 16 + 1, n % 128, 100, i / 8));
        }
        r.run (noteOns);
    }
    EXPECT_GT (r.delay.getNumDropped(), 0u);
    const auto droppedByNoteOns = r.delay.getNumDropped();
    EXPECT_EQ (r.delay.customActions->labelDirty.load(), 1);
    EXPECT_EQ (r.delay.customActions->labelText(), juce::String (droppedByNoteOns) + " dropped");

    Events noteOffs;
    for (int i = 0; i < 16 * 128; ++i)
        noteOffs.push_back (noteOff (i / 128 + 1, i % 128, 0, 0));
    r.run (noteOffs);
    // Not one note-off may be refused, even though note-ons were already being dropped.
    EXPECT_EQ (r.delay.getNumDropped(), droppedByNoteOns);
    // Together with the next check this means that the queue stops taking note-ons while 16 * 128
    // = 2048 places are still free, one for each channel and key.
    EXPECT_EQ (r.delay.getNumScheduled(), perBlock * blocksOfNoteOns - (int) droppedByNoteOns + 16 * 128);
    EXPECT_EQ (r.delay.getNumScheduled(), ScheduledMidiQueue::capacity); // the note-offs took the reserve

    // The note-offs came in with block 20 and are due in block 207, so 200 more blocks empty the
    // queue.
    r.runUntil (r.blocks + 200);
    Events delayed;
    for (const auto& o : r.delayed)
        delayed.push_back (o.event);
    const auto noteOns = std::count_if (delayed.begin(), delayed.end(), [] (const Event& e) { return (e.bytes[0] & 0xF0) == 0x90; });
    // The note-ons that were accepted must all go out, so the hanging-note check below cannot pass
    // merely because they were lost.
    EXPECT_EQ ((int) noteOns, perBlock * blocksOfNoteOns - (int) droppedByNoteOns);
    EXPECT_EQ (notesLeftOn (delayed), std::vector<int> {});
}

} // namespace brivota::test
