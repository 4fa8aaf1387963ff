/*
 * Tests MIDIBuffer on its own, without a graph: its ports, saved state, mode row, disconnect
 * handling, delay arithmetic and queue limits. BufferRun stands in for the graph by filling the
 * port buffers, calling processPorts and handing back the output port. Each run() is one
 * 512-sample block at 48000 Hz, and the queue, mode and last delay value persist from one run to
 * the next. Changes that reach the mode row or its value arrive through the message loop, so those
 * checks poll with pumpUntil, while processing sees a new mode without it.
 */
#include <limits>
#include <optional>
#include <thread>
#include <gtest/gtest.h>

#include "MidiPorts.h"
#include "framework/DisconnectReset.h"
#include "blocks/midi_transform/MIDIBuffer.h"
#include "framework/CustomActions.h"
#include "framework/PropertyComponents.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
// Kept as a 64-bit value because counts and sample delays are compared as 64-bit integers.
constexpr juce::int64 int32Max = std::numeric_limits<juce::int32>::max();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Event trigger (int position) { return { { 0xB0, 64, 127 }, position }; }

/** A buffer block run as the graph runs it, with "Delay" values. */
class BufferRun
{
public:
    // The block is prepared before its first run, since converting milliseconds needs the sample
    // rate. The values list points at delayPort, so filling that member is enough to feed "Delay".
    explicit BufferRun (int mode)
    {
        block.prepareToPlay (48000.0, 512);
        block.setProperty ("Mode", mode, true);
        delayPort.ensureStorageAllocated (64);
        values.add (&delayPort);
    }

    // Port 0 serves both directions: it goes in holding the incoming messages and comes back
    // holding the buffered ones. Both ports are cleared first, or the previous block's output
    // would be fed in again.
    Events run (const Events& input, const Events& triggers = {}, std::optional<double> delay = {})
    {
        ports.clearAll();
        delayPort.clearQuick();
        ports.addAll (0, input);
        ports.addAll (1, triggers);
        // Leaving out the delay leaves the port empty, and the block then works with the last
        // value it was given.
        if (delay)
            delayPort.add (*delay, 0.0);

        // No audio channels are needed; the buffer just carries the block length of 512.
        juce::AudioBuffer<float> audio (0, 512);
        block.processPorts (audio, ports.getList(), values);
        EXPECT_EQ (delayPort.getNumEvents(), 0); // "Delay" is taken whole
        return ports.get (0);
    }

    MIDIBuffer block;
    PortBuffers ports { 2 };
    ValueEventBuffer delayPort;
    juce::Array<ValueEventBuffer*> values;
};
} // namespace

//==============================================================================
TEST (MIDIBuffer, PortsAndDescription)
{
    MIDIBuffer block;
    EXPECT_EQ (MIDIBuffer::getIdentifier(), "MIDI Buffer");
    EXPECT_EQ (block.getNumMidiInputPorts(), 2);
    EXPECT_EQ (block.getNumMidiOutputPorts(), 1);
    EXPECT_EQ (block.getNumValueInputPorts(), 1);
    EXPECT_EQ (block.getNumValueOutputPorts(), 0);
    EXPECT_EQ (block.getNumAudioInputPorts() + block.getNumAudioOutputPorts(), 0);
    EXPECT_EQ (block.midiPortBuffers.size(), 2);
    EXPECT_EQ (block.valuePortBuffers.size(), 1);
    EXPECT_EQ (block.lastValues, juce::Array<double> { 0.0 });
    EXPECT_TRUE (block.acceptsMidi());
    EXPECT_TRUE (block.producesMidi());
    EXPECT_FALSE (block.hasEditor());
    EXPECT_EQ (block.createEditor(), nullptr);
    EXPECT_EQ (block.getBlockDescription().category, "MIDI Transformer");

    // Input ports are numbered with the MIDI inputs first and the value inputs after them, so
    // "Delay" is index 2.
    const juce::StringArray names { "Incoming messages to be delayed", "Trigger", "Delay" }, ids { "In", "Trigger", "Delay" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (block.getPortName (i, true), names[i]);
        EXPECT_EQ (block.getPortId (i, true), ids[i]);
    }
    EXPECT_EQ (block.getPortName (0, false), "Buffered messages");
    EXPECT_EQ (block.getPortId (0, false), "Buffered");
}

