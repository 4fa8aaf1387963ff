// "MIDI Clock" in the program's graph on a private JACK server (dummy driver, synchronous, so
// no cycle is skipped), played by the device player: its clock and time code leave through our
// JACK MIDI client to a probe that notes the server frame of each message.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "blocks/midi_generators/MIDIClock.h"
#include "engine/DeviceGraph.h"
#include "engine/JackDevices.h"

namespace brivota::test
{
namespace
{

using Bytes = JackProbeClient::Bytes;
using IO = AudioGraphIOProcessor;

TEST (MIDIClockJack, TicksLeaveOnThePlayHeadsBoundariesAfterOneLatencyAndTimeCodeFollowsTheTransport)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";

    juce::String error;
    const auto jack = JackDevices::startSynchronous (256, error);
    ASSERT_NE (jack, nullptr) << error;
    auto& devices = *jack->devices;
    auto& probe = *jack->probe;
    ASSERT_EQ (devices.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);

    const auto mtcPort = probe.addMidiInput ("mtc_in");
    ASSERT_TRUE (mtcPort.isNotEmpty());
    devices.setMidiOutputEnabled (probe.midiInName(), true);
    devices.setMidiOutputEnabled (mtcPort, true);

    DeviceGraph graph (devices);
    auto owned = std::make_unique<MIDIClock>();
    auto& clock = *owned;
    *clock.subdivision = 7; // 24 PPQ: at 120 BPM a tick every 1000 frames
    *clock.mtcEnabled = true;
    *clock.smpteType = 1;   // 25 fps: a quarter frame every 480 frames
    const auto clockId = graph.graph.addNode (std::move (owned))->nodeID;
    const auto ticksOut = graph.addIO (IO::midiOutputNode, probe.midiInName());
    const auto codeOut = graph.addIO (IO::midiOutputNode, mtcPort);
    ASSERT_TRUE (graph.connectMidi (clockId, ticksOut));
    ASSERT_TRUE (graph.graph.addConnection ({ { clockId, DeviceGraph::midiChannel + 1 }, { codeOut, DeviceGraph::midiChannel } }));
    ASSERT_TRUE (graph.waitUntilRendering());
    ASSERT_TRUE (probe.waitForCycles (4));
    ASSERT_EQ (probe.receivedCount(), 0) << "nothing while the transport is stopped";

    const auto split = [&probe] (size_t from, std::vector<juce::uint32>& ticks, std::vector<JackProbeClient::Received>& code)
    {
        const auto all = probe.receivedWithFrames();
        for (size_t i = from; i < all.size(); ++i)
        {
            if (all[i].port == 0)
            {
                EXPECT_EQ (all[i].bytes, Bytes { 0xF8 });
                ticks.push_back (all[i].frame);
            }
            else
            {
                code.push_back (all[i]);
            }
        }
        return all.size();
    };

    // Play from 0 for 60 ticks.
    graph.player.setBpm (120.0);
    graph.player.transportRewind();
    graph.player.transportPlay (true);
    ASSERT_TRUE (pumpUntil ([&] { return probe.receivedCount() >= 60 + 4 * 25 * 60 / 24; }, 20000));
    graph.player.transportPlay (false);
    ASSERT_TRUE (probe.waitForCycles (8));
    std::vector<juce::uint32> ticks;
    std::vector<JackProbeClient::Received> code;
    auto seen = split (0, ticks, code);
    ASSERT_TRUE (probe.waitForCycles (8));
    EXPECT_EQ ((size_t) probe.receivedCount(), seen) << "nothing once stopped";

    // Tick i on frame start + i * 1000 (within the frame a tick of 1/96 of a whole note in
    // single precision may lose): one latency for all, none missing or doubled.
    ASSERT_GE (ticks.size(), 60u);
    std::set<juce::int64> spacing, lateness;
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        if (i > 0)
            spacing.insert ((juce::int64) (ticks[i] - ticks[i - 1]));
        lateness.insert ((juce::int64) (ticks[i] - ticks[0]) - (juce::int64) i * 1000);
    }
    EXPECT_GE (*spacing.begin(), 999);
    EXPECT_LE (*spacing.rbegin(), 1001);
    EXPECT_GE (*lateness.begin(), -1);
    EXPECT_LE (*lateness.rbegin(), 1);

    // The time code: a full frame of 0:00:00:00 with the first tick, then quarter frames 480
    // frames apart.
    ASSERT_GE (code.size(), 10u);
    EXPECT_EQ (code[0].bytes, (Bytes { 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0, 0, 0, 0xF7 }));
    EXPECT_EQ (code[0].frame, ticks[0]);
    std::set<juce::int64> quarters;
    for (size_t i = 2; i < code.size(); ++i)
    {
        EXPECT_EQ (code[i].bytes.size(), 2u);
        quarters.insert ((juce::int64) (code[i].frame - code[i - 1].frame));
    }
    EXPECT_EQ (quarters, (std::set<juce::int64> { 480 }));
    std::cout << "[ jack ] " << ticks.size() << " ticks, " << code.size() << " time code messages; tick spacing "
              << *spacing.begin() << " to " << *spacing.rbegin() << " frames" << std::endl;

    // Started again where it stopped: a new full frame first, the ticks on their boundaries on.
    graph.player.transportPlay (true);
    ASSERT_TRUE (pumpUntil ([&] { return (size_t) probe.receivedCount() >= seen + 20; }, 20000));
    graph.player.transportPlay (false);
    std::vector<juce::uint32> moreTicks;
    std::vector<JackProbeClient::Received> moreCode;
    split (seen, moreTicks, moreCode);
    ASSERT_FALSE (moreCode.empty());
    EXPECT_EQ (moreCode[0].bytes.size(), 10u) << "a new full frame";
    const auto quartersSent = (int) std::count_if (moreCode.begin(), moreCode.end(), [] (auto& m) { return m.bytes.size() == 2; });
    EXPECT_GT (quartersSent, 0);
}

} // namespace
} // namespace brivota::test
