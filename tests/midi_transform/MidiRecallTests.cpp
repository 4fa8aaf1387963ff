/*
 * Checks the MIDIRecall block from single records up to a whole document. The record tests turn
 * records into message bytes, or bytes into records, without needing a block. The state tests fill
 * a block, save it with stateOf and load it with restore, or hand restore a piece of written XML,
 * and then compare the lists. The last test does the same through a document snapshot, where the
 * restored state lands in a block that already holds other records.
 */
#include <gtest/gtest.h>

#include "BlockStateHelpers.h"
#include "MidiRecallTestRecords.h"
#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "engine/DocumentTestFixture.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
using Bytes = std::vector<juce::uint8>;

// One line without the XML header, so that a whole saved state can be compared with a single
// string literal.
juce::String text (const juce::XmlElement& e)
{
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Starts from a record that is valid in every other field, so the type is the one thing that can
// get it refused.
Recall withType (int type)
{
    // Channel, number and value are all in range here.
    auto r = controlChange (1, 1, 1);
    r.type = type;
    return r;
}
} // namespace

//==============================================================================
TEST (MidiRecallRecords, WhatEachRecordSendsOrWhyNot)
{
    // One record with either the bytes it must give or a fragment of the reason it must report.
    // The fragment is searched for inside the reported text, so the wording around it may change
    // without breaking a case.
    struct Case
    {
        const char* name;
        Recall record;
        Bytes message;           // empty: nothing, for the reason below
        const char* problem;
    };
    // Records count channels from 1 and status bytes count them from 0: channel 3 gives 0xb0 + 2 =
    // 0xb2, channel 16 gives 0xbf. Positions in the SysEx reasons count from 1, so in "f0 7e 90
    // f7" the 90 is byte 3.
    const Case cases[] = {
        { "Control Change", controlChange (3, 7, 100), { 0xb2, 7, 100 }, "" },
        { "Control Change at the ends", controlChange (16, 127, 0), { 0xbf, 127, 0 }, "" },
        { "Program Change", programChange (1, 9), { 0xc0, 9 }, "" },
        { "Program Change ignores its value", [] { auto r = programChange (2, 0); r.value = 300; return r; }(), { 0xc1, 0 }, "" },
        { "SysEx, lower case", sysExRecord ("f0 7e 7f 09 01 f7"), { 0xf0, 0x7e, 0x7f, 9, 1, 0xf7 }, "" },
        { "SysEx, upper case and 0x", sysExRecord ("F0 0x43 F7"), { 0xf0, 0x43, 0xf7 }, "" },
        { "inactive records still have a message", controlChange (1, 1, 1, false), { 0xb0, 1, 1 }, "" },
        { "channel 0", controlChange (0, 1, 1), {}, "channel 0 is outside 1 to 16" },
        { "channel 17", programChange (17, 1), {}, "channel 17 is outside 1 to 16" },
        { "controller 128", controlChange (1, 128, 1), {}, "controller number 128 is outside 0 to 127" },
        { "program -1", programChange (1, -1), {}, "program number -1 is outside 0 to 127" },
        { "value 128", controlChange (1, 1, 128), {}, "value 128 is outside 0 to 127" },
        { "type 3", withType (3), {}, "type 3 is none of" },
        { "type -1", withType (-1), {}, "type -1 is none of" },
        { "SysEx without bytes", sysExRecord (""), {}, "has no bytes" },
        { "SysEx not starting with F0", sysExRecord ("7e 01 f7"), {}, "starts with 7E, not F0" },
        { "SysEx without F7", sysExRecord ("f0 7e 01"), {}, "does not end with F7" },
        { "SysEx of F0 alone", sysExRecord ("f0"), {}, "does not end with F7" },
        { "SysEx with a status byte inside", sysExRecord ("f0 7e 90 f7"), {}, "status byte 90 at byte 3" },
        { "SysEx token beyond a byte", sysExRecord ("f0 1f0 f7"), {}, "\"1f0\" is no byte" },
        { "SysEx negative token", sysExRecord ("f0 -1 f7"), {}, "\"-1\" is no byte" },
    };

    for (const auto& c : cases)
    {
        // Names the case in any failure below, since all cases share the same expectations.
        SCOPED_TRACE (c.name);
        juce::String problem;
        EXPECT_EQ (c.record.toMessage (&problem), c.message);
        // A refusal must come with its reason, and a record that gives a message must leave the
        // problem text empty.
        if (c.message.empty())
            EXPECT_TRUE (problem.contains (c.problem)) << problem;
        else
            EXPECT_TRUE (problem.isEmpty()) << problem;
    }

    // A SysEx longer than the block keeps is refused too.
    EXPECT_TRUE (sysExRecord (longSysEx (MIDIRecall::maxMessageBytes + 1)).toMessage().empty());
    // The limit itself is still allowed. The data bytes of longSysEx stay below 0x7f, so none of
    // them can be taken for a status byte and length alone decides both results.
    EXPECT_EQ (sysExRecord (longSysEx (MIDIRecall::maxMessageBytes)).toMessage(), longSysEx (MIDIRecall::maxMessageBytes));

    // Only records with a problem get an entry, but the number in the text is the position in the
    // list, counted from 1: the sound first record is skipped and the entries speak of records 2
    // and 3.
    const auto problems = MIDIRecall::describeProblems ({ controlChange (1, 1, 1), controlChange (1, 1, 200), sysExRecord ("") });
    ASSERT_EQ (problems.size(), 2);
    EXPECT_TRUE (problems[0].startsWith ("record 2: value 200")) << problems[0];
    EXPECT_TRUE (problems[1].startsWith ("record 3: ")) << problems[1];
}

