// The generators that send a sequence of messages for every trigger, under more triggers in
// one block than their output holds: whole sequences leave, the rest is counted as dropped,
// and nothing is allocated.

#include <functional>
#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDINRPN.h"
#include "blocks/midi_generators/MIDIProgram.h"
#include "midi_transform/MidiPorts.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

// Feeds a generator block bursts of note-ons and compares what leaves with the expected sequence
// repeated. Each case pairs a factory with the messages one trigger sends; the test works out from
// their sizes how many sequences fit, then checks output, drop count and allocations. The expected
// bytes depend on the parameters the factories set, so both change together.
struct BurstCase
{
    const char* name;
    std::function<std::unique_ptr<MidiGeneratorBlock>()> make;
    std::vector<std::vector<int>> sequence; // what one trigger sends, in order
};

void PrintTo (const BurstCase& c, std::ostream* os) { *os << c.name; }

class SequenceBurstTest : public ::testing::TestWithParam<BurstCase> {};

TEST_P (SequenceBurstTest, ABurstLeavesWholeSequencesAsFarAsTheOutputHoldsAndCountsTheRest)
{
    const auto& c = GetParam();
    constexpr int blockSize = 64;
    auto block = c.make();
    block->prepareToPlay (48000.0, blockSize);
    HandRun run (1, blockSize);

    int sequenceBytes = 0;
    for (auto& m : c.sequence)
        sequenceBytes += MidiBufferTools::recordHeaderBytes + (int) m.size();
    // Rounds down: room left for part of a sequence counts as none.
    const int fitting = MidiBufferTools::reservedBytes / sequenceBytes;

    // One block and one run serve all three bursts, so the single trigger at the end also shows
    // that the overfull one leaves nothing behind.
    for (const int triggers : { 10, 4000, 1 })
    {
        SCOPED_TRACE (triggers);
        run.midi[0].clear();
        // Spreads the triggers over the block: 10 land on samples 0, 6, 12 up to 57, while 4,000
        // put 62 or 63 on each sample.
        for (int i = 0; i < triggers; ++i)
            run.midi[0].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i * blockSize / triggers);

        // The count carries on from burst to burst, so only the difference is compared.
        const auto droppedBefore = MidiBufferTools::getNumDroppedEvents();
        int allocations = 0;
        {
            // Scoped to the processing alone, as collecting and comparing the output allocates.
            ScopedAllocationCounter counter;
            run.process (*block);
            allocations = counter.getCount();
        }
        EXPECT_EQ (allocations, 0);

        const auto out = eventsOf (run.midi[0]);
        const int sent = juce::jmin (triggers, fitting);
        ASSERT_EQ (out.size(), (size_t) sent * c.sequence.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i].bytes, c.sequence[i % c.sequence.size()]) << "message " << i;
        // Counted in messages, not triggers: one lost NRPN trigger adds 4.
        EXPECT_EQ (MidiBufferTools::getNumDroppedEvents() - droppedBefore,
                   (juce::int64) (triggers - sent) * (juce::int64) c.sequence.size());
    }
}

std::unique_ptr<MidiGeneratorBlock> nrpn()
{
    auto b = std::make_unique<MIDINRPN>();
    *b->channel = 2;
    *b->paramMSB = 1;
    *b->valueLSB = 5;
    return b;
}

// Both bank numbers are set in each case; the flags alone decide which bank messages precede the
// program change.
std::unique_ptr<MidiGeneratorBlock> program (bool msb, bool lsb)
{
    auto b = std::make_unique<MIDIProgram>();
    *b->program = 9;
    *b->bankMSB = 3;
    *b->bankLSB = 4;
    *b->sendBankMSB = msb;
    *b->sendBankLSB = lsb;
    return b;
}

INSTANTIATE_TEST_SUITE_P (Blocks, SequenceBurstTest, ::testing::Values (
    BurstCase { "nrpn", nrpn, { { 0xB1, 99, 1 }, { 0xB1, 98, 0 }, { 0xB1, 6, 0 }, { 0xB1, 38, 5 } } },
    BurstCase { "programWithBothBanks", [] { return program (true, true); }, { { 0xB0, 0, 3 }, { 0xB0, 32, 4 }, { 0xC0, 9 } } },
    BurstCase { "programWithBankMSB", [] { return program (true, false); }, { { 0xB0, 0, 3 }, { 0xC0, 9 } } },
    // A single message per trigger: every one of 4,000 fits.
    BurstCase { "programAlone", [] { return program (false, false); }, { { 0xC0, 9 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace brivota::test
