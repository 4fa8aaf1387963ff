/*
 * Checks two things that MIDI transform blocks rest on: how raw message bytes are judged and read,
 * and how events move between a block's port buffers and its working buffers. The first half is
 * table driven and feeds byte lists to isValidMidiMessage() and MidiMessageView. The second half
 * runs StagingProbe, whose base class moves the events inside the block into midiPortBuffers
 * before processMidiMessages() is called. Whatever then sits in a port buffer, left by staging or
 * added by the probe, is that port's output.
 */
#include <gtest/gtest.h>

#include "MidiPorts.h"
#include "blocks/midi_transform/MidiMessageView.h"
#include "blocks/midi_transform/MidiTransformBlock.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

//==============================================================================
struct ValidityCase
{
    // Held as ints so that the tables can use plain literals; a braced list of juce::uint8 would
    // need the same values narrowed.
    std::vector<int> bytes;
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. A failing case then shows its bytes, not a raw dump of the object.
void PrintTo (const ValidityCase& c, std::ostream* os) { *os << ::testing::PrintToString (c.bytes); }

class ValidMessageTest : public ::testing::TestWithParam<ValidityCase> {};

TEST_P (ValidMessageTest, JudgesTheLengthAgainstTheFirstByte)
{
    const auto& c = GetParam();
    // Only the length and the first byte are passed on, so no case can depend on later bytes. The
    // check for an empty list is there because front() on an empty vector is undefined.
    EXPECT_EQ (isValidMidiMessage ((int) c.bytes.size(), c.bytes.empty() ? 0 : c.bytes.front()), c.expected);
}

// The rows pair a status with a right and a wrong length: 0xC0 passes with two bytes and fails
// with three, 0x90 passes with three and fails with one or two. Up to three bytes, a first byte
// below 0x80 fails. From four bytes on the first byte no longer matters, so 0x90 with four bytes
// passes.
INSTANTIATE_TEST_SUITE_P (Messages, ValidMessageTest, ::testing::Values (
    ValidityCase { { 0x90, 0x3C, 0x64 }, true },
    ValidityCase { { 0x90, 0x3C }, false },
    ValidityCase { { 0xC0, 0x05 }, true },
    ValidityCase { { 0xC0, 0x05, 0x00 }, false },
    ValidityCase { { 0xD3, 0x40 }, true },
    ValidityCase { { 0xB0, 0x07 }, false },
    ValidityCase { { 0xE0, 0x00, 0x40 }, true },
    ValidityCase { { 0xBF, 0x07, 0x7F }, true },
    ValidityCase { { 0xF8 }, true },
    ValidityCase { { 0xF0, 0x7E }, true },
    ValidityCase { { 0xF2, 0x01, 0x02 }, true },
    ValidityCase { { 0x3C, 0x64 }, false },
    ValidityCase { { 0x3C, 0x64, 0x10 }, false },
    ValidityCase { { 0x90 }, false },
    ValidityCase { { 0x01, 0x02, 0x03, 0x04 }, true },   // any four bytes
    ValidityCase { { 0x90, 0x3C, 0x64, 0x00 }, true },
    ValidityCase { { 0x80, 0x3C, 0x00 }, true }));

//==============================================================================
struct KindCase
{
    std::vector<int> bytes;
    // Channels count from 1 and are 0 for system messages: 0x9F gives 16, 0xF8 gives 0. A data
    // byte that the message does not have is expected as 0.
    int channel, data1, data2, velocity;
    bool noteOn, noteOff, noteMessage, channelMessage, systemMessage, machineControl;
};

void PrintTo (const KindCase& c, std::ostream* os) { *os << ::testing::PrintToString (c.bytes); }

class MessageKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P (MessageKindTest, ReadsFieldsAndKinds)
{
    const auto& c = GetParam();
    // The table's ints become the bytes that the view reads. The vector is a named local, so its
    // storage outlives the view built on it.
    const auto raw = std::vector<juce::uint8> (c.bytes.begin(), c.bytes.end());
    const MidiMessageView view (raw.data(), (int) raw.size());

