// "MIDI Controller" in a real graph, made by name: its ports, its saved state and the input it
// hands to an open editor.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIController.h"
#include "engine/DocumentTestFixture.h"
#include "midi_generators/GeneratorGraph.h"
#include "midi_generators/LayoutItems.h"

namespace brivota::test
{
namespace
{

// Checks what a MIDIController saves, restores, passes on and hands to an editor. Two helpers turn
// its binary state into XML text and back, so the state tests can compare and feed plain text. The
// rendering tests schedule input with send, process a block with renderOnce and read an output
// with collected, where 0 is GenOut and 1 is Thru. Input reaches takeReceivedMessages only if the
// intake was open while its block was rendered, so the order of opening, rendering and taking
// matters.
juce::String stateText (MIDIController& block)
{
    juce::MemoryBlock data;
    block.getStateInformation (data);
    auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    return xml == nullptr ? juce::String() : xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// The text must be well-formed XML: the parse result is dereferenced without a null check, so
// input that cannot be parsed has to go straight to setStateInformation instead.
void restore (MIDIController& block, const juce::String& xmlText)
{
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), data);
    block.setStateInformation (data.getData(), (int) data.getSize());
}

// Compared as exact text, so the order of elements and attributes counts as well as the default
// size of 480 by 200.
const juce::String emptyState = "<PLUGINSETTINGSMIDIController><PROPERTIES/>"
                                "<CurrentLayout width=\"480\" height=\"200\"/></PLUGINSETTINGSMIDIController>";

class ControllerGraph : public GeneratorGraph
{
protected:
    MIDIController& wire() { return wireGenerator<MIDIController>(); }
};

//==============================================================================
TEST_F (ControllerGraph, TheBlockIsAGeneratorWithAThruOutput)
{
    auto& block = wire();
    const auto d = block.getBlockDescription();
    EXPECT_EQ (d.name, "MIDI Controller");
    EXPECT_EQ (d.category, "MIDI Generator");
    EXPECT_TRUE (block.acceptsMidi());
    EXPECT_TRUE (block.producesMidi());
    // These indices are the ones collected takes in the tests below, so swapping the two outputs
    // would break those tests too.
    EXPECT_EQ (block.getNumMidiInputPorts(), 1);
    EXPECT_EQ (block.getNumMidiOutputPorts(), 2);
    EXPECT_EQ (block.getPortId (0, true), "In");
    EXPECT_EQ (block.getPortName (0, true), "Input signal");
    EXPECT_EQ (block.getPortId (0, false), "GenOut");
    EXPECT_EQ (block.getPortName (0, false), "Generated signal");
    EXPECT_EQ (block.getPortId (1, false), "Thru");
    EXPECT_EQ (block.getPortName (1, false), "Thru signal");
    EXPECT_TRUE (block.getParameters().isEmpty());
}

TEST_F (ControllerGraph, ANewBlockSavesAnEmptyLayoutOfTheDefaultSize)
{
    auto& block = wire();
    EXPECT_EQ (stateText (block), emptyState);
}

TEST_F (ControllerGraph, ItemsAreSavedInOrderAndRestoredIntoANewBlock)
{
    auto& block = wire();
    // Neither number is a default, so the restored block cannot match by simply keeping its own
    // initial size.
    block.editorWidth = 640;
    block.editorHeight = 321;
    block.layouts.currentItems.add (makeLayoutItem (LayoutItem::fader, "Vol"));
    // The ampersand and the quotes must be escaped in the saved text and come back unchanged; x is
    // 70 here, while the first item is saved with x at 10.
    block.layouts.currentItems.add (makeLayoutItem (LayoutItem::toggleButton, "Mute & \"solo\"", 70));

    const auto text = stateText (block);
    EXPECT_EQ (text,
               "<PLUGINSETTINGSMIDIController><PROPERTIES/><CurrentLayout width=\"640\" height=\"321\">"
               "<LayoutItem x=\"10\" y=\"20\" w=\"40\" h=\"120\" c=\"ff0a1b2c\" s=\"14\" ch=\"15\" cc=\"7\" v=\"64\" "
               "maxv=\"100\" minv=\"3\" t=\"1\" label=\"Vol\"/>"
               "<LayoutItem x=\"70\" y=\"20\" w=\"40\" h=\"120\" c=\"ff0a1b2c\" s=\"14\" ch=\"15\" cc=\"7\" v=\"64\" "
               "maxv=\"100\" minv=\"3\" t=\"4\" label=\"Mute &amp; &quot;solo&quot;\"/>"
               "</CurrentLayout></PLUGINSETTINGSMIDIController>");

    MIDIController fresh;
    restore (fresh, text);
    // The items compare equal although their ids differ, as the last check shows, so an id takes
    // no part in equality.
    EXPECT_EQ (fresh.layouts.currentItems, block.layouts.currentItems);
    EXPECT_EQ (fresh.editorWidth, 640);
    EXPECT_EQ (fresh.editorHeight, 321);
    // Saving the restored block gives the same text again, so a save and restore cycle loses
    // nothing that is written.
    EXPECT_EQ (stateText (fresh), text);
    // Ids are never stored: each item read gets its own.
    EXPECT_NE (fresh.layouts.currentItems[0].id, fresh.layouts.currentItems[1].id);
    EXPECT_NE (fresh.layouts.currentItems[0].id, block.layouts.currentItems[0].id);
}

// Calls fromXml directly, without a block. Numbers too large for a byte field are cut to their low
// eight bits rather than clamped: 300 is 0x12C, which leaves 0x2C, or 44.
TEST (LayoutItem, MissingAttributesTakeTheDefaultsAndBytesKeepTheirLowBits)
{
    struct Case
    {
        const char* xml;
        LayoutItem expected;
    };

    // Each case's XML gives t as 1, so the expected items all start from defaults with that type.
    LayoutItem defaults;
    defaults.type = 1;
    LayoutItem wide = defaults;
    wide.channel = 0x2C;   // 300
    wide.number = 0xFF;    // -1
    wide.value = 0;        // 256
    wide.maximum = 1;      // 257
    // 267 is 0x10B, so its low byte is 11, which is also the default checked at the end.
    wide.kind = 0x0B;      // 267
    wide.minimum = 0x80;   // 128
    LayoutItem coloured = defaults;
    // The text is hexadecimal with alpha first. The position beside it is no byte field, so -5
    // stays negative.
    coloured.colour = 0x80FF0000;
    coloured.x = -5;
    coloured.label = "L";

    // The second case uses another tag name on purpose: fromXml reads the attributes whatever the
    // element is called.
    const Case cases[] = {
        { "<LayoutItem t=\"1\"/>", defaults },
        { "<Anything t=\"1\" ch=\"300\" cc=\"-1\" v=\"256\" maxv=\"257\" s=\"267\" minv=\"128\"/>", wide },
        { "<LayoutItem t=\"1\" c=\"80ff0000\" x=\"-5\" label=\"L\"/>", coloured },
        // Read as hexadecimal text is read: the digits it holds, "a" and "c" here.
        { "<LayoutItem t=\"1\" c=\"not a colour\"/>", [&] { auto i = defaults; i.colour = 0xac; return i; }() },
    };

    for (const auto& c : cases)
    {
        const auto item = LayoutItem::fromXml (*juce::parseXML (c.xml));
        EXPECT_EQ (item, c.expected) << c.xml;
        // Kind and maximum are also compared by themselves, so these two checks do not depend on
        // what the item's equality operator covers.
        EXPECT_EQ (item.kind, c.expected.kind) << c.xml;
        EXPECT_EQ (item.maximum, c.expected.maximum) << c.xml;
    }
    EXPECT_EQ (defaults.kind, 11);
    EXPECT_EQ (defaults.maximum, 127);
}

// A second root tag, with the CUSTOM prefix and no PROPERTIES element, is accepted just like the
// one the block writes itself.
TEST_F (ControllerGraph, ACustomTaggedStateRestoresTheLayout)
{
    auto& block = wire();
    restore (block, "<CUSTOMPLUGINSETTINGSMIDIController><CurrentLayout width=\"300\" height=\"150\">"
                    "<LayoutItem t=\"2\" x=\"5\" label=\"Pan\"/></CurrentLayout></CUSTOMPLUGINSETTINGSMIDIController>");
    ASSERT_EQ (block.layouts.currentItems.size(), 1);
    EXPECT_EQ (block.layouts.currentItems[0].label, "Pan");
    EXPECT_EQ (block.layouts.currentItems[0].type, LayoutItem::knob);
    EXPECT_EQ (block.editorWidth, 300);
    EXPECT_EQ (block.editorHeight, 150);
}

TEST_F (ControllerGraph, AReadableStateReplacesTheLayoutAndAnyOtherLeavesIt)
{
    auto& block = wire();
    block.layouts.currentItems.add (makeLayoutItem (LayoutItem::fader, "A"));
    block.layouts.currentItems.add (makeLayoutItem (LayoutItem::knob, "B"));
    // A copy, so it still holds A and B if a restore changes the block's own list.
    const auto kept = block.layouts.currentItems;

    // States the block cannot use: another block's tag, no layout, not XML at all.
    for (const char* other : { "<PLUGINSETTINGSMIDIMap><CurrentLayout><LayoutItem t=\"1\"/></CurrentLayout></PLUGINSETTINGSMIDIMap>",
                               "<PLUGINSETTINGSMIDIController><PROPERTIES/></PLUGINSETTINGSMIDIController>" })
    {
        // The first state has a usable layout under the wrong tag, the second the right tag
        // without a layout; either fault alone must leave both the items and the size untouched.
        restore (block, other);
        EXPECT_EQ (block.layouts.currentItems, kept) << other;
        EXPECT_EQ (block.editorWidth, 480) << other;
    }
    // Passed on directly because its text ends inside an open tag and restore could not parse it.
    // The size comes from sizeof since the array has zero bytes in its middle, where strlen would
    // stop.
    const char garbage[] = "VC2!\x10\0\0\0<CurrentLayout";
    block.setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_EQ (block.layouts.currentItems, kept);

    // This layout names no size, and 480 by 200 is expected. The old items are replaced, not added
    // to, so one remains.
    restore (block, "<PLUGINSETTINGSMIDIController><CurrentLayout><LayoutItem t=\"3\" label=\"C\"/></CurrentLayout></PLUGINSETTINGSMIDIController>");
    ASSERT_EQ (block.layouts.currentItems.size(), 1);
    EXPECT_EQ (block.layouts.currentItems[0].label, "C");
    EXPECT_EQ (block.editorWidth, 480);
    EXPECT_EQ (block.editorHeight, 200);
}

// Types 1 to 4 are kept. A missing type, 0, 5, -1 and text that is no number are each skipped
// without ending the read, so two of the seven items remain, in their order.
TEST_F (ControllerGraph, ItemsOfNoKnownTypeAreLeftOut)
{
    auto& block = wire();
    restore (block, "<PLUGINSETTINGSMIDIController><CurrentLayout>"
                    "<LayoutItem label=\"no type\"/><LayoutItem t=\"0\"/><LayoutItem t=\"1\" label=\"fader\"/>"
                    "<LayoutItem t=\"5\"/><LayoutItem t=\"-1\"/><LayoutItem t=\"4\" label=\"toggle\"/><LayoutItem t=\"abc\"/>"
                    "</CurrentLayout></PLUGINSETTINGSMIDIController>");
    ASSERT_EQ (block.layouts.currentItems.size(), 2);
    EXPECT_EQ (block.layouts.currentItems[0].label, "fader");
    EXPECT_EQ (block.layouts.currentItems[1].label, "toggle");
}

//==============================================================================
TEST_F (ControllerGraph, TheInputLeavesByThruAtItsPositionsWhetherAnIntakeIsOpenOrNot)
{
    auto& block = wire();
    const Messages input { { 0xB0, 7, 100 }, { 0x90, 60, 1 }, { 0xF8 } };
    const std::vector<int> inputPositions { 0, 17, 511 };

    // The last pass runs closed again after an open one, so it also shows that closing leaves Thru
    // as it was.
    for (const bool open : { false, true, false })
    {
        if (open)
            block.openIntake();
        else if (block.isIntakeOpen())
            block.closeIntake();

        send ({ { 0, input[0] }, { 17, input[1] }, { 511, input[2] } });
        renderOnce();
        std::vector<int> positions;
        EXPECT_EQ (collected (1, &positions), input) << open;
        EXPECT_EQ (positions, inputPositions) << open;
        EXPECT_TRUE (collected (0).empty()) << open;
    }
}

TEST_F (ControllerGraph, GenOutCarriesOnlyWhatTheSurfaceQueued)
{
    auto& block = wire();
    // Channels count from 1 here but from 0 in the status byte, so channel 3 gives 0xB2. The wheel
    // value 8192 is 64 times 128, sent low seven bits first as 0x00, 0x40.
    block.addMessageToQueue (juce::MidiMessage::controllerEvent (3, 7, 99));
    block.addMessageToQueue (juce::MidiMessage::pitchWheel (1, 8192));
    send ({ { 5, { 0x90, 60, 100 } } });
    renderOnce();

    EXPECT_EQ (collected (0), (Messages { { 0xB2, 7, 99 }, { 0xE0, 0x00, 0x40 } }));
    EXPECT_EQ (collected (1), (Messages { { 0x90, 60, 100 } }));

    // The queue was emptied by the first block, so nothing is sent twice.
    renderOnce();
    EXPECT_TRUE (collected (0).empty());
}

TEST_F (ControllerGraph, AnOpenIntakeHandsTheInputOverInOrderAndOnlyWhileOpen)
{
    auto& block = wire();
    // Copies the bytes out during the callback, so the returned messages do not depend on the
    // intake's own storage.
    const auto taken = [&]
    {
        Messages messages;
        block.takeReceivedMessages ([&] (const juce::uint8* data, int size) { messages.emplace_back (data, data + size); });
        return messages;
    };

    // Rendered before the intake opens, so this message must not turn up in the first take.
    send ({ { 3, { 0xB0, 1, 2 } } });
    renderOnce();
    block.openIntake();
    EXPECT_TRUE (taken().empty()) << "kept while no editor was open";

    // Two blocks go by before one take, which must return both in order, with messages of three,
    // five and two bytes kept whole.
    send ({ { 3, { 0xB0, 1, 2 } }, { 9, { 0xF0, 1, 2, 3, 0xF7 } } });
    renderOnce();
    send ({ { 0, { 0xC5, 9 } } });
    renderOnce();
    EXPECT_EQ (taken(), (Messages { { 0xB0, 1, 2 }, { 0xF0, 1, 2, 3, 0xF7 }, { 0xC5, 9 } }));
    EXPECT_TRUE (taken().empty());

    block.closeIntake();
    send ({ { 3, { 0xB0, 1, 2 } } });
    renderOnce();
    block.openIntake();
    EXPECT_TRUE (taken().empty());
    // Input that arrives while the intake is closed is ignored, not counted as dropped.
    EXPECT_EQ (block.getNumDroppedReceived(), 0);
}

TEST_F (ControllerGraph, TheIntakeIsBoundedAndCountsWhatItDrops)
{
    auto& block = wire();
    block.openIntake();

    // Far more than the room between two takes, and no take.
    const int perMessage = MidiMessageQueue::costOf (3);
    // The room is measured in bytes including each message's queue overhead, and the division
    // rounds down because a message is stored whole or not at all.
    const int fits = MIDIController::receivedBytes / perMessage;
    const int perBlock = 256;
    // Rounding down loses at most 255 messages, so two extra blocks guarantee an overflow of at
    // least 257. With room for 1000, say, 5 blocks send 1280 and 280 are dropped.
    const int blocks = fits / perBlock + 2;
    for (int b = 0; b < blocks; ++b)
    {
        std::vector<std::pair<int, std::vector<juce::uint8>>> events;
        // The mask keeps the data byte within seven bits however many blocks are needed.
        for (int i = 0; i < perBlock; ++i)
            events.push_back ({ i, { 0xB0, 1, (juce::uint8) (b & 0x7F) } });
        send (events);
        renderOnce();
        EXPECT_EQ (collected (1).size(), (size_t) perBlock) << "Thru never loses a message";
    }

    int received = 0;
    block.takeReceivedMessages ([&] (const juce::uint8*, int) { ++received; });
    EXPECT_EQ (received, fits);
    // Drops are counted in messages, not bytes, so received and dropped add up to everything sent.
    EXPECT_EQ (block.getNumDroppedReceived(), blocks * perBlock - fits);
}

TEST_F (ControllerGraph, ProcessingWithAnOpenIntakeDoesNotAllocate)
{
    auto& block = wire();
    block.openIntake();
    // Prepares each block: it takes what the last one left, so the intake does not fill up. Its
    // vectors allocate, so the count of zero can cover only the rendering itself.
    const auto busy = [&] (int)
    {
        std::vector<std::pair<int, std::vector<juce::uint8>>> events;
        for (int i = 0; i < 64; ++i)
            events.push_back ({ i * 8, { 0xB0, 7, (juce::uint8) i } });
        send (events);
        block.takeReceivedMessages ([] (const juce::uint8*, int) {});
    };
    // One full round before counting, so that memory first claimed by this load is not counted.
    busy (0);
    renderOnce();
    EXPECT_EQ (allocationsWhileRendering (8, busy), 0);
}

} // namespace

