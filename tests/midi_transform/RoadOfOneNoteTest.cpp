// A note's road as the standalone program runs it: device manager -> MIDI input node -> merger
// -> MIDI output node -> device, driven by the device player in the audio callback.

#include <gtest/gtest.h>
#include <iostream>

#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "engine/DeviceGraph.h"
#include "engine/JackDevices.h"
#include "framework/InternalPluginFormat.h"
#include "support/TestSupport.h"
#include "support/PortKinds.h"
#include "support/MidiBytes.h"

using namespace brivota;
using namespace brivota::test;
using IO = AudioGraphIOProcessor;
using Bytes = std::vector<juce::uint8>;

namespace
{

/** The program's engine as the standalone program builds it, on a given device manager: the
    device's "(in)" node through a merger to the device's "(out)" node. */
struct Engine : DeviceGraph
{
    Engine (DeviceManager& d, const juce::String& inputDevice, const juce::String& outputDevice) : DeviceGraph (d)
    {
        registerMidiTransformBlocks (blocks);
        const auto in = addIO (IO::midiInputNode, inputDevice);
        const auto merger = graph.addNode (blocks.createBlock ("MIDI Merger 2x1", {}, 48000.0, 512))->nodeID;
        const auto out = addIO (IO::midiOutputNode, outputDevice);
        EXPECT_TRUE (connectMidi (in, merger));
        EXPECT_TRUE (connectMidi (merger, out));
        binder->bind();
    }

    InternalPluginFormat blocks { nullptr };
};

juce::MidiMessage stampedNow (juce::MidiMessage m)
{
    m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    return m;
}
} // namespace

TEST (RoadOfOneNote, ThroughFakeDevices)
{
    FakeKeysAndSynth rig;
    ASSERT_EQ (rig.error, "");
    auto& devices = rig.devices;
    auto* midiDevices = rig.midi;

    Engine engine (devices, "Keys", "Synth");
    auto* device = rig.device();
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (engine.waitUntilRendering());
    device->process (512);

    auto note = juce::MidiMessage::noteOn (2, 67, (juce::uint8) 80);
    note.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    ASSERT_EQ (midiDevices->inject ("Keys", note), 1); // on the "device's MIDI thread"
    EXPECT_TRUE (midiDevices->sentTo ("Synth").empty());

    device->process (512);
    EXPECT_EQ (midiDevices->sentTo ("Synth"), (std::vector<Bytes> { bytesOf (note) }));

    // Disabling the output unbinds its node: the next note goes nowhere, and nothing breaks.
    devices.setMidiOutputEnabled ("Synth", false);
    pumpMessages (30); // the binder hears of it by change message
    midiDevices->inject ("Keys", note);
    device->process (512);
    EXPECT_EQ (midiDevices->sentTo ("Synth").size(), 1u);

    // Disabling the input stops its messages reaching the node.
    devices.setMidiOutputEnabled ("Synth", true);
    devices.setMidiInputEnabled ("Keys", false);
    pumpMessages (30);
    EXPECT_EQ (midiDevices->inject ("Keys", note), 0);
    device->process (512);
    EXPECT_EQ (midiDevices->sentTo ("Synth").size(), 1u);
}

TEST (RoadOfOneNote, ANoteReleasedWhileTheAudioDeviceRestartsEndsAfterIt)
{
    FakeKeysAndSynth rig;
    ASSERT_EQ (rig.error, "");
    Engine engine (rig.devices, "Keys", "Synth");
    ASSERT_TRUE (engine.waitUntilRendering());
    rig.device()->process (512);

    // Released just before the device stops: the graph's nodes are prepared again at the
    // same rate when it starts, and the release must still reach the synthesizer.
    const auto off = stampedNow (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0));
    ASSERT_EQ (rig.midi->inject ("Keys", off), 1);
    rig.devices.closeAudioDevice();
    rig.devices.restartLastAudioDevice();
    ASSERT_NE (rig.device(), nullptr);
    ASSERT_TRUE (engine.waitUntilRendering());

    rig.device()->process (512);
    EXPECT_EQ (rig.midi->sentTo ("Synth"), (std::vector<Bytes> { bytesOf (off) }));
}

