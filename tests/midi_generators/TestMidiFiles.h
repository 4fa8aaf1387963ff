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

/** Standard MIDI files written byte by byte: files of sizes juce::MidiFile takes too long to
    make, and files no writer makes. */
class SmfBytes
{
public:
    /** A header of the given type, track count (stored in 16 bits) and division. */
    SmfBytes (int type, int numTracks, int division)
    {
        out.write ("MThd", 4);
        out.writeIntBigEndian (6);
        out.writeShortBigEndian ((short) type);
        out.writeShortBigEndian ((short) (juce::uint16) numTracks);
        out.writeShortBigEndian ((short) (juce::uint16) division);
    }

    /** A variable-length quantity as the format writes it. */
    static void writeVariableLength (juce::MemoryOutputStream& to, juce::uint32 value)
    {
        juce::uint8 groups[5];
        int n = 0;
        do
        {
            groups[n++] = (juce::uint8) (value & 0x7f);
            value >>= 7;
        } while (value != 0);
        while (n > 0)
        {
            --n;
            to.writeByte ((char) (groups[n] | (n > 0 ? 0x80 : 0)));
        }
    }

    /** A chunk of the given kind around the bytes of its body ("MTrk": times and messages). */
    SmfBytes& chunk (const char* kind, const juce::MemoryBlock& body)
    {
        out.write (kind, 4);
        out.writeIntBigEndian ((int) body.getSize());
        out.write (body.getData(), body.getSize());
        return *this;
    }

    SmfBytes& track (const juce::MemoryBlock& events) { return chunk ("MTrk", events); }

    juce::MemoryBlock getBytes() const { return out.getMemoryBlock(); }

    juce::File writeTo (const juce::File& file) const
    {
        EXPECT_TRUE (file.replaceWithData (out.getData(), out.getDataSize())) << file.getFullPathName();
        return file;
    }

private:
    juce::MemoryOutputStream out;
};

/** The events of a track chunk: (delta time, bytes) one after the other. */
class TrackBytes
{
public:
    TrackBytes& event (juce::uint32 delta, std::initializer_list<int> bytes)
    {
        SmfBytes::writeVariableLength (out, delta);
        for (auto b : bytes)
            out.writeByte ((char) b);
        return *this;
    }

    /** Bytes as they are, no time before them. */
    TrackBytes& raw (std::initializer_list<int> bytes)
    {
        for (auto b : bytes)
            out.writeByte ((char) b);
        return *this;
    }

    TrackBytes& tempo (juce::uint32 delta, int microsecondsPerQuarter)
    {
        return event (delta, { 0xff, 0x51, 3, (microsecondsPerQuarter >> 16) & 0xff, (microsecondsPerQuarter >> 8) & 0xff,
                               microsecondsPerQuarter & 0xff });
    }

    TrackBytes& endOfTrack (juce::uint32 delta = 0) { return event (delta, { 0xff, 0x2f, 0 }); }

    operator juce::MemoryBlock() const { return out.getMemoryBlock(); }

private:
    juce::MemoryOutputStream out;
};

/** A file of `count` note-ons of one note, ten ticks apart (running status after the first):
    each is struck again before any note-off. */
inline juce::MemoryBlock noteOnsOfOneNote (int count)
{
    juce::MemoryOutputStream events;
    events.writeByte (0);
    events.writeByte ((char) 0x90);
    events.writeByte (60);
    events.writeByte (100);
    for (int i = 1; i < count; ++i)
    {
        events.writeByte (10);   // running status from here on
        events.writeByte (60);
        events.writeByte (100);
    }
    TrackBytes end;
    end.endOfTrack();
    events << static_cast<juce::MemoryBlock> (end);
    return SmfBytes (0, 1, 480).track (events.getMemoryBlock()).getBytes();
}

} // namespace brivota::test
