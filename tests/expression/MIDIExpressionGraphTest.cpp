// The MIDI Expression block in a real graph: the eight messages of each trigger and their bytes,
// its texts and how it stops.

#include "expression/ExpressionGraph.h"
#include "midi_transform/BlockStateHelpers.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{
using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<std::pair<int, Bytes>>;

// Each check compares lists of (position, bytes) pairs, one list per output, so that the position,
// the status byte, the length and the order of the messages are all tested by a single equality.
class MIDIExpressionGraphTest : public ExpressionGraph
{
protected:
    /** The eight outputs' messages of the last block, output by output. */
    std::vector<Messages> allOutputs() const
    {
        // The index in the returned vector is the output's number, which lets a test write out[7]
        // for output 7. An output that carried nothing still takes its place, as an empty list.
        std::vector<Messages> all;
        for (int k = 0; k < MIDIExpression::numOutputs; ++k)
            all.push_back (messagesOf (k));
        return all;
    }

    /** What one trigger at `position` gives, once the block has the two texts. */
    std::vector<Messages> trigger (MIDIExpression& block, const char* first, const char* second, Bytes message, int position = 0)
    {
        // Both texts are set before the trigger is scheduled, so the one block rendered here
        // already runs them. The checks are EXPECT and not ASSERT because gtest's ASSERT macros
        // return without a value and do not compile in a function that returns one.
        EXPECT_TRUE (block.setDataText (1, first)) << first;
        EXPECT_TRUE (block.setDataText (2, second)) << second;
        sendMidi ({ { position, message } });
        renderOnce();
        return allOutputs();
    }

    // The position is fixed at 0 because results leave at the start of the block, wherever in it
    // their trigger lay.
    static Messages one (Bytes b) { return { { 0, std::move (b) } }; }

    /** Whether no output carried anything in the last block. */
    bool sentNothing() const
    {
        for (int k = 0; k < MIDIExpression::numOutputs; ++k)
            if (! messagesOf (k).empty())
                return false;
        return true;
    }
};

TEST_F (MIDIExpressionGraphTest, EachTriggerGivesOneMessageOfEachKindOnItsChannel)
{
    auto& block = wireMidiExpression();
    // The trigger lies at 37, yet each expected message is at 0. Its status 0x92 has 2 in the low
    // four bits, and outputs 0 to 6 join that channel to their own kind, for example 0xB0 | 2 =
    // 0xB2. Outputs 3 and 4 are program change and channel pressure, which have a single data
    // byte, so the second text's value is dropped there. Output 7 takes the trigger's own status.
    const auto out = trigger (block, "x", "y", { 0x92, 0x3C, 0x64 }, 37);
    const std::vector<Messages> expected {
        one ({ 0x92, 0x3C, 0x64 }), one ({ 0x82, 0x3C, 0x64 }), one ({ 0xB2, 0x3C, 0x64 }), one ({ 0xC2, 0x3C }),
        one ({ 0xD2, 0x3C }), one ({ 0xA2, 0x3C, 0x64 }), one ({ 0xE2, 0x3C, 0x64 }), one ({ 0x92, 0x3C, 0x64 }),
    };
    EXPECT_EQ (out, expected);
}

