// "MIDI Transport" in a real graph: what its queueing operations and reset send on its output,
// and that it sends nothing by itself.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDITransport.h"
#include "midi_generators/CatalogueHelp.h"
#include "midi_generators/GeneratorGraph.h"
#include "midi_transform/MidiPorts.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<Bytes>;

// Checks the block from its description to its output: which ports and parameters it shows, which
// bytes each queueing call puts on the output, and that a restored state puts none there. The
// sending tests work by rendering: a call queues a message, the next render must deliver exactly
// its bytes, and the render after that must be empty. Parameters hold values, while sending takes
// an explicit call.
class TransportGraph : public GeneratorGraph
{
protected:
    MIDITransport& wire() { return wireGenerator<MIDITransport>(); }
};

TEST_F (TransportGraph, TheBlockHasOneOutputTwoParametersAndTheCataloguesDescription)
{
    auto& block = wire();
    EXPECT_EQ (block.getNumMidiInputPorts(), 0);
    EXPECT_EQ (block.getNumMidiOutputPorts(), 1);
    EXPECT_FALSE (block.acceptsMidi());
    EXPECT_TRUE (block.producesMidi());
    EXPECT_TRUE (block.hasEditor());
    EXPECT_EQ (block.getPortId (0, false), "CtrlOut");
    EXPECT_EQ (block.getPortName (0, false), "Output control signal");

    juce::StringArray ids;
    for (auto* p : block.getParameters())
        ids.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID);
    // The comparison is ordered, so swapping the two parameters fails here even with both IDs
    // intact.
    EXPECT_EQ (ids, juce::StringArray ({ "SongPosition", "SongSelect" }));
    // 16383 is the largest value two 7-bit data bytes can hold, and 127 the largest for one,
    // matching the messages these values go into.
    EXPECT_EQ (block.songPosition->getRange(), juce::Range<int> (0, 16383));
    EXPECT_EQ (block.songSelect->getRange(), juce::Range<int> (0, 127));
    EXPECT_EQ (block.songPosition->get(), 0);

    // The catalogue lists it under "MIDI Generator", producing only.
    juce::OwnedArray<juce::PluginDescription> listed;
    format.addBlockDescriptions (listed);
    // Points into `listed`, which owns the descriptions, so it is valid only as long as that array
    // lives.
    const juce::PluginDescription* d = nullptr;
    for (auto* e : listed)
        if (e->name == "MIDI Transport")
            d = e;
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->category, "MIDI Generator");
    EXPECT_EQ (block.getBlockDescription().category, "MIDI Generator");
    EXPECT_EQ (catalogueHelpOf ("MIDI Transport"), "Send MIDI System Real-time messages controlling sequencer functions");
}

TEST_F (TransportGraph, EachOperationQueuesItsMessageForTheNextBlock)
{
    auto& block = wire();
    struct Case { const char* name; std::function<void()> queue; Bytes expected; };
    // Song position goes out low seven bits first: 300 = 2 * 128 + 44 gives 2C 02, and 128 gives
    // 00 01, which would read 01 00 if the bytes were swapped.
    const Case cases[] {
        { "start", [&] { block.queueRealTime (MIDITransport::start); }, { 0xFA } },
        { "stop", [&] { block.queueRealTime (MIDITransport::stop); }, { 0xFC } },
        { "continue", [&] { block.queueRealTime (MIDITransport::continueMessage); }, { 0xFB } },
        { "reset", [&] { block.reset(); }, { 0xFF } },
        { "songSelect0", [&] { block.queueSongSelect (0); }, { 0xF3, 0x00 } },
        { "songSelect127", [&] { block.queueSongSelect (127); }, { 0xF3, 0x7F } },
        { "songPosition300", [&] { block.queueSongPosition (300); }, { 0xF2, 0x2C, 0x02 } },
        { "songPosition16383", [&] { block.queueSongPosition (16383); }, { 0xF2, 0x7F, 0x7F } },
        { "songPosition128", [&] { block.queueSongPosition (128); }, { 0xF2, 0x00, 0x01 } },
    };
    // All cases share one block, so the second, empty render also ensures that no message is left
    // over to be taken for the next case's.
    for (const auto& c : cases)
    {
        c.queue();
        EXPECT_EQ (renderAndCollect(), Messages { c.expected }) << c.name;
        EXPECT_TRUE (renderAndCollect().empty()) << c.name << " sent twice";
    }
}

TEST_F (TransportGraph, ParametersChangedWithoutTheEditorSendNothing)
{
    auto& block = wire();
    const auto state = savedStateOf<MIDITransport> ([] (MIDITransport& b) { *b.songPosition = 300; *b.songSelect = 127; });
    block.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (block.songPosition->get(), 300);
    EXPECT_EQ (block.songSelect->get(), 127);
    // Lets the message loop run before rendering, so that a send triggered late by the parameter
    // change would show up as well.
    pumpMessages (200);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (renderAndCollect().empty());
}

} // namespace
} // namespace brivota::test