TEST (RoadOfOneNote, AnInputNodeAddedWhileTheGraphRendersPassesTheNextNoteOn)
{
    FakeKeysAndSynth rig;
    ASSERT_EQ (rig.error, "");
    Engine engine (rig.devices, "Keys", "Synth");
    ASSERT_TRUE (engine.waitUntilRendering());
    rig.device()->process (512);

    // The aggregated input, added to the running graph and wired to the merger's other input:
    // bound by the graph's change message, as the program binds it.
    auto& graph = engine.graph;
    const auto added = graph.addNode (std::make_unique<IO> (IO::midiInputAggregatedNode, juce::String(), graph.getSampleRate()))->nodeID;
    AudioProcessorGraph::NodeAndChannel a, b;
    a.nodeID = added; a.channel = midi;
    b.nodeID = graph.getNode (1)->nodeID; b.channel = midi + 1;
    ASSERT_TRUE (graph.addConnection ({ a, b }));
    ASSERT_TRUE (engine.waitUntilRendering());
    ASSERT_TRUE (pumpUntil ([&] { return rig.devices.getMidiInputCallbacks ("Keys").size() == 2; }));
    rig.device()->process (512);

    // Through both input nodes: twice, in the very next block.
    const auto note = stampedNow (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90));
    ASSERT_EQ (rig.midi->inject ("Keys", note), 1);
    rig.device()->process (512);
    EXPECT_EQ (rig.midi->sentTo ("Synth"), (std::vector<Bytes> { bytesOf (note), bytesOf (note) }));
}

// Real ports: a JACK server with its dummy driver drives the audio callbacks; the test's own
// JACK client plays the keyboard and the synthesizer.
TEST (RoadOfOneNote, ThroughRealJackPortsWithinTwoAudioBlocks)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";

    JackDevices jack;
    juce::String error;
    ASSERT_TRUE (jack.start (error)) << error;
    auto& server = jack.server;
    auto& probe = *jack.probe;
    auto& devices = *jack.devices;
    EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    const int blockSize = devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples();

    ASSERT_TRUE (devices.getMidiInputDeviceNames().contains (probe.midiOutName()));
    ASSERT_TRUE (devices.getMidiOutputDeviceNames().contains (probe.midiInName()));
    devices.setMidiInputEnabled (probe.midiOutName(), true);
    devices.setMidiOutputEnabled (probe.midiInName(), true);

    Engine engine (devices, probe.midiOutName(), probe.midiInName());
    ASSERT_TRUE (engine.waitUntilRendering());
    ASSERT_TRUE (probe.waitForCycles (4));

    const Bytes note { 0x93, 0x3c, 0x64 };
    int cyclesTaken = -1;
    for (int attempt = 0; attempt < 3 && cyclesTaken < 0; ++attempt)
    {
        // A cycle the server reports as late may lose what was written in it: try again then.
        const int xrunsBefore = probe.xruns();
        const int before = probe.receivedCount();
        probe.send (note);
        for (int cycle = 1; cycle <= 20; ++cycle)
        {
            ASSERT_TRUE (probe.waitForCycles (1));
            if (probe.receivedCount() > before)
            {
                cyclesTaken = cycle;
                break;
            }
        }
        if (cyclesTaken < 0 && probe.xruns() == xrunsBefore)
            break;
    }

    ASSERT_GT (cyclesTaken, 0) << "the note never came back\njackd said:\n" << server.getLog();
    EXPECT_EQ (probe.received().back(), note);
    std::cout << "[ road ] note back after " << cyclesTaken << " cycle(s) of " << blockSize << " samples" << std::endl;
    // The count starts at the cycle running when the note was queued, which may be one before
    // the cycle that writes it to the test's port; from that write on, at most two audio
    // blocks pass until it comes back.
    EXPECT_LE (cyclesTaken, 4);
}
