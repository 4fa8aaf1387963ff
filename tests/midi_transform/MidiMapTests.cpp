/*
 * Tests the MIDI Map block as a whole: its ports, what each kind of rule sends, the editing of the
 * rule list, the saved state, and rule edits during rendering. Most tests set rules, push events
 * through one block of 64 samples and compare the three outputs; the state tests pass the rules
 * through the stored XML instead. The concurrency tests check that a rendering thread sees one
 * complete rule set per block and that processing allocates no memory.
 */
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "BlockStateHelpers.h"
#include "MidiMapFeed.h"
#include "MidiMapTestRules.h"
#include "MidiPorts.h"
#include "support/AllocationCounter.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// The values are port numbers and index the array from runBlock, so their order must stay that of
// the block's outputs.
enum Output { mappedOutput, filteredOutput, unmappedOutput };

/** Runs one block of 64 samples through the block's processing hook; the three outputs. */
std::array<Events, 3> runBlock (MIDIMap& map, const Events& input, bool raw = false)
{
    // Buffer 0 carries the input in and the mapped events out, so the input can no longer be read
    // from it after process().
    PortBuffers ports (3);
    for (const auto& e : input)
        raw ? ports.addRaw (0, e) : ports.add (0, e);
    process (map, ports, 64);
    return { ports.get (0), ports.get (1), ports.get (2) };
}

} // namespace

//==============================================================================
TEST (MidiMapBlock, PortsAndName)
{
    MIDIMap map;
    EXPECT_EQ (map.getName(), "MIDI Map");
    EXPECT_EQ (map.getNumMidiInputPorts(), 1);
    EXPECT_EQ (map.getNumMidiOutputPorts(), 3);
    EXPECT_EQ (map.getPortName (0, true), "Input");
    EXPECT_EQ (map.getPortId (0, true), "In");
    const char* outputs[] = { "Mapped", "Filtered", "Unmapped" };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (map.getPortName (k, false), outputs[k]);
        EXPECT_EQ (map.getPortId (k, false), outputs[k]);
    }
    EXPECT_TRUE (map.acceptsMidi());
    EXPECT_TRUE (map.producesMidi());
    EXPECT_TRUE (map.hasEditor());
}