TEST (MIDIBuffer, ModeStartsAtZeroAndIsTheOnlySavedState)
{
    MIDIBuffer a;
    EXPECT_TRUE (a.getProperty ("Mode", {}).isInt());
    EXPECT_EQ ((int) a.getProperty ("Mode", {}), 0);
    // The mode is a property rather than a processor parameter, so it has to travel through the
    // state XML.
    EXPECT_TRUE (a.getParameters().isEmpty());

    a.setProperty ("Mode", 3, true);
    juce::MemoryBlock state;
    a.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIBuffer");
    EXPECT_EQ (xml->getChildByName ("PROPERTIES")->getStringAttribute ("Mode"), "3");

    // Restored from its text, the mode governs processing: one message per trigger.
    BufferRun r (0);
    // The state replaces the mode 0 given to the constructor. One trigger then releases one
    // message, so note 60 leaves at 20 although it arrived at 300, and note 61 stays queued.
    r.block.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (r.run ({ noteOn (1, 60, 100, 300), noteOn (1, 61, 100, 301) }, { trigger (20) }), (Events { noteOn (1, 60, 100, 20) }));
}

TEST (MIDIBuffer, AModeSetOnAnotherThreadGovernsTheNextBlock)
{
    BufferRun r (0);
    // The thread is joined before the block runs, so the new mode must be in force without any
    // help from the message loop.
    std::thread worker ([&] { r.block.setProperty ("Mode", 4, true); });
    worker.join();

    // Trigger mode with a count of 1: held until a trigger of a later block.
    EXPECT_EQ (r.run ({ noteOn (1, 60, 100, 5) }, {}, 1.0), Events {});
    EXPECT_EQ (r.run ({}, { trigger (9) }), (Events { noteOn (1, 60, 100, 9) }));

    // The row's value follows on the message thread.
    EXPECT_TRUE (pumpUntil ([&] { return (int) r.block.getModeValue().getValue() == 4; }));
}

TEST (MIDIBuffer, TheDelayModeRowListsTheFiveModesAndWritesTheProperty)
{
    MIDIBuffer block;
    juce::Array<juce::PropertyComponent*> rows;
    block.getPropertyComponents (rows, nullptr);
    ASSERT_EQ (rows.size(), 1);
    // The caller owns the rows it is handed; the unique_ptr deletes this one even if a later
    // assertion ends the test.
    std::unique_ptr<juce::PropertyComponent> row (rows[0]);

    auto* choice = dynamic_cast<ChoicePropertyComponent*> (row.get());
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->getName(), "Delay mode");
    EXPECT_EQ (choice->propertyName, "Mode");
    EXPECT_EQ (choice->getChoices(), (juce::StringArray { "Time [ms]", "Samples", "Blocks", "Trigger", "Trigger (queued)" }));
    EXPECT_EQ (block.getMonitor ("Mode"), choice);

    auto* box = dynamic_cast<juce::ComboBox*> (choice->getChildComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "Time [ms]");

    // The list order differs from the mode numbers at the end: "Trigger" is item 3 but mode 4, and
    // "Trigger (queued)" is item 4 but mode 3. Using the index as the mode would swap the two.
    const int expected[] = { 0, 1, 2, 4, 3 };
    for (int index = 0; index < 5; ++index)
    {
        box->setSelectedItemIndex (index, juce::sendNotificationSync);
        EXPECT_TRUE (pumpUntil ([&] { return (int) block.getProperty ("Mode", -1) == expected[index]; })) << index;
    }

    // A change made elsewhere shows in the row.
    block.setProperty ("Mode", 2, true);
    EXPECT_TRUE (pumpUntil ([&] { return box->getText() == "Blocks"; }));
}