    EXPECT_EQ (view.getStatus(), c.bytes.front());
    EXPECT_EQ (view.getChannel(), c.channel);
    EXPECT_EQ (view.getData1(), c.data1);
    EXPECT_EQ (view.getData2(), c.data2);
    EXPECT_EQ (view.getVelocity(), c.velocity);
    EXPECT_EQ (view.isNoteOn(), c.noteOn);
    EXPECT_EQ (view.isNoteOff(), c.noteOff);
    EXPECT_EQ (view.isNoteMessage(), c.noteMessage);
    EXPECT_EQ (view.isChannelMessage(), c.channelMessage);
    EXPECT_EQ (view.isSystemMessage(), c.systemMessage);
    EXPECT_EQ (view.isMidiMachineControl(), c.machineControl);
}

// A note-on with velocity 0 counts as a note-off, as the 0x9F row shows. Velocity is 0 for
// anything but a note, even where data2 is 99. Each of the last three rows changes one thing in
// the machine control row (the length, byte 1 or byte 3), and each change alone must clear the
// flag.
INSTANTIATE_TEST_SUITE_P (Messages, MessageKindTest, ::testing::Values (
    //      bytes                                  ch  d1   d2  vel  on     off    note   chan   sys    mmc
    KindCase { { 0x90, 60, 100 },                   1, 60, 100, 100, true,  false, true,  true,  false, false },
    KindCase { { 0x9F, 60, 0 },                    16, 60,   0,   0, false, true,  true,  true,  false, false },
    KindCase { { 0x85, 61, 64 },                    6, 61,  64,  64, false, true,  true,  true,  false, false },
    KindCase { { 0xB2, 7, 99 },                     3,  7,  99,   0, false, false, false, true,  false, false },
    KindCase { { 0xEF, 0, 64 },                    16,  0,  64,   0, false, false, false, true,  false, false },
    KindCase { { 0xC4, 12 },                        5, 12,   0,   0, false, false, false, true,  false, false },
    KindCase { { 0xF8 },                            0,  0,   0,   0, false, false, false, false, true,  false },
    KindCase { { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 }, 0, 0x7F, 0x7F, 0, false, false, false, false, true, true },
    KindCase { { 0xF0, 0x7F, 0x7F, 0x06, 0xF7 },    0, 0x7F, 0x7F, 0, false, false, false, false, true, false }, // 5 bytes: too short
    KindCase { { 0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7 }, 0, 0x7E, 0x7F, 0, false, false, false, false, true, false },
    KindCase { { 0xF0, 0x7F, 0x7F, 0x07, 0x02, 0xF7 }, 0, 0x7F, 0x7F, 0, false, false, false, false, true, false }));

TEST (MidiMessageView, ReadsAJuceMessageAndItsMetadataAlike)
{
    // The cast picks the overload that takes a velocity from 0 to 127. A plain int would be
    // ambiguous between that one and the float overload.
    const auto m = juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90);
    EXPECT_EQ (MidiMessageView (m).getChannel(), 3);
    EXPECT_EQ (MidiMessageView (m).getVelocity(), 90);

    juce::MidiBuffer buffer;
    buffer.addEvent (m, 5);
    for (const auto meta : buffer)
    {
        EXPECT_EQ (MidiMessageView (meta).getData1(), 64);
        EXPECT_TRUE (MidiMessageView (meta).isNoteOn());
    }
}

//==============================================================================
/** A two-port MIDI block that records what staging left in its working and port buffers and,
    when asked, passes its staged events through unchanged. */
class StagingProbe : public MidiTransformBlock
{
public:
    StagingProbe()
        : MidiTransformBlock ("Staging Probe", 2, { "In 1", "In 2" }, { "Out 1", "Out 2" }, { "In1", "In2" }, { "Out1", "Out2" })
    {
    }

    int getNumMidiInputPorts() const override  { return 2; }
    int getNumMidiOutputPorts() const override { return 2; }