TEST (MidiRecallRecords, LearnedFromTheMessagesItKeeps)
{
    // The low four bits of the status byte plus 1 give the channel: 0xb2 gives 3, 0xcf gives 16.
    // An empty result would not compare equal to a record, so this also checks that something was
    // learned.
    EXPECT_EQ (Recall::learnedFrom (Bytes ({ 0xb2, 7, 100 }).data(), 3), controlChange (3, 7, 100));
    EXPECT_EQ (Recall::learnedFrom (Bytes ({ 0xcf, 127 }).data(), 2), programChange (16, 127));
    // Its tokens as JUCE describes the message: lower-case hexadecimal, F0 and F7 included.
    const auto learned = Recall::learnedFrom (Bytes ({ 0xf0, 0x7e, 0x7f, 0x0a, 0xf7 }).data(), 5);
    // Must stop the test on failure, because the lines below dereference the optional.
    ASSERT_TRUE (learned.has_value());
    EXPECT_EQ (learned->sysEx, juce::StringArray ({ "f0", "7e", "7f", "0a", "f7" }));
    // A SysEx message carries no channel, so the field keeps 0, a value that would be refused in
    // the other two record types.
    EXPECT_EQ (learned->channel, 0);
    EXPECT_TRUE (learned->active);

    // Everything else is turned down: notes, pitch bend, both kinds of pressure, system messages
    // other than SysEx, and a lone data byte without a status.
    for (const auto& other : { Bytes { 0x90, 60, 100 }, Bytes { 0x80, 60, 0 }, Bytes { 0xe0, 0, 64 }, Bytes { 0xd0, 5 },
                               Bytes { 0xa0, 60, 1 }, Bytes { 0xf8 }, Bytes { 0xf2, 1, 2 }, Bytes { 0x40 } })
        EXPECT_FALSE (Recall::learnedFrom (other.data(), (int) other.size()).has_value()) << std::hex << (int) other[0];
}

