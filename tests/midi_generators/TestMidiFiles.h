#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace brivota::test
{

/** Standard MIDI files for the player's tests, made with juce::MidiFile and written into a
    temporary folder of the test. Times are in ticks; 480 ticks per quarter unless changed. */
class TestMidiFiles
{
public:
    TestMidiFiles() { folder.createDirectory(); }
    ~TestMidiFiles() { folder.deleteRecursively(); }

    /** A track of note-ons (with their note-offs half-way to the next) every `apart` ticks. */
    static juce::MidiMessageSequence notes (int channel, int firstNote, int count, double apart, double start = 0)
    {
        juce::MidiMessageSequence track;
        for (int i = 0; i < count; ++i)
        {
            const double at = start + i * apart;
            track.addEvent (juce::MidiMessage::noteOn (channel, firstNote + i, (juce::uint8) 100), at);
            track.addEvent (juce::MidiMessage::noteOff (channel, firstNote + i), at + apart / 2);
        }
        track.updateMatchedPairs();
        return track;
    }

    /** A tempo meta event in beats per minute. */
    static juce::MidiMessage tempo (double bpm)
    {
        return juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60000000.0 / bpm));
    }

    /** Writes the tracks as a file of the given type; the file. */
    juce::File write (const juce::String& name, const std::vector<juce::MidiMessageSequence>& tracks, int type,
                      short ticksPerQuarter = 480)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarter);
        for (auto t : tracks)
        {
            t.sort();
            file.addTrack (t);
        }
        return writeFile (name, file, type);
    }

    juce::File writeFile (const juce::String& name, const juce::MidiFile& file, int type)
    {
        const auto target = folder.getChildFile (name);
        target.deleteFile();
        juce::FileOutputStream out (target);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (file.writeTo (out, type));
        return target;
    }

    juce::File folder { juce::File::createTempFile ("midi-files") };
};

} // namespace brivota::test
