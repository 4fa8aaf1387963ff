// "MIDI Keyboard" in a real graph: a source on "In", recorders on "GenOut" and "Thru", keys
// played through the block's keyboard state as the editor's keyboard plays them.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIKeyboard.h"
#include "midi_generators/GeneratorGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<Bytes>;

// Checks how a MIDIKeyboard keeps two sources of notes apart. Input from the graph leaves by Thru
// and marks keys as held, which isIncomingNoteOn reports; keys played through getKeyboardState
// leave by GenOut in the next rendered block. Neither source may show up at the other's output or
// in the other's record of held keys. As in the controller's tests, input is scheduled with send,
// renderOnce processes a block and collected reads an output by the indices declared here.
constexpr int genOut = 0, thru = 1;
// One bit per channel, with channel 1 in the lowest bit, so a query with this mask asks whether a
// note is held on any of the 16.
constexpr int allChannels = 0xFFFF;

// Milliseconds that move only when a test adds to them. The value is global because the clock is
// handed over as a plain function, and it carries over from one test to the next.
double handClockMs = 1000.0;
double handClock() { return handClockMs; }

class KeyboardGraph : public GeneratorGraph
{
protected:
    MIDIKeyboard& wire() { return wireGenerator<MIDIKeyboard>(); }
};

TEST_F (KeyboardGraph, TheBlockHasAnInputAndTwoOutputs)
{
    auto& block = wire();
    EXPECT_EQ (block.getBlockDescription().name, "MIDI Keyboard");
    EXPECT_EQ (block.getBlockDescription().category, "MIDI Generator");
    EXPECT_TRUE (block.acceptsMidi());
    EXPECT_TRUE (block.producesMidi());
    EXPECT_EQ (block.getPortId (0, true), "In");
    EXPECT_EQ (block.getPortName (0, true), "Input signal");
    EXPECT_EQ (block.getPortId (0, false), "GenOut");
    EXPECT_EQ (block.getPortName (0, false), "Generated signal");
    EXPECT_EQ (block.getPortId (1, false), "Thru");
    EXPECT_EQ (block.getPortName (1, false), "Thru");
    EXPECT_TRUE (block.getParameters().isEmpty());
}

TEST_F (KeyboardGraph, IncomingMessagesLeaveThruOnceAtTheBlocksEndInTheirOrder)
{
    auto& block = wire();
    // Time stands still while the block is processed: however slow the machine, the second
    // drain comes less than a sample after the first.
    block.setClock (&handClock);
    send ({ { 3, { 0x90, 64, 100 } }, { 100, { 0xC4, 7 } }, { 200, { 0xB0, 1, 5 } }, { 300, { 0xF8 } } });

    // Time advances between blocks but stands still during one, which keeps the result independent
    // of the machine's speed.
    handClockMs += 20.0;
    renderOnce();
    std::vector<int> positions;
    EXPECT_EQ (collected (thru, &positions), (Messages { { 0x90, 64, 100 }, { 0xC4, 7 }, { 0xB0, 1, 5 }, { 0xF8 } }));
    // The offsets 3, 100, 200 and 300 are not kept: each message lands on sample 511, the last of
    // the block, and only their order survives.
    for (int p : positions)
        EXPECT_EQ (p, 511);
    EXPECT_TRUE (collected (genOut).empty());

    // Nothing comes back later, at either output.
    handClockMs += 20.0;
    renderOnce();
    EXPECT_TRUE (collected (thru).empty());
    EXPECT_TRUE (collected (genOut).empty());
    EXPECT_TRUE (block.isIncomingNoteOn (allChannels, 64));
}

// One input and the keys expected to be held after it. The name becomes part of the test's name,
// so it must be unique and contain only characters allowed there.
struct KeyCase
{
    const char* name;
    std::vector<std::pair<int, Bytes>> incoming;
    std::vector<std::pair<int, int>> down;   // (channel, note) held afterwards
};

// GoogleTest finds this overload by the argument's type and prints the name instead of the raw
// bytes of the struct.
void PrintTo (const KeyCase& c, std::ostream* os) { *os << c.name; }

class IncomingKeyTest : public KeyboardGraph, public ::testing::WithParamInterface<KeyCase> {};

TEST_P (IncomingKeyTest, IncomingMessagesHoldAndReleaseKeys)
{
    const auto& c = GetParam();
    auto& block = wire();
    // Held before: note 60 on channels 1 and 3, 61 on channel 3.
    send ({ { 0, { 0x90, 60, 90 } }, { 1, { 0x92, 60, 90 } }, { 2, { 0x92, 61, 90 } } });
    renderOnce();
    // Read after the three setup notes are processed, so only the case's own message can change
    // it.
    const auto before = block.getIncomingNotesVersion();

    send (c.incoming);
    renderOnce();
    EXPECT_EQ (collected (thru).size(), c.incoming.size());
    EXPECT_TRUE (collected (genOut).empty());

    // Gathered by channel and then by note, so each case must list its expected pairs in that
    // order.
    std::vector<std::pair<int, int>> down;
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (block.isIncomingNoteOn (1 << (channel - 1), note))
                down.emplace_back (channel, note);
    EXPECT_EQ (down, c.down);
    // The version must change exactly when the held keys do. The count stands in for that, as
    // three are held beforehand and no case swaps one key for another; a case that did would need
    // a different check.
    EXPECT_EQ (block.getIncomingNotesVersion() != before, down.size() != 3u);
    // The block's keyboard state only ever holds keys played on the screen.
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (block.getKeyboardState().isNoteOnForChannels (allChannels, note)) << note;
}