    // Recording fills Events containers, which takes memory, so the allocation test has to turn it
    // off.
    bool record = true;
    bool passThrough = false;
    int calls = 0;
    // Snapshots of the latest recorded block, indexed by input port. They are replaced and not
    // appended to, so a test sees one block at a time.
    Events staged[2], leftInPort[2];

protected:
    // By now midiPortBuffers[i] holds the events inside the block and midi[i] holds those that
    // staging did not take. The probe writes only to midi[i], and only when passThrough is set;
    // otherwise the staged events go nowhere.
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override
    {
        ++calls;
        for (int i = 0; i < numPortsIn (midi, 2); ++i)
        {
            if (record)
            {
                // Both snapshots are taken before the pass-through below. Taken after it,
                // leftInPort would also contain the staged events and the two could not be told
                // apart.
                staged[i] = eventsOf (*midiPortBuffers[i]);
                leftInPort[i] = eventsOf (*midi[i]);
            }
            // addEvent() inserts by sample position, so events put back here fall into order among
            // those that stayed, such as one at -1 or at 600.
            if (passThrough)
                for (const auto meta : *midiPortBuffers[i])
                    midi[i]->addEvent (meta.data, meta.numBytes, meta.samplePosition);
        }
    }
};

struct StagingCase
{
    // Also becomes the suffix of the test's name, so it must be unique among the cases and contain
    // only letters, digits or underscores.
    const char* name;
    // The length of the processed block, which may be shorter than the 512 samples the probe is
    // prepared for.
    int numSamples;
    Events input;
    // The input events with 0 <= position < numSamples, in their input order; left holds all the
    // others.
    Events staged;
    Events left;
};

void PrintTo (const StagingCase& c, std::ostream* os) { *os << c.name; }

class StagingTest : public ::testing::TestWithParam<StagingCase> {};

// Both inputs get the same events, so a port that was skipped, or staged into its neighbour's
// buffer, shows up as a difference at one index.
TEST_P (StagingTest, MovesTheEventsInsideTheBlockAndLeavesTheRest)
{
    const auto& c = GetParam();
    StagingProbe block;
    block.prepareToPlay (48000.0, 512);
    PortBuffers ports (2);
    for (const auto& e : c.input)
    {
        ports.add (0, e);
        ports.add (1, e);
    }

    process (block, ports, c.numSamples);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (block.staged[i], c.staged) << "input " << i;
        EXPECT_EQ (block.leftInPort[i], c.left) << "input " << i;
        EXPECT_EQ (ports.get (i), c.left) << "output " << i; // what the probe did not touch leaves as output
    }
}

// Position -1 lies just before the block, which makes this the event for the lower bound of
// staging.
const Event cc { { 0xB0, 7, 100 }, -1 };

