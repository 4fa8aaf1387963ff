// The content root's device binding on real ports: a JACK server with its dummy driver drives the
// audio callbacks, the test's own JACK client plays a keyboard and listens as a synthesizer.

#include "app/UIRootFixture.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/FakeDeviceManager.h"
#include "engine/JackMidiClient.h"
#include "engine/JackTestServer.h"

namespace brivota::test
{
namespace
{

using IO = AudioGraphIOProcessor;
using Bytes = std::vector<juce::uint8>;

class ContentRootJackTest : public UIRootFixture
{
protected:
    void TearDown() override
    {
        releaseRoot();
        devices.reset();
        UIRootFixture::TearDown();
    }

    NodeID addIO (IO::IODeviceType type, const juce::String& deviceName)
    {
        return document().getGraph().addNode (std::make_unique<IO> (type, deviceName))->nodeID;
    }

    std::unique_ptr<FakeDeviceManager> devices;
};

TEST_F (ContentRootJackTest, ANoteFromAJackPortReachesTheInBlockThroughTheBinding)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";

    JackTestServer server;
    juce::String error;
    ASSERT_TRUE (server.start (error)) << error;
    ScopedDefaultJackServer useServer (server.getName());
    JackProbeClient probe (server.getName());
    ASSERT_TRUE (probe.isOpen()) << server.getLog();

    const auto serverName = server.getName();
    devices = std::make_unique<FakeDeviceManager> (
        [] (juce::OwnedArray<juce::AudioIODeviceType>& types) { types.add (juce::AudioIODeviceType::createAudioIODeviceType_JACK()); },
        [serverName] (juce::OwnedArray<MidiBackend>& backends) { backends.add (new JackMidiClient ("Tessel", serverName)); });
    // The MIDI client joins before the audio client, so the server runs it first in each cycle.
    devices->getMidiBackends();
    ASSERT_EQ (devices->initialise (0, 2, nullptr, true), "") << server.getLog();
    ASSERT_NE (devices->getCurrentAudioDevice(), nullptr) << server.getLog();

    const auto keys = probe.midiOutName(), synth = probe.midiInName();
    ASSERT_TRUE (devices->getMidiInputDeviceNames().contains (keys));
    ASSERT_TRUE (devices->getMidiOutputDeviceNames().contains (synth));

    // The project: "<keys> (in)" wired to "<synth> (out)"; the devices are enabled afterwards,
    // as a user does in the device settings, and only the content root binds them.
    makeRoot (devices.get());
    const auto in = addIO (IO::midiInputNode, keys);
    const auto out = addIO (IO::midiOutputNode, synth);
    AudioProcessorGraph::NodeAndChannel a, b;
    a.nodeID = in;
    a.channel = 4096;
    b.nodeID = out;
    b.channel = 4096;
    ASSERT_TRUE (document().getGraph().addConnection ({ a, b }));
    devices->setMidiInputEnabled (keys, true);
    devices->setMidiOutputEnabled (synth, true);

    auto& graph = document().getGraph();
    ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }, 5000));
    auto* inBlock = dynamic_cast<IO*> (node (in)->getProcessor());
    ASSERT_TRUE (pumpUntil ([&] { return devices->getMidiInputCallbacks (keys).contains (inBlock); }));
    ASSERT_TRUE (probe.waitForCycles (4));

    const Bytes note { 0x91, 0x40, 0x70 };
    const int before = deliver (probe, [&] { probe.send (note); },
                                [&] { return (size_t) probe.receivedCount(); }, 1);
    ASSERT_GE (before, 0) << "jackd said:\n" << server.getLog();
    EXPECT_EQ (probe.received()[(size_t) before], note);

    // Disabled: the binding goes, and the next note stays out.
    devices->setMidiInputEnabled (keys, false);
    ASSERT_TRUE (pumpUntil ([&] { return devices->getMidiInputCallbacks (keys).isEmpty(); }));
    const int count = probe.receivedCount();
    probe.send (note);
    ASSERT_TRUE (probe.waitForCycles (8));
    EXPECT_EQ (probe.receivedCount(), count);
}

} // namespace
} // namespace brivota::test
