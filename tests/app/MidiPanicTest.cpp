// MIDI panic from the title bar, on a graph the device player runs: a held note through a
// hosted test plug-in and a MIDI output node.

#include <map>
#include <set>

#include "app/TitleBarComponent.h"
#include "app/UIRootFixture.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/CallbackTestDevice.h"
#include "engine/GraphFixture.h"
#include "engine/MemoryMidiOutput.h"
#include "engine/RenderTestBlocks.h"
#include "plugins/TestPlugins.h"
#include "support/MidiBytes.h"

namespace brivota::test
{
namespace
{

using IO = AudioGraphIOProcessor;
using Bytes = std::vector<juce::uint8>;
constexpr int midi = AudioProcessorGraph::midiChannelBase;

/** What a panic must bring, per channel: All Notes Off (CC 123, value 0) and a Note Off for
    every note; a count of each message received. */
std::map<Bytes, int> countMessages (const std::vector<Bytes>& received)
{
    std::map<Bytes, int> counts;
    for (auto& m : received)
        ++counts[m];
    return counts;
}

/** The reason the messages are not exactly one panic (without the controllers: only its note
    offs); empty when they are. */
juce::String findPanicFault (const std::vector<Bytes>& received, bool withControllers = true)
{
    const auto expected = (size_t) (16 * (withControllers ? 129 : 128));
    if (received.size() != expected)
        return "got " + juce::String ((int) received.size()) + " messages";

    const auto counts = countMessages (received);
    const auto once = [&counts] (const juce::MidiMessage& m)
    {
        const auto found = counts.find (bytesOf (m));
        return found != counts.end() && found->second == 1;
    };

    for (int channel = 1; channel <= 16; ++channel)
    {
        if (withControllers && ! once (juce::MidiMessage::controllerEvent (channel, 123, 0)))
            return "no single CC 123 on channel " + juce::String (channel);
        for (int note = 0; note < 128; ++note)
            if (! once (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0)))
                return "no single Note Off " + juce::String (note) + " on channel " + juce::String (channel);
    }
    return {};
}

class MidiPanicTest : public UIRootFixture
{
protected:
    void SetUp() override
    {
        UIRootFixture::SetUp();
        auto& graph = document().getGraph();

        juce::VST3PluginFormat vst3;
        juce::OwnedArray<juce::PluginDescription> found;
        vst3.findAllTypesForFile (found, plugins::midiEffect().getFullPathName());
        ASSERT_EQ (found.size(), 1);
        juce::String error;
        auto effect = vst3.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
        ASSERT_NE (effect, nullptr) << error;

        source = &add (std::make_unique<SourceBlock> (1, 0), sourceId);
        add (std::move (effect), effectId);
        recorder = &add (std::make_unique<RecordingBlock> (0, 2, 0), recorderId);
        recorder->keepWholeMessages();
        output = &add (std::make_unique<IO> (IO::midiOutputNode, "Port B"), outputId);
        output->setBoundOutput (sink);
        input = &add (std::make_unique<IO> (IO::midiInputNode, "Port A"), inputId);
        aggregated = &add (std::make_unique<IO> (IO::midiOutputAggregatedNode), aggregatedId);
        aggregated->setAggregatedOutputs ({ aggregatedSink });
        standIn = &add (std::make_unique<FakeHostedProcessor> (true, true), standInId);
        standIn->onProcess = [this] (juce::MidiBuffer& m)
        {
            for (const auto meta : m)
                standInReceived.push_back (Bytes (meta.data, meta.data + meta.numBytes));
        };

        connect (sourceId, midi, effectId, midi);
        connect (effectId, midi, recorderId, midi);
        connect (sourceId, midi, outputId, midi);
        connect (inputId, midi, recorderId, midi + 1);
        connect (sourceId, midi, standInId, midi);

        device.start (&document().getPlayer());
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    }

    void TearDown() override
    {
        device.stop();
        UIRootFixture::TearDown();
    }

    template <typename P>
    P& add (std::unique_ptr<P> p, NodeID& id)
    {
        auto& added = *p;
        id = document().getGraph().addNode (std::move (p))->nodeID;
        return added;
    }

    void connect (NodeID s, int a, NodeID d, int b) { ASSERT_TRUE (document().getGraph().addConnection (makeWire (s, a, d, b))); }

    /** The whole messages the recorder got on a port since the last clear. */
    std::vector<Bytes> recorded (int port)
    {
        std::vector<Bytes> messages;
        for (auto& m : recorder->wholeMessages)
            if (m.port == port)
                messages.push_back (recorder->bytesOf (m));
        return messages;
    }

