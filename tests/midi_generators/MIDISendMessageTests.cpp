// "MIDI Send Message" in a real graph: a source on its trigger input and a recorder on its
// output, made by name as a project makes it.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDISendMessage.h"
#include "blocks/midi_transform/HexMessageText.h"
#include "midi_generators/GeneratorGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<Bytes>;

// Fixture for the tests that need a running graph. Most of them follow one order: wire the block,
// set parameters or text, trigger, then render and compare the collected bytes. GoogleTest makes a
// new fixture for each test and each parameter case, so nothing set in one carries over to the
// next.
class SendMessageGraph : public GeneratorGraph
{
protected:
    MIDISendMessage& wire() { return wireGenerator<MIDISendMessage>(); }

    // Data 2 is written even for types that don't send it, so a test can show that it is ignored.
    // Send On Load and the custom text stay as they were.
    static void setParameters (MIDISendMessage& b, int status, int channel, int data1, int data2)
    {
        *b.status = status;
        *b.channel = channel;
        *b.data1 = data1;
        *b.data2 = data2;
    }
};

//==============================================================================
TEST_F (SendMessageGraph, TheBlockIsAGeneratorWithATriggerInputAndOneOutput)
{
    auto& block = wire();
    const auto d = block.getBlockDescription();
    EXPECT_EQ (d.name, "MIDI Send Message");
    EXPECT_EQ (d.category, "MIDI Generator");
    EXPECT_EQ (d.pluginFormatName, "Internal");
    EXPECT_TRUE (block.acceptsMidi());
    EXPECT_TRUE (block.producesMidi());
    EXPECT_EQ (block.getPortName (0, true), "Trigger In");
    EXPECT_EQ (block.getPortId (0, true), "TriggIn");
    EXPECT_EQ (block.getPortName (0, false), "Generated signal");
    EXPECT_EQ (block.getPortId (0, false), "Out");

    juce::StringArray ids;
    for (auto* p : block.getParameters())
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID);
    // The comparison covers order as well as spelling, so moving a parameter in the block fails
    // here just as renaming it does.
    EXPECT_EQ (ids, juce::StringArray ({ "Status", "Channel", "Data1", "Data2", "SendOnLoad" }));
    EXPECT_EQ (block.status->get(), MIDISendMessage::controlChange);
    EXPECT_EQ (block.channel->get(), 1);
    EXPECT_FALSE (block.sendOnLoad->get());
}

struct ChannelCase
{
    // A status from 8 to 14 is the upper half of the status byte, and the channel counts from 1
    // while the byte counts from 0. Status 14 on channel 16 gives 0xE0 + 15 = 0xEF.
    int status, channel, data1, data2;
    Bytes expected;
};

// GoogleTest finds this by argument lookup, so it must stay in the same namespace as the struct.
// Without it a failed case is printed as raw bytes.
void PrintTo (const ChannelCase& c, std::ostream* os) { *os << "status " << c.status << " channel " << c.channel; }

class ChannelMessageTest : public SendMessageGraph, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P (ChannelMessageTest, ATriggerSendsTheMessageTheParametersMake)
{
    const auto& c = GetParam();
    auto& block = wire();
    setParameters (block, c.status, c.channel, c.data1, c.data2);
    trigger();
    // The expected list holds exactly one message, so a second copy or the trigger itself in the
    // output also fails.
    EXPECT_EQ (renderAndCollect(), Messages { c.expected });
}

// The rows cover each status from 8 to 14 once. Types 12 and 13 are two bytes long, so their Data
// 2 values, 9 and 1, must not appear in the output.
INSTANTIATE_TEST_SUITE_P (Types, ChannelMessageTest, ::testing::Values (
    ChannelCase { 11, 1, 0, 0, { 0xB0, 0x00, 0x00 } },       // the defaults
    ChannelCase { 12, 3, 5, 9, { 0xC2, 0x05 } },             // one data byte, Data 2 unused
    ChannelCase { 13, 10, 100, 1, { 0xD9, 100 } },
    ChannelCase { 14, 16, 0, 64, { 0xEF, 0x00, 0x40 } },     // low 7 bits, then high, as set
    ChannelCase { 8, 2, 60, 0, { 0x81, 60, 0 } },
    ChannelCase { 9, 1, 60, 127, { 0x90, 60, 127 } },
    ChannelCase { 10, 5, 1, 2, { 0xA4, 1, 2 } }));