//==============================================================================
TEST (MidiRecallState, WritesTheListWithActiveBeforeSysEx)
{
    MIDIRecall block;
    block.setRecalls ({ controlChange (3, 7, 100), programChange (1, 9, false), sysExRecord ("f0 7e 7f f7") });
    // Set explicitly, so the Learn="0" expected below does not rest on the block's default.
    block.learn->setValueNotifyingHost (0.0f);

    const auto state = stateOf (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    // An exact comparison, which fixes the order of the attributes as well as their values. Each
    // record writes all six, including those its type has no use for, such as the value of a
    // Program Change.
    EXPECT_EQ (text (*xml),
               "<PLUGINSETTINGSMIDIStoreRecall Learn=\"0\"><PROPERTIES/><CurrentPreset>"
               "<Recall type=\"0\" channel=\"3\" number=\"7\" value=\"100\" active=\"1\" sysEx=\"\"/>"
               "<Recall type=\"1\" channel=\"1\" number=\"9\" value=\"0\" active=\"0\" sysEx=\"\"/>"
               "<Recall type=\"2\" channel=\"0\" number=\"0\" value=\"0\" active=\"1\" sysEx=\"f0 7e 7f f7\"/>"
               "</CurrentPreset></PLUGINSETTINGSMIDIStoreRecall>");

    MIDIRecall copy;
    restore (copy, state);
    EXPECT_EQ (copy.getRecalls(), block.getRecalls());
    EXPECT_FALSE (copy.learn->get());
}

TEST (MidiRecallState, MissingAttributesTakeTheirDefaults)
{
    MIDIRecall block;
    restore (block, stateFromXml ("<PLUGINSETTINGSMIDIStoreRecall><CurrentPreset>"
                                  "<Recall type=\"0\" channel=\"2\" number=\"1\" value=\"5\"/>"
                                  "<Anything/>"
                                  "<Recall type=\"2\" sysEx=\"f0&#10;7e&#9;7f&#13; f7\" active=\"0\"/>"
                                  "</CurrentPreset><CurrentPreset><Recall/></CurrentPreset></PLUGINSETTINGSMIDIStoreRecall>"));

    // Every child of the first "CurrentPreset", whatever its name; a missing "active" is on.
    ASSERT_EQ (block.getNumRecalls(), 3);
    // The missing "sysEx" must read as an empty list for this to be equal.
    EXPECT_EQ (block.getRecall (0), controlChange (2, 1, 5));
    // The element without attributes becomes an active record of type 0 with zeros elsewhere. It
    // is kept in the list although channel 0 could not be sent.
    EXPECT_EQ (block.getRecall (1), controlChange (0, 0, 0));
    // Line feeds, tabs and carriage returns are taken out before splitting at spaces.
    EXPECT_EQ (block.getRecall (2).sysEx, juce::StringArray ({ "f07e7f", "f7" }));
    EXPECT_FALSE (block.getRecall (2).active);
}

TEST (MidiRecallState, AReadableStateReplacesTheListAndAnythingElseLeavesIt)
{
    // Two records, so that a list left alone cannot be mistaken for the results of 1 or 0 records
    // below.
    const juce::Array<Recall> held { controlChange (1, 1, 1), programChange (2, 2) };
    // The value is left out and must come back as 0, as in the record programChange builds.
    const auto oneRecord = "<CurrentPreset><Recall type=\"1\" channel=\"5\" number=\"6\"/></CurrentPreset>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        int expected;   // -1: the held list stays
    };
    const Case cases[] = {
        { "its own tag", stateFromXml (juce::String ("<PLUGINSETTINGSMIDIStoreRecall>") + oneRecord + "</PLUGINSETTINGSMIDIStoreRecall>"), 1 },
        { "the custom tag", stateFromXml (juce::String ("<CUSTOMPLUGINSETTINGSMIDIStoreRecall>") + oneRecord + "</CUSTOMPLUGINSETTINGSMIDIStoreRecall>"), 1 },
        { "an empty list", stateFromXml ("<PLUGINSETTINGSMIDIStoreRecall><CurrentPreset/></PLUGINSETTINGSMIDIStoreRecall>"), 0 },
        { "another block's tag", stateFromXml (juce::String ("<PLUGINSETTINGSMIDIMap>") + oneRecord + "</PLUGINSETTINGSMIDIMap>"), -1 },
        { "not XML", juce::MemoryBlock ("garbage", 7), -1 },
        { "nothing", juce::MemoryBlock(), -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MIDIRecall block;
        block.setRecalls (held);
        restore (block, c.state);
        if (c.expected < 0)
        {
            // Compares the records and not just their number, so a partly applied state would show
            // too.
            EXPECT_EQ (block.getRecalls(), held);
        }
        else
        {
            // Stops here if the count is wrong, before a record is read by index.
            ASSERT_EQ (block.getNumRecalls(), c.expected);
            if (c.expected == 1)
            {
                EXPECT_EQ (block.getRecall (0), programChange (5, 6));
            }
        }
    }

    // Its own state restored twice: the same list, not twice as long.
    MIDIRecall block;
    block.setRecalls (held);
    const auto state = stateOf (block);
    // If restoring appended to the list, the two held records would be six after both calls.
    restore (block, state);
    restore (block, state);
    EXPECT_EQ (block.getRecalls(), held);
}

TEST (MidiRecallState, RecordsThatSendNothingAreReportedWhenRestored)
{
    // Has to exist before the state is restored in order to catch what that logs.
    LogCapture log;
    MIDIRecall block;
    restore (block, stateFromXml ("<PLUGINSETTINGSMIDIStoreRecall><CurrentPreset>"
                                  "<Recall type=\"0\" channel=\"1\" number=\"1\" value=\"1\"/>"
                                  "<Recall type=\"0\" channel=\"40\" number=\"1\" value=\"1\"/>"
                                  "</CurrentPreset></PLUGINSETTINGSMIDIStoreRecall>"));
    EXPECT_EQ (block.getNumRecalls(), 2);   // kept as written, for the user to see and mend
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_TRUE (log.lines[0].contains ("record 2: channel 40 is outside 1 to 16")) << log.lines[0];
}

TEST (MidiRecallState, ListChangesKeepIdentitiesAndTellTheEditor)
{
    MIDIRecall block;
    block.setRecalls ({ controlChange (1, 1, 1), controlChange (1, 2, 2), controlChange (1, 3, 3) });
    // Identities are taken before the list changes: indices move when a record is removed, while
    // an identity stays with its record.
    const auto second = block.getRecallId (1), third = block.getRecallId (2);

    // The two records behind it move up, from indices 1 and 2 to 0 and 1.
    block.removeRecall (0);
    EXPECT_EQ (block.indexOfRecall (second), 0);
    EXPECT_EQ (block.indexOfRecall (third), 1);
    block.removeRecall (5);   // outside: nothing
    EXPECT_EQ (block.getNumRecalls(), 2);

    block.setRecallActive (1, false);
    EXPECT_FALSE (block.getRecall (1).active);
    // The contents are the same, yet the list counts as new, so identities held from before no
    // longer find anything.
    block.setRecalls (block.getRecalls());
    EXPECT_EQ (block.indexOfRecall (second), -1);   // a new list has new identities
    // Index 2 is past the end of the two remaining records, and 0 is the identity given for no
    // record.
    EXPECT_EQ (block.getRecallId (2), 0u);

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    block.getListChangedBroadcaster().addChangeListener (&counter);
    restore (block, stateOf (block));
    // Change messages arrive through the message loop, so it has to run before the count is read.
    pumpMessages (20);
    EXPECT_EQ (counter.count, 1);
    // The counter is destroyed before the block, which was declared first, so it must not stay
    // registered.
    block.getListChangedBroadcaster().removeChangeListener (&counter);
}

//==============================================================================
TEST_F (DocumentFixture, UndoingAStoreRecallEditRestoresItsListWithoutDoublingIt)
{
    // The block can be created by name only once its type is registered.
    registerMidiTransformBlocks (*internal);
    const auto id = addBlock ("MIDI Store\\Recall");
    auto* recall = dynamic_cast<MIDIRecall*> (document->getGraph().getNodeForId (id)->getProcessor());
    ASSERT_NE (recall, nullptr);

    // One record of each type, with one of them inactive, so every field takes part in the
    // comparison.
    const juce::Array<Recall> before { controlChange (3, 7, 100), sysExRecord ("f0 7e 7f f7"), programChange (1, 9, false) };
    recall->setRecalls (before);
    const auto snapshot = document->createXml();

    // Three different ways of changing the list, ending with a record that is not in the snapshot.
    recall->removeRecall (0);
    recall->clearRecalls();
    recall->setRecalls ({ controlChange (1, 1, 1) });

    document->updateFromXml (*snapshot);
    // The document must keep the same processor and load the snapshot into it. This is the case
    // where records could pile up, and if the processor had been replaced, the pointer could not
    // be used below.
    ASSERT_EQ (document->getGraph().getNodeForId (id)->getProcessor(), recall);
    EXPECT_EQ (recall->getRecalls(), before);

    // Applied once more to a list that already matches: it must stay at three records and not grow
    // to six.
    document->updateFromXml (*snapshot);
    EXPECT_EQ (recall->getRecalls(), before);
}
