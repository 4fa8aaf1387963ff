// Standard MIDI files through the MIDI Player's load (the input is the file), then played
// through in blocks: all tracks and each one, from the start, after jumps and in a loop. Every
// event leaves inside its block, nothing is read out of range, and playing ends.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include <cmath>

#include "blocks/midi_generators/MIDIPlayer.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

juce::MemoryBlock bytesOf (const juce::MidiFile& file, int type)
{
    juce::MemoryOutputStream out;
    if (! file.writeTo (out, type))
        fail ("the seed file could not be written");
    return out.getMemoryBlock();
}

juce::MidiMessageSequence notes (int channel, int first, int count, double ticksApart)
{
    juce::MidiMessageSequence track;
    for (int i = 0; i < count; ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (channel, first + i, (juce::uint8) 100), i * ticksApart);
        track.addEvent (juce::MidiMessage::noteOff (channel, first + i), i * ticksApart + ticksApart / 2);
    }
    track.updateMatchedPairs();
    return track;
}

void writeSeeds (Seeds& seeds)
{
    {   // Type 0: one track with a name, a tempo, SysEx and notes.
        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        auto track = notes (1, 60, 8, 48);
        track.addEvent (juce::MidiMessage::textMetaEvent (3, "Lead"), 0);
        track.addEvent (juce::MidiMessage::tempoMetaEvent (400000), 0);
        const juce::uint8 sysex[] { 0x7E, 0x7F, 0x06, 0x01 };
        track.addEvent (juce::MidiMessage::createSysExMessage (sysex, 4), 10);
        track.sort();
        file.addTrack (track);
        seeds.add ("type0.mid", bytesOf (file, 0));
    }
    {   // Type 1: a tempo map on the first track, two note tracks.
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        juce::MidiMessageSequence tempo;
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (600000), 960);
        file.addTrack (tempo);
        file.addTrack (notes (1, 48, 6, 240));
        file.addTrack (notes (10, 36, 6, 480));
        const auto bytes = bytesOf (file, 1);
        seeds.add ("type1.mid", bytes);
        // The header alone: a file with tracks announced and none there.
        seeds.add ("header-only.mid", juce::MemoryBlock (bytes.getData(), 14));
    }
    {   // SMPTE time: 25 frames of 40 ticks.
        juce::MidiFile file;
        file.setSmpteTimeFormat (25, 40);
        file.addTrack (notes (2, 70, 5, 250));
        seeds.add ("smpte.mid", bytesOf (file, 0));
    }
}

void run (const std::uint8_t* data, std::size_t size)
{
    prepareJuce();
    const auto file = writeScratchFile ("in.mid", data, size);

    constexpr int blockSize = 256;
    MIDIPlayer player;
    player.prepareToPlay (48000.0, blockSize);
    player.loadMidiFile (file);
    player.setTempoFactor (4.0f);

    juce::AudioBuffer<float> audio (1, blockSize);
    juce::MidiBuffer midi;

    const auto playBlocks = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            player.processBlock (audio, midi);
            for (const auto meta : midi)
                if (meta.samplePosition < 0 || meta.samplePosition >= blockSize || meta.numBytes <= 0)
                    fail ("an event left outside its block");
        }
    };

    const int tracks = player.getNumTracks();
    const double length = player.getFileLength();
    if (! std::isfinite (length) || length < 0.0)
        fail ("the file's length is not a time");

    player.play();
    playBlocks (64);
    for (const double at : { 0.25, 0.5, 0.999 })
    {
        player.setPlayPosition (at * length);
        player.continuePlaying();
        playBlocks (8);
    }

    // Past the end without a loop playing stops, with one.
    player.setPlayPosition (length);
    player.continuePlaying();
    playBlocks (2);
    if (tracks > 0 && player.isPlaying())
        fail ("playing went on past the end");

    player.setLooping (true);
    for (int k = 0; k <= juce::jmin (tracks, 4); ++k)
    {
        player.selectTrack (k);
        player.play();
        playBlocks (8);
    }
    player.selectTrack (tracks + 1);
    playBlocks (2);
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
