// "MIDI SysEx Operator" in a real graph: a source on each input ("SysEx In", "Trigger In") and a
// recorder on each output ("Generated SyxEx", "Thru"), made by name as a project makes it.

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDISysEx.h"
#include "framework/CustomActions.h"
#include "midi_generators/GeneratorGraph.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<Bytes>;

class SysExGraph : public GeneratorGraph
{
protected:
    MIDISysEx& wire() { return wireGenerator<MIDISysEx>(); }

    /** One note at the trigger input, at a position. */
    void triggerAt (int position) { send ({ { position, { 0x90, 60, 100 } } }, 1); }
};

Bytes sysEx (int numDataBytes, juce::uint8 fill = 0x11)
{
    Bytes b ((size_t) numDataBytes + 2, fill);
    b.front() = 0xF0;
    b.back() = 0xF7;
    return b;
}

//==============================================================================
TEST_F (SysExGraph, TheBlockHasItsPortsAndStartsWithAnEmptySysEx)
{
    auto& block = wire();
    const auto d = block.getBlockDescription();
    EXPECT_EQ (d.name, "MIDI SysEx Operator");
    EXPECT_EQ (d.category, "MIDI Generator");
    EXPECT_TRUE (block.acceptsMidi());
    EXPECT_TRUE (block.producesMidi());
    EXPECT_TRUE (block.getParameters().isEmpty());

    const std::pair<const char*, const char*> ins[] = { { "SysEx In", "SysExIn" }, { "Trigger In", "TriggIn" } };
    const std::pair<const char*, const char*> outs[] = { { "Generated SyxEx", "SysExOut" }, { "Thru", "Thru" } };
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (block.getPortName (i, true), ins[i].first);
        EXPECT_EQ (block.getPortId (i, true), ins[i].second);
        EXPECT_EQ (block.getPortName (i, false), outs[i].first);
        EXPECT_EQ (block.getPortId (i, false), outs[i].second);
    }

    // A trigger before any text sends F0 F7.
    triggerAt (7);
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xF0, 0xF7 } }));
    EXPECT_TRUE (collected (1).empty());
}

struct ParseCase
{
    const char* text;
    Bytes expected;
};

void PrintTo (const ParseCase& c, std::ostream* os) { *os << '"' << juce::String (c.text).replace ("\n", "\\n") << '"'; }

class SysExParseTest : public SysExGraph, public ::testing::WithParamInterface<ParseCase> {};

TEST_P (SysExParseTest, TheTextsBytesAreTheMessageAndATriggerSendsThem)
{
    const auto& c = GetParam();
    auto& block = wire();
    block.setSysExFromText ("F0 55 F7");
    block.setSysExFromText (c.text);

    EXPECT_EQ (block.getSysExText(), c.text);
    EXPECT_EQ (block.getCurrentMessage(), c.expected);

    // What leaves is what a MIDI buffer keeps of those bytes: a SysEx up to its first F7,
    // nothing of bytes that begin with a data byte.
    triggerAt (0);
    const auto sent = renderAndCollect();
    if (c.expected.front() < 0x80)
    {
        EXPECT_TRUE (sent.empty());
        return;
    }
    const auto end = std::find (c.expected.begin(), c.expected.end(), (juce::uint8) 0xF7);
    EXPECT_EQ (sent, Messages { Bytes (c.expected.begin(), end == c.expected.end() ? end : end + 1) });
}

INSTANTIATE_TEST_SUITE_P (Texts, SysExParseTest, ::testing::Values (
    ParseCase { "F0 7E 7F 06 01 F7 ", { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 } },
    ParseCase { "f0 41 10 f7", { 0xF0, 0x41, 0x10, 0xF7 } },                       // lower case
    ParseCase { "F0  01   F7  ", { 0xF0, 0x01, 0xF7 } },                           // empty pieces give nothing
    ParseCase { "F0 \n01 \nF7 ", { 0xF0, 0x01, 0xF7 } },                           // line breaks after spaces
    ParseCase { "F0\t01 F7\r", { 0x01, 0xF7 } },                                  // tabs removed, not spaces: F001
    ParseCase { "F0 1F7 F7", { 0xF0, 0xF7, 0xF7 } },                               // low byte kept
    ParseCase { "F0 5G 0x7E F7", { 0xF0, 0x05, 0x7E, 0xF7 } },                     // stops at a non-digit; 0x accepted
    ParseCase { "F0 G5 F7", { 0xF0, 0x00, 0xF7 } },                                // nothing readable reads 0
    ParseCase { "F0 -1 F7", { 0xF0, 0xFF, 0xF7 } },                                // a sign, modulo 2^32
    ParseCase { "F0 123456789 F7", { 0xF0, 0xFF, 0xF7 } },                         // beyond 32 bits: FFFFFFFF
    ParseCase { "F0 FFFFFFFF10 F7", { 0xF0, 0xFF, 0xF7 } },
    ParseCase { "F0 -100000000 F7", { 0xF0, 0xFF, 0xF7 } },
    ParseCase { "F0 100000010 F7", { 0xF0, 0xFF, 0xF7 } },
    ParseCase { "F0 0FFFFFF10 F7", { 0xF0, 0x10, 0xF7 } },                         // leading zeros do not count
    ParseCase { "41 10 F7", { 0x41, 0x10, 0xF7 } }));                              // no framing required

