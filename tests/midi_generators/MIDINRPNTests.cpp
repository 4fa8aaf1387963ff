// "MIDI (N)RPN" in a real graph: triggers and project loads at its input, the four
// controllers at its output.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDINRPN.h"
#include "midi_generators/GeneratorGraph.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<Bytes>;

// Wires the block anew for the test that calls it, so the cases below start from the block's
// defaults and set only what they need.
class NRPNGraph : public GeneratorGraph
{
protected:
    MIDINRPN& wire() { return wireGenerator<MIDINRPN>(); }
};

TEST_F (NRPNGraph, TheBlockHasItsPortsAndParametersInOrder)
{
    auto& block = wire();
    EXPECT_EQ (block.getBlockDescription().name, "MIDI (N)RPN");
    EXPECT_EQ (block.getBlockDescription().category, "MIDI Generator");
    EXPECT_EQ (block.getPortId (0, true), "TriggIn");
    EXPECT_EQ (block.getPortId (0, false), "Out");

    juce::StringArray ids;
    for (auto* p : block.getParameters())
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID);
    EXPECT_EQ (ids, juce::StringArray ({ "Channel", "ParamMSB", "ParamLSB", "ValueMSB", "ValueLSB", "IsNRPN", "SendOnLoad" }));
    EXPECT_TRUE (block.isNRPN->get());
    EXPECT_FALSE (block.sendOnLoad->get());
}

struct NRPNCase
{
    const char* name;
    bool nrpn;
    int channel, paramMSB, paramLSB, valueMSB, valueLSB;
    Messages expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NRPNCase; failure output then shows the case's name.
void PrintTo (const NRPNCase& c, std::ostream* os) { *os << c.name; }

class NRPNSequenceTest : public NRPNGraph, public ::testing::WithParamInterface<NRPNCase> {};

TEST_P (NRPNSequenceTest, ATriggerSendsTheFourControllersInOrderAndNothingAfter)
{
    const auto& c = GetParam();
    auto& block = wire();
    *block.isNRPN = c.nrpn;
    *block.channel = c.channel;
    *block.paramMSB = c.paramMSB;
    *block.paramLSB = c.paramLSB;
    *block.valueMSB = c.valueMSB;
    *block.valueLSB = c.valueLSB;
    trigger();
    EXPECT_EQ (renderAndCollect(), c.expected);
    // A second block without a trigger stays empty, so the trigger is used up by the block that
    // took it.
    EXPECT_TRUE (renderAndCollect().empty());
}

// Controllers 99 and 98 select an NRPN, 101 and 100 an RPN, most significant byte first; 6 and 38
// then carry the value. The status byte is 0xB0 plus the channel less one, so channel 16 gives
// 0xBF.
INSTANTIATE_TEST_SUITE_P (Sequences, NRPNSequenceTest, ::testing::Values (
    NRPNCase { "defaults", true, 1, 0, 0, 0, 0, { { 0xB0, 99, 0 }, { 0xB0, 98, 0 }, { 0xB0, 6, 0 }, { 0xB0, 38, 0 } } },
    NRPNCase { "pitchBendRange", false, 2, 0, 0, 2, 0, { { 0xB1, 101, 0 }, { 0xB1, 100, 0 }, { 0xB1, 6, 2 }, { 0xB1, 38, 0 } } },
    NRPNCase { "nrpnValues", true, 16, 1, 2, 127, 4, { { 0xBF, 99, 1 }, { 0xBF, 98, 2 }, { 0xBF, 6, 127 }, { 0xBF, 38, 4 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (NRPNGraph, TwoTriggersSendTwoWholeSequences)
{
    wire();
    // Both arrive in one block, one a note-on and one a single clock byte. The sequences must
    // follow one another without mixing, because a controller 6 takes its meaning from the
    // selection sent before it.
    send ({ { 1, { 0x90, 1, 1 } }, { 2, { 0xF8 } } });
    const Messages once { { 0xB0, 99, 0 }, { 0xB0, 98, 0 }, { 0xB0, 6, 0 }, { 0xB0, 38, 0 } };
    Messages twice = once;
    twice.insert (twice.end(), once.begin(), once.end());
    EXPECT_EQ (renderAndCollect(), twice);
}

TEST_F (NRPNGraph, SendOnLoadSendsTheSequenceOnceInTheNextBlock)
{
    auto& block = wire();
    *block.valueMSB = 5;
    // sendOnLoad is still false here, so loading must queue nothing.
    block.projectLoaded();
    EXPECT_TRUE (renderAndCollect().empty());

    *block.sendOnLoad = true;
    block.projectLoaded();
    // The graph is released and prepared again between the load and the first block, and the
    // queued sequence has to survive that.
    graph.releaseResources();
    prepare (512);
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB0, 99, 0 }, { 0xB0, 98, 0 }, { 0xB0, 6, 5 }, { 0xB0, 38, 0 } }));
    EXPECT_TRUE (renderAndCollect().empty());
}

TEST_F (NRPNGraph, ASequenceQueuedOutsideProcessingLeavesInTheNextBlock)
{
    auto& block = wire();
    *block.isNRPN = false;
    *block.channel = 3;
    // Renders a block first, so the sequence is queued while the block is already in use, between
    // two calls to process.
    renderAndCollect();
    block.queueSequence();
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB2, 101, 0 }, { 0xB2, 100, 0 }, { 0xB2, 6, 0 }, { 0xB2, 38, 0 } }));
}

} // namespace
} // namespace brivota::test