// Each case starts with a last value of 42 and three connected ports, then disconnects one port. A
// stale value left behind would go on delaying messages after the wire is gone.
TEST (MIDIBuffer, DisconnectingAValueInputResetsItsLastValue)
{
    struct Case { const char* name; int index; bool isInput; int kind; juce::Array<double> lastValues; bool inputMark, outputMark; };
    const Case cases[] = {
        { "value input: back to 0", 0, true, InternalPlugin::valuePort, { 0.0 }, false, true },
        { "MIDI input: value kept", 1, true, InternalPlugin::midiPort, { 42.0 }, false, true },
        { "output: value kept", 0, false, InternalPlugin::midiPort, { 42.0 }, true, false },
        { "value input beyond the stored values: a 0 appended", 3, true, InternalPlugin::valuePort, { 42.0, 0.0 }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MIDIBuffer block;
        block.prepareToPlay (48000.0, 512);
        // A value other than 0 is needed here, otherwise a reset could not be told from no change.
        block.lastValues.set (0, 42.0);
        block.portConnected (1, true, InternalPlugin::midiPort);
        block.portConnected (0, true, InternalPlugin::valuePort);
        block.portConnected (0, false, InternalPlugin::midiPort);

        block.portDisconnected (c.index, c.isInput, c.kind);
        EXPECT_EQ (block.lastValues, c.lastValues);
        // Connection marks use the combined input numbering: the two MIDI inputs come first, so
        // value input 0 is at position 2. The other cases look at position 1, which shows whether
        // the second MIDI input kept its mark.
        const int inputPosition = c.kind == InternalPlugin::valuePort && c.index == 0 ? 2 : 1;
        EXPECT_EQ (block.inputConnected.get (inputPosition), c.inputMark);
        EXPECT_EQ (block.outputConnected.get (0), c.outputMark);
    }
}

// With no MIDI inputs in front, value index and mark position are the same. Resetting the middle
// of three values shows that its neighbours are left alone.
TEST (MIDIBuffer, TheSharedDisconnectServesAnyBlockWithValueInputs)
{
    class ThreeValues : public InternalPlugin
    {
    public:
        ThreeValues() : InternalPlugin ("Three", 0, 3, { "a", "b", "c" }, {}, {}, {}) { numValueInputPorts = 3; }
    } block;

    block.lastValues = { 1.0, 2.0, 3.0 };
    block.portConnected (1, true, InternalPlugin::valuePort);
    disconnectResettingLastValue (block, 1, true, InternalPlugin::valuePort);
    EXPECT_EQ (block.lastValues, (juce::Array<double> { 1.0, 0.0, 3.0 }));
    EXPECT_FALSE (block.inputConnected.get (1));
}

TEST (MIDIBuffer, DelayCountAndDelayInSamplesStayInThe32BitRange)
{
    struct Count { double value; juce::int64 count; };
    // Fractions are cut off, negative values and NaN become 0, and anything above the 32-bit
    // maximum, infinity included, is held at that maximum.
    for (auto c : { Count { 10.9, 10 }, Count { -3.0, 0 }, Count { nan, 0 }, Count { 0.99, 0 },
                    Count { 2147483647.0, int32Max }, Count { 2147483648.0, int32Max }, Count { 1e300, int32Max },
                    Count { std::numeric_limits<double>::infinity(), int32Max } })
        EXPECT_EQ (MIDIBuffer::delayCountOf (c.value), c.count) << c.value;

    struct Samples { int mode; juce::int64 count; int numSamples; juce::int64 samples; };
    // At 48000 Hz, 10 ms give 10 * 48 = 480 samples, and 2 blocks give 2 * 512 = 1024. A trigger
    // mode or an unknown mode gives 0. 5000000 blocks would be 2560000000 samples, more than 32
    // bits hold, so the result stops at the maximum.
    for (auto c : { Samples { 0, 10, 512, 480 }, Samples { 1, 700, 512, 700 }, Samples { 2, 2, 512, 1024 },
                    Samples { 7, 100, 512, 0 }, Samples { 3, 100, 512, 0 },
                    Samples { 0, int32Max, 512, int32Max }, Samples { 2, int32Max, 512, int32Max },
                    Samples { 2, 5000000, 512, int32Max }, Samples { 1, int32Max, 512, int32Max } })
        EXPECT_EQ (MIDIBuffer::delaySamplesOf (c.mode, c.count, 48000.0, c.numSamples), c.samples)
            << "mode " << c.mode << ", count " << c.count;
}

TEST (MIDIBuffer, AHugeDelayJustWaits)
{
    struct Case { int mode; double delay; };
    for (auto c : { Case { 0, 1e12 }, Case { 1, 2147483648.0 }, Case { 2, 1e9 }, Case { 4, 1e15 } })
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode));
        BufferRun r (c.mode);
        // Position 511 plus the largest delay exceeds the 32-bit range. A sum that wrapped round
        // would turn negative and the note would leave early.
        EXPECT_EQ (r.run ({ noteOn (1, 60, 100, 511) }, {}, c.delay), Events {});
        // The 20 blocks pass 10240 samples and 40 triggers, far short of any of these delays.
        for (int b = 0; b < 20; ++b)
            EXPECT_EQ (r.run ({}, { trigger (0), trigger (1) }), Events {});
        EXPECT_EQ (r.block.getNumQueued(), 1);

        // Still there, at a position that a queued trigger can read as a slot.
        r.block.setProperty ("Mode", 3, true);
        EXPECT_EQ (r.run ({}, { trigger (30) }), (Events { noteOn (1, 60, 100, 30) }));
    }
}

