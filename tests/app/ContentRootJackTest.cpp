// The content root's device binding on real ports: a JACK server with its dummy driver drives the
// audio callbacks, the test's own JACK client plays a keyboard and listens as a synthesizer.

#include "app/UIRootFixture.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/JackDevices.h"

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
        jack.reset();
        UIRootFixture::TearDown();
    }

    NodeID addIO (IO::IODeviceType type, const juce::String& deviceName)
    {
        return document().getGraph().addNode (std::make_unique<IO> (type, deviceName))->nodeID;
    }

    std::unique_ptr<JackDevices> jack;
};

TEST_F (ContentRootJackTest, ANoteFromAJackPortReachesTheInBlockThroughTheBinding)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";

    jack = std::make_unique<JackDevices>();
    juce::String error;
    ASSERT_TRUE (jack->start (error)) << error;
    auto& server = jack->server;
    auto& probe = *jack->probe;
    auto* devices = jack->devices.get();

    const auto keys = probe.midiOutName(), synth = probe.midiInName();
    ASSERT_TRUE (devices->getMidiInputDeviceNames().contains (keys));
    ASSERT_TRUE (devices->getMidiOutputDeviceNames().contains (synth));

    // The project: "<keys> (in)" wired to "<synth> (out)"; the devices are enabled afterwards,
    // as a user does in the device settings, and only the content root binds them.
    makeRoot (devices);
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
