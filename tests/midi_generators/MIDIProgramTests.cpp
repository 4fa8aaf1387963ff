// "MIDI Program" in a real graph: triggers at its input, the sequences at its output.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIProgram.h"
#include "midi_generators/GeneratorGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<Bytes>;

// Drives the block through a graph and compares the bytes it sends with literal MIDI messages. The
// fixture wires the block. The tests then set its parameters, put events on the trigger input or
// queue a sequence directly, and render. A sequence is the bank MSB, the bank LSB and the program
// change, in that order, with the bank messages left out while their switches are off. Tests that
// render once more after a sequence expect silence.
class ProgramGraph : public GeneratorGraph
{
protected:
    MIDIProgram& wire() { return wireGenerator<MIDIProgram>(); }
};

TEST_F (ProgramGraph, TheBlockHasItsPortsAndParametersInOrder)
{
    auto& block = wire();
    const auto d = block.getBlockDescription();
    EXPECT_EQ (d.name, "MIDI Program");
    EXPECT_EQ (d.category, "MIDI Generator");
    EXPECT_EQ (block.getPortId (0, true), "TriggIn");
    EXPECT_EQ (block.getPortName (0, true), "Trigger In");
    EXPECT_EQ (block.getPortId (0, false), "Out");
    EXPECT_EQ (block.getPortName (0, false), "Generated signal");

    juce::StringArray ids, names;
    for (auto* p : block.getParameters())
    {
        // The ID is a member of the derived class only, hence the cast from the base pointers
        // getParameters() gives. The lists are compared in order, so a parameter moved or inserted
        // fails too.
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID);
        names.add (p->getName (100));
    }
    EXPECT_EQ (ids, juce::StringArray ({ "Program", "Channel", "BankLSB", "BankMSB", "SendBankMSB", "SendBankLSB" }));
    EXPECT_EQ (names, juce::StringArray ({ "Program", "Channel", "Bank LSB", "Bank MSB", "Send Bank MSB", "Send Bank LSB" }));
}

struct ProgramCase
{
    const char* name;
    // The channel counts from 1 and the status byte from 0, so channel 10 expects 0xB9 and 0xC9.
    int channel, program, msb, lsb;
    bool sendMSB, sendLSB;
    Messages expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the raw bytes of the struct.
void PrintTo (const ProgramCase& c, std::ostream* os) { *os << c.name; }

class ProgramSequenceTest : public ProgramGraph, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P (ProgramSequenceTest, ATriggerSendsTheBanksAskedForThenTheProgramInOneBlock)
{
    const auto& c = GetParam();
    auto& block = wire();
    *block.channel = c.channel;
    *block.program = c.program;
    *block.bankMSB = c.msb;
    *block.bankLSB = c.lsb;
    *block.sendBankMSB = c.sendMSB;
    *block.sendBankLSB = c.sendLSB;

    trigger();
    std::vector<int> positions;
    EXPECT_EQ (renderAndCollect (&positions), c.expected);
    EXPECT_TRUE (std::is_sorted (positions.begin(), positions.end()));
    // One trigger is worth one sequence: the following block has to be empty.
    EXPECT_TRUE (renderAndCollect().empty());
}

// In "both", controller 0x00 carries MSB 1, controller 0x20 carries LSB 2, and the program change
// ends the sequence with 127 as 0x7F.
INSTANTIATE_TEST_SUITE_P (Sequences, ProgramSequenceTest, ::testing::Values (
    ProgramCase { "defaults", 1, 0, 0, 0, false, false, { { 0xC0, 0x00 } } },
    // The banks' values stay unsent while their switches are off.
    ProgramCase { "msb", 10, 5, 1, 9, true, false, { { 0xB9, 0x00, 0x01 }, { 0xC9, 0x05 } } },
    ProgramCase { "both", 1, 127, 1, 2, true, true, { { 0xB0, 0x00, 0x01 }, { 0xB0, 0x20, 0x02 }, { 0xC0, 0x7F } } },
    ProgramCase { "lsbOnly", 16, 3, 4, 5, false, true, { { 0xBF, 0x20, 0x05 }, { 0xCF, 0x03 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ProgramGraph, TwoTriggersInABlockSendTheWholeSequenceTwice)
{
    auto& block = wire();
    *block.sendBankMSB = true;
    *block.sendBankLSB = true;
    *block.bankMSB = 3;
    *block.bankLSB = 4;
    *block.program = 9;
    // A note on and a controller, to show that the kind of event does not matter. The first
    // sequence must be complete before the second begins, otherwise the banks of one would mix
    // with the program of the other.
    send ({ { 1, { 0x90, 1, 1 } }, { 300, { 0xB0, 7, 1 } } });
    const Messages once { { 0xB0, 0x00, 0x03 }, { 0xB0, 0x20, 0x04 }, { 0xC0, 0x09 } };
    Messages twice = once;
    twice.insert (twice.end(), once.begin(), once.end());
    EXPECT_EQ (renderAndCollect(), twice);
}

TEST_F (ProgramGraph, ASequenceQueuedOutsideProcessingLeavesInTheNextBlockInOrder)
{
    auto& block = wire();
    // Renders a block before the queueing, so the sequence reaches a graph that already runs.
    renderAndCollect();
    // The arguments are channel 2, program 7, MSB 8 and LSB 9, as the expected bytes 0xB1 and 0xC1
    // show.
    block.queueSequence (MIDIProgram::makeSequence (2, 7, 8, 9, true, true));
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB1, 0x00, 0x08 }, { 0xB1, 0x20, 0x09 }, { 0xC1, 0x07 } }));
    EXPECT_TRUE (renderAndCollect().empty());
}

TEST_F (ProgramGraph, TheParametersComeBackFromTheState)
{
    auto& block = wire();
    *block.channel = 12;
    *block.program = 100;
    *block.bankMSB = 5;
    *block.sendBankMSB = true;
    juce::MemoryBlock state;
    block.getStateInformation (state);

    // A fresh block, so the values read below can only come from the state. The LSB switch was
    // left alone and must come back off.
    MIDIProgram copy;
    copy.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (copy.channel->get(), 12);
    EXPECT_EQ (copy.program->get(), 100);
    EXPECT_EQ (copy.bankMSB->get(), 5);
    EXPECT_TRUE (copy.sendBankMSB->get());
    EXPECT_FALSE (copy.sendBankLSB->get());
}

TEST_F (ProgramGraph, TriggeringAllocatesNothing)
{
    auto& block = wire();
    *block.sendBankMSB = true;
    *block.sendBankLSB = true;
    auto& source = *sources[0];
    for (int i = 0; i < 100; ++i)
        source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i * 5);
    // The 100 triggers stay scheduled for the following blocks. Two blocks are rendered before
    // counting, so that allocations made at the start are not charged to the block.
    source.keepScheduled = true;
    renderOnce();
    renderOnce();

    EXPECT_EQ (allocationsWhileRendering (10), 0);
    // Shows that the counted blocks did carry the load: 100 triggers times three messages.
    EXPECT_EQ (outputs[0]->wholeMessages.size(), 300u);
}

} // namespace
} // namespace brivota::test