//==============================================================================
TEST_F (DocumentFixture, UndoingIntoAControllerKeepsItsControlCount)
{
    // Has to come before addBlock, which makes the block by its registered name.
    registerMidiGeneratorBlocks (*internal);
    const auto id = addBlock ("MIDI Controller");
    auto* block = dynamic_cast<MIDIController*> (document->getGraph().getNodeForId (id)->getProcessor());
    ASSERT_NE (block, nullptr);

    block->layouts.currentItems.add (makeLayoutItem (LayoutItem::fader, "A"));
    block->layouts.currentItems.add (makeLayoutItem (LayoutItem::knob, "B"));
    const auto before = block->layouts.currentItems;
    // Taken while the block holds two items; the third is added afterwards and must be gone after
    // the update.
    const auto snapshot = document->createXml();

    block->layouts.currentItems.add (makeLayoutItem (LayoutItem::momentaryButton, "C"));
    document->updateFromXml (*snapshot);
    // The update keeps the same processor, so the state is restored into a block that already has
    // items, and the block pointer stays valid for the checks below.
    ASSERT_EQ (document->getGraph().getNodeForId (id)->getProcessor(), block);
    EXPECT_EQ (block->layouts.currentItems, before);

    // Applying the same snapshot again must still leave two items; a restore that appended would
    // make four.
    document->updateFromXml (*snapshot);
    EXPECT_EQ (block->layouts.currentItems.size(), before.size());
}

} // namespace brivota::test
