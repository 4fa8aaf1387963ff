// Standard MIDI files from elsewhere through the MIDI Player's reader: what JUCE reads of a
// well-formed file, read the same; odd and damaged files read as far as they can be; files of
// a million notes, of a hundred thousand tempo changes or of 65,535 tracks read in bounded
// time, and files of more events than the player keeps refused within a 2 GB address space,
// each in a process of its own.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIPlayer.h"
#include "blocks/midi_generators/PlayableMidiFile.h"
#include "midi_generators/TestMidiFiles.h"
#include "support/LinearGrowth.h"
#include "support/OwnProcess.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;

struct TimedBytes
{
    double time;
    Bytes bytes;
};

using Tracks = std::vector<std::vector<TimedBytes>>;

Tracks tracksOf (const PlayableMidiFile& file)
{
    Tracks tracks ((size_t) file.getNumTracks());
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto& e : file.getTrack (t).events)
            tracks[(size_t) t].push_back ({ e.time, Bytes (file.dataOf (e), file.dataOf (e) + e.size) });
    return tracks;
}

/** What JUCE's own reader makes of the bytes: note-offs paired, ticks turned into seconds. */
Tracks juceRead (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    juce::MidiFile file;
    file.readFrom (in, true);
    file.convertTimestampTicksToSeconds();
    Tracks tracks ((size_t) file.getNumTracks());
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* holder : *file.getTrack (t))
        {
            const auto& m = holder->message;
            tracks[(size_t) t].push_back ({ m.getTimeStamp(), Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize()) });
        }
    return tracks;
}

juce::String describe (const Bytes& b)
{
    return juce::String::toHexString (b.data(), (int) b.size());
}

/** Empty when both hold the same events, in the same order, at the same times. */
juce::String differences (const Tracks& expected, const Tracks& actual)
{
    if (expected.size() != actual.size())
        return "tracks: " + juce::String ((int) expected.size()) + " expected, " + juce::String ((int) actual.size()) + " read";

    for (size_t t = 0; t < expected.size(); ++t)
    {
        const auto& e = expected[t];
        const auto& a = actual[t];
        for (size_t i = 0; i < juce::jmax (e.size(), a.size()); ++i)
        {
            const auto where = "track " + juce::String ((int) t) + ", event " + juce::String ((int) i) + ": ";
            if (i >= e.size() || i >= a.size())
                return where + (i >= e.size() ? "more events than expected: " + describe (a[i].bytes)
                                               : "missing " + describe (e[i].bytes));
            if (e[i].bytes != a[i].bytes)
                return where + describe (e[i].bytes) + " expected, " + describe (a[i].bytes) + " read";
            if (std::abs (e[i].time - a[i].time) > 1e-9 + 1e-12 * std::abs (e[i].time))
                return where + "time " + juce::String (e[i].time, 12) + " expected, " + juce::String (a[i].time, 12) + " read";
        }
    }
    return {};
}

//==============================================================================
/** A random file of the kinds of events files hold, one event per tick in each track (JUCE
    orders events of one tick in no defined way), notes of few keys so that some are struck
    again before their note-offs, and tempo changes in any track. */