TEST_F (SysExGraph, ParsingMatchesTheCLibrarysUnsignedReadingOnThirtyTwoBits)
{
    // The reading of a .syx export and of the message are one: check it against strtoul
    // wherever the value fits 32 bits.
    for (const char* piece : { "7f", "+7F", "-7F", "  12", "0x", "0xZ", "ffffffff", "-ffffffff", "80000000", "abcq1" })
    {
        SCOPED_TRACE (piece);
        const auto expected = (juce::uint8) (std::strtoul (piece, nullptr, 16) & 0xff);
        const auto bytes = MIDISysEx::parseSysExText (piece);
        ASSERT_EQ (bytes.size(), juce::String (piece).trim().isEmpty() ? 0u : 1u);
        EXPECT_EQ (bytes[0], expected);
    }
}

TEST_F (SysExGraph, AQuotedStretchIsOnePiece)
{
    // The quote characters stay in the piece, which reads as nothing: one byte 00.
    EXPECT_EQ (MIDISysEx::parseSysExText ("F0 \"12 34\" F7"), (Bytes { 0xF0, 0x00, 0xF7 }));
}

TEST_F (SysExGraph, ATextWithoutAnyByteKeepsTheMessage)
{
    auto& block = wire();
    block.setSysExFromText ("F0 01 F7");
    for (const char* text : { "", "   ", "\n\n", "\t \r" })
    {
        block.setSysExFromText (text);
        EXPECT_EQ (block.getSysExText(), text);
        EXPECT_EQ (block.getCurrentMessage(), (Bytes { 0xF0, 0x01, 0xF7 }));
    }
}

TEST_F (SysExGraph, TwoMessagesInOneTextLeaveAsTheFirst)
{
    auto& block = wire();
    block.setSysExFromText ("F0 01 F7 F0 02 F7");
    EXPECT_EQ (block.getCurrentMessage().size(), 6u);

    triggerAt (0);
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xF0, 0x01, 0xF7 } }));
}

TEST_F (SysExGraph, ATextThatIsNoSysExIsSentAsItIs)
{
    auto& block = wire();
    block.setSysExFromText ("90 40 7F");
    triggerAt (0);
    EXPECT_EQ (renderAndCollect(), (Messages { { 0x90, 0x40, 0x7F } }));
}

TEST_F (SysExGraph, EveryTriggerSendsOneCopyOnTheFirstSample)
{
    auto& block = wire();
    block.setSysExFromText ("F0 7E 7F 06 01 F7");
    renderOnce();

    // A note, a clock and a SysEx each trigger, wherever they lie; none of them goes on.
    send ({ { 10, { 0x90, 60, 100 } }, { 200, { 0xF8 } }, { 500, { 0xF0, 0x01, 0xF7 } } }, 1);
    std::vector<int> positions;
    const auto sent = renderAndCollect (&positions);
    EXPECT_EQ (sent, Messages (3, Bytes { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }));
    EXPECT_EQ (positions, (std::vector<int> { 0, 0, 0 }));
    EXPECT_TRUE (collected (1).empty());

    // Nothing more without triggers.
    EXPECT_TRUE (renderAndCollect().empty());
}

TEST_F (SysExGraph, ACopyLandsOnTheFirstSampleHoursAfterItsTextWasRead)
{
    // The collector's clock is driven: twelve hours go by between the text and the trigger.
    static double nowMs = 1000.0;
    nowMs = 1000.0;
    auto& block = wire();
    block.setClock ([] { return nowMs; });
    block.setSysExFromText ("F0 01 F7");
    renderOnce();

    nowMs += 12.0 * 3600.0 * 1000.0;
    renderOnce();
    nowMs += 512.0 / 44.1;
    triggerAt (300);
    std::vector<int> positions;
    EXPECT_EQ (renderAndCollect (&positions), (Messages { { 0xF0, 0x01, 0xF7 } }));
    EXPECT_EQ (positions, std::vector<int> { 0 });
}

