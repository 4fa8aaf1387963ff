// "MIDI Random Generator" in a real graph: a source on its trigger input, a recorder on each of
// its nine outputs.

#include <algorithm>
#include <random>
#include <set>
#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIRandomGenerator.h"
#include "blocks/midi_generators/RandomDraws.h"
#include "midi_generators/GeneratorGraph.h"
#include "midi_transform/MidiPorts.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<Bytes>;
using Block = MIDIRandomGenerator;

// Tests a block that answers a trigger, or a chance taken once per block, with one message on each
// wired output. Graph tests go through the RandomGraph fixture, while dense and seeded ones call
// the block by hand with DenseRun or HandRun, where buffer 0 is both the trigger input and output
// 0. The strictest check runs PlainGenerator, a slow model drawing from juce::Random, beside the
// block with the same seed. Both must spend their draws in the same order, because one draw too
// many or too few shifts all that follow.
void allRandomOffIn (Block& b)
{
    *b.isChanRand = false;
    *b.isData1Rand = false;
    *b.isData2Rand = false;
}

/** A block with every random switch off, run by hand over blocks of blockSize samples. */
struct DenseRun
{
    explicit DenseRun (int size) : blockSize (size), run (Block::numOutputs, size)
    {
        block.prepareToPlay (48000.0, blockSize);
        allRandomOffIn (block);
    }

    /** Triggers 0 to n - 1 on the input, the bytes of each from bytesOf (i), spread evenly over the block. */
    template <typename BytesOf>
    void addTriggers (int n, BytesOf bytesOf)
    {
        for (int i = 0; i < n; ++i)
        {
            const Bytes bytes = bytesOf (i);
            // Integer division keeps the positions rising and below blockSize. With 4,000 triggers
            // in 3 samples, triggers 0 to 1333 land at 0, 1334 to 2666 at 1 and the rest at 2.
            run.midi[0].addEvent (bytes.data(), (int) bytes.size(), i * blockSize / n);
        }
    }

    const int blockSize;
    Block block;
    HandRun run;
};

class RandomGraph : public GeneratorGraph
{
protected:
    Block& wire (int blockSize = 512)
    {
        // A cast to a reference throws if the identifier made another type, so a wrong
        // registration ends the test here and not at a later access.
        auto& block = dynamic_cast<Block&> (wireBlock (Block::getIdentifier(), blockSize));
        for (auto* o : outputs)
            o->keepWholeMessages();
        return block;
    }

    static void allRandomOff (Block& b) { allRandomOffIn (b); }

    /** Renders one block with these triggers at input 0. */
    void fire (const std::vector<std::pair<int, Bytes>>& triggers, int numSamples = 512)
    {
        send (triggers);
        renderOnce (numSamples);
    }

    /** Every output's messages of the last block. */
    std::vector<Messages> allOutputs (std::vector<std::vector<int>>* positions = nullptr) const
    {
        std::vector<Messages> all;
        for (int k = 0; k < Block::numOutputs; ++k)
        {
            std::vector<int> p;
            all.push_back (collected (k, &p));
            // Positions are appended, not replaced: pass an empty vector to get one entry per
            // output.
            if (positions != nullptr)
                positions->push_back (p);
        }
        return all;
    }
};

TEST_F (RandomGraph, TheBlockHasItsPortsParametersAndDescription)
{
    auto& block = wire();
    const auto d = block.getBlockDescription();
    EXPECT_EQ (d.name, "MIDI Random Generator");
    EXPECT_EQ (d.category, "MIDI Generator");
    EXPECT_TRUE (block.acceptsMidi());
    EXPECT_TRUE (block.producesMidi());
    EXPECT_FALSE (block.hasEditor());
    EXPECT_EQ (block.createEditor(), nullptr);

    EXPECT_EQ (block.getNumMidiInputPorts(), 1);
    EXPECT_EQ (block.getPortId (0, true), "TriggIn");
    EXPECT_EQ (block.getPortName (0, true), "Trigger signal");
    const juce::StringArray ids { "NoteOn", "NoteOff", "CC", "PC", "ChPress", "KeyPress", "PitchBend", "Cloned", "RndType" };
    const juce::StringArray labels { "Note On", "Note Off", "Control Change", "Program Change", "Channel Pressure",
                                     "Polyphonic Key Pressure", "Pitch Bend", "Same as input trigger", "Random message type" };
    ASSERT_EQ (block.getNumMidiOutputPorts(), 9);
    for (int k = 0; k < 9; ++k)
    {
        EXPECT_EQ (block.getPortId (k, false), ids[k]);
        EXPECT_EQ (block.getPortName (k, false), labels[k]);
    }

    juce::StringArray paramIds, names, defaults;
    for (auto* p : block.getParameters())
    {
        paramIds.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID);
        names.add (p->getName (100));
        defaults.add (p->getCurrentValueAsText());
    }
    EXPECT_EQ (paramIds, juce::StringArray ({ "useInputAsClock", "probability", "isChanRand", "chanNum",
                                              "isData1Rand", "data1Num", "isData2Rand", "data2Num" }));
    EXPECT_EQ (names, juce::StringArray ({ "Use MIDI input as trigger", "Probability of 1 message per second",
                                           "Use random MIDI channel", "Manual channel", "Use random data byte1",
                                           "Manual data byte1", "Use random data byte2", "Manual data byte2" }));
    EXPECT_TRUE (block.useInputAsClock->get());
    EXPECT_FLOAT_EQ (block.probability->get(), 0.1f);
    // With all three switches on by default, tests that expect fixed bytes must call allRandomOff
    // first.
    EXPECT_TRUE (block.isChanRand->get() && block.isData1Rand->get() && block.isData2Rand->get());
    EXPECT_EQ (block.chanNum->get(), 1);
    // The parameter counts channels from 1 to 16, while the status bytes checked elsewhere hold 0
    // to 15, so manual channel 10 shows up as a low nibble of 9.
    EXPECT_EQ (block.chanNum->getRange().getStart(), 1);
    EXPECT_EQ (block.chanNum->getRange().getEnd(), 16);
    EXPECT_EQ (block.data1Num->getRange().getEnd(), 127);
    EXPECT_EQ (block.data2Num->get(), 0);
}