TEST_F (MIDIExpressionGraphTest, OnlyTheWiredOutputsAreWrittenAndTheyCarryTheirOwnKind)
{
    // Outputs 2 (CC) and 7 (the trigger's kind) wired, the others not.
    auto& block = wireMidiExpression ((1u << 2) | (1u << 7));
    // Bit k of the mask above wires output k. The trigger's channel bits are 5, so output 2 sends
    // 0xB0 | 5 = 0xB5 and output 7 repeats 0x95; the first text turns 0x3C into 0x3D on both.
    const auto out = trigger (block, "x + 1", "y", { 0x95, 0x3C, 0x64 });
    for (int k = 0; k < MIDIExpression::numOutputs; ++k)
    {
        const auto expected = k == 2 ? one ({ 0xB5, 0x3D, 0x64 }) : k == 7 ? one ({ 0x95, 0x3D, 0x64 }) : Messages();
        EXPECT_EQ (out[(size_t) k], expected) << "output " << k;
    }

    // What the graph told the block: the buffers of unwired outputs are left as they were.
    juce::OwnedArray<juce::MidiBuffer> buffers;
    juce::Array<juce::MidiBuffer*> midi;
    for (int k = 0; k < MIDIExpression::numOutputs; ++k)
        midi.add (buffers.add (new juce::MidiBuffer()));
    midi[0]->addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> audio (0, 64);
    // Calling the block directly hands it eight buffers that the test can inspect afterwards,
    // including those of outputs that have no wire and hence no recorder showing their content.
    block.processMidiPorts (audio, midi);
    // Buffer 0 is the input's too: what it holds after an unwired output is no one's concern.
    for (int k = 1; k < MIDIExpression::numOutputs; ++k)
        EXPECT_EQ (midi[k]->getNumEvents(), k == 2 || k == 7 ? 1 : 0) << "output " << k;
}

TEST_F (MIDIExpressionGraphTest, ThousandsOfTriggersGiveEveryMessageInOrderAndLeftoversStayBehindThem)
{
    // This block stands outside a graph and has been told of no wiring. In that state all eight
    // outputs are expected to be written.
    auto owner = std::make_unique<MIDIExpression>();
    auto& block = *owner;
    ASSERT_TRUE (block.setDataText (1, "x + 1"));
    ASSERT_TRUE (block.setDataText (2, "y"));
    block.prepareToPlay (48000.0, 64);

    juce::OwnedArray<juce::MidiBuffer> buffers;
    juce::Array<juce::MidiBuffer*> midi;
    for (int k = 0; k < MIDIExpression::numOutputs; ++k)
        midi.add (buffers.add (new juce::MidiBuffer()));

    // 1,300 triggers (more than one pass of evaluation), a note on of every channel, a clock,
    // a SysEx; and one event past the block, which stays where it is.
    std::vector<Bytes> triggers;
    // The remainder of i by 3 picks the kind: 434 clocks, 433 notes and 433 SysEx messages. Note
    // numbers stay below 100, so x + 1 does not wrap at 128 here.
    for (int i = 0; i < 1300; ++i)
        triggers.push_back (i % 3 == 0 ? Bytes { 0xF8 } : i % 3 == 1 ? Bytes { (juce::uint8) (0x90 | (i % 16)), (juce::uint8) (i % 100), 7 }
                                                                     : Bytes { 0xF0, 0x01, 0xF7 });
    MidiBufferTools::OrderedInserter input (*midi[0]);
    // The positions run from 0 to 1299 * 64 / 1300 = 63 and never fall. About twenty triggers
    // share each position, so the order within one position is tested as well.
    for (size_t i = 0; i < triggers.size(); ++i)
        input.add (triggers[i].data(), (int) triggers[i].size(), (int) (i * 64 / triggers.size()));
    const juce::uint8 leftover[] = { 0xB0, 1, 2 };
    // Position 100 lies beyond the 64 samples of the block, so this event must not act as a
    // trigger.
    input.add (leftover, 3, 100);

    juce::AudioBuffer<float> audio (0, 64);
    block.processMidiPorts (audio, midi);

    // What each output should hold, in trigger order, all at position 0.
    std::vector<Messages> expected ((size_t) MIDIExpression::numOutputs);
    const juce::uint8 kinds[] = { 0x90, 0x80, 0xB0, 0xC0, 0xD0, 0xA0, 0xE0 };
    for (const auto& t : triggers)
    {
        // System messages have no channel in their status. The kinds with a channel then use 1 in
        // the low four bits, so a clock gives 0x91 on output 0.
        const int channel = t[0] < 0xF0 ? (t[0] & 0x0F) : 1;
        // Missing data bytes count as 0: a clock gives 0 + 1 = 1 and 0. The SysEx gives 1 + 1 = 2,
        // and its end byte 0xF7 is read as y and cut to 0x77.
        const auto d1 = (juce::uint8) ((t.size() >= 2 ? t[1] + 1 : 1) & 0x7F), d2 = (juce::uint8) ((t.size() >= 3 ? t[2] : 0) & 0x7F);
        for (int k = 0; k < 7; ++k)
        {
            Bytes m { (juce::uint8) (kinds[k] | channel), d1, d2 };
            if (k == 3 || k == 4)
                m.pop_back();
            expected[(size_t) k].push_back ({ 0, m });
        }
        // A clock is repeated as its single byte and a SysEx gives nothing, so output 7 ends with
        // 434 + 433 = 867 messages while outputs 1 to 6 have 1,300 each.
        if (t[0] == 0xF8)
            expected[7].push_back ({ 0, { 0xF8 } });
        else if (t[0] < 0xF0)
            expected[7].push_back ({ 0, { t[0], d1, d2 } });
    }
    // Input and output 0 share a buffer, so the leftover is found there, behind the 1,300 results,
    // with its bytes and position unchanged.
    expected[0].push_back ({ 100, { 0xB0, 1, 2 } });

    for (int k = 0; k < MIDIExpression::numOutputs; ++k)
    {
        Messages got;
        for (const auto meta : *midi[k])
            got.push_back ({ meta.samplePosition, Bytes (meta.data, meta.data + meta.numBytes) });
        EXPECT_EQ (got.size(), expected[(size_t) k].size()) << "output " << k;
        EXPECT_TRUE (got == expected[(size_t) k]) << "output " << k;
    }
}