TEST_F (SendMessageGraph, TheDefaultsSendControllerZeroWithoutAnythingSet)
{
    wire();
    trigger();
    // The outer parentheses are needed: the preprocessor doesn't treat braces as grouping, so the
    // commas in the list would split the macro's arguments.
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB0, 0x00, 0x00 } }));
}

//==============================================================================
struct CustomCase
{
    const char* text;
    // Empty when the text is no complete message; the trigger must then send nothing, not fall
    // back to the parameters.
    Messages expected;
};

void PrintTo (const CustomCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }

class CustomMessageTest : public SendMessageGraph, public ::testing::WithParamInterface<CustomCase> {};

TEST_P (CustomMessageTest, ACustomTextIsSentWhenItIsACompleteMessage)
{
    const auto& c = GetParam();
    auto& block = wire();
    *block.status = MIDISendMessage::customMessage;
    block.setCustomMessage (c.text);
    trigger();
    EXPECT_EQ (renderAndCollect(), c.expected);
    // Parser and trigger must agree on what is valid. Only emptiness is compared because the bytes
    // can differ: the four-byte text in the last row parses, yet three bytes come out.
    EXPECT_EQ (MIDISendMessage::parseCustomMessage (c.text).isEmpty(), c.expected.empty());
}

// A message has to start with a byte of 0x80 or more. "100" keeps its low eight bits, 0x00, and is
// refused for the same reason as "7F 7F 7F". "C0  05" splits at each space into C0, an empty token
// and 05, one byte too many for a program change.
INSTANTIATE_TEST_SUITE_P (Texts, CustomMessageTest, ::testing::Values (
    CustomCase { "F0 43 10 4C 00 00 7E 00 F7", { { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 } } },
    CustomCase { "FA", { { 0xFA } } },                       // a system status alone
    CustomCase { "90 40", {} },                              // a note needs three bytes
    CustomCase { "7F 7F 7F", {} },                           // no status byte
    CustomCase { "100", {} },                                // read as 100, cut to 00
    CustomCase { "", {} },
    CustomCase { "C0  05", {} },                             // the empty token is a byte: three
    CustomCase { " b0 07 7f\t", { { 0xB0, 0x07, 0x7F } } },  // trimmed, any case
    // Accepted (four bytes), but a MIDI buffer keeps a note's three.
    CustomCase { "90 40 7F 00", { { 0x90, 0x40, 0x7F } } }));

TEST_F (SendMessageGraph, TriggersOfAnyKindEachSendTheMessageInTheirBlockAndNeverPass)
{
    auto& block = wire();
    setParameters (block, 9, 1, 64, 100);
    // A note off, a controller, a clock byte and a SysEx: the content of a trigger doesn't matter,
    // so each of the four yields the same note on.
    send ({ { 5, { 0x80, 1, 0 } }, { 100, { 0xB3, 7, 1 } }, { 200, { 0xF8 } }, { 300, { 0xF0, 0x01, 0xF7 } } });

    std::vector<int> positions;
    EXPECT_EQ (renderAndCollect (&positions), Messages (4, Bytes { 0x90, 64, 100 }));
    EXPECT_TRUE (std::is_sorted (positions.begin(), positions.end()));
    // The output need not sit on the trigger's own sample. What is required is that positions
    // never go backwards and stay inside the 512-sample block.
    for (int p : positions)
        EXPECT_TRUE (p >= 0 && p < 512) << p;

    // A second render without new triggers shows that the queue was emptied and nothing repeats.
    EXPECT_TRUE (renderAndCollect().empty());
}

