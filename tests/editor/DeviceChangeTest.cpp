/*
 * Checks that a change of audio device prepares a block of a running graph again without the audio
 * thread rendering that block meanwhile. A fake device manager sends the change message to the
 * panel, while a separate callback device drives the document's player on its own thread. A probe
 * block in the graph counts prepares, renders and overlaps of the two, and the tests read those
 * counts. The panel has to be registered as a listener before a message is sent.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "editor/CanvasFixture.h"
#include "engine/CallbackTestDevice.h"
#include "engine/FakeAudioDevice.h"
#include "framework/TestBlocks.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** Notices when it is prepared while the audio thread renders it. */
class ProbeBlock : public ConfigurableBlock
{
public:
    ProbeBlock() : ConfigurableBlock ("Probe") { setCounts (0, 1, 0, 0, 1, 0); }

    void prepareToPlay (double rate, int size) override
    {
        ConfigurableBlock::prepareToPlay (rate, size);
        // Each side raises its own flag before it reads the other's, so the one that comes second
        // finds the other's flag set while the other is still inside. Reading first would let both
        // slip past.
        preparing = true;
        if (rendering)
            ++overlaps;
        ++prepares;
        lastRate = rate;
        lastSize = size;
        // Long enough for a running audio thread to come by.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        preparing = false;
    }

    void processMidiPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>&) override
    {
        rendering = true;
        if (preparing)
            ++overlaps;
        ++renders;
        rendering = false;
    }

    using ConfigurableBlock::processMidiPorts;

    std::atomic<bool> preparing { false }, rendering { false };
    std::atomic<int> overlaps { 0 }, prepares { 0 }, renders { 0 };
    double lastRate = 0.0;
    int lastSize = 0;
};

class DeviceChange : public CanvasFixture
{
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        devices = std::make_unique<FakeDeviceManager> (
            [] (juce::OwnedArray<juce::AudioIODeviceType>& types)
            {
                auto* type = new FakeAudioDeviceType ("Fake");
                FakeAudioDeviceSpec spec;
                spec.name = "Out";
                // The only rate and size on offer differ from the 48000 and 256 of the rendering
                // device, so a probe that reports 96000 and 128 was prepared from the device
                // manager's setup.
                spec.sampleRates = { 96000.0 };
                spec.bufferSizes = { 128 };
                spec.defaultBufferSize = 128;
                type->outputs = { spec };
                types.add (type);
            },
            nullptr);
        ASSERT_EQ (devices->initialise (0, 2, nullptr, true), "");
    }

    void TearDown() override
    {
        // The thread goes first, since it still calls into the player and graph that are let go
        // below.
        stopRendering();
        if (panel != nullptr)
            devices->removeChangeListener (panel.get());
        document->getPlayer().setProcessor (nullptr);
        devices.reset();
        CanvasFixture::TearDown();
    }

    /** The document's player runs the graph on a thread of its own, as a device would. */
    void startRendering()
    {
        auto& player = document->getPlayer();
        player.setProcessor (&document->getGraph());
        device.start (&player);
        // Set before the thread exists, or its loop could end before the first block.
        running = true;
        audioThread = std::thread ([this]
        {
            while (running)
                device.runBlock();
        });
    }

    void stopRendering()
    {
        running = false;
        // Not joinable when a test never started rendering, so TearDown() may call this in either
        // case.
        if (audioThread.joinable())
            audioThread.join();
        device.stop();
    }

    std::unique_ptr<FakeDeviceManager> devices;
    CallbackTestDevice device { 48000.0, 256, 0, 2 };
    std::atomic<bool> running { false };
    std::thread audioThread;
};
}

TEST_F (DeviceChange, ADeviceChangeRepreparesEveryBlockWhileTheGraphRendersSilence)
{
    makeCanvas();
    auto probeOwner = std::make_unique<ProbeBlock>();
    auto* probe = probeOwner.get();
    document->getGraph().addNode (std::move (probeOwner));
    sync();
    devices->addChangeListener (panel.get());

    startRendering();
    ASSERT_TRUE (pumpUntil ([&] { return probe->renders > 20; }));
    const int preparedBefore = probe->prepares;

    for (int i = 0; i < 20; ++i)
    {
        devices->sendSynchronousChangeMessage();
        pumpMessages (3);   // the graph renders again in between
    }

    // One prepare for each of the 20 messages; whatever starting caused is already in
    // preparedBefore.
    EXPECT_EQ (probe->prepares, preparedBefore + 20);
    EXPECT_EQ (probe->lastRate, 96000.0);
    EXPECT_EQ (probe->lastSize, 128);
    EXPECT_EQ (probe->overlaps, 0);
    EXPECT_FALSE (document->isProcessingSuspended());

    const int rendered = probe->renders;
    EXPECT_TRUE (pumpUntil ([&] { return probe->renders > rendered + 5; }));
}

TEST_F (DeviceChange, APauseMadeByTheUserStays)
{
    makeCanvas();
    auto probeOwner = std::make_unique<ProbeBlock>();
    auto* probe = probeOwner.get();
    document->getGraph().addNode (std::move (probeOwner));
    sync();
    devices->addChangeListener (panel.get());

    // Rendering is never started in this test. The device change still has to prepare the block
    // once, but must not lift the pause.
    panel->setProcessingSuspended (true);
    devices->sendSynchronousChangeMessage();
    EXPECT_EQ (probe->prepares, 1);
    EXPECT_TRUE (document->isProcessingSuspended());
}
