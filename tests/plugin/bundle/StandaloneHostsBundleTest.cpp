// The standalone's own plug-in scan finds the built Tessel.vst3, and a node of it in the
// standalone's graph, between MIDI device nodes, runs the project it holds.
#include <thread>
#include <gtest/gtest.h>

#include "engine/AudioGraphIOProcessor.h"
#include "engine/MemoryMidiOutput.h"
#include "hosting/PluginScan.h"
#include "hosting/ThumbnailMaker.h"
#include "hosting/VST3PluginFormatEx.h"
#include "plugin/TesselProjects.h"

using namespace brivota;
using namespace brivota::test;
using IO = AudioGraphIOProcessor;

namespace
{
// Both ends use the same channel, 4096. The test lays two such connections, device to bundle and
// bundle to device, and its note travels over both.
AudioProcessorGraph::Connection wire (AudioProcessorGraph::NodeID source, AudioProcessorGraph::NodeID destination)
{
    AudioProcessorGraph::NodeAndChannel s, d;
    s.nodeID = source;
    s.channel = 4096;
    d.nodeID = destination;
    d.channel = 4096;
    return AudioProcessorGraph::Connection (s, d, 0xff00ff00, 0, false, false);
}
} // namespace

TEST (StandaloneHostsTheBundle, ItsScanFindsTesselAndANodeOfItTransposesBetweenMidiDevices)
{
    // createTempFile only picks an unused name, so the directory still has to be made. The list of
    // crashed plug-ins goes into it too and is deleted with it at the end.
    const auto folder = juce::File::createTempFile ("scan");
    ASSERT_TRUE (folder.createDirectory());
    // Declared before the format that is constructed with it, so it is destroyed after it.
    ThumbnailMaker thumbnails;
    thumbnails.setFolder (folder);
    VST3PluginFormatEx format (thumbnails);

    PluginScan scan (format, folder.getChildFile ("RecentlyCrashedPluginsList"));
    juce::KnownPluginList list;
    scan.prepare (list, {}, juce::FileSearchPath (BRIVOTA_TESSEL_VST3_DIR), true);
    // The scan runs off the test's thread, but the immediate join means that the found types are
    // read only once scanNextFile has returned false.
    std::thread ([&scan] { while (scan.scanNextFile()) {} }).join();
    const auto found = scan.takeFoundTypes();
    ASSERT_EQ (found.size(), 1);
    const auto& tessel = found.getReference (0);
    EXPECT_EQ (tessel.name, "Tessel");
    EXPECT_EQ (tessel.manufacturerName, "Brivota");
    EXPECT_EQ (tessel.pluginFormatName, "VST3");

    // The project the node holds, made by the edition's processor.
    juce::MemoryBlock project;
    {
        TesselAudioProcessor maker;
        TesselProjectBuilder (maker).buildTransposerProject();
        juce::MemoryBlock state;
        maker.getStateInformation (state);
        // JUCE's VST3 host keeps a plug-in's state inside XML of its own, so the processor's raw
        // state is wrapped before the hosted instance gets it.
        project = asVst3HostState (state);
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (tessel, 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->setStateInformation (project.getData(), (int) project.getSize());

    AudioProcessorGraph graph;
    graph.setPlayConfigDetails (2, 2, 48000.0, 256);
    auto in = graph.addNode (std::make_unique<IO> (IO::midiInputNode, "Fake In", 48000.0));
    // The graph takes ownership here: `instance` is null from now on, which is why the state was
    // set before.
    auto node = graph.addNode (std::move (instance));
    auto outNode = graph.addNode (std::make_unique<IO> (IO::midiOutputNode, "Fake Out", 48000.0));
    auto sink = std::make_shared<MemoryMidiOutput> ("Fake Out");
    dynamic_cast<IO*> (outNode->getProcessor())->setBoundOutput (sink);
    ASSERT_TRUE (graph.addConnection (wire (in->nodeID, node->nodeID)));
    ASSERT_TRUE (graph.addConnection (wire (node->nodeID, outNode->nodeID)));
    graph.prepareToPlay (48000.0, 256);
    // No block is played until the graph has worked off its pending changes, the two connections
    // included.
    ASSERT_TRUE (pumpUntil ([&] { return graph.getPendingTopologyChanges() == 0 && graph.isGraphPrepared(); }));

    // The note comes from the input device; the bundle rebuilds its graph on its own thread,
    // so the note is played again until the answer comes.
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    // At most 100 rounds with 10 ms of messages each, so about a second of waiting before the test
    // fails.
    for (int i = 0; i < 100 && sink->sent.empty(); ++i)
    {
        auto timed = note;
        // JUCE stamps live MIDI input in seconds on this clock, so 2500 ms becomes 2.5. Each round
        // stamps a new copy, as a repeated note needs its own time.
        timed.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        dynamic_cast<IO*> (in->getProcessor())->addMessageToQueue (timed);
        juce::AudioBuffer<float> audio (2, 256);
        // Stays empty: the note enters through the input node's queue, and the answer is read from
        // the sink.
        juce::MidiBuffer midi;
        graph.processBlock (audio, midi);
        pumpMessages (10);
    }
    ASSERT_FALSE (sink->sent.empty());
    const auto expected = juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100);
    // Only the first message counts, since repeated notes may bring more answers. The transposer
    // adds one semitone, so 60 comes back as 61 with channel and velocity kept.
    EXPECT_EQ (sink->sent.front(), std::vector<juce::uint8> (expected.getRawData(), expected.getRawData() + 3));

    graph.clear();
    folder.deleteRecursively();
}