// A message before the block's start goes straight through at its own position in these modes,
// while the normal note beside it is delayed. The count of 1 means one sample in mode 1 and one
// later trigger in mode 4.
TEST (MIDIBuffer, AMessageAtANegativePositionIsNeitherTakenNorDelayed)
{
    struct Case { int mode; Events out; };
    const Case cases[] = {
        { 1, { noteOn (1, 60, 100, -1), noteOn (1, 61, 100, 4) } }, // one sample later
        { 3, { noteOn (1, 60, 100, -1), noteOn (1, 61, 100, 4) } }, // on the trigger
        { 4, { noteOn (1, 60, 100, -1) } },                         // waits for a later trigger
    };

    for (const auto& c : cases)
    {
        BufferRun r (c.mode);
        EXPECT_EQ (r.run ({ noteOn (1, 60, 100, -1), noteOn (1, 61, 100, 3) }, { trigger (4) }, 1.0), c.out) << "mode " << c.mode;
    }
}

// Trigger modes without triggers fill up, then count; the note-offs of queued notes still fit,
// and once released every note-on is followed by its note-off.
TEST (MIDIBuffer, TriggerModesWithoutTriggersFillUpThenCountAndLeaveNoNoteHanging)
{
    for (int mode : { 3, 4 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        BufferRun r (mode);
        // Cleared by hand so that the later check for 1 proves that dropping messages marked the
        // label for an update.
        r.block.customActions->labelDirty = 0;

        Events noteOns;
        // The 4096 note-ons cover 16 channels of 128 notes twice and spread eight to a sample over
        // positions 0 to 511.
        for (int i = 0; i < 4096; ++i)
            noteOns.push_back (noteOn (i / 128 % 16 + 1, i % 128, 100, i / 8));
        for (int b = 0; b < 20; ++b)
            r.run (noteOns, {}, 1.0);

        const auto dropped = r.block.getNumDropped();
        // Note-ons are refused once 2048 places are left, one for each of the 16 * 128 possible
        // note-offs. Of the 81920 sent, capacity - 2048 are kept and the rest are counted.
        EXPECT_EQ ((int) dropped, 20 * 4096 - (ScheduledMidiQueue::capacity - 2048));
        EXPECT_EQ (r.block.customActions->labelDirty.load(), 1);
        EXPECT_EQ (r.block.customActions->labelText(), juce::String (dropped) + " dropped");

        Events noteOffs;
        // One note-off for each channel and note fills the reserved places exactly, so the queue
        // reaches its capacity and the drop count stays as it was.
        for (int i = 0; i < 2048; ++i)
            noteOffs.push_back (noteOff (i / 128 + 1, i % 128, 0, 0));
        r.run (noteOffs);
        EXPECT_EQ (r.block.getNumDropped(), dropped);
        EXPECT_EQ (r.block.getNumQueued(), ScheduledMidiQueue::capacity);

        // Enough triggers to release everything.
        Events triggers, out;
        for (int i = 0; i < 4096; ++i)
            triggers.push_back (trigger (i / 8));
        // Mode 3 spends one trigger per message, so emptying the queue can take several blocks; in
        // mode 4 everything waits in the same group. The limit of 40 blocks ends the loop if the
        // queue never empties.
        for (int b = 0; b < 40 && r.block.getNumQueued() > 0; ++b)
            for (const auto& e : r.run ({}, triggers))
                out.push_back (e);

        EXPECT_EQ (r.block.getNumQueued(), 0);
        EXPECT_EQ ((int) out.size(), ScheduledMidiQueue::capacity);
        // The note-offs were queued last, so releasing in order puts each one after its note-ons.
        EXPECT_EQ (notesLeftOn (out), std::vector<int> {});
    }
}

} // namespace brivota::test