juce::MemoryBlock randomFile (juce::Random& r)
{
    juce::MidiFile file;
    const int divisions[] = { 96, 480, 960 };
    if (r.nextInt (5) == 0)
        file.setSmpteTimeFormat (25, 40);
    else
        file.setTicksPerQuarterNote (divisions[r.nextInt (3)]);

    const int numTracks = 1 + r.nextInt (5);
    for (int t = 0; t < numTracks; ++t)
    {
        juce::MidiMessageSequence track;
        double tick = r.nextInt (3);
        for (int i = 0, n = r.nextInt (200); i < n; ++i)
        {
            const int channel = 1 + r.nextInt (3);
            const int key = 60 + r.nextInt (3);
            juce::MidiMessage m;
            switch (r.nextInt (11))
            {
                case 0: case 1: case 2: m = juce::MidiMessage::noteOn (channel, key, (juce::uint8) (1 + r.nextInt (127))); break;
                case 3: m = juce::MidiMessage::noteOff (channel, key, (juce::uint8) r.nextInt (128)); break;
                case 4: m = juce::MidiMessage::noteOn (channel, key, (juce::uint8) 0); break;
                case 5: m = juce::MidiMessage::controllerEvent (channel, r.nextInt (128), r.nextInt (128)); break;
                case 6: m = juce::MidiMessage::programChange (channel, r.nextInt (128)); break;
                case 7: m = juce::MidiMessage::pitchWheel (channel, r.nextInt (16384)); break;
                case 8: m = juce::MidiMessage::tempoMetaEvent (200000 + r.nextInt (800000)); break;
                case 9: m = juce::MidiMessage::textMetaEvent (1 + r.nextInt (7), "text " + juce::String (i)); break;
                default:
                {
                    const juce::uint8 data[] { 0x7e, (juce::uint8) r.nextInt (128), 0x06, 0x01 };
                    m = juce::MidiMessage::createSysExMessage (data, 1 + r.nextInt (4));
                }
            }
            track.addEvent (m, tick);
            tick += 1 + r.nextInt (100);
        }
        file.addTrack (track);
    }

    juce::MemoryOutputStream out;
    EXPECT_TRUE (file.writeTo (out, numTracks == 1 ? 0 : 1));
    return out.getMemoryBlock();
}

TEST (MidiFileInput, WellFormedFilesReadAsJuceReadsThem)
{
    juce::Random r (1021);
    for (int i = 0; i < 60; ++i)
    {
        const auto bytes = randomFile (r);
        const auto read = PlayableMidiFile::fromBytes (bytes.getData(), bytes.getSize());
        EXPECT_EQ (differences (juceRead (bytes), tracksOf (*read)), juce::String()) << "file " << i;
    }
}

