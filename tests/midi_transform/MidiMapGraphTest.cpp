/*
 * Tests the "MIDI Map" block inside a rendered graph, with a source in front of it and one
 * recorder on each of its three outputs. Each test sets the rules on the block, sends messages,
 * renders one 256-sample block and compares all three recordings, so a message that also turns up
 * on a wrong output fails the test. One test walks a table of rules with a single message each;
 * the other checks positions and order with several messages in one block.
 */
#include <gtest/gtest.h>

#include "MidiBlockGraph.h"
#include "MidiMapTestRules.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// Used as the index of a recorder and of the array that run() returns, so the order must match the
// block's output ports.
enum MapPort { mappedPort, filteredPort, unmappedPort };

using Bytes = std::vector<juce::uint8>;

/** A "MIDI Map" made by the factory between a source and three recorders. */
class MidiMapGraph : public MidiBlockGraph
{
protected:
    void SetUp() override
    {
        // The cast gives null if the factory made some other type, and the assertion below then
        // ends the setup before map is used.
        map = dynamic_cast<MIDIMap*> (&wireBlock ("MIDI Map", 256));
        ASSERT_NE (map, nullptr);
        // The tests read recorder 2, so fewer than three outputs must stop them here.
        ASSERT_EQ (outputs.size(), 3u);
    }

    /** Renders one block with the message at position 17; what each output carried. */
    std::array<Recorded, 3> run (const Bytes& message)
    {
        send ({ { 17, message } });
        // The same length that the graph was wired for in SetUp().
        renderOnce (256);
        return { recorded (mappedPort), recorded (filteredPort), recorded (unmappedPort) };
    }

    static Recorded one (const Bytes& bytes)
    {
        // Missing bytes become 0, so { 0xC0, 5 } is expected as 0xC0, 5, 0. Bytes after the third
        // are not compared: F0 01 02 F7 is checked as F0 01 02. The message must have at least one
        // byte.
        return { at (17, bytes[0], bytes.size() > 1 ? bytes[1] : 0, bytes.size() > 2 ? bytes[2] : 0) };
    }

    MIDIMap* map = nullptr;
};

struct MappingCase
{
    const char* name;
    // Tried in this order, which matters once a rule has stop set.
    juce::Array<Mapping> rules;
    Bytes input;
    std::vector<Bytes> mapped;      // in order
    // May be true while mapped is not empty, as when a filtering rule without stop is followed by
    // another match. Unmapped is true only when no rule counted.
    bool filtered;                  // the input on "Filtered"
    bool unmapped;                  // the input on "Unmapped"
};
} // namespace

