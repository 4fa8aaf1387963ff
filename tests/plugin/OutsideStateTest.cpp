// States a host hands the plug-in edition that came from elsewhere: a project whose "MIDI Player"
// names a file of a million notes restores in bounded time, in a process of its own.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIPlayer.h"
#include "framework/SettingsFile.h"
#include "midi_generators/TestMidiFiles.h"
#include "plugin/TesselProjects.h"
#include "support/OwnProcess.h"

namespace brivota::test
{
namespace
{

MIDIPlayer* findPlayer (TesselAudioProcessor& processor)
{
    for (auto* n : processor.getGraph().getNodes())
        if (auto* p = dynamic_cast<MIDIPlayer*> (n->getProcessor()))
            return p;
    return nullptr;
}

TEST (PluginOutsideState, APlayerOfAMillionNotesRestoresInBoundedTime)
{
    const auto settingsFolder = SettingsFile::defaultUserFolder (SettingsFile::pluginApplicationName);
    settingsFolder.deleteRecursively();
    TestMidiFiles files;

    // The state names a file that is small when it is saved and holds a million note-ons of one
    // note when the host restores it.
    const auto midi = files.folder.getChildFile ("million.mid");
    SmfBytes (0, 1, 480).track (TrackBytes().event (0, { 0x90, 60, 100 }).endOfTrack()).writeTo (midi);
    juce::MemoryBlock state;
    {
        TesselAudioProcessor source;
        TesselProjectBuilder (source).addBlock ("MIDI Player");
        auto* player = findPlayer (source);
        ASSERT_NE (player, nullptr);
        ASSERT_TRUE (player->loadMidiFile (midi));
        source.getStateInformation (state);
    }

    const auto million = noteOnsOfOneNote (1000000);
    ASSERT_TRUE (midi.replaceWithData (million.getData(), million.getSize()));

    EXPECT_IN_OWN_PROCESS (60, [&]() -> juce::String
    {
        TesselAudioProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        auto* player = findPlayer (restored);
        if (player == nullptr)
            return "no player restored";
        if (player->getNumTracks() != 1 || std::abs (player->getFileLength() - 999999 * 10 / 960.0) > 1e-6)
            return "the player holds " + juce::String (player->getNumTracks()) + " tracks of " + juce::String (player->getFileLength()) + " s";
        return {};
    });
    settingsFolder.deleteRecursively();
}

} // namespace
} // namespace brivota::test