TEST (MidiFileInput, TempoMapsGatheredFromEveryTrackAndSorted)
{
    // Tempo changes in two tracks, two at one tick (the later track's holds), and notes in a
    // third; 96 ticks per quarter.
    const juce::MemoryBlock first = TrackBytes().tempo (0, 500000).tempo (96, 1000000).endOfTrack();
    const juce::MemoryBlock second = TrackBytes().tempo (96, 250000).tempo (96, 2000000).endOfTrack();
    const juce::MemoryBlock notes = TrackBytes().event (48, { 0x90, 60, 100 }).event (96, { 0x80, 60, 0 })
                                                .event (96, { 0x90, 62, 100 }).endOfTrack (96);
    const auto bytes = SmfBytes (1, 3, 96).track (first).track (second).track (notes).getBytes();

    const auto read = PlayableMidiFile::fromBytes (bytes.getData(), bytes.getSize());
    ASSERT_EQ (read->getNumTracks(), 3);
    EXPECT_EQ (differences (juceRead (bytes), tracksOf (*read)), juce::String());

    // 0.5 s per quarter to tick 96, then 0.25 s (the second track's, at the same tick as the
    // first track's 1 s), then 2 s from tick 192.
    std::vector<double> times;
    for (const auto& e : read->getTrack (2).events)
        times.push_back (e.time);
    const std::vector<double> expected { 0.25, 0.5 + 0.125, 0.5 + 0.25 + 1.0, 0.5 + 0.25 + 3.0 };
    ASSERT_EQ (times.size(), expected.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR (times[i], expected[i], 1e-12) << i;

    ASSERT_EQ (read->getTempos().size(), 4u);
    EXPECT_DOUBLE_EQ (read->getTempos()[3].bpm, 30.0);
}

//==============================================================================
struct TrackCase
{
    const char* what;
    juce::MemoryBlock track;
    std::vector<std::pair<int, Bytes>> expected;   // (tick, bytes); 480 ticks per quarter at 120
};

TEST (MidiFileInput, NotesStruckAgainAndOddOrDamagedTracks)
{
    const Bytes on { 0x90, 60, 100 }, offSent { 0x80, 60, 0 };
    const TrackCase cases[] = {
        { "struck again before its note-off: a note-off comes first",
          TrackBytes().event (0, { 0x90, 60, 100 }).event (10, { 0x90, 60, 100 }),
          { { 0, on }, { 10, offSent }, { 10, on } } },
        { "a note-off at the tick of the next note-on goes before it",
          TrackBytes().event (0, { 0x90, 60, 100 }).event (10, { 0x90, 60, 100 }).event (0, { 0x80, 60, 64 }),
          { { 0, on }, { 10, { 0x80, 60, 64 } }, { 10, on } } },
        { "a note-on of velocity 0 ends the note",
          TrackBytes().event (0, { 0x90, 60, 100 }).event (10, { 0x90, 60, 0 }).event (10, { 0x90, 60, 100 }),
          { { 0, on }, { 10, { 0x90, 60, 0 } }, { 20, on } } },
        { "another channel or key is another note",
          TrackBytes().event (0, { 0x90, 60, 100 }).event (5, { 0x91, 60, 100 }).event (5, { 0x90, 61, 100 }),
          { { 0, on }, { 5, { 0x91, 60, 100 } }, { 10, { 0x90, 61, 100 } } } },
        { "running status across a meta event",
          TrackBytes().event (0, { 0x90, 60, 100 }).event (5, { 0xff, 0x01, 1, 'a' }).event (5, { 60, 0 }),
          { { 0, on }, { 5, { 0xff, 0x01, 1, 'a' } }, { 10, { 0x90, 60, 0 } } } },
        { "SysEx by its length",
          TrackBytes().event (0, { 0xf0, 3, 0x7e, 0x01, 0xf7 }),
          { { 0, { 0xf0, 0x7e, 0x01, 0xf7 } } } },
        { "an F7 packet is left out",
          TrackBytes().event (0, { 0xf7, 2, 0xf8, 0xfa }).event (3, { 0x90, 60, 100 }),
          { { 3, on } } },
        { "a data byte with its top bit set ends the track",
          TrackBytes().event (0, { 0x90, 60, 100 }).event (5, { 0x90, 0xbc, 100 }).event (5, { 0x80, 60, 0 }),
          { { 0, on } } },
        { "data without a status ends the track", TrackBytes().event (0, { 60, 100 }).event (0, { 0x90, 60, 100 }), {} },
        { "a message cut short by the chunk's end", TrackBytes().event (0, { 0x90, 60, 100 }).event (1, { 0x90, 60 }),
          { { 0, on } } },
        { "a SysEx longer than its chunk", TrackBytes().event (0, { 0xf0, 0x10, 1, 2 }), {} },
        { "a meta event longer than its chunk", TrackBytes().event (0, { 0xff, 0x01, 0x10, 'a' }), {} },
        { "a time of more than four bytes", TrackBytes().event (0, { 0x90, 60, 100 }).raw ({ 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 61, 1 }),
          { { 0, on } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = SmfBytes (0, 1, 480).track (c.track).getBytes();
        const auto read = PlayableMidiFile::fromBytes (bytes.getData(), bytes.getSize());
        Tracks expected (1);
        for (const auto& [tick, message] : c.expected)
            expected[0].push_back ({ tick / 960.0, message });
        EXPECT_EQ (differences (expected, tracksOf (*read)), juce::String());
    }
}

TEST (MidiFileInput, HeadersAndChunksOfOtherKinds)
{
    const juce::MemoryBlock note = TrackBytes().event (0, { 0x90, 60, 100 }).endOfTrack (10);

    juce::MemoryOutputStream longHeader;
    longHeader.write ("MThd", 4);
    longHeader.writeIntBigEndian (8);
    for (const short field : { 1, 1, 480, 0x7777 })
        longHeader.writeShortBigEndian (field);
    longHeader.write ("MTrk", 4);
    longHeader.writeIntBigEndian ((int) note.getSize());
    longHeader << note;

    const auto plain = SmfBytes (0, 1, 480).track (note).getBytes();
    juce::MemoryOutputStream riff;
    riff.write ("RIFF", 4);
    riff.writeInt ((int) plain.getSize() + 12);
    riff.write ("RMIDdata", 8);
    riff.writeInt ((int) plain.getSize());
    riff << plain;

    struct Case { const char* what; juce::MemoryBlock bytes; int type; int tracks; };
    const Case cases[] = {
        { "a chunk of another kind is passed over", SmfBytes (1, 2, 480).chunk ("XFIH", juce::MemoryBlock (5, true)).track (note).track (note).getBytes(), 1, 2 },
        { "a header longer than six bytes", longHeader.getMemoryBlock(), 1, 1 },
        { "inside a RIFF file", riff.getMemoryBlock(), 0, 1 },
        { "more tracks announced than there are", SmfBytes (1, 3, 480).track (note).getBytes(), 1, 1 },
        { "type 0 with two tracks", SmfBytes (0, 2, 480).track (note).track (note).getBytes(), -1, 0 },
        { "type 3", SmfBytes (3, 1, 480).track (note).getBytes(), -1, 0 },
        { "a division of zero ticks", SmfBytes (0, 1, 0).track (note).getBytes(), 0, 0 },
        { "SMPTE of zero frames", SmfBytes (0, 1, 0xff00).track (note).getBytes(), 0, 0 },
        { "the header cut short", juce::MemoryBlock (plain.getData(), 10), -1, 0 },
        { "no bytes", juce::MemoryBlock(), -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto read = PlayableMidiFile::fromBytes (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (read->getFileType(), c.type);
        EXPECT_EQ (read->getNumTracks(), c.tracks);
        for (int t = 0; t < read->getNumTracks(); ++t)
            EXPECT_EQ (read->getTrack (t).events.size(), 2u);
    }
}

//==============================================================================
// Files at sizes no user makes, each loaded by a player in a process of its own, in bounded
// time. JUCE's reader took over two minutes for each of the first two.

/** `count` tempo changes a tick apart (alternately 0.5 and 0.25 s per quarter), then as many
    notes a tick apart, on a track of their own. */
juce::MemoryBlock tempoChangesThenNotes (int count)
{
    TrackBytes tempos;
    for (int i = 0; i < count; ++i)
        tempos.tempo (i == 0 ? 0 : 1, i % 2 == 0 ? 500000 : 250000);
    tempos.endOfTrack();

    TrackBytes notes;
    for (int i = 0; i < count; ++i)
        notes.event (i == 0 ? (juce::uint32) count : 1, { 0x90, 60 + i % 2, 100 });
    notes.endOfTrack();
    return SmfBytes (1, 2, 480).track (tempos).track (notes).getBytes();
}

/** `count` tracks of one note each. */
juce::MemoryBlock manyTracks (int count)
{
    SmfBytes file (1, count, 480);
    for (int t = 0; t < count; ++t)
        file.track (TrackBytes().event ((juce::uint32) (t % 1000), { 0x90, t % 128, 100 }).endOfTrack());
    return file.getBytes();
}

/** Loads the bytes as a file into a player; what is wrong with it, tested by check. */
juce::String loadIntoPlayer (const juce::MemoryBlock& bytes, const std::function<juce::String (MIDIPlayer&)>& check)
{
    TestMidiFiles files;
    const auto f = files.folder.getChildFile ("large.mid");
    if (! f.replaceWithData (bytes.getData(), bytes.getSize()))
        return "the file could not be written";

    MIDIPlayer player;
    if (! player.loadMidiFile (f))
        return "not loaded: " + player.getLoadError();
    return check (player);
}

juce::String expectNear (const char* what, double actual, double expected)
{
    return std::abs (actual - expected) <= 1e-9 * juce::jmax (1.0, std::abs (expected))
               ? juce::String()
               : juce::String (what) + " " + juce::String (actual, 9) + ", expected " + juce::String (expected, 9);
}

TEST (MidiFileInput, AMillionNoteOnsOfOneNoteLoadInBoundedTime)
{
    for (const int count : { 300000, 1000000 })
    {
        SCOPED_TRACE (count);
        EXPECT_IN_OWN_PROCESS (60, [count]
        {
            const auto bytes = noteOnsOfOneNote (count);
            return loadIntoPlayer (bytes, [count] (MIDIPlayer& player) -> juce::String
            {
                if (player.getNumTracks() != 1)
                    return "tracks: " + juce::String (player.getNumTracks());
                // Every note-on but the first gets a note-off before it; ten ticks are 1/96 s.
                return expectNear ("length", player.getFileLength(), (count - 1) * 10 / 960.0);
            });
        });
    }

    // The note-offs are there, one before each note struck again.
    const auto bytes = noteOnsOfOneNote (1000);
    const auto read = PlayableMidiFile::fromBytes (bytes.getData(), bytes.getSize());
    ASSERT_EQ (read->getNumTracks(), 1);
    const auto& events = read->getTrack (0).events;
    ASSERT_EQ (events.size(), 2u * 1000 - 1 + 1);   // + the end of the track
    for (size_t i = 1; i + 1 < events.size(); i += 2)
    {
        EXPECT_EQ (read->dataOf (events[i])[0], 0x80) << i;
        EXPECT_EQ (events[i].time, events[i + 1].time) << i;
    }
}

TEST (MidiFileInput, AFileOfMoreEventsThanThePlayerKeepsIsRefusedWithinTwoGigabytes)
{
    // Note-ons of one note and the end of the track: one event more than the note-ons, and a
    // note-off kept before every note-on but the first.
    struct Case
    {
        int noteOns;
        const char* refusal;   // null: loads
    };
    const Case cases[] = {
        { 22300000, "more than 2,000,000 events" },   // just under 64 MB
        { (int) PlayableMidiFile::maxEvents - 1, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.noteOns);
        EXPECT_IN_OWN_PROCESS (60, [c]() -> juce::String
        {
            limitAddressSpace ((std::size_t) 2 << 30);
            const auto bytes = noteOnsOfOneNote (c.noteOns);
            if (bytes.getSize() > PlayableMidiFile::maxFileBytes)
                return "the file is larger than a file may be";

            TestMidiFiles files;
            const auto f = files.folder.getChildFile ("large.mid");
            if (! f.replaceWithData (bytes.getData(), bytes.getSize()))
                return "the file could not be written";

            MIDIPlayer player;
            const bool loaded = player.loadMidiFile (f);
            if (c.refusal != nullptr)
                return ! loaded && player.getLoadError() == c.refusal && player.getNumTracks() == 0
                           ? juce::String()
                           : "loaded " + juce::String ((int) loaded) + ", " + juce::String (player.getNumTracks()) + " tracks: "
                                 + player.getLoadError();
            if (! loaded)
                return "not loaded: " + player.getLoadError();
            return expectNear ("length", player.getFileLength(), (c.noteOns - 1) * 10 / 960.0);
        });
    }
}

TEST (MidiFileInput, AHundredThousandTempoChangesBeforeAsManyNotesLoadInBoundedTime)
{
    for (const int count : { 30000, 100000 })
    {
        SCOPED_TRACE (count);
        EXPECT_IN_OWN_PROCESS (60, [count]
        {
            return loadIntoPlayer (tempoChangesThenNotes (count), [count] (MIDIPlayer& player)
            {
                // Ticks alternately 0.5 / 480 and 0.25 / 480 s long up to the last change, whose
                // tempo (0.25 s) holds for the notes.
                const double tick = 1.0 / 480;
                const double atLastChange = (count / 2) * (0.5 + 0.25) * tick - 0.25 * tick;
                return expectNear ("length", player.getFileLength(), atLastChange + count * 0.25 * tick);
            });
        });
    }
}

TEST (MidiFileInput, TrackCountsAbove32767ReadUnsigned)
{
    for (const int count : { 32768, 40000, 65535 })
    {
        SCOPED_TRACE (count);
        EXPECT_IN_OWN_PROCESS (60, [count]
        {
            return loadIntoPlayer (manyTracks (count), [count] (MIDIPlayer& player) -> juce::String
            {
                if (player.getNumTracks() != count)
                    return "tracks: " + juce::String (player.getNumTracks());
                return expectNear ("length", player.getFileLength(), 999 / 960.0);
            });
        });
    }
}

} // namespace
} // namespace brivota::test