TEST_F (MidiMapGraph, MapsThePartsCasesThroughARealGraph)
{
    constexpr int noteOff = 0x80, noteOn = 0x90, cc = 0xb0, pc = 0xc0, bend = 0xe0;
    constexpr int any = MIDIMap::anyNumber, input = MIDIMap::fromInput;

    // A fixed destination number is given one higher than the number sent: 6 gives Program Change
    // 5, and 8 gives controller 7. The number to match is given as it is, so 60 is key 0x3C. A
    // Program Change "from input" takes the velocity of a note, here 0x40, and not its key. A rule
    // whose custom message is empty or invalid is passed over even with stop set, so a later rule
    // can still match.
    const MappingCase cases[] = {
        { "no rules", {}, { 0xb3, 7, 100 }, {}, false, true },
        { "a new rule matches nothing", { Mapping() }, { 0xb3, 7, 100 }, {}, false, true },
        { "CC any to Note On from input", { typeRule (cc, any, noteOn, input) }, { 0xb3, 7, 0x64 }, { { 0x93, 7, 0x64 } }, false, false },
        { "Note On 60 to Program Change 5", { typeRule (noteOn, 60, pc, 6) }, { 0x90, 0x3c, 0x40 }, { { 0xc0, 5 } }, false, false },
        { "Note On 60 to Program Change from input", { typeRule (noteOn, 60, pc, input) }, { 0x90, 0x3c, 0x40 }, { { 0xc0, 0x40 } }, false, false },
        { "Note On 60 does not take 61", { typeRule (noteOn, 60, pc, 6) }, { 0x90, 0x3d, 0x40 }, {}, false, true },
        { "Program Change to Note Off", { typeRule (pc, any, noteOff, input) }, { 0xc2, 5 }, { { 0x82, 5, 0 } }, false, false },
        { "Program Change to Note On", { typeRule (pc, any, noteOn, input) }, { 0xc2, 5 }, { { 0x92, 5, 0x7f } }, false, false },
        { "Note On to Pitch Bend", { typeRule (noteOn, any, bend, 1) }, { 0x91, 0x3c, 0x40 }, { { 0xe1, 0x40, 0x40 } }, false, false },
        { "Pitch Bend to Control Change 7", { typeRule (bend, any, cc, 8) }, { 0xe4, 0x11, 0x22 }, { { 0xb4, 7, 0x7f } }, false, false },
        { "F0 ** F7 never takes two bytes", { patternToFiltered ("F0 ** F7") }, { 0xf0, 0xf7 }, {}, false, true },
        { "F0 ** F7 never takes four bytes", { patternToFiltered ("F0 ** F7") }, { 0xf0, 0x01, 0x02, 0xf7 }, {}, false, true },
        { "F0 ** F7 takes three bytes", { patternToFiltered ("F0 ** F7") }, { 0xf0, 0x7e, 0xf7 }, {}, true, false },
        { "B* 07 ** to B0 0B **", { patternRule ("B* 07 **", "B0 0B **") }, { 0xb3, 7, 0x64 }, { { 0xb0, 0x0b, 0x64 } }, false, false },
        { "C* ** to 90 ** **", { patternRule ("C* **", "90 ** **") }, { 0xc5, 0x11 }, { { 0x90, 0x11, 0 } }, false, false },
        { "9* 3C ** misses 93 3D 40", { patternToFiltered ("9* 3C **") }, { 0x93, 0x3d, 0x40 }, {}, false, true },
        { "9* 3C ** takes 9F 3C 00", { patternToFiltered ("9* 3C **") }, { 0x9f, 0x3c, 0 }, {}, true, false },
        { "two rules without stop", { typeRule (cc, 7, noteOn, input, false), typeRule (cc, any, pc, 3, false) },
          { 0xb3, 7, 0x64 }, { { 0x93, 7, 0x64 }, { 0xc3, 2 } }, false, false },
        { "stop on the first", { typeRule (cc, 7, noteOn, input, true), typeRule (cc, any, pc, 3, false) },
          { 0xb3, 7, 0x64 }, { { 0x93, 7, 0x64 } }, false, false },
        { "filtered, not unmapped", { typeToFiltered (noteOn, any) }, { 0x95, 1, 2 }, {}, true, false },
        { "an invalid custom message does not count", { typeToMessage (cc, any, "90 3C", true), typeRule (cc, any, pc, 2) },
          { 0xb0, 1, 2 }, { { 0xc0, 1 } }, false, false },
        { "an empty custom message does not count", { typeToMessage (cc, any, "", true) }, { 0xb0, 1, 2 }, {}, false, true },
        { "a custom message after a filtered rule without stop", { typeToFiltered (cc, any, false), typeToMessage (cc, any, "F8") },
          { 0xb0, 1, 2 }, { { 0xf8 } }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Replaces the whole rule list of the one block that all cases share, so no rule carries
        // over from the case before.
        map->setMappings (c.rules);
        const auto carried = run (c.input);

        Recorded expectedMapped;
        // one() returns a single entry at position 17; collecting these in table order also checks
        // the order in which the rules produced them.
        for (const auto& m : c.mapped)
            expectedMapped.push_back (one (m)[0]);

        EXPECT_EQ (carried[mappedPort], expectedMapped);
        EXPECT_EQ (carried[filteredPort], c.filtered ? one (c.input) : Recorded());
        EXPECT_EQ (carried[unmappedPort], c.unmapped ? one (c.input) : Recorded());
    }
}

TEST_F (MidiMapGraph, EveryMessageKeepsItsPositionAndOrder)
{
    // Notes go to the first output and controller 7 to the second. No rule covers pitch bend, so
    // that message must come out as unmapped.
    map->setMappings ({ typeRule (0x90, MIDIMap::anyNumber, 0x80, MIDIMap::fromInput), typeToFiltered (0xb0, 7) });
    // Two messages share position 5 but go to different outputs, and 255 is the last sample of the
    // block. The final note is on channel 2, which must survive the mapping: 0x91 becomes 0x81.
    send ({ { 0, { 0x90, 60, 100 } }, { 5, { 0xb0, 7, 1 } }, { 5, { 0x90, 61, 100 } }, { 200, { 0xe0, 0, 64 } },
            { 255, { 0x91, 62, 1 } } });
    renderOnce (256);

    EXPECT_EQ (recorded (mappedPort), (Recorded { at (0, 0x80, 60, 100), at (5, 0x80, 61, 100), at (255, 0x81, 62, 1) }));
    EXPECT_EQ (recorded (filteredPort), (Recorded { at (5, 0xb0, 7, 1) }));
    EXPECT_EQ (recorded (unmappedPort), (Recorded { at (200, 0xe0, 0, 64) }));
}
