/*
 * Checks the shared behaviour of internal blocks through two small test blocks: a configurable one
 * whose port counts are set per test, and a transposer that really changes its data. Ports of a
 * side share one position index, and the activity and connection maps are both read by it, so the
 * position tests underpin the later ones. Most processing tests follow the same path: set the
 * counts, prepare the block, fill event buffers, pass lists of pointers to them, then read the
 * same buffers and the maps back. Several sections count allocations, because that work must not
 * allocate once the block is prepared.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "TestBlocks.h"

namespace brivota::test
{
namespace
{

// An event sets an activity slot to 100 and each idle block takes this much off: 512000 / 48000 is
// about 10.667, so a slot reaches zero on the tenth idle block.
constexpr double idleDrop = 512.0 * 1000.0 / 48000.0; // one 512-sample block at 48 kHz, in ms

//==============================================================================
struct PositionCase
{
    // Port counts in the order setCounts takes them, inputs first. The test passes them by
    // position, so a swapped pair would compile and check the wrong thing.
    int audioIn, midiIn, valueIn, audioOut, midiOut, valueOut;
    // The index counts within the kind, not across the side: MIDI input 1 is the second MIDI
    // input, wherever it ends up in the combined order.
    int index, kind;
    bool isInput;
    int expected;
};

class PortPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P (PortPositionTest, NaturalOrderIsAudioThenMidiThenValue)
{
    const auto c = GetParam();
    ConfigurableBlock block;
    block.setCounts (c.audioIn, c.midiIn, c.valueIn, c.audioOut, c.midiOut, c.valueOut);
    EXPECT_EQ (block.getPortPosition (c.index, c.kind, c.isInput), c.expected);
}

// A position is the number of ports of the earlier kinds plus the index. With 1 audio, 2 MIDI and
// 3 value inputs, value input 2 sits at 1 + 2 + 2 = 5. In the value output case the sum is 1 + 2 +
// 0 = 3; counting the inputs by mistake would give 10.
INSTANTIATE_TEST_SUITE_P (Positions, PortPositionTest, ::testing::Values (
    PositionCase { 2, 2, 0, 0, 0, 0, 1, InternalPlugin::midiPort, true, 3 },
    PositionCase { 1, 2, 1, 0, 0, 0, 0, InternalPlugin::valuePort, true, 3 },
    PositionCase { 1, 2, 3, 0, 0, 0, 2, InternalPlugin::valuePort, true, 5 },
    PositionCase { 3, 0, 0, 0, 0, 0, 2, InternalPlugin::audioPort, true, 2 },
    PositionCase { 3, 4, 0, 0, 0, 0, 1, 77, true, 1 },                              // other kinds sit at their index
    PositionCase { 5, 5, 5, 1, 2, 1, 0, InternalPlugin::valuePort, false, 3 },      // outputs count output ports only
    PositionCase { 0, 0, 0, 0, 1, 2, 0, InternalPlugin::midiPort, false, 0 }),
    [] (const auto& info)
    {
        // GoogleTest accepts only letters, digits and underscores in these names, so a case with a
        // negative kind or index would not fit this scheme. The case number at the end keeps names
        // unique when two cases share side, kind and index.
        const auto& c = info.param;
        return std::string (c.isInput ? "In" : "Out") + "Kind" + std::to_string (c.kind)
             + "Index" + std::to_string (c.index) + "Case" + std::to_string (info.index);
    });

TEST (InternalPlugin, OrderListGivesThePositionOfThePortCode)
{
    ConfigurableBlock block;
    block.setCounts (0, 1, 2, 0, 1, 0);
    // Once an order list is set, it alone decides the input positions: the value port comes first
    // here although the natural order would put MIDI first.
    block.inputPortOrder = { "v.0", "m.0" };

    EXPECT_EQ (block.getPortPosition (0, InternalPlugin::midiPort, true), 1);
    EXPECT_EQ (block.getPortPosition (0, InternalPlugin::valuePort, true), 0);
    // Value input 1 exists, since two are counted, but it is missing from the list. The answer is
    // -1, with no fallback to its natural position 1 + 1 = 2.
    EXPECT_EQ (block.getPortPosition (1, InternalPlugin::valuePort, true), -1);
    EXPECT_EQ (block.getPortPosition (0, 5, true), -1); // "u.0" is not listed

    block.inputPortOrder = { "V.0", "u.0" };
    EXPECT_EQ (block.getPortPosition (0, InternalPlugin::valuePort, true), -1); // case-sensitive
    EXPECT_EQ (block.getPortPosition (0, 5, true), 1);

    // The output side keeps its natural order.
    EXPECT_EQ (block.getPortPosition (0, InternalPlugin::midiPort, false), 0);

    // Codes match whole: "m.1" is neither "m.10" nor "m.01".
    block.inputPortOrder = { "m.10", "m.01", "m.1", "m.", "a.12" };
    EXPECT_EQ (block.getPortPosition (1, InternalPlugin::midiPort, true), 2);
    // The list is not checked against the port counts: this block has one MIDI input and no audio
    // input, yet the codes for MIDI 10 and audio 12 are found where they stand.
    EXPECT_EQ (block.getPortPosition (10, InternalPlugin::midiPort, true), 0);
    EXPECT_EQ (block.getPortPosition (12, InternalPlugin::audioPort, true), 4);
    EXPECT_EQ (block.getPortPosition (2, InternalPlugin::midiPort, true), -1);

    // Activity stamps ask on the audio thread: looking a code up allocates nothing.
    brivota::test::ScopedAllocationCounter allocations;
    // The sum also proves that the lookups inside the counted section succeed: "m.1" is the third
    // entry, position 2, and 100 lookups add up to 200.
    int sum = 0;
    for (int i = 0; i < 100; ++i)
        sum += block.getPortPosition (1, InternalPlugin::midiPort, true);
    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_EQ (sum, 200);
}

TEST (InternalPlugin, PortCodesAndChannelKinds)
{
    EXPECT_EQ (InternalPlugin::makePortCode (0, InternalPlugin::valuePort), "v.0");
    EXPECT_EQ (InternalPlugin::makePortCode (2, InternalPlugin::midiPort), "m.2");
    EXPECT_EQ (InternalPlugin::makePortCode (1, InternalPlugin::audioPort), "a.1");
    // An unknown kind gets the letter "u" and keeps its index, which is why kind 5 matches "u.0"
    // in an order list.
    EXPECT_EQ (InternalPlugin::makePortCode (3, 42), "u.3");

    // The values fix the edge between MIDI and value channels exactly, at 8191 and 8192. Between
    // audio and MIDI they only show that the change comes after 4095 and by 4098.
    EXPECT_EQ (InternalPlugin::getPortKindOfChannel (4095), InternalPlugin::audioPort);
    EXPECT_EQ (InternalPlugin::getPortKindOfChannel (4098), InternalPlugin::midiPort);
    EXPECT_EQ (InternalPlugin::getPortKindOfChannel (8191), InternalPlugin::midiPort);
    EXPECT_EQ (InternalPlugin::getPortKindOfChannel (8192), InternalPlugin::valuePort);
}

//==============================================================================
class ActivityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Gives input positions 0 for audio and 1 and 2 for MIDI. The counts are set before
        // preparing, because preparing reserves the activity slots for the ports known by then.
        block.setCounts (1, 2, 0, 0, 1, 0);
        block.prepareToPlay (48000.0, 512);
        for (auto& b : buffers)
            list.add (&b);
    }

    // Stands for one 512-sample block. The list holds pointers, so a test changes the buffers in
    // place and stamps again to play the next block.
    void stampInputs() { block.updateMidiPortActivity (list, 2, 512, true); }

    ConfigurableBlock block;
    juce::MidiBuffer buffers[2];
    juce::Array<juce::MidiBuffer*> list;
};

TEST_F (ActivityTest, CountdownAt48kHzWith512SampleBlocks)
{
    // The event goes into the second buffer only, so a stamp written by list index instead of port
    // position would light slot 1 and be caught.
    buffers[1].addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
    stampInputs();
    // MIDI input 1 sits after the audio input and MIDI input 0.
    EXPECT_EQ (block.inputActivity.get (2), 100.0);
    EXPECT_EQ (block.inputActivity.get (1), 0.0);
    EXPECT_EQ (block.inputActivity.get (0), 0.0);

    buffers[1].clear();
    stampInputs();
    EXPECT_NEAR (block.inputActivity.get (2), 89.3333333333, 1e-9);
    EXPECT_NEAR (block.inputActivity.get (2), 100.0 - idleDrop, 1e-12);

    // Eight more idle stamps make nine in all: 100 - 9 * 10.667 leaves 4, still above zero.
    for (int i = 2; i <= 9; ++i)
        stampInputs();
    EXPECT_NEAR (block.inputActivity.get (2), 100.0 - 9 * idleDrop, 1e-9);
    EXPECT_GT (block.inputActivity.get (2), 0.0);

    // The tenth idle stamp would take 4 down to about -6.67. The countdown stops at zero instead,
    // and a further stamp leaves it there.
    stampInputs();
    EXPECT_EQ (block.inputActivity.get (2), 0.0);
    stampInputs();
    EXPECT_EQ (block.inputActivity.get (2), 0.0);

    // Any event relights the slot, a note-off included; the stamp looks at whether the buffer
    // holds something, not at what it means.
    buffers[1].addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    stampInputs();
    EXPECT_EQ (block.inputActivity.get (2), 100.0);
    EXPECT_TRUE (block.outputActivity.get (2) == 0.0); // inputs never touch the output map
}

TEST_F (ActivityTest, SwitchOffLeavesTheMapsAlone)
{
    buffers[0].addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
    stampInputs();
    buffers[0].clear();
    stampInputs();
    // One event and one idle block leave the slot at about 89.33. A value between the extremes is
    // needed here: at 0 or 100 a wrongly applied countdown or stamp could go unnoticed.
    const double before = block.inputActivity.get (1);
    ASSERT_NEAR (before, 100.0 - idleDrop, 1e-12);

    // With the switch off, a stamp neither lights slot 2 for the new event nor counts slot 1 down,
    // although the same calls did both a moment ago.
    block.getProcessorExtensions().portActivityEnabled = false;
    buffers[1].addEvent (juce::MidiMessage::noteOn (1, 61, 0.5f), 0);
    stampInputs();
    buffers[1].clear();
    stampInputs();
    juce::Array<ValueEventBuffer*> none;
    block.updateValuePortActivity (none, 0, 512, false);

    EXPECT_EQ (block.inputActivity.get (1), before);
    EXPECT_EQ (block.inputActivity.get (2), 0.0);
}

TEST_F (ActivityTest, ValueStampsUseTheValuePositionsOfTheirSide)
{
    // Both sides get different counts so that mixing them up shows. Value output 1 is at 2 + 1 + 1
    // = 4, while the same index on the input side would be 1 + 1 + 1 = 3, which is checked to stay
    // dark.
    block.setCounts (1, 1, 2, 2, 1, 2);
    ValueEventBuffer v0, v1;
    v1.add (0.5, 3.0);
    juce::Array<ValueEventBuffer*> values { &v0, &v1 };

    block.updateValuePortActivity (values, 2, 512, false);
    EXPECT_EQ (block.outputActivity.get (4), 100.0); // 2 audio + 1 MIDI + index 1
    EXPECT_EQ (block.outputActivity.get (3), 0.0);
    EXPECT_EQ (block.inputActivity.get (3), 0.0);
}

TEST (InternalPlugin, PrepareReservesSlotsForEveryPortPosition)
{
    ConfigurableBlock block;
    block.setCounts (0, 0, 20, 0, 0, 0);
    ValueEventBuffer buffers[20];
    juce::Array<ValueEventBuffer*> list;
    for (auto& b : buffers)
    {
        b.add (1.0, 0.0);
        list.add (&b);
    }

    // Must come after setCounts and before the counted section: it makes room for position 19, the
    // last of the twenty, so that stamping does not have to grow the map.
    block.prepareToPlay (48000.0, 512);
    {
        ScopedAllocationCounter counter;
        block.updateValuePortActivity (list, 20, 512, true);
        EXPECT_EQ (counter.getCount(), 0);
    }
    EXPECT_EQ (block.inputActivity.get (19), 100.0);
}

//==============================================================================
TEST (InternalPlugin, BypassEmptiesTheBlockRangeOnly)
{
    ConfigurableBlock block;
    block.setCounts (0, 2, 1, 0, 2, 1);
    block.prepareToPlay (48000.0, 512);
    // Lit by hand so that the later countdown is visible. From zero, an emptied output would stay
    // at zero and the test could not tell a decay from no stamp at all.
    block.outputActivity.set (1, 100.0);

    juce::MidiBuffer m0, m1;
    // The block covers samples 0 to 511, so the two outer positions lie just outside it on either
    // side and must survive.
    for (int position : { -1, 0, 300, 511, 512 })
        m0.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), position);
    m1.addEvent (juce::MidiMessage::noteOn (2, 40, 1.0f), 0);

    ValueEventBuffer v;
    // Value positions are fractional, and the half-sample ones show where the edges fall: -0.5 is
    // removed with the block but 511.5 is kept. The results match a range from -0.5 inclusive to
    // 511.5 exclusive.
    for (double position : { -1.0, -0.5, 0.0, 511.0, 511.5, 512.0 })
        v.add (position * 10.0, position);

    // No channels are needed, but the buffer still carries the block length of 512 samples that
    // bounds the removal.
    juce::AudioBuffer<float> audio (0, 512);
    block.processPortsBypassed (audio, { &m0, &m1 }, { &v });

    std::vector<int> midiLeft;
    for (const auto meta : m0)
        midiLeft.push_back (meta.samplePosition);
    EXPECT_EQ (midiLeft, (std::vector<int> { -1, 512 }));
    EXPECT_TRUE (m1.isEmpty());

    std::vector<double> valuesLeft;
    for (int i = 0; i < v.getNumEvents(); ++i)
        valuesLeft.push_back (v.getPosition (i));
    EXPECT_EQ (valuesLeft, (std::vector<double> { -1.0, 511.5, 512.0 }));

    // Inputs light up; outputs are stamped after the removal: m0 and v still hold events
    // outside the block and count as carrying events, while the emptied m1 decays.
    EXPECT_EQ (block.inputActivity.get (0), 100.0);
    // The only event of m1 is gone by now, so this slot can be lit only if inputs are stamped
    // before the events are removed.
    EXPECT_EQ (block.inputActivity.get (1), 100.0);
    EXPECT_EQ (block.inputActivity.get (2), 100.0);
    EXPECT_EQ (block.outputActivity.get (0), 100.0);
    EXPECT_NEAR (block.outputActivity.get (1), 100.0 - idleDrop, 1e-12);
    EXPECT_EQ (block.outputActivity.get (2), 100.0);

    // Drops the slots straight to zero, without the block-by-block countdown.
    block.clearOutputActivity();
    EXPECT_EQ (block.outputActivity.get (0), 0.0);
    EXPECT_EQ (block.outputActivity.get (1), 0.0);
    EXPECT_EQ (block.outputActivity.get (2), 0.0);
}

TEST (InternalPlugin, DoublePrecisionBypassBehavesTheSame)
{
    ConfigurableBlock block;
    block.setCounts (0, 1, 1, 0, 1, 1);
    block.prepareToPlay (44100.0, 64);
    juce::MidiBuffer m;
    // The last sample of a 64-sample block and the first one after it: the note at 63 goes and the
    // one at 64 stays, as in the float version.
    m.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 63);
    m.addEvent (juce::MidiMessage::noteOn (1, 61, 1.0f), 64);
    ValueEventBuffer v;
    v.add (1.0, 63.0);

    juce::AudioBuffer<double> audio (0, 64);
    block.processPortsBypassed (audio, { &m }, { &v });
    EXPECT_EQ (m.getNumEvents(), 1);
    EXPECT_EQ (m.getFirstEventTime(), 64);
    EXPECT_TRUE (v.isEmpty());
}

//==============================================================================
struct CategoryCase
{
    int midiIn, midiOut;
    // An empty category means none is given: the test then asks the block itself, which derives
    // one from its MIDI ports. Otherwise the text is handed over and must come back unchanged.
    const char* category;
    const char* expected;
};

class DefaultCategoryTest : public ::testing::TestWithParam<CategoryCase> {};

TEST_P (DefaultCategoryTest, FollowsTheMidiFlagsUnlessGiven)
{
    const auto c = GetParam();
    ConfigurableBlock block ("Some Block");
    block.setCounts (0, c.midiIn, 0, 0, c.midiOut, 0);

    // makeBlockDescription takes the MIDI output flag before the input flag, the reverse of the
    // order in CategoryCase. Both are bools, so swapping them compiles and turns a generator into
    // a monitor.
    const auto d = c.category[0] == 0
                       ? block.getBlockDescription()
                       : InternalPlugin::makeBlockDescription ("Some Block", c.midiOut > 0, c.midiIn > 0, c.category);
    EXPECT_EQ (d.category, c.expected);
    // The instrument flag needs MIDI on both sides and does not depend on the category, so it
    // holds for the explicit cases too.
    EXPECT_EQ (d.isInstrument, c.midiIn > 0 && c.midiOut > 0);
}

INSTANTIATE_TEST_SUITE_P (Categories, DefaultCategoryTest, ::testing::Values (
    CategoryCase { 1, 2, "", "MIDI Transformer" },
    CategoryCase { 0, 2, "", "MIDI Generator" },
    CategoryCase { 1, 0, "", "MIDI Monitor" },
    CategoryCase { 0, 0, "", "Core" },
    CategoryCase { 1, 1, "Values", "Values" },
    CategoryCase { 0, 0, "MIDI Generator", "MIDI Generator" }),
    [] (const auto& info)
    {
        // The category text is left out because it may contain spaces, which test names cannot.
        // Without a case number, names stay unique only while no two cases share both counts and
        // the same ending.
        const auto& c = info.param;
        return "MidiIn" + std::to_string (c.midiIn) + "Out" + std::to_string (c.midiOut)
             + (c.category[0] != 0 ? "Explicit" : "Default");
    });

TEST (InternalPlugin, DescriptionFieldsAndIdentifier)
{
    // 31-based string hash of the name followed by the category as passed.
    const auto plain = InternalPlugin::makeBlockDescription ("Ab", true, true, {});
    // 'A' is 65 and 'b' is 98, so the hash is 65 * 31 + 98 = 2113.
    EXPECT_EQ (plain.uniqueId, 2113);
    EXPECT_EQ (plain.deprecatedUid, 2113);
    EXPECT_EQ (plain.category, "MIDI Transformer"); // the default category does not enter the hash

    const auto withCategory = InternalPlugin::makeBlockDescription ("Ab", false, false, "Cd");
    // Continues from "Ab" over the category: 2113 * 31 + 67 = 65570 for 'C', then 65570 * 31 + 100
    // = 2032770 for 'd'.
    EXPECT_EQ (withCategory.uniqueId, 2032770);
    EXPECT_EQ (withCategory.deprecatedUid, 2032770);

    EXPECT_EQ (plain.name, "Ab");
    EXPECT_EQ (plain.descriptiveName, "Ab");
    EXPECT_EQ (plain.fileOrIdentifier, "Ab");
    EXPECT_EQ (plain.pluginFormatName, "Internal");
    EXPECT_EQ (plain.manufacturerName, "Brivota");
    EXPECT_EQ (plain.version, "1.5.2");
    EXPECT_EQ (plain.numInputChannels, 0);
    EXPECT_EQ (plain.numOutputChannels, 0);
    EXPECT_EQ (plain.lastFileModTime, juce::Time());
    EXPECT_EQ (plain.lastInfoUpdateTime, juce::Time());
    EXPECT_FALSE (plain.hasSharedContainer);
}

TEST (InternalPlugin, FillInPluginDescriptionUsesTheBlockDescription)
{
    TransposerBlock block;
    juce::PluginDescription d;
    block.fillInPluginDescription (d);
    EXPECT_EQ (d.name, "Test Transposer");
    EXPECT_EQ (d.category, "MIDI Transformer");
    // The block passes no category of its own, so the identifier is the hash of the name alone,
    // although the category field is filled in.
    EXPECT_EQ (d.uniqueId, juce::String ("Test Transposer").hashCode());
    EXPECT_TRUE (block.getPluginDescription().isDuplicateOf (d));
}

//==============================================================================
TEST (InternalPlugin, AddedBusesAreNamedByTheirNumber)
{
    ConfigurableBlock block ("Bussed", ConfigurableBlock::withStereoInput());
    // The block starts with one stereo input, so the new bus is number 2 and gets index 1. The
    // assertions stop the test before a missing bus would be dereferenced.
    ASSERT_TRUE (block.addBus (true));
    ASSERT_EQ (block.getBusCount (true), 2);
    auto* added = block.getBus (true, 1);
    EXPECT_EQ (added->getName(), "Input 2");
    EXPECT_EQ (added->getDefaultLayout(), juce::AudioChannelSet::mono());
    EXPECT_TRUE (added->isEnabledByDefault());

    ASSERT_TRUE (block.addBus (false));
    EXPECT_EQ (block.getBus (false, 0)->getName(), "Output 1");
    // JUCE removes the last bus of the side and deletes it, so the pointer in added must not be
    // used from here on.
    EXPECT_TRUE (block.removeBus (true));
    EXPECT_EQ (block.getBusCount (true), 1);
}

TEST (InternalPlugin, PortNamesAndIdentifiersWithFallbacks)
{
    TransposerBlock block;
    EXPECT_EQ (block.getPortName (1, true), "In Port 2");
    EXPECT_EQ (block.getPortId (1, true), "In2");
    EXPECT_EQ (block.getPortId (2, true), "Value In");   // beyond the identifiers: the name
    EXPECT_EQ (block.getPortId (3, true), "");           // beyond both
    EXPECT_EQ (block.getPortName (3, true), "");
    EXPECT_EQ (block.getPortName (1, false), "Value Out");
    EXPECT_EQ (block.getPortId (1, false), "VOut");
    // A negative index is answered with an empty string as well, like one past the end.
    EXPECT_EQ (block.getPortId (-1, false), "");
}

TEST (InternalPlugin, ConstructorsReserveWorkingBuffers)
{
    TransposerBlock block;
    EXPECT_EQ (block.getName(), "Test Transposer");
    EXPECT_EQ (block.title, "Test Transposer");
    ASSERT_EQ (block.midiPortBuffers.size(), 1);
    ASSERT_EQ (block.valuePortBuffers.size(), 1);
    {
        // 86 three-byte messages take 774 of the 776 reserved bytes; 772 value events fill
        // the 1544 reserved doubles.
        ScopedAllocationCounter counter;
        // In a MidiBuffer each of these events takes 9 bytes: 4 for the position, 2 for the size
        // and 3 of data. 86 events make 774 bytes; one more would need 783 and no longer fit.
        for (int i = 0; i < 86; ++i)
            block.midiPortBuffers[0]->addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), i);
        for (int i = 0; i < 772; ++i)
            block.valuePortBuffers[0]->add (1.0, i);
        EXPECT_EQ (counter.getCount(), 0);
    }
    EXPECT_EQ (block.midiPortBuffers[0]->getNumEvents(), 86);
    EXPECT_EQ (block.valuePortBuffers[0]->getNumEvents(), 772);
    EXPECT_EQ (block.lastValues, juce::Array<double> ({ 0.0 }));
    EXPECT_TRUE (block.connectionFlag);
    EXPECT_EQ (block.customActions, nullptr);
    EXPECT_EQ (block.variables, nullptr);
    EXPECT_EQ (block.appProperties, nullptr);

    ConfigurableBlock bare;
    EXPECT_TRUE (bare.midiPortBuffers.isEmpty());
    EXPECT_TRUE (bare.valuePortBuffers.isEmpty());
    EXPECT_TRUE (bare.lastValues.isEmpty());
    EXPECT_FALSE (bare.acceptsMidi());
    EXPECT_FALSE (bare.producesMidi());
    // The MIDI flags follow the current port counts, so the answer changes on the same block as
    // soon as it has a MIDI input.
    bare.setCounts (0, 1, 0, 0, 0, 0);
    EXPECT_TRUE (bare.acceptsMidi());
    EXPECT_FALSE (bare.producesMidi());
}

TEST (InternalPlugin, ConnectionsAreKeptByPortPosition)
{
    ConfigurableBlock block;
    block.setCounts (1, 2, 1, 0, 1, 1);

    // MIDI input 1 is recorded at 1 + 1 = 2 and value output 0 at 0 + 1 + 0 = 1. The neighbouring
    // slots must stay clear.
    block.portConnected (1, true, InternalPlugin::midiPort);
    block.portConnected (0, false, InternalPlugin::valuePort);
    EXPECT_TRUE (block.inputConnected.get (2));
    EXPECT_FALSE (block.inputConnected.get (1));
    EXPECT_TRUE (block.outputConnected.get (1));
    EXPECT_FALSE (block.outputConnected.get (0));

    // Clears only its own slot on its own side; the output connection made above stays.
    block.portDisconnected (1, true, InternalPlugin::midiPort);
    EXPECT_FALSE (block.inputConnected.get (2));
    EXPECT_TRUE (block.outputConnected.get (1));

    // A port far beyond the first slots is still recorded.
    block.setCounts (0, 0, 60, 0, 0, 0);
    block.portConnected (50, true, InternalPlugin::valuePort);
    EXPECT_TRUE (block.inputConnected.get (50));
}

TEST (InternalPlugin, ProcessBlockHandsTheOneBufferToTheMidiHook)
{
    ConfigurableBlock block;
    block.setCounts (0, 1, 0, 0, 1, 0);
    block.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> audio (1, 128);
    juce::MidiBuffer midi;

    {
        ScopedAllocationCounter counter;
        block.processBlock (audio, midi);
        EXPECT_EQ (counter.getCount(), 0);
    }
    ASSERT_EQ (block.floatMidiCalls, 1);
    ASSERT_EQ (block.lastMidiListSize, 1);
    // Compares addresses: the hook gets the caller's own buffer and not a copy, so what it writes
    // there reaches the caller.
    EXPECT_EQ (block.lastMidiList[0], &midi);

    // processPorts by default goes to the MIDI hook with the same list.
    juce::MidiBuffer a, b;
    block.processPorts (audio, { &a, &b }, {});
    ASSERT_EQ (block.floatMidiCalls, 2);
    ASSERT_EQ (block.lastMidiListSize, 2);
    EXPECT_EQ (block.lastMidiList[0], &a);
    EXPECT_EQ (block.lastMidiList[1], &b);
}

TEST (InternalPlugin, DoubleHooksPassEverythingThroughByDefault)
{
    TransposerBlock block;
    block.prepareToPlay (48000.0, 32);
    juce::MidiBuffer m0, m1;
    m0.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 5);
    ValueEventBuffer v;
    v.add (0.25, 3.0);

    // The transposer does its work in the float hooks only. In double precision the inherited
    // defaults run, so note 60 does not become 72 and 0.25 does not become 0.5.
    juce::AudioBuffer<double> audio (0, 32);
    block.processPorts (audio, { &m0, &m1 }, { &v });
    EXPECT_EQ (m0.getNumEvents(), 1);
    EXPECT_EQ ((*m0.begin()).getMessage().getNoteNumber(), 60);
    EXPECT_EQ (v.getValueAt (0), 0.25);
}

TEST (InternalPlugin, BlockRegistersItsProcessorRecord)
{
    auto block = std::make_unique<TransposerBlock>();
    // Kept as a plain address. After the reset it serves only as a lookup key and must not be
    // dereferenced; the lookup returns null because the record goes away with its block.
    const juce::AudioProcessor* processor = block.get();
    EXPECT_EQ (ProcessorExtensions::find (processor), &block->getProcessorExtensions());
    EXPECT_EQ (&block->getProcessorExtensions().processor, processor);
    block.reset();
    EXPECT_EQ (ProcessorExtensions::find (processor), nullptr);
}

//==============================================================================
class TransposerProcessingTest : public ::testing::Test
{
protected:
    void SetUp() override { block.prepareToPlay (48000.0, 512); }

    // Reads and writes the fixture's own buffers, so results are found where the input was put.
    // Tests clear them between calls to start a new block.
    void process() { block.processPorts (audio, midiList, valueList); }

    TransposerBlock block;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi0, midi1;
    ValueEventBuffer values;
    // Built once, as the graph does: making a list allocates.
    juce::Array<juce::MidiBuffer*> midiList { &midi0, &midi1 };
    juce::Array<ValueEventBuffer*> valueList { &values };
};

TEST_F (TransposerProcessingTest, MergesTransposesAndDoublesInPlace)
{
    midi0.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 100);
    midi1.addEvent (juce::MidiMessage::noteOn (2, 50, 1.0f), 10);
    midi1.addEvent (juce::MidiMessage::controllerEvent (2, 7, 99), 200);
    values.add (0.5, 4.0);
    values.add (-3.0, 40.0);

    process();

    std::vector<std::pair<int, int>> out; // (position, note or controller value)
    for (const auto meta : midi0)
    {
        const auto m = meta.getMessage();
        out.push_back ({ meta.samplePosition, m.isNoteOn() ? m.getNoteNumber() : m.getControllerValue() });
    }
    // Notes go up by 12, so 50 becomes 62 and 60 becomes 72, while the controller value 99 is
    // untouched. The events of both inputs end up in one buffer, ordered by sample position.
    EXPECT_EQ (out, (std::vector<std::pair<int, int>> { { 10, 62 }, { 100, 72 }, { 200, 99 } }));
    EXPECT_TRUE (midi1.isEmpty()); // no MIDI output 1

    ASSERT_EQ (values.getNumEvents(), 2);
    EXPECT_EQ (values.getValueAt (0), 1.0);
    EXPECT_EQ (values.getValueAt (1), -6.0);
    EXPECT_EQ (values.getPosition (1), 40.0);
    // Holds the last value sent, after doubling: -3 becomes -6.
    EXPECT_EQ (block.lastValues[0], -6.0);

    // Inputs at positions 0, 1 (MIDI) and 2 (value); outputs at 0 (MIDI) and 1 (value).
    EXPECT_EQ (block.inputActivity.get (0), 100.0);
    EXPECT_EQ (block.inputActivity.get (1), 100.0);
    EXPECT_EQ (block.inputActivity.get (2), 100.0);
    EXPECT_EQ (block.outputActivity.get (0), 100.0);
    EXPECT_EQ (block.outputActivity.get (1), 100.0);

    // The next, idle block: everything counts down, the last value stays.
    midi0.clear();
    values.clear();
    process();
    EXPECT_NEAR (block.inputActivity.get (1), 100.0 - idleDrop, 1e-12);
    EXPECT_NEAR (block.outputActivity.get (1), 100.0 - idleDrop, 1e-12);
    EXPECT_EQ (block.lastValues[0], -6.0);
}

TEST_F (TransposerProcessingTest, ProcessingDoesNotAllocate)
{
    auto fill = [this]
    {
        for (int i = 0; i < 20; ++i)
            midi0.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 1.0f), i * 10);
        midi1.addEvent (juce::MidiMessage::noteOff (1, 40), 5);
        for (int i = 0; i < 20; ++i)
            values.add (i, i * 3.0);
    };

    // The block swaps the graph's buffers with its working ones: give both pairs room.
    midi0.ensureSize (4096);
    midi1.ensureSize (4096);
    values.ensureStorageAllocated (772);
    fill();
    process();
    midi0.clear();
    values.clear();
    // The first run may have left midi0 with the block's smaller working storage, so room is made
    // again. This and the second fill stay outside the counted section, where an allocation does
    // no harm.
    midi0.ensureSize (4096);
    fill();

    {
        ScopedAllocationCounter counter;
        process();
        EXPECT_EQ (counter.getCount(), 0);
    }
    // Twenty notes from midi0 and one from midi1. Leftovers of the warm-up run would double this
    // to 42.
    EXPECT_EQ (midi0.getNumEvents(), 21);
    EXPECT_EQ (values.getNumEvents(), 20);
}

} // namespace
} // namespace brivota::test