TEST_F (MIDIExpressionGraphTest, DataBytesKeepTheirLowSevenBitsAndSystemTriggersKeepTheirStatus)
{
    auto& block = wireMidiExpression();
    struct Case
    {
        const char* first;
        const char* second;
        Bytes trigger;
        Bytes noteOn;   // output 0
        Bytes cloned;   // output 7, empty for none
    };
    // Only the low seven bits of a result are kept: 300 is 0x12C, which leaves 0x2C = 44, and -1
    // has all its low bits set, which leaves 127. In the row with a, the first text stores x and
    // the second reads it back as 60, so the first must run before the second for the same
    // trigger.
    const Case cases[] = {
        { "x + 200", "y", { 0x90, 100, 5 }, { 0x90, 44, 5 }, { 0x90, 44, 5 } },      // 300 gives 44
        { "-1", "y", { 0x90, 100, 5 }, { 0x90, 127, 5 }, { 0x90, 127, 5 } },
        { "0/0", "1e12", { 0x90, 100, 5 }, { 0x90, 0, 0 }, { 0x90, 0, 0 } },         // NaN and beyond 32 bits: 0
        { "0x7F", "0x80", { 0x90, 1, 2 }, { 0x90, 127, 0 }, { 0x90, 127, 0 } },      // hex literals
        { "a := x; 0", "a", { 0x95, 60, 100 }, { 0x95, 0, 60 }, { 0x95, 0, 60 } },    // one table for both
        { "x", "y", { 0xF8 }, { 0x91, 0, 0 }, { 0xF8 } },                            // a clock stays a clock
        { "x + 1", "y", { 0xF2, 3, 4 }, { 0x91, 4, 4 }, { 0xF2, 4, 4 } },            // song position
        { "x", "y", { 0xF3, 9 }, { 0x91, 9, 0 }, { 0xF3, 9 } },
        { "x", "y", { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }, { 0x91, 0x7E, 0x7F }, {} }, // no SysEx of two bytes
        { "x", "y", { 0xC3, 12 }, { 0x93, 12, 0 }, { 0xC3, 12 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " / " + c.second + " on " + juce::String::toHexString (c.trigger.data(), (int) c.trigger.size()));
        const auto out = trigger (block, c.first, c.second, c.trigger);
        EXPECT_EQ (out[0], one (c.noteOn));
        EXPECT_EQ (out[7], c.cloned.empty() ? Messages() : one (c.cloned));
        // The check starts at index 1 because byte 0 is the status, which has its high bit set.
        for (const auto& messages : out)
            for (const auto& [position, bytes] : messages)
                for (size_t i = 1; i < bytes.size(); ++i)
                    EXPECT_LT (bytes[i], 0x80) << "a data byte is a data byte";
    }
}

TEST_F (MIDIExpressionGraphTest, TwoTriggersGiveSixteenMessagesAtPositionZeroInTriggerOrder)
{
    auto& block = wireMidiExpression();
    ASSERT_TRUE (block.setDataText (1, "x"));
    ASSERT_TRUE (block.setDataText (2, "y"));
    // The triggers are 190 samples apart and still both give position 0, so the order in the
    // buffer is all that tells their results apart.
    sendMidi ({ { 10, { 0x90, 60, 1 } }, { 200, { 0x90, 61, 2 } } });
    renderOnce();
    for (int k = 0; k < MIDIExpression::numOutputs; ++k)
    {
        const auto messages = messagesOf (k);
        // This must be an ASSERT, since the lines below index both messages.
        ASSERT_EQ (messages.size(), 2u) << "output " << k;
        EXPECT_EQ (messages[0].first, 0);
        EXPECT_EQ (messages[1].first, 0);
        EXPECT_EQ (messages[0].second[1], 60);
        EXPECT_EQ (messages[1].second[1], 61);
    }
}

TEST_F (MIDIExpressionGraphTest, ANewBlockSendsZeroBytesUntilItsTextsAreCompiled)
{
    auto& block = wireMidiExpression();
    // Not yet compiled differs from failing to compile: this block is not suspended and answers
    // its trigger on the right channel, with zeros as data. The texts already read x and y, but
    // they take no effect until they are set.
    EXPECT_FALSE (block.isSuspended());
    sendMidi ({ { 0, { 0x92, 0x3C, 0x64 } } });
    renderOnce();
    EXPECT_EQ (messagesOf (0), one ({ 0x92, 0, 0 }));
    EXPECT_EQ (messagesOf (3), one ({ 0xC2, 0 }));
    EXPECT_EQ (block.getDataText (1), "x");
    EXPECT_EQ (block.getDataText (2), "y");
}

TEST_F (MIDIExpressionGraphTest, ATextThatDoesNotCompileSuspendsUntilBothCompile)
{
    auto& block = wireMidiExpression();
    ASSERT_TRUE (block.setDataText (1, "x"));
    // One failing text is enough to silence the whole block, although the first still compiles.
    EXPECT_FALSE (block.setDataText (2, "y +"));
    EXPECT_TRUE (block.isSuspended());
    EXPECT_FALSE (block.isDataTextWorking (2));
    sendMidi ({ { 0, { 0x90, 60, 100 } } });
    renderOnce();
    EXPECT_TRUE (sentNothing()) << "the trigger is consumed without output";

    ASSERT_TRUE (block.setDataText (2, "y - 1"));
    EXPECT_FALSE (block.isSuspended());
    sendMidi ({ { 0, { 0x90, 60, 100 } } });
    renderOnce();
    // A single message is expected, so the trigger consumed during the suspension is not made up
    // for later.
    EXPECT_EQ (messagesOf (0), one ({ 0x90, 60, 99 }));
}

TEST_F (MIDIExpressionGraphTest, StateRoundTripAndAFailingTextRestored)
{
    auto& block = wireMidiExpression();
    ASSERT_TRUE (block.setDataText (1, "x % 12"));
    ASSERT_TRUE (block.setDataText (2, "0x40"));

    const auto state = stateOf (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIExpression");
    EXPECT_EQ (xml->getStringAttribute ("data1Expression"), "x % 12");
    EXPECT_EQ (xml->getStringAttribute ("data2Expression"), "0x40");

    MIDIExpression copy (&format.variables);
    restore (copy, state);
    EXPECT_EQ (copy.getDataText (1), "x % 12");
    EXPECT_EQ (copy.getDataText (2), "0x40");
    EXPECT_TRUE (copy.isDataTextWorking (1) && copy.isDataTextWorking (2));
    // Saving the restored copy must give the same bytes again, so nothing is lost or added on the
    // way through a state.
    EXPECT_EQ (stateOf (copy), state);

    xml->setAttribute ("data2Expression", "((");
    // Restoring does not reject a text that fails: the text is kept for the user to correct and
    // the block is suspended.
    restore (block, stateFromXml (xml->toString()));
    EXPECT_EQ (block.getDataText (2), "((");
    EXPECT_TRUE (block.isSuspended());
    sendMidi ({ { 0, { 0x90, 60, 100 } } });
    renderOnce();
    EXPECT_TRUE (sentNothing());
}

TEST_F (MIDIExpressionGraphTest, ARunawayLoopIsStoppedAndSuspendsTheBlock)
{
    auto& block = wireMidiExpression();
    ASSERT_TRUE (block.setDataText (1, "x"));
    // Adding 1 moves a away from the exit condition, so the loop does not end by itself. The first
    // text is harmless, but its results must not be sent without the second's.
    ASSERT_TRUE (block.setDataText (2, "repeat a += 1 until (a < 0); y"));
    sendMidi ({ { 0, { 0x90, 60, 100 } }, { 5, { 0x90, 61, 100 } } });
    renderOnce();
    EXPECT_TRUE (sentNothing());
    // The stop is charged to the text that ran away. Setting that one text again is therefore
    // enough to resume, as the lines below do without touching the first.
    EXPECT_FALSE (block.isDataTextWorking (2));
    EXPECT_TRUE (block.isDataTextWorking (1));

    ASSERT_TRUE (block.setDataText (2, "y"));
    sendMidi ({ { 0, { 0x90, 60, 100 } } });
    renderOnce();
    EXPECT_EQ (messagesOf (0), one ({ 0x90, 60, 100 }));
}

TEST_F (MIDIExpressionGraphTest, AStringGrownTooLongStopsTheBlockAsARunawayDoes)
{
    auto& block = wireMidiExpression();
    ASSERT_TRUE (block.setDataText (1, "x"));
    // Twenty-one doublings of one character would make 2,097,152 characters. The loop has only 21
    // rounds, so it is the length and not the running time that stops it.
    ASSERT_TRUE (block.setDataText (2, "var s := 'x'; for (var n := 0; n < 21; n += 1) { s := s + s; }; y"));
    sendMidi ({ { 0, { 0x90, 60, 100 } } });
    renderOnce();
    EXPECT_TRUE (sentNothing());
    EXPECT_FALSE (block.isDataTextWorking (2));
}

TEST_F (MIDIExpressionGraphTest, SixtyFourTriggersABlockWithoutAllocating)
{
    auto& block = wireMidiExpression();
    ASSERT_TRUE (block.setDataText (1, "(x + rnd() % 3) % 128"));
    ASSERT_TRUE (block.setDataText (2, "y / 2"));
    // The notes run from 30 to 93 and the positions from 0 to 504 in steps of 8.
    for (int i = 0; i < 64; ++i)
        midiSource->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 30 + i, (juce::uint8) 100), i * 8);
    midiSource->keepScheduled = true;
    for (auto* r : midiOutputs)
        r->keepWhole = false;
    // The recorders keep what they record in room reserved for 4096 events.
    EXPECT_EQ (allocationsInSteadyState (40), 0);
    // One more block confirms that all 64 triggers are still answered on each output, so the count
    // of zero allocations was not reached by doing nothing.
    renderOnce();
    for (int k = 0; k < MIDIExpression::numOutputs; ++k)
        EXPECT_EQ (midiOutputs[(size_t) k]->midiEvents.size(), 64u);
}

} // namespace
} // namespace brivota::test