TEST_F (SendMessageGraph, ThreeTriggersQueueThreeCopiesOfAChangedMessageInTriggerOrder)
{
    auto& block = wire();
    *block.status = MIDISendMessage::customMessage;
    block.setCustomMessage ("F0 7E 7F 06 01 F7");
    send ({ { 1, { 0x90, 1, 1 } }, { 2, { 0x90, 2, 1 } }, { 3, { 0x90, 3, 1 } } });
    // Each copy is six bytes long, so the queue has to keep long messages whole and apart from
    // each other.
    EXPECT_EQ (renderAndCollect(), Messages (3, Bytes { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }));

    // A new text is what the next triggers send.
    block.setCustomMessage ("FC");
    trigger();
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xFC } }));
}

TEST_F (SendMessageGraph, AMessageQueuedOutsideProcessingLeavesInTheNextBlockOnly)
{
    auto& block = wire();
    // Without a trigger the block must stay silent, so what is rendered below can come from the
    // queued note alone.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (renderAndCollect().empty());

    const juce::uint8 note[] = { 0x95, 30, 40 };
    ASSERT_TRUE (block.addMessageToQueue (note, 3));
    EXPECT_EQ (renderAndCollect(), (Messages { { 0x95, 30, 40 } }));
    EXPECT_TRUE (renderAndCollect().empty());
}

TEST_F (SendMessageGraph, SendOnLoadSendsOnceInTheNextBlockAlsoWhenTheGraphIsPreparedAgain)
{
    auto& block = wire();
    setParameters (block, 12, 2, 7, 0);

    // Off: a load sends nothing.
    block.projectLoaded();
    // The option is read when the project is loaded: while it is off, the call leaves no request
    // behind.
    EXPECT_FALSE (block.isSendOnLoadPending());
    EXPECT_TRUE (renderAndCollect().empty());

    *block.sendOnLoad = true;
    block.projectLoaded();
    EXPECT_TRUE (block.isSendOnLoadPending());

    // The load prepares the graph again before it renders.
    graph.releaseResources();
    // The pending request has to survive release and prepare. If preparing cleared it, the message
    // would be lost before the first render.
    prepare (512);
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xC1, 7 } }));
    // Rendering uses up the request, so one load gives one message: status 12 on channel 2 with
    // Data 1 at 7 becomes C1 07.
    EXPECT_FALSE (block.isSendOnLoadPending());
    EXPECT_TRUE (renderAndCollect().empty());
}

TEST_F (SendMessageGraph, TriggeringAllocatesNothing)
{
    auto& block = wire();
    *block.status = MIDISendMessage::customMessage;
    block.setCustomMessage ("F0 43 10 4C 00 00 7E 00 F7");

    auto& source = *sources[0];
    // 256 triggers on every second sample, from 0 to 510, so they all fit in one 512-sample block.
    for (int i = 0; i < 256; ++i)
        source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i * 2);
    source.keepScheduled = true;
    // Rendering before the count lets buffers reach their working size, so that growth isn't
    // counted as an allocation of the steady state.
    renderOnce();
    renderOnce();

    EXPECT_EQ (allocationsWhileRendering (20), 0);
    // Proves that the block was really sending, one message per trigger; zero allocations in an
    // idle graph would mean nothing.
    EXPECT_EQ (outputs[0]->wholeMessages.size(), 256u);
}

