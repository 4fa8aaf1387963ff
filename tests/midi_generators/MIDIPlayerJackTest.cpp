// "MIDI Player" in the program's graph on a private JACK server (dummy driver, synchronous, so
// no cycle is skipped), played by the device player at 120: type 0 and type 1 files leave
// through our JACK MIDI client to a probe that notes the server frame of each message.

#include <gtest/gtest.h>

#include <iostream>

#include "blocks/midi_generators/MIDIPlayer.h"
#include "engine/DeviceGraph.h"
#include "engine/JackDevices.h"
#include "midi_generators/TestMidiFiles.h"

namespace brivota::test
{
namespace
{

using Bytes = JackProbeClient::Bytes;
using IO = AudioGraphIOProcessor;

TEST (MIDIPlayerJack, Type0AndType1FilesReachTheProbeAtTheirTimesWithoutTheirMetaEvents)
{
    if (JackTestServer::findJackd().isEmpty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2): this test needs a real server";

    juce::String error;
    const auto jack = JackDevices::startSynchronous (256, error);
    ASSERT_NE (jack, nullptr) << error;
    auto& devices = *jack->devices;
    auto& probe = *jack->probe;
    ASSERT_EQ (devices.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    devices.setMidiOutputEnabled (probe.midiInName(), true);

    DeviceGraph graph (devices);
    graph.player.setBpm (120.0);
    auto owned = std::make_unique<MIDIPlayer>();
    auto& player = *owned;
    const auto playerId = graph.graph.addNode (std::move (owned))->nodeID;
    const auto out = graph.addIO (IO::midiOutputNode, probe.midiInName());
    ASSERT_TRUE (graph.connectMidi (playerId, out));
    ASSERT_TRUE (graph.waitUntilRendering());

    // Notes a quarter (0.25 s at 120) apart, 12000 frames; a track name before them.
    TestMidiFiles files;
    auto notes = TestMidiFiles::notes (3, 50, 6, 240);
    notes.addEvent (juce::MidiMessage::textMetaEvent (3, "Bass"), 0);
    juce::MidiMessageSequence tempoMap;
    tempoMap.addEvent (TestMidiFiles::tempo (120), 0);
    const std::pair<const char*, juce::File> cases[] = {
        { "type 0", files.write ("zero.mid", { notes }, 0) },
        { "type 1", files.write ("one.mid", { tempoMap, notes }, 1) },
    };

    for (const auto& [name, file] : cases)
    {
        SCOPED_TRACE (name);
        const auto before = probe.receivedWithFrames().size();
        ASSERT_TRUE (player.loadMidiFile (file));
        player.play();
        ASSERT_TRUE (pumpUntil ([&] { return ! player.isPlaying(); }, 20000));
        ASSERT_TRUE (probe.waitForCycles (8));

        const auto all = probe.receivedWithFrames();
        std::vector<JackProbeClient::Received> ons;
        int controllers = 0;
        for (size_t i = before; i < all.size(); ++i)
        {
            const auto& m = all[i];
            ASSERT_FALSE (m.bytes.size() > 1 && m.bytes[0] == 0xFF) << "a meta event reached the wire";
            if ((m.bytes[0] & 0xF0) == 0xB0)
                ++controllers;
            else if (m.bytes.size() == 3 && m.bytes[0] == 0x92 && m.bytes[2] > 0)
                ons.push_back (m);
        }
        ASSERT_EQ (ons.size(), 6u);
        for (size_t i = 0; i < ons.size(); ++i)
        {
            EXPECT_EQ (ons[i].bytes[1], 50 + i);
            EXPECT_NEAR ((double) (ons[i].frame - ons[0].frame), (double) i * 12000.0, 1.0) << "note " << i;
        }
        // Whole sets only: the load's and Play's (one block or two), the jump back for the
        // second file, the end's.
        EXPECT_EQ (controllers % 48, 0);
        EXPECT_GE (controllers, 2 * 48);
        std::cout << "[ jack ] " << name << ": notes " << ons.size() << ", first at frame " << ons[0].frame << std::endl;
    }
}

} // namespace
} // namespace brivota::test