// The low four bits of a status byte are the channel less one: 0x9F is channel 16, and 0x85 is a
// release on channel 6, which leaves note 60 held on channels 1 and 3. A note-on with velocity
// zero counts as a release.
INSTANTIATE_TEST_SUITE_P (Keys, IncomingKeyTest, ::testing::Values (
    KeyCase { "noteOn", { { 5, { 0x9F, 127, 1 } } }, { { 1, 60 }, { 3, 60 }, { 3, 61 }, { 16, 127 } } },
    KeyCase { "noteOff", { { 5, { 0x80, 60, 0 } } }, { { 3, 60 }, { 3, 61 } } },
    KeyCase { "velocityZero", { { 5, { 0x92, 61, 0 } } }, { { 1, 60 }, { 3, 60 } } },
    KeyCase { "allNotesOffOnChannel3", { { 5, { 0xB2, 123, 0 } } }, { { 1, 60 } } },
    KeyCase { "programChange", { { 5, { 0xC2, 5 } } }, { { 1, 60 }, { 3, 60 }, { 3, 61 } } },
    KeyCase { "otherController", { { 5, { 0xB2, 64, 127 } } }, { { 1, 60 }, { 3, 60 }, { 3, 61 } } },
    KeyCase { "offOnAnotherChannel", { { 5, { 0x85, 60, 0 } } }, { { 1, 60 }, { 3, 60 }, { 3, 61 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (KeyboardGraph, KeysPlayedOnTheScreenLeaveGenOutInTheNextBlockAndNeverThru)
{
    auto& block = wire();
    renderOnce();
    // Played between two blocks, so it waits for the next render, and GenOut is still empty right
    // after the call.
    block.getKeyboardState().noteOn (1, 60, 0.5f);
    EXPECT_TRUE (collected (genOut).empty());

    send ({ { 10, { 0x93, 40, 1 } } });
    renderOnce();
    // Asserted before the first message is indexed, which would be out of range if nothing had
    // been sent.
    ASSERT_EQ (outputs[genOut]->wholeMessages.size(), 1u);
    const auto on = collected (genOut)[0];
    EXPECT_EQ (on[0], 0x90);
    EXPECT_EQ (on[1], 60);
    // Uses JUCE's own conversion, so the test does not depend on how 0.5 of 127 is rounded.
    EXPECT_EQ (on[2], juce::MidiMessage::floatValueToMidiByte (0.5f));
    EXPECT_EQ (collected (thru), (Messages { { 0x93, 40, 1 } }));
    EXPECT_FALSE (block.isIncomingNoteOn (allChannels, 60));

    block.getKeyboardState().noteOff (1, 60, 0.0f);
    renderOnce();
    ASSERT_EQ (collected (genOut).size(), 1u);
    EXPECT_EQ (collected (genOut)[0][0], 0x80);
    EXPECT_EQ (collected (genOut)[0][1], 60);
    EXPECT_TRUE (collected (thru).empty());
}

TEST_F (KeyboardGraph, NothingPlayedOrHeldIsSaved)
{
    auto& block = wire();
    // Saved before anything is played, as the baseline the later state must match byte for byte.
    juce::MemoryBlock fresh;
    block.getStateInformation (fresh);

    block.getKeyboardState().noteOn (1, 60, 1.0f);
    send ({ { 0, { 0x90, 64, 100 } } });
    renderOnce();
    ASSERT_TRUE (block.isIncomingNoteOn (allChannels, 64));
    juce::MemoryBlock played;
    block.getStateInformation (played);
    EXPECT_EQ (played, fresh);

    MIDIKeyboard reopened;
    reopened.setStateInformation (played.getData(), (int) played.getSize());
    EXPECT_FALSE (reopened.isIncomingNoteOn (allChannels, 64));
    EXPECT_FALSE (reopened.getKeyboardState().isNoteOn (1, 60));
}

TEST_F (KeyboardGraph, PassingMidiAndPlayingKeysAllocatesNothing)
{
    auto& block = wire();
    auto& source = *sources[0];
    // A message on each of the 512 samples, alternating between velocity 100 and the velocity zero
    // that means release, spread over all 16 channels.
    for (int i = 0; i < 512; ++i)
        source.nextMidi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) (i % 2 == 0 ? 100 : 0)), i);
    source.keepScheduled = true;
    // Two blocks run before counting, so buffers that grow on first use have done so.
    renderOnce();
    renderOnce();

    // A key played before each block, handed over to it.
    EXPECT_EQ (allocationsWhileRendering (10, [&] (int i) { block.getKeyboardState().noteOn (1, 30 + i, 1.0f); }), 0);
    // The outputs show just the last of the ten blocks: all 512 input messages and the one key
    // played before it. Each block gets a new note, 30 to 39, so none repeats a key already down.
    EXPECT_EQ (outputs[thru]->wholeMessages.size(), 512u);
    EXPECT_EQ (outputs[genOut]->wholeMessages.size(), 1u);
}

} // namespace
} // namespace brivota::test