//==============================================================================
TEST_F (SendMessageGraph, TheStateCarriesTheCustomTextUnderTheBlocksTag)
{
    auto& block = wire();
    setParameters (block, 15, 4, 1, 2);
    *block.sendOnLoad = true;
    // The space at the end is deliberate: the text must be stored as typed, not trimmed or rebuilt
    // from the parsed bytes.
    block.setCustomMessage ("F0 01 F7 ");

    juce::MemoryBlock state;
    block.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    // An assert rather than an expect, because the pointer is dereferenced from here on.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDISendMessage");
    EXPECT_EQ (xml->getStringAttribute ("customMessage"), "F0 01 F7 ");
    EXPECT_NE (xml->getChildByName ("PROPERTIES"), nullptr);
    for (auto* id : { "Status", "Channel", "Data1", "Data2", "SendOnLoad" })
        EXPECT_TRUE (xml->hasAttribute (id)) << id;

    // A fresh block outside the graph still has its defaults, so the values checked below can come
    // from the state alone.
    MIDISendMessage copy;
    copy.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (copy.status->get(), 15);
    EXPECT_EQ (copy.channel->get(), 4);
    EXPECT_TRUE (copy.sendOnLoad->get());
    EXPECT_EQ (copy.getCustomMessage(), "F0 01 F7 ");

    // Without the attribute the text stays; the parameters still load.
    xml->removeAttribute ("customMessage");
    // The attribute holds the normalised 0 to 1 value, so channel 9 must be converted first.
    // Moving from 4 to 9 also proves that this state was loaded and not skipped as a whole when
    // the text is missing.
    xml->setAttribute ("Channel", (double) block.channel->convertTo0to1 (9));
    juce::MemoryBlock withoutText;
    juce::AudioProcessor::copyXmlToBinary (*xml, withoutText);
    copy.setStateInformation (withoutText.getData(), (int) withoutText.getSize());
    EXPECT_EQ (copy.channel->get(), 9);
    EXPECT_EQ (copy.getCustomMessage(), "F0 01 F7 ");

    // Another block's element changes nothing.
    xml->setTagName ("PLUGINSETTINGSMIDIProgram");
    // A valid text that differs from the current one, so loading it in spite of the foreign tag
    // would show.
    xml->setAttribute ("customMessage", "FA");
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (*xml, other);
    copy.setStateInformation (other.getData(), (int) other.getSize());
    EXPECT_EQ (copy.getCustomMessage(), "F0 01 F7 ");
}

TEST (MIDISendMessageState, AnyTextComesBackFromTheState)
{
    // Quotes, angle brackets, ampersands and line breaks need escaping in an XML attribute,
    // character 1 isn't allowed in XML 1.0 at all, and the last text has a character outside
    // ASCII.
    for (const juce::String text : { juce::String ("F0 \"x\" <&> 7F\n\t F7"), juce::String::charToString (1) + "90 40 7F",
                                     juce::String::fromUTF8 ("\xc3\xa9 FA") })
    {
        MIDISendMessage block, copy;
        block.setCustomMessage (text);
        juce::MemoryBlock state;
        block.getStateInformation (state);
        copy.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (copy.getCustomMessage(), text) << text;
    }
}

TEST_F (SendMessageGraph, ARestoredCustomTextIsWhatTheTriggerSends)
{
    auto& block = wire();
    MIDISendMessage saved;
    *saved.status = MIDISendMessage::customMessage;
    saved.setCustomMessage ("F6");
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    // The wired block still has its default status, so both status and text must be restored. With
    // the text alone the trigger would send B0 00 00.
    block.setStateInformation (state.getData(), (int) state.getSize());
    trigger();
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xF6 } }));
}

//==============================================================================
struct TypedCase
{
    const char* typed;
    // Caret position as an index into the typed text, before any formatting.
    int caret;
    const char* shown;
    bool moveCaret;
};

TEST (TypedHexText, IsKeptInPairsWithTheCaretMovedOverAddedSpaces)
{
    // In "904" the caret is at 3 and a space goes in at index 2, so the caret has to move. In "90
    // 4 " the trailing space is dropped and none is added, so it stays.
    const TypedCase cases[] = {
        { "9", 1, "9", false },
        { "90", 2, "90 ", true },                   // a complete last pair gets its space
        { "90 4", 4, "90 4", false },
        { "90 40", 5, "90 40 ", true },
        { "904", 3, "90 4", true },                 // a space goes in before the caret
        { "9404", 2, "94 04 ", true },              // caret before the third character: a space before, and one after the end
        { "90 4 ", 5, "90 4", false },              // a space inside a pair goes
        { "90  40", 6, "90 40 ", true },
        { "f07e7f0601f7", 12, "F0 7E 7F 06 01 F7 ", true },
        { "90 \n40", 6, "90 \n40 ", true },          // a line break after a space stays
        { "90\n40", 5, "90 40 ", true },            // otherwise it goes
        { "", 0, "", false },
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected answer, so the function must write the flag in
        // both cases; leaving it untouched fails.
        bool move = ! c.moveCaret;
        EXPECT_EQ (HexMessageText::formatTypedPairs (c.typed, c.caret, move), c.shown) << c.typed;
        EXPECT_EQ (move, c.moveCaret) << c.typed;
    }
}

} // namespace
} // namespace brivota::test
