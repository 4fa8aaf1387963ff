// Our JACK audio device on a private dummy server: what it lists and connects, and a server
// that dies under it.
#include "engine/JackAudioDevice.h"
#include "JackTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace brivota
{
namespace
{

using test::JackProbeClient;
using test::JackTestServer;
using test::ScopedDefaultJackServer;

/** Counts the device's calls, and where the stop came from. */
struct RecordingCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int numIns, float* const* outs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOuts; ++i)
            juce::FloatVectorOperations::fill (outs[i], 0.25f, numSamples);
        lastIns = numIns;
        lastOuts = numOuts;
        ++blocks;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }

    void audioDeviceStopped() override
    {
        stoppedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        ++stops;
    }

    void audioDeviceError (const juce::String&) override {}

    std::atomic<int> blocks { 0 }, lastIns { -1 }, lastOuts { -1 }, starts { 0 }, stops { 0 };
    std::atomic<bool> stoppedOnMessageThread { false };
};

class JackAudioDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (JackTestServer::findJackd().isEmpty())
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the JACK audio tests need a real server";

        juce::String error;
        ASSERT_TRUE (server.start (error)) << error;
        useServer = std::make_unique<ScopedDefaultJackServer> (server.getName());
        probe = std::make_unique<JackProbeClient> (server.getName());
        ASSERT_TRUE (probe->isOpen()) << "jackd said:\n" << server.getLog();
        type.scanForDevices();
    }

    std::unique_ptr<juce::AudioIODevice> openSystem (const char* ins, const char* outs)
    {
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
        if (device == nullptr)
            return {};
        juce::BigInteger in, out;
        in.parseString (ins, 2);
        out.parseString (outs, 2);
        const auto openError = device->open (in, out, 48000.0, 512);
        EXPECT_TRUE (openError.isEmpty()) << openError << "\njackd said:\n" << server.getLog();
        return device;
    }

    JackTestServer server;
    std::unique_ptr<ScopedDefaultJackServer> useServer;
    std::unique_ptr<JackProbeClient> probe;
    JackAudioDeviceType type;
};

TEST_F (JackAudioDeviceTest, ListsClientsWithAudioPortsAndPlaysIntoTheChannelsAskedFor)
{
    // The probe has an audio output and only a MIDI input: it can be listened to, not played into.
    EXPECT_EQ (type.getTypeName(), "JACK");
    EXPECT_TRUE (type.getDeviceNames (true).contains ("system"));
    EXPECT_TRUE (type.getDeviceNames (true).contains ("probe"));
    EXPECT_TRUE (type.getDeviceNames (false).contains ("system"));
    EXPECT_FALSE (type.getDeviceNames (false).contains ("probe")) << type.getDeviceNames (false).joinIntoString (", ");
    EXPECT_EQ (type.createDevice ("nobody", "nobody"), nullptr);

    auto device = openSystem ("10", "01");   // the second input, the first output
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), type.getDeviceNames (false).indexOf ("system"));
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), server.getOptions().period);
    EXPECT_EQ (device->getAvailableBufferSizes(), juce::Array<int> { server.getOptions().period });
    EXPECT_EQ (device->getOutputChannelNames(), (juce::StringArray { "playback_1", "playback_2" }));
    // Active are the channels connected, as the server publishes them (from its next cycle on).
    ASSERT_TRUE (test::pumpUntil ([&] { return device->getActiveOutputChannels().toString (2) == "1"
                                                && device->getActiveInputChannels().toString (2) == "10"; }, 5000))
        << device->getActiveInputChannels().toString (2) << " " << device->getActiveOutputChannels().toString (2);
    EXPECT_TRUE (probe->connectionsOf ("system:playback_1").contains ("Tessel Audio:out_1"))
        << probe->connectionsOf ("system:playback_1").joinIntoString (", ");
    EXPECT_TRUE (probe->connectionsOf ("system:playback_2").isEmpty());
    EXPECT_TRUE (probe->connectionsOf ("system:capture_2").contains ("Tessel Audio:in_2"));

    RecordingCallback callback;
    device->start (&callback);
    EXPECT_EQ (callback.starts.load(), 1);
    ASSERT_TRUE (test::pumpUntil ([&] { return callback.blocks.load() > 10; }, 5000)) << "no callbacks";
    EXPECT_EQ (callback.lastIns.load(), 1);
    EXPECT_EQ (callback.lastOuts.load(), 1);

    device->close();
    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_FALSE (device->isOpen());
    const int blocksAfterClose = callback.blocks.load();
    ASSERT_TRUE (probe->waitForCycles (3));
    EXPECT_EQ (callback.blocks.load(), blocksAfterClose);
}

// The device manager deletes a device that stopped by itself as soon as it hears of the stop:
// the device must hear of it on the message thread, with JACK's thread done with it.
TEST_F (JackAudioDeviceTest, AServerThatDiesStopsTheDeviceOnceOnTheMessageThreadAndItCanGo)
{
    auto device = openSystem ("0", "11");
    ASSERT_NE (device, nullptr);
    RecordingCallback callback;
    device->start (&callback);
    ASSERT_TRUE (test::pumpUntil ([&] { return callback.blocks.load() > 10; }, 5000)) << "no callbacks";

    probe.reset();
    server.stop();

    // A stopping server may first take the sound card's ports away, which restarts the callback
    // with the channels left; whatever it does, every start ends in one stop.
    auto& jackDevice = dynamic_cast<JackAudioDevice&> (*device);
    ASSERT_TRUE (test::pumpUntil ([&] { return jackDevice.hasLostServer() && ! device->isOpen(); }, 10000))
        << "the device was not stopped";
    EXPECT_TRUE (callback.stoppedOnMessageThread.load());
    EXPECT_FALSE (device->isPlaying());
    EXPECT_EQ (callback.stops.load(), callback.starts.load());

    // Asking it and deleting it right away neither hangs nor crashes.
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_TRUE (device->getOutputChannelNames().isEmpty());
    const int stops = callback.stops.load();
    device.reset();
    test::pumpMessages (50);
    EXPECT_EQ (callback.stops.load(), stops);

    // Nothing is listed without a server.
    type.scanForDevices();
    EXPECT_TRUE (type.getDeviceNames (false).isEmpty());
}

} // namespace
} // namespace brivota
