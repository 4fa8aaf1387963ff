#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>

#include "engine/AudioProcessorGraph.h"
#include "engine/EngineTestProcessors.h"
#include "engine/FullAudioProcessorPlayer.h"
#include "JackTestServer.h"
#include "support/TestSupport.h"

using namespace brivota;
using brivota::test::FakeHostedProcessor;
using brivota::test::JackTestServer;
using brivota::test::ScopedDefaultJackServer;

namespace
{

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

    std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    ASSERT_NE (type, nullptr) << "built without JACK audio";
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
    device->start (&player);
    EXPECT_EQ (graph.getPlayHead(), &player);

    // The graph is built on the message thread; the node renders once it is in.
    ASSERT_TRUE (test::pumpUntil ([&] { return rendered.load() > 48000 / 10; }, 5000))
        << "no callbacks; jackd said:\n" << server.getLog();

    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    const auto s0 = rendered.load();
    const auto p0 = player.getPositionRecord().timeInSamples;
    test::pumpMessages (2000);
    const auto t1 = juce::Time::getMillisecondCounterHiRes();
    const auto s1 = rendered.load();
    const auto p1 = player.getPositionRecord().timeInSamples;

    device->stop();
    device->close();
    player.setProcessor (nullptr);

    const double seconds = (t1 - t0) / 1000.0;
    const double renderRate = (double) (s1 - s0) / seconds;
    const double transportRate = (double) (p1 - p0) / seconds;
    std::cout << "graph rendered " << renderRate << " samples/s, transport advanced " << transportRate
              << " samples/s over " << seconds << " s\n";

    EXPECT_NEAR (renderRate, 48000.0, 48000.0 * 0.03);
    EXPECT_NEAR (transportRate, 48000.0, 48000.0 * 0.03);
    EXPECT_EQ (hosted->lastNumSamples, 512);
    EXPECT_EQ (wrongThreadCalls.load(), 0);   // rendered on JACK's thread, not the test's
}
