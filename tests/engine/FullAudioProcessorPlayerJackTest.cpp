#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

#include "engine/AudioProcessorGraph.h"
#include "engine/EngineTestProcessors.h"
#include "engine/FullAudioProcessorPlayer.h"
#include "engine/JackAudioDevice.h"
#include "JackTestServer.h"
#include "support/TestSupport.h"

using namespace brivota;
using brivota::test::FakeHostedProcessor;
using brivota::test::JackTestServer;
using brivota::test::ScopedDefaultJackServer;

namespace
{
/** Passes the device's calls on to the player and counts the samples the device delivered. */
struct CountingCallback : juce::AudioIODeviceCallback
{
    explicit CountingCallback (juce::AudioIODeviceCallback& c) : inner (c) {}

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIns, float* const* out, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        inner.audioDeviceIOCallbackWithContext (in, numIns, out, numOuts, numSamples, context);
        delivered += numSamples;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* d) override { inner.audioDeviceAboutToStart (d); }
    void audioDeviceStopped() override { inner.audioDeviceStopped(); }
    void audioDeviceError (const juce::String& message) override { inner.audioDeviceError (message); }

    juce::AudioIODeviceCallback& inner;
    std::atomic<juce::int64> delivered { 0 };
};
} // namespace

// Real audio callbacks from a JACK server (dummy driver, 48 kHz, 512-sample periods) drive the
// player and the graph in it at the server's rate.
TEST (FullAudioProcessorPlayerJack, RealCallbacksRenderTheGraphAt48000SamplesPerSecond)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";

    JackTestServer server;
    juce::String error;
    ASSERT_TRUE (server.start (error)) << error;
    ScopedDefaultJackServer useServer (server.getName());

    auto type = std::make_unique<JackAudioDeviceType>();
    type->scanForDevices();
    ASSERT_TRUE (type->getDeviceNames (false).contains ("system")) << "jackd said:\n" << server.getLog();

    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("system", "system"));
    ASSERT_NE (device, nullptr);

    juce::BigInteger two;
    two.setRange (0, 2, true);
    const auto openError = device->open (two, two, 48000.0, 512);
    ASSERT_TRUE (openError.isEmpty()) << openError << "\njackd said:\n" << server.getLog();
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);

    AudioProcessorGraph graph;
    auto* hosted = new FakeHostedProcessor();
    graph.addNode (std::unique_ptr<juce::AudioProcessor> (hosted));

    std::atomic<juce::int64> rendered { 0 };
    std::atomic<int> wrongThreadCalls { 0 };
    hosted->onProcess = [&] (juce::MidiBuffer&)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            ++wrongThreadCalls;
        rendered += hosted->lastNumSamples;
    };

    FullAudioProcessorPlayer player;
    player.setProcessor (&graph);
    player.transportPlay (true);
    CountingCallback counting (player);
    device->start (&counting);
    EXPECT_EQ (graph.getPlayHead(), &player);

    // The graph is built on the message thread; the node renders once it is in.
    ASSERT_TRUE (test::pumpUntil ([&] { return rendered.load() > 48000 / 10; }, 5000))
        << "no callbacks; jackd said:\n" << server.getLog();

    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    const auto s0 = rendered.load();
    const auto d0 = counting.delivered.load();
    const auto p0 = player.getPositionRecord().timeInSamples;
    test::pumpMessages (2000);
    const auto t1 = juce::Time::getMillisecondCounterHiRes();
    const auto s1 = rendered.load();
    const auto d1 = counting.delivered.load();
    const auto p1 = player.getPositionRecord().timeInSamples;

    device->stop();
    device->close();
    player.setProcessor (nullptr);

    const double seconds = (t1 - t0) / 1000.0;
    const double renderRate = (double) (s1 - s0) / seconds;
    const double transportRate = (double) (p1 - p0) / seconds;
    std::cout << "graph rendered " << renderRate << " samples/s, transport advanced " << transportRate
              << " samples/s over " << seconds << " s\n";

    // Every block the device delivered is rendered, and the transport follows (a callback may
    // be on its way between the readings).
    EXPECT_LE (std::abs ((s1 - s0) - (d1 - d0)), 2 * 512);
    EXPECT_LE (std::abs ((p1 - p0) - (s1 - s0)), 2 * 512);

    // The server's rate, measured against the wall clock: JACK skips the cycles a client is late
    // for, which on a loaded machine happens to this one too (4 % of them were seen in a debug
    // build, a fifth under ThreadSanitizer), so fewer samples may come, never more.
    // That none of the blocks delivered is lost is checked above.
    EXPECT_GE (renderRate, 48000.0 * 0.5);
    EXPECT_LE (renderRate, 48000.0 * 1.03);
    EXPECT_EQ (hosted->lastNumSamples, 512);
    EXPECT_EQ (wrongThreadCalls.load(), 0);   // rendered on JACK's thread, not the test's
}