TEST_F (SysExGraph, SendFromTheMessageThreadLeavesOnTheNextBlocksFirstSample)
{
    auto& block = wire();
    block.setSysExFromText ("F0 42 F7");
    renderOnce();

    block.sendCurrentMessage();
    std::vector<int> positions;
    EXPECT_EQ (renderAndCollect (&positions), (Messages { { 0xF0, 0x42, 0xF7 } }));
    EXPECT_EQ (positions, std::vector<int> { 0 });
    EXPECT_TRUE (renderAndCollect().empty());
}

TEST_F (SysExGraph, SysExAtTheInputIsCapturedAndEverythingPassesThru)
{
    auto& block = wire();
    send ({ { 5, { 0x90, 64, 90 } }, { 40, { 0xF0, 0x43, 0x10, 0xF7 } }, { 41, { 0xB0, 7, 100 } },
            { 300, { 0xF0, 0x01, 0xF7 } } }, 0);

    std::vector<int> positions;
    EXPECT_TRUE (renderAndCollect().empty());
    EXPECT_EQ (collected (1, &positions),
               (Messages { { 0x90, 64, 90 }, { 0xF0, 0x43, 0x10, 0xF7 }, { 0xB0, 7, 100 }, { 0xF0, 0x01, 0xF7 } }));
    EXPECT_EQ (positions, (std::vector<int> { 5, 40, 41, 300 }));

    EXPECT_EQ (block.takeCaptured(), (Messages { { 0xF0, 0x43, 0x10, 0xF7 }, { 0xF0, 0x01, 0xF7 } }));
    EXPECT_TRUE (block.takeCaptured().empty());
}

TEST_F (SysExGraph, CapturesWaitWhileNoEditorTakesThemAndOverflowIsCountedOnTheLabel)
{
    auto& block = wire();
    ASSERT_NE (block.customActions, nullptr);
    EXPECT_EQ (block.customActions->labelText(), "");

    // Each block brings 40 KiB of SysEx: the 1 MiB store takes 25 of them.
    const auto big = sysEx (40 * 1024 - 2);
    int blocks = 0;
    while (block.getNumCapturesDropped() == 0 && blocks < 40)
    {
        send ({ { 0, big } }, 0);
        renderOnce();
        EXPECT_EQ (collected (1), Messages { big });   // Thru never loses one
        ++blocks;
    }
    EXPECT_EQ (blocks, 26);
    EXPECT_EQ (block.getNumCapturesDropped(), 1);
    EXPECT_EQ (block.customActions->labelText(), "1 SysEx not captured (store full)");
    EXPECT_EQ (block.customActions->labelDirty.load(), 1);

    // What was kept comes out whole, in order.
    EXPECT_EQ (block.takeCaptured(), Messages (25, big));
}

TEST_F (SysExGraph, ProcessingDoesNotAllocate)
{
    auto& block = wire();
    block.setSysExFromText ("F0 7E 7F 06 01 F7");
    renderOnce();

    const auto allocations = allocationsWhileRendering (20, [this] (int i)
    {
        triggerAt (i);
        send ({ { i, { 0xF0, 0x01, 0x02, 0xF7 } }, { i + 1, { 0x90, 60, 1 } } }, 0);
    });
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (block.takeCaptured().size(), 20u);
}

//==============================================================================
TEST_F (SysExGraph, TheTextIsTheStateAndAMissingOneKeepsTheMessage)
{
    auto& block = wire();
    block.setSysExFromText ("F0 12 34 F7 ");

    juce::MemoryBlock state;
    block.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), InternalPlugin::makeStateTag (block.getName()));
    EXPECT_EQ (xml->getStringAttribute ("sysExText"), "F0 12 34 F7 ");

    MIDISysEx other;
    other.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (other.getSysExText(), "F0 12 34 F7 ");
    EXPECT_EQ (other.getCurrentMessage(), (Bytes { 0xF0, 0x12, 0x34, 0xF7 }));

    // Without the attribute the text stays; under another tag nothing changes.
    xml->removeAttribute ("sysExText");
    other.setSysExFromText ("F0 77 F7");
    juce::MemoryBlock withoutText;
    juce::AudioProcessor::copyXmlToBinary (*xml, withoutText);
    other.setStateInformation (withoutText.getData(), (int) withoutText.getSize());
    EXPECT_EQ (other.getSysExText(), "F0 77 F7");

    juce::XmlElement foreign ("SOMETHINGELSE");
    foreign.setAttribute ("sysExText", "F0 01 F7");
    juce::MemoryBlock foreignState;
    juce::AudioProcessor::copyXmlToBinary (foreign, foreignState);
    other.setStateInformation (foreignState.getData(), (int) foreignState.getSize());
    EXPECT_EQ (other.getSysExText(), "F0 77 F7");
    EXPECT_EQ (other.getCurrentMessage(), (Bytes { 0xF0, 0x77, 0xF7 }));
}

} // namespace
} // namespace brivota::test