    void holdNote()
    {
        source->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        device.runBlock();
    }

    void forgetReceived()
    {
        recorder->clearRecords();
        sink->sent.clear();
        aggregatedSink->sent.clear();
        standInReceived.clear();
    }

    CallbackTestDevice device { 48000.0, 512, 0, 2 };
    std::shared_ptr<MemoryMidiOutput> sink = std::make_shared<MemoryMidiOutput> ("Port B");
    std::shared_ptr<MemoryMidiOutput> aggregatedSink = std::make_shared<MemoryMidiOutput> ("Port C");
    SourceBlock* source = nullptr;
    RecordingBlock* recorder = nullptr;
    IO* output = nullptr;
    IO* input = nullptr;
    IO* aggregated = nullptr;
    FakeHostedProcessor* standIn = nullptr;
    std::vector<Bytes> standInReceived;
    NodeID sourceId = 0, effectId = 0, recorderId = 0, outputId = 0, inputId = 0, aggregatedId = 0, standInId = 0;
};

TEST_F (MidiPanicTest, HeldNoteIsSilencedAtOutputsAndHostedPluginsAndProcessingKeepsItsState)
{
    for (const bool suspended : { false, true })
    {
        SCOPED_TRACE (suspended ? "processing suspended" : "processing running");
        document().setProcessingSuspended (false);
        forgetReceived();
        holdNote();
        ASSERT_EQ (recorded (0), std::vector<Bytes> { bytesOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)) });
        ASSERT_EQ (sink->sent.size(), 1u);
        ASSERT_EQ (standInReceived.size(), 1u);
        forgetReceived();

        // A message the input device delivered but no block has taken yet is dropped.
        auto late = juce::MidiMessage::noteOn (2, 70, (juce::uint8) 90);
        late.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        input->handleIncomingMidiMessage (nullptr, late);   // as the device manager hands it over

        document().setProcessingSuspended (suspended);
        root->getTitleBar().sendMidiPanic();
        EXPECT_EQ (document().isProcessingSuspended(), suspended);

        // The panic messages are posted; they go out with the blocks after them.
        pumpMessages (30);
        document().setProcessingSuspended (false);
        device.runBlocks (3);

        // Every hosted plug-in is handed the whole panic: the in-process one shows it as given.
        EXPECT_EQ (findPanicFault (standInReceived), "") << "handed to a hosted plug-in";
        // Through the test VST3 plug-in come the note offs of all channels; JUCE's VST3 host
        // passes controllers only to plug-ins that map them to parameters, which it has none of.
        EXPECT_EQ (findPanicFault (recorded (0), false), "") << "through the hosted VST3 plug-in";
        EXPECT_EQ (findPanicFault (sink->sent), "") << "at the MIDI output node's device";
        EXPECT_EQ (findPanicFault (aggregatedSink->sent), "") << "at the aggregated output's device";
        EXPECT_TRUE (recorded (1).empty());

        // At the device, in the order sent: per channel CC 123 first, then the notes.
        ASSERT_EQ (sink->sent.size(), 2064u);
        EXPECT_EQ (sink->sent[0], bytesOf (juce::MidiMessage::controllerEvent (1, 123, 0)));
        EXPECT_EQ (sink->sent[129], bytesOf (juce::MidiMessage::controllerEvent (2, 123, 0)));
        EXPECT_EQ (sink->sent.back(), bytesOf (juce::MidiMessage::noteOff (16, 127, (juce::uint8) 0)));

        // Once only.
        forgetReceived();
        device.runBlocks (2);
        EXPECT_TRUE (recorded (0).empty());
        EXPECT_TRUE (sink->sent.empty());
        EXPECT_TRUE (standInReceived.empty());
    }
}

TEST_F (MidiPanicTest, APanicPostedForANodeRemovedMeanwhileReachesNothing)
{
    root->getTitleBar().sendMidiPanic();
    document().getGraph().removeNode (outputId);
    document().getGraph().removeNode (effectId);
    document().getGraph().removeNode (standInId);
    pumpMessages (30);
    ASSERT_TRUE (pumpUntil ([&] { return document().getGraph().getPendingTopologyChanges() == 0; }));
    device.runBlocks (2);

    EXPECT_TRUE (sink->sent.empty());
    EXPECT_TRUE (recorded (0).empty());
    EXPECT_TRUE (standInReceived.empty());
    // The nodes still there got theirs.
    EXPECT_EQ (findPanicFault (aggregatedSink->sent), "");
}

} // namespace
} // namespace brivota::test