TEST_F (RandomGraph, WithEveryRandomSwitchOffANoteOnTriggerGivesItsBytesOnEveryOutput)
{
    auto& block = wire();
    allRandomOff (block);
    fire ({ { 100, { 0x93, 0x40, 0x64 } } });

    const auto all = allOutputs();
    // The trigger's low nibble 3 and its two data bytes return under each output's own status.
    // Program change and channel pressure have a single data byte, so 0x64 is missing there.
    const std::vector<Messages> expected { { { 0x93, 0x40, 0x64 } }, { { 0x83, 0x40, 0x64 } }, { { 0xB3, 0x40, 0x64 } },
                                           { { 0xC3, 0x40 } }, { { 0xD3, 0x40 } }, { { 0xA3, 0x40, 0x64 } },
                                           { { 0xE3, 0x40, 0x64 } }, { { 0x93, 0x40, 0x64 } } };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (all[(size_t) k], expected[(size_t) k]) << "output " << k;

    // Output 8: a channel message of some type on channel 4, with its length.
    ASSERT_EQ (all[8].size(), 1u);
    const auto& m = all[8][0];
    // Maps statuses 0x80 to 0xE0 to 0 to 6. 0xC0 becomes 4 and 0xD0 becomes 5, the two kinds whose
    // messages end after one data byte. A system status would give 7 and fail the range check.
    const int type = (m[0] >> 4) - 8;
    ASSERT_GE (type, 0);
    ASSERT_LE (type, 6);
    EXPECT_EQ (m[0] & 0x0F, 3);
    EXPECT_EQ (m, type == 4 || type == 5 ? Bytes ({ m[0], 0x40 }) : Bytes ({ m[0], 0x40, 0x64 }));

    // The trigger itself goes nowhere.
    for (const auto& e : recorded (0))
        EXPECT_NE (e.position, 100) << "trigger passed through";
}

struct TriggerCase
{
    const char* name;
    Bytes trigger;
    // What the note-on output must send. It has three bytes even for a shorter trigger: a data
    // byte the trigger lacks counts as 0.
    Bytes noteOn;
    Messages cloned; // what "Cloned" sends: the trigger's kind with its own length, or nothing
};

void PrintTo (const TriggerCase& c, std::ostream* os) { *os << c.name; }

class RandomTriggerTest : public RandomGraph, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P (RandomTriggerTest, FixedBytesComeFromTheTriggerAndTheCloneKeepsItsKindsLength)
{
    const auto& c = GetParam();
    allRandomOff (wire());
    fire ({ { 0, c.trigger } });
    // With the switches off, only the position is still drawn, and it is not compared here. The
    // bytes can therefore be exact without setting a seed.
    EXPECT_EQ (collected (Block::noteOnOut), Messages { c.noteOn });
    EXPECT_EQ (collected (Block::clonedOut), c.cloned);
}