// The cases sit on the edges of the range. With 512 samples, position 511 is staged and 512 stays
// behind. With 0 samples the range is empty, so even position 0 stays in the port.
INSTANTIATE_TEST_SUITE_P (Cases, StagingTest, ::testing::Values (
    StagingCase { "Mixed", 512,
                  { cc, noteOn (1, 60, 100, 0), noteOn (1, 62, 90, 0), noteOff (1, 60, 0, 511),
                    noteOn (1, 64, 80, 512), noteOn (1, 65, 80, 600) },
                  { noteOn (1, 60, 100, 0), noteOn (1, 62, 90, 0), noteOff (1, 60, 0, 511) },
                  { cc, noteOn (1, 64, 80, 512), noteOn (1, 65, 80, 600) } },
    StagingCase { "AllInside", 64,
                  { noteOn (2, 1, 1, 3), { { 0xF8 }, 3 }, { { 0xF0, 1, 2, 3, 0xF7 }, 63 } },
                  { noteOn (2, 1, 1, 3), { { 0xF8 }, 3 }, { { 0xF0, 1, 2, 3, 0xF7 }, 63 } },
                  {} },
    StagingCase { "AllOutside", 64,
                  { cc, noteOn (1, 60, 1, 64) },
                  {},
                  { cc, noteOn (1, 60, 1, 64) } },
    StagingCase { "NoSamples", 0,
                  { noteOn (1, 60, 100, 0), noteOn (1, 61, 100, 5) },
                  {},
                  { noteOn (1, 60, 100, 0), noteOn (1, 61, 100, 5) } },
    StagingCase { "Empty", 512, {}, {}, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

// The second block offers nothing to stage, so staged[0] can only be empty if the event from the
// first block was cleared from the working buffer.
TEST (MidiTransformBlock, WorkingBuffersAreEmptiedEveryBlock)
{
    StagingProbe block;
    block.prepareToPlay (48000.0, 512);
    PortBuffers ports (2);
    ports.add (0, noteOn (1, 60, 100, 10));
    process (block, ports, 512);
    ASSERT_EQ (block.staged[0].size(), 1u);

    ports.clearAll();
    ports.add (0, noteOn (1, 60, 100, 600)); // outside: nothing to stage
    process (block, ports, 512);
    EXPECT_TRUE (block.staged[0].empty());
    EXPECT_TRUE (block.staged[1].empty());
}

TEST (MidiTransformBlock, FrameStampsInputsBeforeStagingAndOutputsAfterTheWork)
{
    StagingProbe block;
    block.record = false;
    block.prepareToPlay (48000.0, 512);
    PortBuffers ports (2);
    ports.add (1, noteOn (1, 60, 100, 10));

    process (block, ports, 512); // consumes input 2 and emits nothing
    // Staging has already taken the event out of the port by the time the probe runs, so the input
    // can only show activity if it was stamped earlier. Index 1 is the second input; the first one
    // got nothing and stays at 0.
    EXPECT_EQ (block.inputActivity.get (1), 100.0);
    EXPECT_EQ (block.inputActivity.get (0), 0.0);
    EXPECT_EQ (block.outputActivity.get (1), 0.0);

    block.passThrough = true;
    // No clearAll() is needed: the first block moved the earlier event out of the port and the
    // probe dropped it. The last check would find two events otherwise.
    ports.add (1, noteOn (1, 60, 100, 10));
    process (block, ports, 512);
    EXPECT_EQ (block.outputActivity.get (1), 100.0);
    EXPECT_EQ (block.outputActivity.get (0), 0.0);
    EXPECT_EQ (ports.get (1), (Events { noteOn (1, 60, 100, 10) }));
}

TEST (MidiTransformBlock, ProcessBlockWithOneBufferStagesOnlyThatPort)
{
    StagingProbe block;
    block.passThrough = true;
    block.prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 7);
    // No channels are needed for MIDI; the buffer carries just a length of 512 samples.
    juce::AudioBuffer<float> audio (0, 512);
    block.processBlock (audio, midi);

    EXPECT_EQ (block.calls, 1);
    // The caller's buffer serves as both input and output of the first port: the event is staged
    // out of it and then put back by the pass-through at the same position.
    EXPECT_EQ (eventsOf (midi), (Events { noteOn (1, 60, 100, 7) }));
    EXPECT_EQ (block.staged[0], (Events { noteOn (1, 60, 100, 7) }));
    EXPECT_TRUE (block.staged[1].empty());
}

TEST (MidiTransformBlock, StagingDoesNotAllocateOnceWarm)
{
    StagingProbe block;
    block.record = false;
    block.passThrough = true;
    block.prepareToPlay (48000.0, 512);
    PortBuffers ports (2);

    // Many events one block, few the next, some outside: the pattern that makes a shrinking
    // removal give its storage back and take it again.
    auto fill = [&ports] (int round)
    {
        ports.clearAll();
        const int count = round % 2 == 0 ? 60 : 2;
        // The events alternate between the ports, and the factor 37 keeps them from arriving in
        // time order: i = 12 lands at 444, but i = 14, the next one for the same port, lands at
        // 518 % 512 = 6.
        for (int i = 0; i < count; ++i)
            ports.add (i % 2, noteOn (1, 40 + i, 100, (i * 37) % 512));
        if (round % 3 == 0)
            ports.add (0, noteOff (1, 40, 0, 520));
        ports.add (1, cc);
    };

    // The fill pattern depends on round % 2 and round % 3, so it repeats every six rounds. Six
    // warm-up rounds therefore show the block every load that the counted rounds will bring.
    for (int round = 0; round < 6; ++round)
    {
        fill (round);
        process (block, ports, 512);
    }

    juce::AudioBuffer<float> audio (0, 512);
    int allocations = 0;
    for (int round = 0; round < 60; ++round)
    {
        fill (round);
        // Created after fill(), so that what the test itself allocates for its input is not
        // counted. The count is read before the counter goes out of scope.
        ScopedAllocationCounter counter;
        block.processPorts (audio, ports.getList(), {});
        allocations += counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
}

} // namespace
} // namespace brivota::test