// A match, a sent message and an event on the output are three different things. An empty mapped
// list with unmapped false means the rule took the message and nothing came out; with unmapped
// true the rule gave no valid result and the input passes on. For instance, destC 200 stands for
// data byte 199, which is above 127, so nothing is sent.
TEST (MidiMapBlock, WhatIsSentAndWhatCountsAsMapped)
{
    MIDIMap map;
    struct Case
    {
        const char* name;
        Mapping rule;
        std::vector<int> input;
        Events mapped;
        bool unmapped;    // the input leaves unchanged on "Unmapped"
    };
    const auto any = MIDIMap::anyNumber;
    const Case cases[] = {
        // Outputs keep what juce::MidiBuffer::addEvent keeps.
        { "a long custom message is cut to its status's length", typeToMessage (0xb0, 1, "90 3C 40 11"),
          { 0xb0, 1, 2 }, { { { 0x90, 0x3c, 0x40 }, 3 } }, false },
        { "a SysEx ends at its first F7", typeToMessage (0xb0, 1, "F0 7E 01 F7 00 12"),
          { 0xb0, 1, 2 }, { { { 0xf0, 0x7e, 0x01, 0xf7 }, 3 } }, false },
        { "four bytes starting with a data byte count as sent, and are dropped", typeToMessage (0xb0, 1, "3C 40 11 22"),
          { 0xb0, 1, 2 }, {}, false },
        { "a destination kind no editor makes sends nothing and counts as mapped",
          [] { auto m = typeRule (0xb0, 1, 0x90, 5); m.destMappingType = 3; return m; }(), { 0xb0, 1, 2 }, {}, false },

        // A type destination never puts a status byte in a data position (nor a data byte as
        // status): such a result is not sent, so the rule has not mapped.
        { "destC unset (0) would send 0xFF as data", typeRule (0xb0, any, 0x90, 0), { 0xb0, 7, 1 }, {}, true },
        { "destC beyond 129", typeRule (0xb0, any, 0xc0, 200), { 0xb0, 7, 1 }, {}, true },
        { "a data byte of the input that is a status byte", typeRule (0x90, any, 0xb0, MIDIMap::fromInput), { 0x90, 0x90, 0x40 }, {}, true },
        { "destT that is no status", typeRule (0x90, any, 0x50, 3), { 0x90, 1, 2 }, {}, true },
        { "destT beyond a byte", typeRule (0x90, any, 0x190, 3), { 0x90, 1, 2 }, {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        map.setMappings ({ c.rule });
        const auto out = runBlock (map, { { c.input, 3 } }, true);
        EXPECT_EQ (out[mappedOutput], c.mapped);
        EXPECT_EQ (out[filteredOutput], Events());
        EXPECT_EQ (out[unmappedOutput], c.unmapped ? (Events { { c.input, 3 } }) : Events());
    }
}

// The block has samples 0 to 63, so -3 and 64 lie just outside it. The rule would filter all three
// notes, which shows that events outside the block bypass the rules.
TEST (MidiMapBlock, EventsOutsideTheBlockLeaveUnchangedOnTheFirstOutput)
{
    MIDIMap map;
    map.setMappings ({ typeToFiltered (0x90, MIDIMap::anyNumber) });
    const auto out = runBlock (map, { { { 0x90, 1, 2 }, -3 }, { { 0x90, 3, 4 }, 10 }, { { 0x90, 5, 6 }, 64 } });
    EXPECT_EQ (out[mappedOutput], (Events { { { 0x90, 1, 2 }, -3 }, { { 0x90, 5, 6 }, 64 } }));
    EXPECT_EQ (out[filteredOutput], (Events { { { 0x90, 3, 4 }, 10 } }));
}

// An identity belongs to a rule, not to its place in the list. After the swap the order is third,
// second, first; removing index 1 then takes out the second rule, whose identity is not given to
// the rule appended next. An index outside the list gives 0, and a lost identity gives index -1.
TEST (MidiMapBlock, RuleListEditsKeepIdentities)
{
    MIDIMap map;
    map.setMappings ({ typeToFiltered (0x90, 1), typeToFiltered (0x90, 2), typeToFiltered (0x90, 3) });
    const auto first = map.getMappingId (0), second = map.getMappingId (1), third = map.getMappingId (2);
    EXPECT_NE (first, second);

    map.swapMappings (0, 2);
    EXPECT_EQ (map.getMapping (0).sourceC, 3);
    EXPECT_EQ (map.getMappingId (0), third);
    EXPECT_EQ (map.indexOfMapping (first), 2);

    map.swapMappings (2, 3);   // outside: nothing
    EXPECT_EQ (map.indexOfMapping (first), 2);

    map.removeMapping (1);
    EXPECT_EQ (map.indexOfMapping (second), -1);
    EXPECT_EQ (map.getNumMappings(), 2);

    map.setMapping (5, typeToFiltered (0x90, 9));   // past the end: appended, with a new identity
    EXPECT_EQ (map.getNumMappings(), 3);
    EXPECT_EQ (map.getMapping (2).sourceC, 9);
    EXPECT_NE (map.getMappingId (2), second);
    EXPECT_EQ (map.getMappingId (3), 0u);
}

//==============================================================================
TEST (MidiMapState, WritesTheRulesInTheirStoredForm)
{
    MIDIMap map;
    auto custom = patternRule ("B* 07 **", "B0 0B **", false);
    map.setMappings ({ typeRule (0x90, 60, 0xc0, 6), custom });

    const auto state = stateOf (map);
    // getXmlFromBinary undoes the binary wrapping JUCE puts around state XML, so the stored
    // element names and attributes can be checked directly.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIMap");
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PROPERTIES");

    auto* current = xml->getChildElement (1);
    EXPECT_EQ (current->getTagName(), "CurrentPreset");
    ASSERT_EQ (current->getNumChildElements(), 2);
    EXPECT_EQ (current->getChildElement (0)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Mapping sourceC=\"60\" destC=\"6\" sourceT=\"144\" destT=\"192\" sourceData=\"\" destData=\"\" "
               "sourceMappingType=\"0\" destMappingType=\"0\" stopIfMapped=\"1\"/>");
    EXPECT_EQ (current->getChildElement (1)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Mapping sourceC=\"0\" destC=\"0\" sourceT=\"0\" destT=\"240\" sourceData=\"B* 07 **\" destData=\"B0 0B **\" "
               "sourceMappingType=\"1\" destMappingType=\"1\" stopIfMapped=\"0\"/>");

    MIDIMap copy;
    restore (copy, state);
    EXPECT_EQ (copy.getMappings(), map.getMappings());
}

// The destination's defaults depend on what is present. With neither destT nor a non-zero destC
// the rule goes to "Filtered" (0xf0, kind 2). destC 5 alone gives destT 0xb0 and kind 0, and destT
// 144 alone also gives kind 0 but leaves destC at 0. An explicit destMappingType wins over both. A
// missing sourceT becomes 0xb0, although a new Mapping starts with 0.
TEST (MidiMapState, MissingAttributesTakeTheirDefaults)
{
    struct Case
    {
        const char* element;
        Mapping expected;
    };
    const auto make = [] (int sourceC, int destC, int sourceT, int destT, int smt, int dmt, bool stop)
    {
        Mapping m;
        m.sourceC = sourceC; m.destC = destC; m.sourceT = sourceT; m.destT = destT;
        m.sourceMappingType = smt; m.destMappingType = dmt; m.stopIfMapped = stop;
        return m;
    };
    const Case cases[] = {
        { "<Mapping/>", make (0, 0, 0xb0, 0xf0, 0, 2, true) },
        { "<X destC=\"0\"/>", make (0, 0, 0xb0, 0xf0, 0, 2, true) },
        { "<Mapping destC=\"5\"/>", make (0, 5, 0xb0, 0xb0, 0, 0, true) },
        { "<Mapping destT=\"144\"/>", make (0, 0, 0xb0, 0x90, 0, 0, true) },
        { "<Mapping destT=\"240\" destMappingType=\"1\" stopIfMapped=\"0\"/>", make (0, 0, 0xb0, 0xf0, 0, 1, false) },
        { "<Mapping sourceC=\"128\" sourceT=\"144\" sourceMappingType=\"1\"/>", make (128, 0, 0x90, 0xf0, 1, 2, true) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.element);
        MIDIMap map;
        restore (map, stateFromXml (juce::String ("<PLUGINSETTINGSMIDIMap><CurrentPreset>") + c.element + "</CurrentPreset></PLUGINSETTINGSMIDIMap>"));
        ASSERT_EQ (map.getNumMappings(), 1);
        EXPECT_EQ (map.getMapping (0), c.expected);
    }
}

// Separates a readable state without rules, which empties the list, from a state that cannot be
// used, which leaves the held rules in place. Both the block's own tag and the one with CUSTOM in
// front are accepted; the same rules under another block's tag are not.
TEST (MidiMapState, AReadableStateReplacesTheRulesAndAnythingElseLeavesThem)
{
    const juce::Array<Mapping> held { typeToFiltered (0x90, 1), typeToFiltered (0x90, 2) };
    const auto twoRules = "<CurrentPreset><Mapping sourceT=\"128\"/><Mapping sourceT=\"160\"/></CurrentPreset>";

    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        int expectedRules;      // -1: the held rules stay
    };
    const Case cases[] = {
        { "its own tag", stateFromXml (juce::String ("<PLUGINSETTINGSMIDIMap>") + twoRules + "</PLUGINSETTINGSMIDIMap>"), 2 },
        { "the custom tag", stateFromXml (juce::String ("<CUSTOMPLUGINSETTINGSMIDIMap>") + twoRules + "</CUSTOMPLUGINSETTINGSMIDIMap>"), 2 },
        { "no rules at all", stateFromXml ("<PLUGINSETTINGSMIDIMap><CurrentPreset/></PLUGINSETTINGSMIDIMap>"), 0 },
        { "another block's tag", stateFromXml (juce::String ("<PLUGINSETTINGSMIDIDelay>") + twoRules + "</PLUGINSETTINGSMIDIDelay>"), -1 },
        { "not XML", juce::MemoryBlock ("garbage", 7), -1 },
        { "nothing", juce::MemoryBlock(), -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MIDIMap map;
        map.setMappings (held);
        restore (map, c.state);
        if (c.expectedRules < 0)
        {
            EXPECT_EQ (map.getMappings(), held);
        }
        else
        {
            ASSERT_EQ (map.getNumMappings(), c.expectedRules);
            if (c.expectedRules == 2)
            {
                EXPECT_EQ (map.getMapping (1).sourceT, 160);
            }
        }
    }

    // Restoring its own state twice leaves a block with the same rules, not twice as many.
    MIDIMap map;
    map.setMappings (held);
    const auto state = stateOf (map);
    restore (map, state);
    restore (map, state);
    EXPECT_EQ (map.getMappings(), held);
}

// Rule numbers in the log start at 1. The first rule has a destT but no destC, so it is a type
// destination whose destC stays 0, the unset value. In the second, 80 is decimal, 0x50, and below
// the status range. The third uses destC 129, which takes the byte from the input and is therefore
// valid.
TEST (MidiMapState, ValuesNoEditorChoiceMakesAreReported)
{
    LogCapture log;
    MIDIMap map;
    restore (map, stateFromXml ("<PLUGINSETTINGSMIDIMap><CurrentPreset>"
                                "<Mapping sourceC=\"1\" sourceT=\"144\" destT=\"176\"/>"
                                "<Mapping sourceC=\"300\" sourceT=\"80\" destMappingType=\"7\"/>"
                                "<Mapping sourceT=\"144\" destT=\"144\" destC=\"129\"/>"
                                "</CurrentPreset></PLUGINSETTINGSMIDIMap>"));

    ASSERT_EQ (map.getNumMappings(), 3);   // kept as stored
    const auto text = log.lines.joinIntoString ("\n");
    EXPECT_TRUE (text.contains ("rule 1: destC 0 is no data byte")) << text;
    EXPECT_TRUE (text.contains ("rule 2: sourceT 80 is no message type")) << text;
    EXPECT_TRUE (text.contains ("rule 2: sourceC 300 is no data byte")) << text;
    EXPECT_TRUE (text.contains ("rule 2: destMappingType 7")) << text;
    EXPECT_FALSE (text.contains ("rule 3")) << text;

    // A well-formed state says nothing.
    log.lines.clear();
    MIDIMap copy;
    restore (copy, stateOf (copy));
    EXPECT_TRUE (log.lines.isEmpty());
}

//==============================================================================
TEST (MidiMapConcurrency, RulesEditedWhileAnotherThreadRenders)
{
    // Two rule sets whose results are told apart: every rendered block must show one of them
    // whole, never a mix or a half-built list.
    juce::Array<Mapping> setA, setB;
    // Both sets cover notes 0 to 31, so each note has a rule whichever set is in force and
    // "Unmapped" must stay empty. For note 10, set A sends controller value 10, and set B's
    // pattern "9* 0a **" fills "C* **" to program 10.
    for (int i = 0; i < 32; ++i)
    {
        setA.add (typeRule (0x90, i, 0xb0, 1 + i));
        setB.add (patternRule ("9* " + juce::String::toHexString (i).paddedLeft ('0', 2) + " **", "C* **"));
    }

    MIDIMap map;
    map.prepareToPlay (48000.0, 64);
    // Set before the thread starts, so that even its first block finds rules.
    map.setMappings (setA);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, wrong { 0 };

    std::thread audio ([&]
    {
        PortBuffers ports (3);
        juce::AudioBuffer<float> buffer (0, 64);
        while (! stop.load())
        {
            // The ports are reused and buffer 0 still holds the last block's mapped events, which
            // would otherwise be processed as input.
            ports.clearAll();
            for (int n = 0; n < 32; ++n)
                ports.add (0, noteOn (1 + n % 16, n, 100, n));
            map.processPorts (buffer, ports.getList(), {});

            // Set A turns each note into a controller, set B into a program change.
            const auto mapped = ports.get (0);
            const int firstKind = mapped.empty() ? 0 : mapped[0].bytes[0] & 0xf0;
            // A torn rule set would show as a wrong count or as two kinds of status in one block.
            // The first event decides which set was in force and the others must agree.
            bool consistent = mapped.size() == 32 && (firstKind == 0xb0 || firstKind == 0xc0);
            for (const auto& e : mapped)
                consistent = consistent && (e.bytes[0] & 0xf0) == firstKind;
            if (! consistent || ! ports.get (2).empty())
                ++wrong;
            ++blocks;
        }
    });

    // Edits go on until the audio thread has rendered many blocks under them.
    for (int i = 0; i < 200 || blocks.load() < 500; ++i)
        map.setMappings (i % 2 == 0 ? setB : setA);

    stop = true;
    audio.join();

    EXPECT_EQ (wrong.load(), 0);
    EXPECT_GE (blocks.load(), 500);

    // Replaced sets were freed by the edits, never by the audio thread: none is left over.
    map.setMappings (setA);
    EXPECT_EQ (map.getNumRetiredRuleSets(), 0u);
}

TEST (MidiMapConcurrency, ProcessingDoesNotAllocateWithAThousandRules)
{
    MidiMapFeed feed;
    // Ten blocks run before the counter exists, so memory set up during the first blocks is not
    // counted.
    for (int i = 0; i < 10; ++i)
        feed.processBlock();

    int mapped = 0, filtered = 0, unmapped = 0;
    {
        ScopedAllocationCounter allocations;
        for (int i = 0; i < 100; ++i)
        {
            feed.processBlock();
            mapped += feed.getNumOut (0);
            filtered += feed.getNumOut (1);
            unmapped += feed.getNumOut (2);
        }
        EXPECT_EQ (allocations.getCount(), 0);
    }

    // Every output is exercised, custom messages filled from the input included, and most
    // events are matched by some rule.
    EXPECT_GT (mapped, 0);
    EXPECT_GT (filtered, 0);
    EXPECT_GT (unmapped, 0);
    // A quarter of the events is the limit: with 100 blocks, the unmapped ones must stay below 25
    // times eventsPerBlock.
    EXPECT_LT (unmapped, 100 * MidiMapFeed::eventsPerBlock / 4);
    EXPECT_EQ (feed.block.getNumMappings(), MidiMapFeed::numRules);
}