// The program change 0xC5 0x10 shows both rules: its channel nibble 5 and data byte 0x10 make the
// note on 0x95 0x10 0x00 with the missing byte as 0, while the clone stays two bytes long.
INSTANTIATE_TEST_SUITE_P (Triggers, RandomTriggerTest, ::testing::Values (
    // A two-byte kind goes out with two bytes: a third would read as a running-status message.
    TriggerCase { "programChange", { 0xC5, 0x10 }, { 0x95, 0x10, 0x00 }, { { 0xC5, 0x10 } } },
    TriggerCase { "channelPressure", { 0xD3, 0x22 }, { 0x93, 0x22, 0x00 }, { { 0xD3, 0x22 } } },
    TriggerCase { "controller", { 0xB2, 0x07, 0x7F }, { 0x92, 0x07, 0x7F }, { { 0xB2, 0x07, 0x7F } } },
    TriggerCase { "keyPressure", { 0xAF, 0x3C, 0x01 }, { 0x9F, 0x3C, 0x01 }, { { 0xAF, 0x3C, 0x01 } } },
    TriggerCase { "pitchBend", { 0xE0, 0x00, 0x40 }, { 0x90, 0x00, 0x40 }, { { 0xE0, 0x00, 0x40 } } },
    // A system message has no channel (channel 1) and no channel kind to clone: a SysEx start
    // that never ends would hold a receiving device, so nothing goes out.
    TriggerCase { "clock", { 0xF8 }, { 0x90, 0x00, 0x00 }, {} },
    TriggerCase { "songSelect", { 0xF3, 0x05 }, { 0x90, 0x05, 0x00 }, {} },
    // The end of a SysEx is no data byte: only its seven low bits count.
    TriggerCase { "shortSysEx", { 0xF0, 0xF7 }, { 0x90, 0x77, 0x00 }, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (RandomGraph, EveryTriggerFiresOnceOnEachOutputAtPositionsBeforeTheLastSample)
{
    // Sizes 1 to 3 are the edge cases of the position range: 1 and 2 leave only position 0, and 3
    // leaves 0 and 1.
    for (const int blockSize : { 1, 2, 3, 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        wire (blockSize);
        std::vector<std::pair<int, Bytes>> triggers;
        // The modulo keeps all 40 triggers inside short blocks, where many then share a position.
        // In a 3-sample block the triggers go to 0, 1, 2, 0 and so on.
        for (int i = 0; i < 40; ++i)
            triggers.push_back ({ i % blockSize, { 0x90, 60, 100 } });
        fire (triggers, blockSize);

        std::vector<std::vector<int>> positions;
        const auto all = allOutputs (&positions);
        std::set<int> seen;
        for (int k = 0; k < Block::numOutputs; ++k)
        {
            EXPECT_EQ (all[(size_t) k].size(), 40u) << "output " << k;
            for (size_t i = 0; i < positions[(size_t) k].size(); ++i)
            {
                const int p = positions[(size_t) k][i];
                // The last sample is not used: 512 samples give 0 to 510. A one-sample block would
                // give -1 here, so the limit is held at 0.
                EXPECT_LE (p, juce::jmax (0, blockSize - 2));
                EXPECT_GE (p, 0);
                if (i > 0)
                {
                    EXPECT_GE (p, positions[(size_t) k][i - 1]) << "output " << k << " out of order";
                }
                seen.insert (p);
            }
        }
        // Positions are drawn: a block long enough shows many of them.
        if (blockSize >= 64)
        {
            // 40 triggers on nine outputs make 360 draws. Even 64 samples offer 63 positions, so
            // more than 20 different ones is a modest demand that a fixed position would fail.
            EXPECT_GT (seen.size(), 20u);
        }

        // Statuses of outputs 0 to 6 are their type on a random channel.
        const juce::uint8 types[] { 0x90, 0x80, 0xB0, 0xC0, 0xD0, 0xA0, 0xE0 };
        for (int k = 0; k < 7; ++k)
            for (const auto& m : all[(size_t) k])
            {
                EXPECT_EQ (m[0] & 0xF0, types[k]);
                // Outputs 3 and 4 are program change and channel pressure, two bytes long.
                EXPECT_EQ (m.size(), k == 3 || k == 4 ? 2u : 3u);
                EXPECT_LT (m[1], 0x80);
            }

        // The next pass wires a new graph. Without this, sources[0] and the output indices would
        // still mean the entries of the pass before.
        graph.clear();
        sources.clear();
        outputs.clear();
    }
}

TEST_F (RandomGraph, RandomBytesCoverTheirRanges)
{
    wire();
    std::vector<std::pair<int, Bytes>> triggers;
    // One trigger per sample, all within the 512-sample block, gives 400 draws for each value.
    for (int i = 0; i < 400; ++i)
        triggers.push_back ({ i, { 0x90, 60, 100 } });
    fire (triggers);

    std::set<int> channels, data1, data2, types;
    for (const auto& m : collected (Block::noteOnOut))
    {
        channels.insert (m[0] & 0x0F);
        data1.insert (m[1]);
        data2.insert (m[2]);
    }
    for (const auto& m : collected (Block::randomTypeOut))
        types.insert (m[0] >> 4);
    EXPECT_EQ (channels.size(), 16u);
    // 400 draws from 128 values show about 122 different ones on average, so 100 leaves room for
    // chance and still catches a range cut short. The 16 channels are few enough to ask for all of
    // them.
    EXPECT_GT (data1.size(), 100u);
    EXPECT_GT (data2.size(), 100u);
    // The high nibbles of the seven channel kinds. 15, a system status, must not turn up.
    EXPECT_EQ (types, (std::set<int> { 8, 9, 10, 11, 12, 13, 14 }));
}

TEST_F (RandomGraph, AtOnePositionMessagesLeaveInTriggerOrder)
{
    // A block of two samples leaves position 0 as the only choice, so the three messages meet
    // there and their order no longer depends on what was drawn.
    auto& block = wire (2);
    allRandomOff (block);
    fire ({ { 0, { 0x90, 1, 1 } }, { 0, { 0x91, 2, 2 } }, { 1, { 0x92, 3, 3 } } }, 2);
    EXPECT_EQ (collected (Block::noteOffOut), (Messages { { 0x80, 1, 1 }, { 0x81, 2, 2 }, { 0x82, 3, 3 } }));
    EXPECT_EQ (collected (Block::clonedOut), (Messages { { 0x90, 1, 1 }, { 0x91, 2, 2 }, { 0x92, 3, 3 } }));
}

struct DrawCase
{
    const char* name;
    // Which of the three values are drawn. A value that is off comes from its manual parameter,
    // since the test passes no trigger.
    bool channel, data1, data2;
};

void PrintTo (const DrawCase& c, std::ostream* os) { *os << c.name; }

class RandomDrawTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P (RandomDrawTest, OnlyTheSwitchesThatAreOnDrawInTheOrderChannelData1Data2)
{
    const auto& c = GetParam();
    Block block;
    *block.isChanRand = c.channel;
    *block.isData1Rand = c.data1;
    *block.isData2Rand = c.data2;
    *block.chanNum = 7;
    *block.data1Num = 11;
    *block.data2Num = 22;

    for (const juce::int64 seed : { 1, 42, 123456789 })
    {
        block.setSeed (seed);
        // A second generator with the block's seed predicts its draws. The three lines below must
        // ask in the block's order: with the channel off, the first number belongs to data byte 1.
        juce::Random same (seed);
        // The manual channel 7 is 6 in the zero-based form chooseMessageBytes returns.
        const int channel = c.channel ? same.nextInt (16) : 6;
        const int data1 = c.data1 ? same.nextInt (128) : 11;
        const int data2 = c.data2 ? same.nextInt (128) : 22;

        const auto m = block.chooseMessageBytes (nullptr);
        EXPECT_EQ (m.channel, channel);
        EXPECT_EQ (m.data1, data1);
        EXPECT_EQ (m.data2, data2);
        // The next draw of both sources is the same: no draw was spent on a switch that is off.
        EXPECT_EQ (block.chooseMessageBytes (nullptr).channel, c.channel ? same.nextInt (16) : 6);
    }
}

INSTANTIATE_TEST_SUITE_P (Switches, RandomDrawTest, ::testing::Values (
    DrawCase { "none", false, false, false }, DrawCase { "channel", true, false, false },
    DrawCase { "data1", false, true, false }, DrawCase { "data2", false, false, true },
    DrawCase { "channelAndData2", true, false, true }, DrawCase { "all", true, true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (RandomDraws, ColumnsHoldJuceRandomsSequenceRowAfterRow)
{
    // Takes one after the other, of rows of several widths (a width met again reuses its
    // steps), from seeds at both ends of the 48 bits and a negative one: every draw, read
    // row after row, is juce::Random's, and so is the seed left after each take.
    struct Take
    {
        int rows, width;
    };
    const Take takes[] { { 1, 1 }, { 64, 37 }, { 13, 37 }, { 64, 1 }, { 2, 5 }, { 64, 37 }, { 1, 37 }, { 40, 9 } };
    // Powers of two, other sizes, 1 (which leaves only 0) and the largest int. The limit changes
    // with each draw because one raw number must give juce::Random's result whatever range it is
    // scaled to.
    const int limits[] { 16, 128, 63, 7, 1, 1000000, 2147483647 };
    // Longer than the largest take, so each column ends in at least three cells that must stay
    // untouched.
    constexpr int stride = RandomDraws::maxRows + 3;

    for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 42, (juce::int64) 0xFFFFFFFFFFFF, (juce::int64) -5 })
    {
        SCOPED_TRACE (seed);
        juce::Random reference (seed);
        RandomDraws draws (seed);
        int drawn = 0;
        for (const auto& t : takes)
        {
            // The marker value tells cells that were written from those that were not.
            std::vector<juce::uint32> columns ((size_t) (stride * t.width), 0xDEADBEEF);
            draws.takeColumns (columns.data(), stride, t.rows, t.width);
            // Memory runs down the columns, but the sequence runs along the rows. In the take of 2
            // rows by 5, draw 1 lies at index stride (row 0, column 1) and draw 5 at index 1 (row
            // 1, column 0).
            for (int r = 0; r < t.rows; ++r)
                for (int c = 0; c < t.width; ++c, ++drawn)
                {
                    // drawn goes on across the takes, so the limits do not start again at the same
                    // place in each one.
                    const int limit = limits[(size_t) drawn % std::size (limits)];
                    ASSERT_EQ (RandomDraws::scale (columns[(size_t) (c * stride + r)], limit), reference.nextInt (limit))
                        << "draw " << drawn << " (row " << r << ", column " << c << " of " << t.rows << " x " << t.width << ")";
                }
            // Nothing past a column's rows is touched.
            for (int c = 0; c < t.width; ++c)
                for (int r = t.rows; r < stride; ++r)
                    ASSERT_EQ (columns[(size_t) (c * stride + r)], 0xDEADBEEF);
            // Compared in 48 bits, the width of the state juce::Random steps through. Checking
            // after each take shows which size of take left the sequence.
            ASSERT_EQ (draws.getSeed(), reference.getSeed() & 0xFFFFFFFFFFFF) << "after draw " << drawn;
        }
        // A juce::Random set to the seed left goes on with the same numbers.
        juce::Random next (draws.getSeed());
        EXPECT_EQ (next.nextInt (1000), reference.nextInt (1000));
    }
}

TEST_F (RandomGraph, RateModeAtProbabilityOneFiresInAboutOnePercentOf512SampleBlocks)
{
    auto& block = wire();
    *block.useInputAsClock = false;
    *block.probability = 1.0f;
    // A trigger waits in the input of each block. Rate mode must ignore it: it may neither add a
    // firing nor give the clone output something to copy.
    sources[0]->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    sources[0]->keepScheduled = true;

    // 512 / 48000 = 1.07 % of the blocks; 20000 blocks give 213 on average, sd 14.6.
    constexpr int blocks = 20000;
    int firings = 0;
    for (int b = 0; b < blocks; ++b)
    {
        renderOnce();
        const auto noteOns = collected (Block::noteOnOut).size();
        ASSERT_LE (noteOns, 1u) << "more than one firing in a block";
        firings += (int) noteOns;
        ASSERT_TRUE (collected (Block::clonedOut).empty()) << "output 7 sent without a trigger";
        // One firing reaches all outputs except the clone, so their counts must agree block by
        // block.
        for (int k : { 1, 2, 3, 4, 5, 6, 8 })
            ASSERT_EQ (collected (k).size(), noteOns) << "output " << k;
    }
    // Both bounds lie about five standard deviations from the average, far enough that chance
    // alone hardly ever fails the test.
    EXPECT_GT (firings, 140);
    EXPECT_LT (firings, 290);

    // Probability 0 never fires, whatever arrives at the input.
    *block.probability = 0.0f;
    for (int b = 0; b < 2000; ++b)
    {
        renderOnce();
        ASSERT_TRUE (collected (Block::noteOnOut).empty());
    }
}

TEST_F (RandomGraph, RateModeWithAManualChannelSendsEverythingOnIt)
{
    auto& block = wire();
    *block.useInputAsClock = false;
    *block.probability = 1.0f;
    *block.isChanRand = false;
    *block.chanNum = 10;

    int firings = 0;
    // 3,000 blocks give 32 firings on average. The loop stops after five, and the limit keeps a
    // block that does not fire from running for ever.
    for (int b = 0; b < 3000 && firings < 5; ++b)
    {
        renderOnce();
        for (int k = 0; k < Block::numOutputs; ++k)
            for (const auto& m : collected (k))
                EXPECT_EQ (m[0] & 0x0F, 9) << "output " << k;
        firings += (int) collected (Block::noteOnOut).size();
    }
    // Blocks without a firing check nothing above, so this makes sure that messages were really
    // seen.
    EXPECT_GE (firings, 5);
}

TEST (MIDIRandomGenerator, AnEmptyBlockReturnsAtOnce)
{
    // No position to draw in a block of no samples: nothing is made, in either mode.
    for (const bool triggered : { true, false })
    {
        Block block;
        *block.useInputAsClock = triggered;
        *block.probability = 1.0f;
        block.prepareToPlay (48000.0, 512);
        HandRun run (Block::numOutputs, 0);
        run.midi[0].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        run.process (block);
        // Starts at 1 because buffer 0 holds the input event and is judged on its own below.
        for (int k = 1; k < Block::numOutputs; ++k)
            EXPECT_TRUE (run.midi[k].isEmpty()) << "output " << k;
        // The trigger lies outside the empty block: it stays where it was, alone.
        EXPECT_EQ (run.midi[0].getNumEvents(), 1);
    }
}

TEST (MIDIRandomGenerator, OutputsWithoutAWireGetNothing)
{
    Block block;
    block.prepareToPlay (48000.0, 512);
    // Bit k stands for output k.
    block.setWiredMidiOutputs ((1u << Block::noteOnOut) | (1u << Block::randomTypeOut));
    HandRun run (Block::numOutputs, 512);
    for (int i = 0; i < 10; ++i)
        run.midi[0].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i);
    run.process (block);
    // This buffer also brought the ten triggers in. Ten events, not twenty, means that they were
    // taken out and replaced by the note ons.
    EXPECT_EQ (run.midi[Block::noteOnOut].getNumEvents(), 10);
    EXPECT_EQ (run.midi[Block::randomTypeOut].getNumEvents(), 10);
    for (int k = 1; k < Block::randomTypeOut; ++k)
        EXPECT_TRUE (run.midi[k].isEmpty()) << "output " << k;
}

TEST_F (RandomGraph, FiringAllocatesNothing)
{
    wire();
    for (int i = 0; i < 100; ++i)
        sources[0]->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i * 5);
    sources[0]->keepScheduled = true;
    renderOnce();
    // Makes sure the triggers fire, since a block doing nothing would allocate nothing either. The
    // block rendered before it also keeps start-up allocations out of the count.
    ASSERT_EQ (collected (Block::noteOnOut).size(), 100u);
    EXPECT_EQ (allocationsWhileRendering (20), 0);
}

TEST (MIDIRandomGenerator, ADenseBlockFillsEveryOutputInOrderAndCutsWhatDoesNotFitWithoutAllocating)
{
    // Program changes as triggers, each carrying its number in its data byte: a 64-sample
    // block of 6,000 of them (the most two-byte messages an input holds is 6,144). The
    // three-byte outputs hold 5,461 messages: the rest are cut and counted, never allocated for.
    constexpr int triggers = 6000;
    DenseRun dense (64);
    auto& block = dense.block;
    auto& run = dense.run;

    // The second round runs on buffers that have already been filled and cleared, so a reserve
    // lost in the first would show as an allocation or a different count.
    for (int round = 0; round < 2; ++round)
    {
        for (int k = 0; k < Block::numOutputs; ++k)
            run.midi[k].clear();
        dense.addTriggers (triggers, [] (int i) { return Bytes { 0xC0, (juce::uint8) (i % 128) }; });

        // The dropped count goes on rising over rounds and tests, so only the difference is
        // compared.
        const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
        int allocations = 0;
        {
            // The counter lives in its own scope around process() and is read before it ends, so
            // allocations made by the checks do not count.
            ScopedAllocationCounter counter;
            run.process (block);
            allocations = counter.getCount();
        }
        EXPECT_EQ (allocations, 0);

        const int fitting = MidiBufferTools::eventsInReserve (3);
        juce::int64 expectedDropped = 0;
        for (int k = 0; k < Block::numOutputs; ++k)
        {
            SCOPED_TRACE ("output " + std::to_string (k));
            const auto events = eventsOf (run.midi[k]);
            for (size_t i = 1; i < events.size(); ++i)
                ASSERT_LE (events[i - 1].position, events[i].position);

            // The triggers are program changes, so their clones have two bytes as well and share
            // the fate of the program change and channel pressure outputs.
            if (k == Block::clonedOut || k == Block::programOut || k == Block::channelPressureOut)
            {
                // Two-byte messages all fit.
                EXPECT_EQ ((int) events.size(), triggers);
            }
            else if (k != Block::randomTypeOut)
            {
                EXPECT_EQ ((int) events.size(), fitting);
                // 6,000 - 5,461 = 539 messages are cut on each of the five outputs with three-byte
                // messages.
                expectedDropped += triggers - fitting;
            }
            else
            {
                // A random mix of two- and three-byte messages: as many as the reserve holds.
                int bytes = 0;
                for (auto& e : events)
                    bytes += MidiBufferTools::recordHeaderBytes + (int) e.bytes.size();
                EXPECT_LE (bytes, MidiBufferTools::reservedBytes);
                // Not even one more three-byte message would have fitted, so nothing was cut while
                // there was room for it.
                EXPECT_GT (bytes + MidiBufferTools::recordHeaderBytes + 3, MidiBufferTools::reservedBytes);
                expectedDropped += triggers - (int) events.size();
            }
        }
        EXPECT_EQ (MidiBufferTools::getNumDroppedEvents() - droppedBefore, expectedDropped);
    }
}

TEST (MIDIRandomGenerator, ManyTriggersAtOnePositionLeaveInTriggerOrderOnEveryOutput)
{
    // 4,000 triggers in a 3-sample block: only positions 0 and 1 can be drawn, so thousands of
    // messages share each; every output keeps them in the order of their triggers.
    constexpr int blockSize = 3, triggers = 4000;
    DenseRun dense (blockSize);
    auto& run = dense.run;
    // The trigger's number is split over the data bytes in base 128: trigger 300 carries 2 and 44,
    // and 2 * 128 + 44 gives it back below. The largest, 3999, carries 31 and 31, both within
    // seven bits.
    dense.addTriggers (triggers, [] (int i) { return Bytes { 0x90, (juce::uint8) (i / 128), (juce::uint8) (i % 128) }; });
    run.process (dense.block);

    for (int k = 0; k < Block::numOutputs; ++k)
    {
        SCOPED_TRACE ("output " + std::to_string (k));
        const auto events = eventsOf (run.midi[k]);
        // 4,000 is below the 5,461 three-byte messages a buffer holds, so nothing may be missing.
        ASSERT_EQ ((int) events.size(), triggers);
        // One entry per position, since order is promised only among messages that share one.
        // Starting at -1 lets trigger 0 pass the comparison.
        std::vector<int> lastAt (blockSize, -1);
        std::set<int> seen;
        for (auto& e : events)
        {
            ASSERT_GE (e.bytes.size(), 2u);
            const int index = e.bytes[1] * 128 + (e.bytes.size() > 2 ? e.bytes[2] : 0);
            ASSERT_LT (e.position, blockSize - 1);
            // A two-byte message keeps only the upper half of the number, which 128 triggers in a
            // row share, so it cannot prove an order.
            if (e.bytes.size() > 2)
            {
                EXPECT_GT (index, lastAt[(size_t) e.position]) << "at " << e.position;
                lastAt[(size_t) e.position] = index;
                seen.insert (index);
            }
        }
        // Left out are the outputs whose messages are short and the one that mixes lengths. The
        // others must show each trigger's number once.
        if (k != Block::programOut && k != Block::channelPressureOut && k != Block::randomTypeOut)
        {
            EXPECT_EQ ((int) seen.size(), triggers);
        }
    }
}

/** The block's output worked out the plain way: one juce::Random draw at a time, message
    after message, each output sorted by position at the end (a stable sort: at one position
    the messages keep their firing order, after what the buffer held there). */
struct PlainGenerator
{
    struct Switches
    {
        bool channel, data1, data2;
    };

    explicit PlainGenerator (juce::int64 seed) : random (seed) {}

    /** One block: the expected content of every output buffer, from what each held before
        the block's messages (output 0: the input's events outside the block) and the
        triggers (the input's events inside it, in order). */
    std::vector<Events> block (const std::vector<Events>& held, const Events& triggers, bool triggered,
                               double chance, Switches s, const int manual[3], juce::uint32 wired, int numSamples)
    {
        // The number of positions to draw from: 511 for 512 samples, giving 0 to 510. The minimum
        // of 1 keeps a one-sample block at position 0.
        const int positions = std::max (1, numSamples - 1);
        std::vector<Events> added ((size_t) Block::numOutputs);
        // Bytes still free in each buffer once its held events are counted. Each message takes its
        // record header and its own bytes from this.
        std::vector<int> room ((size_t) Block::numOutputs, 0);
        for (int k = 0; k < Block::numOutputs; ++k)
        {
            int bytes = 0;
            for (auto& e : held[(size_t) k])
                bytes += MidiBufferTools::recordHeaderBytes + (int) e.bytes.size();
            room[(size_t) k] = std::max (0, MidiBufferTools::reservedBytes - bytes);
        }

        // One firing goes through the wired outputs in order of their index. Each spends its draws
        // as channel, data 1, data 2, then the type on the last output only, then the position.
        // This order is what the block has to reproduce.
        const auto fire = [&] (const Event* trigger)
        {
            int fixed[3] { manual[0], manual[1], manual[2] };
            int cloneStatus = 0;
            if (trigger != nullptr)
            {
                const auto& b = trigger->bytes;
                // A data byte the trigger does not have is 0, and a byte with its top bit set is
                // cut to seven bits.
                const auto byte = [&b] (size_t i) { return i < b.size() ? (b[i] & 0x7F) : 0; };
                // System messages, from 0xF0 up, carry no channel in their low nibble, so they
                // count as channel 0 here.
                fixed[0] = ! b.empty() && b[0] < 0xF0 ? (b[0] & 0x0F) : 0;
                fixed[1] = byte (1);
                fixed[2] = byte (2);
                if (! b.empty() && b[0] >= 0x80 && b[0] < 0xF0)
                    cloneStatus = b[0] & 0xF0;
            }

            const int typed[] { 0x90, 0x80, 0xB0, 0xC0, 0xD0, 0xA0, 0xE0 };
            for (int k = 0; k < Block::numOutputs; ++k)
            {
                // An output without a wire skips its draws too, so the wiring changes the numbers
                // the later outputs get.
                if ((wired & (1u << k)) == 0)
                    continue;
                const int channel = s.channel ? random.nextInt (16) : fixed[0];
                const int data1 = s.data1 ? random.nextInt (128) : fixed[1];
                const int data2 = s.data2 ? random.nextInt (128) : fixed[2];
                int status = 0;
                if (k < Block::clonedOut)
                    status = typed[k];
                else if (k == Block::clonedOut)
                    status = cloneStatus;
                else
                    status = 0x80 + 16 * random.nextInt (7);
                // Drawn before it is known whether anything is sent. A clone of a clock message
                // sends nothing and still uses up its position; leaving earlier would shift all
                // later draws.
                const int position = random.nextInt (positions);
                if (status == 0)
                    continue;

                Event e { { status | channel, data1 }, position };
                // The mask makes 0xC0 and 0xD0 equal, the two kinds without a second data byte.
                if ((status & 0xE0) != 0xC0)
                    e.bytes.push_back (data2);
                const int bytes = MidiBufferTools::recordHeaderBytes + (int) e.bytes.size();
                // A message that does not fit is dropped after its draws. Later ones are still
                // tried, since a two-byte message may fit where a three-byte one did not.
                if (room[(size_t) k] < bytes)
                    continue;
                room[(size_t) k] -= bytes;
                added[(size_t) k].push_back (e);
            }
        };

        // Rate mode spends one draw per block on the decision, whether it fires or not. The draw
        // becomes a fraction from 0 up to but not including 1. The comparison is strict, so a
        // chance of 0 does not fire even on a draw of 0, and a chance of 1 or more fires in each
        // block.
        if (triggered)
        {
            for (auto& t : triggers)
                fire (&t);
        }
        else if (chance > (double) (juce::uint32) random.nextInt() / 4294967296.0)
        {
            fire (nullptr);
        }

        std::vector<Events> result ((size_t) Block::numOutputs);
        for (int k = 0; k < Block::numOutputs; ++k)
        {
            auto mine = added[(size_t) k];
            // Sorting comes after all the draws, because positions are drawn in firing order and
            // not in time order.
            std::stable_sort (mine.begin(), mine.end(), [] (const Event& a, const Event& b) { return a.position < b.position; });
            auto& out = result[(size_t) k];
            const auto& before = held[(size_t) k];
            size_t h = 0;
            for (auto& e : mine)
            {
                // The <= lets an event already held at the same position go before the new ones.
                while (h < before.size() && before[h].position <= e.position)
                    out.push_back (before[h++]);
                out.push_back (e);
            }
            // What lies after the last new message follows unchanged. For output 0 this includes
            // the events beyond the block.
            out.insert (out.end(), before.begin() + (std::ptrdiff_t) h, before.end());
        }
        return result;
    }

    // Lives as long as the generator, so a later block carries on where the one before it stopped.
    // The test also reads it at the end.
    juce::Random random;
};

struct SequenceCase
{
    const char* name;
    // The size processed and the size given to prepareToPlay, kept apart so that a case can
    // process more samples than were announced.
    int blockSize, preparedSize;
    std::vector<int> triggersPerBlock;   // one entry per block, in turn
    std::vector<int> switchesPerBlock;   // bit 2 channel, bit 1 data 1, bit 0 data 2; cycled over the blocks
    juce::uint32 wired;
    int heldPerOutput;                   // events each buffer holds before the block (output 0: beyond the block)
    bool triggered = true;
    double sampleRate = 48000.0;
    float probability = 0.1f;
    bool twoByteTriggers = false;        // so that an input of 6,000 fits its buffer
    bool heldBeforeTheBlock = false;     // output 0's events lie before the block, not beyond it
};

void PrintTo (const SequenceCase& c, std::ostream* os) { *os << c.name; }

class RandomSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P (RandomSequenceTest, ASeedGivesTheMessagesOfOneDrawAfterTheOtherBlockAfterBlock)
{
    const auto& c = GetParam();
    constexpr juce::int64 seed = 0x2F5A17C3;
    Block block;
    block.prepareToPlay (c.sampleRate, c.preparedSize);
    block.setSeed (seed);
    block.setWiredMidiOutputs (c.wired);
    *block.useInputAsClock = c.triggered;
    *block.probability = c.probability;
    *block.chanNum = 5;
    *block.data1Num = 33;
    *block.data2Num = 77;
    // The same values the parameters get above, with channel 5 written as 4 because the model
    // counts channels from 0.
    const int manual[3] { 4, 33, 77 };

    PlainGenerator plain (seed);
    // A separate generator with a fixed seed makes the triggers, so a failing case repeats exactly
    // and the draws under test are not touched.
    std::mt19937 make (7);
    HandRun run (Block::numOutputs, c.blockSize);
    const int n = c.blockSize;

    for (size_t b = 0; b < c.triggersPerBlock.size(); ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        // The switch settings are used in rotation. With { 7, 0, 3 }, block 4 takes entry 1 and
        // draws only types and positions, while a 5 would mean channel and data 2.
        const int switches = c.switchesPerBlock[b % c.switchesPerBlock.size()];
        const PlainGenerator::Switches s { (switches & 4) != 0, (switches & 2) != 0, (switches & 1) != 0 };
        *block.isChanRand = s.channel;
        *block.isData1Rand = s.data1;
        *block.isData2Rand = s.data2;

        // Triggers of every kind (two-byte ones, clocks, short SysEx) spread over the block,
        // many at each position when dense.
        Events triggers;
        const int count = c.triggersPerBlock[b];
        for (int i = 0; i < count; ++i)
        {
            const int channel = (int) (make() % 16), d1 = (int) (make() % 128), d2 = (int) (make() % 128);
            std::vector<int> bytes;
            // A case with two-byte triggers keeps to the first two kinds. Otherwise 7 and 8 both
            // fall to the default, which makes note ons twice as frequent as the other kinds.
            switch (make() % (c.twoByteTriggers ? 2 : 9))
            {
                case 0:  bytes = { 0xC0 | channel, d1 }; break;
                case 1:  bytes = { 0xD0 | channel, d1 }; break;
                case 2:  bytes = { 0xF8 }; break;
                case 3:  bytes = { 0xF0, 0x7E, d1, 0xF7 }; break;
                case 4:  bytes = { 0xB0 | channel, d1, d2 }; break;
                case 5:  bytes = { 0xE0 | channel, d1, d2 }; break;
                case 6:  bytes = { 0x80 | channel, d1, d2 }; break;
                default: bytes = { 0x90 | channel, d1, d2 }; break;
            }
            // Rising positions below n: 4,000 triggers in 64 samples put 62 or 63 on each.
            // Multiplying in 64 bits keeps i * n from overflowing.
            triggers.push_back ({ bytes, (int) ((juce::int64) i * n / std::max (1, count)) });
        }

        std::vector<Events> held ((size_t) Block::numOutputs);
        for (int k = 0; k < Block::numOutputs; ++k)
        {
            run.midi[k].clear();
            for (int i = 0; i < c.heldPerOutput; ++i)
            {
                // Output 0 is the input's buffer: what it holds outside the block stays there.
                const int outside = c.heldBeforeTheBlock ? -1 - i : n + i;
                // The factor 7 scatters the held events over the block, so new messages have to be
                // merged among them: in 64 samples, event 10 sits at 70 % 64 = 6. They come out
                // unsorted, hence the sort below.
                const int position = k == 0 ? outside : (i * 7) % std::max (1, n);
                held[(size_t) k].push_back ({ { 0xF8 }, position });
            }
            std::stable_sort (held[(size_t) k].begin(), held[(size_t) k].end(),
                              [] (const Event& x, const Event& y) { return x.position < y.position; });
            for (auto& e : held[(size_t) k])
                addEvent (run.midi[k], e);
        }
        for (auto& t : triggers)
            addRawEvent (run.midi[0], t);

        // The chance is the probability per second times the block's length in seconds. For
        // "rateMode" that is 512 * 0.7 / 1000 = 0.3584, about 21 of its 60 blocks. The triggers
        // are not part of held, so even there the input's events inside the block must be gone
        // afterwards.
        const auto expected = plain.block (held, triggers, c.triggered, n * (double) c.probability / c.sampleRate,
                                           s, manual, c.wired, n);
        run.process (block);
        for (int k = 0; k < Block::numOutputs; ++k)
            ASSERT_EQ (eventsOf (run.midi[k]), expected[(size_t) k]) << "output " << k;
    }

    // Both sources stand at the same place after the last block.
    *block.isChanRand = true;
    // The next numbers agree only if block and model spent equally many draws. This also catches a
    // surplus draw after the last message, which no compared buffer would show.
    EXPECT_EQ (block.chooseMessageBytes (nullptr).channel, plain.random.nextInt (16));
}

// Nine outputs give 511, bits 0 to 8 set.
constexpr juce::uint32 allOutputs = (1u << Block::numOutputs) - 1;

// The trigger counts matter most here: 63, 64, 65 and 511, 512, 513 lie on both sides of a limit,
// and { 100, 0, 5 } puts an empty block between two busy ones. The parentheses in the last case
// make 60 blocks of two triggers, where braces would make two blocks of 60 and 2.
INSTANTIATE_TEST_SUITE_P (Cases, RandomSequenceTest, ::testing::Values (
    SequenceCase { "oneSample", 1, 1, { 1, 40, 3 }, { 7 }, allOutputs, 0 },
    SequenceCase { "twoSamples", 2, 2, { 100, 0, 5 }, { 7, 0 }, allOutputs, 2 },
    SequenceCase { "aroundBatchAndChunkEnds", 64, 64, { 1, 63, 64, 65, 129, 511, 512, 513, 700 }, { 7, 5, 2, 0, 1, 3, 4, 6 }, allOutputs, 0 },
    SequenceCase { "dense4000", 64, 64, { 4000, 4000 }, { 7 }, allOutputs, 0 },
    SequenceCase { "fullBuffersWithHeldEvents", 64, 64, { 6000, 5000 }, { 7, 4 }, allOutputs, 50, true, 48000.0, 0.1f, true },
    SequenceCase { "inputEventsBeforeTheBlock", 64, 64, { 4000, 30 }, { 7 }, allOutputs, 20, true, 48000.0, 0.1f, false, true },
    SequenceCase { "fewOutputsWired", 64, 64, { 300, 4000 }, { 7, 2 },
                   (1u << Block::noteOnOut) | (1u << Block::clonedOut) | (1u << Block::randomTypeOut), 3 },
    SequenceCase { "onlyTheRandomType", 32, 32, { 1000 }, { 6 }, 1u << Block::randomTypeOut, 0 },
    SequenceCase { "longerBlockThanPrepared", 512, 64, { 700, 20 }, { 7, 1 }, allOutputs, 4 },
    SequenceCase { "oddBlockSize", 1000, 1000, { 3000 }, { 7 }, allOutputs, 10 },
    SequenceCase { "rateMode", 512, 512, std::vector<int> (60, 2), { 7, 0, 3 }, allOutputs, 1, false, 1000.0, 0.7f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (RandomGraph, ParametersSurviveTheSavedState)
{
    auto& block = wire();
    *block.useInputAsClock = false;
    *block.probability = 0.5f;
    *block.chanNum = 12;
    *block.isData2Rand = false;
    *block.data2Num = 99;
    juce::MemoryBlock state;
    block.getStateInformation (state);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // The tag and attribute names are checked as literal text, because settings saved under these
    // names can be read back only while they stay the same.
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIRandomGenerator");
    for (auto* id : { "useInputAsClock", "probability", "isChanRand", "chanNum", "isData1Rand", "data1Num", "isData2Rand", "data2Num" })
        EXPECT_TRUE (xml->hasAttribute (id)) << id;

    // Starts with the defaults, which differ from all five values set above, so a parameter that
    // was not restored cannot pass.
    Block restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (restored.useInputAsClock->get());
    EXPECT_FLOAT_EQ (restored.probability->get(), 0.5f);
    EXPECT_EQ (restored.chanNum->get(), 12);
    EXPECT_FALSE (restored.isData2Rand->get());
    EXPECT_EQ (restored.data2Num->get(), 99);
}

} // namespace
} // namespace brivota::test
