// "MIDI Player" in a real graph, its play head moving on like the device player's, playing
// standard MIDI files that juce::MidiFile wrote: real time and tempo following, events spread
// over the block, the control input, all-notes-off on every stop, jump, loop and track change,
// loads (failed ones too) and the block's state.

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIPlayer.h"
#include "blocks/midi_generators/MIDIPlayerEditor.h"
#include "blocks/midi_generators/PlayableMidiFile.h"
#include "midi_generators/CatalogueHelp.h"
#include "midi_generators/ClockPlayHead.h"
#include "midi_generators/GeneratorGraph.h"
#include "midi_generators/TestMidiFiles.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;
using Messages = std::vector<Bytes>;

constexpr int blockSize = 512;
constexpr double rate = 48000.0;

struct Timed
{
    // Filled by play(), this counts from the first block of that call, not from the start of the
    // file. setsOver() stores a block index here instead, so times from the two must not be
    // compared.
    juce::int64 time;   // samples since playing started
    Bytes bytes;
};

// Drives the player one block at a time. Tests change the player between blocks, then read what
// left it through step(), play() or setsOver(), which consume blocks: a message collected by one
// of them is not seen by the next.
class PlayerGraph : public GeneratorGraph
{
protected:
    void SetUp() override
    {
        graph.setPlayHead (&head);
        player = &wireGenerator<MIDIPlayer>();
    }

    /** One block; what left the player, whole, the play head moved on after it. */
    Messages step (std::vector<int>* positions = nullptr)
    {
        auto sent = renderAndCollect (positions);
        // The play head moves only after the block is rendered, so the block sees the time at
        // which it starts. Code that renders without step() has to advance the head itself.
        head.advance (blockSize);
        return sent;
    }

    /** `blocks` blocks; every message with its time in samples from the first block. */
    std::vector<Timed> play (int blocks)
    {
        std::vector<Timed> timed;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<int> positions;
            const auto sent = step (&positions);
            // A message at position 10 of the third block gets the time 2 * 512 + 10 = 1034.
            for (size_t i = 0; i < sent.size(); ++i)
                timed.push_back ({ (juce::int64) b * blockSize + positions[i], sent[i] });
        }
        return timed;
    }

    // A note-on with velocity 0 means a note-off in MIDI, so it does not count.
    static bool isNoteOn (const Bytes& b) { return b.size() == 3 && (b[0] & 0xF0) == 0x90 && b[2] > 0; }

    static std::vector<Timed> noteOns (const std::vector<Timed>& all)
    {
        std::vector<Timed> notes;
        for (const auto& t : all)
            if (isNoteOn (t.bytes))
                notes.push_back (t);
        return notes;
    }

    /** Whole sets of the 48 all-notes-off messages; a set broken up or out of order fails. */
    static int allNotesOffSets (const Messages& sent, const std::vector<int>* positions = nullptr)
    {
        int sets = 0;
        for (size_t i = 0; i < sent.size(); ++i)
        {
            // A set is recognised by its first message, controller 123 on channel 1; anything
            // before it is passed over.
            if (sent[i] != Bytes { 0xB0, 123, 0 })
                continue;
            for (int k = 0; k < 48; ++k)
            {
                static constexpr juce::uint8 controllers[] { 123, 120, 121 };
                // Three controllers for each of the 16 channels, channel by channel. k = 4 expects
                // controller 120 on channel 2 (0xB1), and k = 47 controller 121 on channel 16
                // (0xBF).
                const juce::uint8 controller = controllers[k % 3];
                const Bytes expected { (juce::uint8) (0xB0 + k / 3), controller, 0 };
                // The size test also catches a set cut off by the end of the block, since the
                // caller passes the messages of one block.
                if (i + (size_t) k >= sent.size() || sent[i + (size_t) k] != expected)
                {
                    ADD_FAILURE() << "broken all-notes-off set at message " << i + (size_t) k;
                    return -1;
                }
                // The silence has to come first in its block; later it could cut off notes that
                // the same block starts at the new place.
                if (positions != nullptr && (*positions)[i + (size_t) k] != 0)
                    ADD_FAILURE() << "all-notes-off at position " << (*positions)[i + (size_t) k];
            }
            ++sets;
            // With the loop's own increment this steps over all 48 messages, so two sets back to
            // back count as two.
            i += 47;
        }
        return sets;
    }

    /** Sets over the next `blocks` blocks; the note-ons with the index of their block. */
    int setsOver (int blocks, std::vector<Timed>* notes = nullptr)
    {
        // Counts block by block, so a set spread over two blocks is reported as broken and not
        // joined up.
        int sets = 0;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<int> positions;
            const auto sent = step (&positions);
            sets += allNotesOffSets (sent, &positions);
            for (const auto& m : sent)
                if (notes != nullptr && isNoteOn (m))
                    notes->push_back ({ b, m });
        }
        return sets;
    }

    // The default position lies inside the block, not at its start. The tests rely on a command
    // acting on the whole block it arrives in: Continue at position 5 still moves the player on by
    // all 512 samples.
    void sendControl (std::initializer_list<juce::uint8> bytes, int position = 5)
    {
        send ({ { position, std::vector<juce::uint8> (bytes) } });
    }

    /** 120 beats per minute from the start, on its own first track, then note tracks. */
    juce::File typeOne (const juce::String& name, std::vector<juce::MidiMessageSequence> noteTracks, double bpm = 120.0)
    {
        // The tempo track goes in front, so the file has one track more than was passed in.
        // selectTrack() counts from 1, with 0 for all tracks, so the first note track is number 2.
        // The vector is taken by value, leaving the caller's as it was.
        juce::MidiMessageSequence tempoMap;
        tempoMap.addEvent (TestMidiFiles::tempo (bpm), 0);
        noteTracks.insert (noteTracks.begin(), tempoMap);
        return files.write (name, noteTracks, 1);
    }

    /** Three note tracks over ten seconds at 120: notes on every quarter (0.5 s). */
    juce::File longFile()
    {
        // Offsets of 240 and 120 ticks put the second and third tracks 0.25 s and 0.125 s behind
        // the first, so no two tracks start a note together and a note tells which track it came
        // from. With the tempo track the file has four tracks.
        return typeOne ("long.mid", { TestMidiFiles::notes (1, 40, 20, 480), TestMidiFiles::notes (2, 60, 20, 480, 240),
                                      TestMidiFiles::notes (3, 80, 20, 480, 120) });
    }

    ClockPlayHead head;
    MIDIPlayer* player = nullptr;
    TestMidiFiles files;
};

TEST_F (PlayerGraph, IsAGeneratorOfTheCatalogueWithItsPortsAndParameter)
{
    EXPECT_TRUE (format.isRegistered ("MIDI Player"));
    EXPECT_EQ (MIDIPlayer::getPluginDescription().category, "MIDI Generator");
    EXPECT_EQ (catalogueHelpOf ("MIDI Player"), "Plays a MIDI file at the tempo of the project, started and stopped from its editor or by Start, Stop and Continue messages at its input");
    EXPECT_EQ (player->getPortId (0, true), "CtrlIn");
    EXPECT_EQ (player->getPortId (0, false), "Out");
    EXPECT_EQ (player->getPortName (0, true), "Transport control");
    EXPECT_EQ (player->getPortName (0, false), "MIDI messages being played");
    EXPECT_EQ (player->tempoFactor->paramID, "TempoFactor");
    EXPECT_FLOAT_EQ (player->tempoFactor->get(), 1.0f);
    EXPECT_FLOAT_EQ (player->tempoFactor->range.start, 0.1f);
    EXPECT_FLOAT_EQ (player->tempoFactor->range.end, 4.0f);
}

TEST_F (PlayerGraph, AFileAt120PlaysInRealTimeAtTheDevicePlayersTempo120)
{
    ASSERT_TRUE (player->loadMidiFile (typeOne ("real-time.mid", { TestMidiFiles::notes (1, 60, 8, 480) })));
    player->play();
    // 400 blocks are about 4.27 s, enough for the last of the eight notes at 3.5 s.
    const auto notes = noteOns (play (400));
    ASSERT_EQ (notes.size(), 8u);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        // One sample of tolerance allows for rounding a time to a position in its block.
        EXPECT_NEAR ((double) notes[i].time, (double) i * 24000.0, 1.0) << "note " << i;
        EXPECT_EQ (notes[i].bytes[1], 60 + i);
    }
    EXPECT_DOUBLE_EQ (player->getTempoRatio(), 1.0);
}

// The ratio is the device player's tempo over the file's, 120 / 100 = 1.2. A tempo event read in
// one block changes the speed from the next block on, so the first block still plays at ratio 1.
TEST_F (PlayerGraph, ATempoOf100AtTheStartPlays1Point2TimesFasterFromTheSecondBlock)
{
    // At 100 a quarter lasts 0.6 s of file time.
    ASSERT_TRUE (player->loadMidiFile (typeOne ("tempo-100.mid", { TestMidiFiles::notes (1, 60, 6, 480) }, 100.0)));
    player->play();
    const auto notes = noteOns (play (300));
    ASSERT_EQ (notes.size(), 6u);

    // The first block plays 512 samples of file time, every later one 1.2 times that.
    const double firstBlock = blockSize / rate;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const double fileTime = 0.6 * (double) i;
        // The first block takes 512 samples and the rest of the file time is shortened by 1.2. For
        // note 1, at 0.6 s in the file, that is 512 + (0.6 - 0.01067) / 1.2 * 48000, about 24085
        // samples.
        const double expected = i == 0 ? 0.0 : blockSize + (fileTime - firstBlock) / 1.2 * rate;
        EXPECT_NEAR ((double) notes[i].time, expected, 1.0) << "note " << i;
    }
    EXPECT_NEAR (player->getTempoRatio(), 1.2, 1e-9);
}

TEST_F (PlayerGraph, AFileWithoutTempoPlaysAtRatioOneAndTheTempoFactorScalesIt)
{
    // Without a tempo event JUCE reads 120; the block has no tempo yet and keeps ratio 1.
    ASSERT_TRUE (player->loadMidiFile (files.write ("no-tempo.mid", { TestMidiFiles::notes (1, 60, 4, 480) }, 0)));
    // Factor 2 halves the distance between notes, from 24000 to 12000 samples. It is applied
    // beside the tempo ratio, which still reads 1 at the end.
    player->setTempoFactor (2.0f);
    player->play();
    const auto notes = noteOns (play (100));
    ASSERT_EQ (notes.size(), 4u);
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_NEAR ((double) notes[i].time, (double) i * 12000.0, 1.0) << "note " << i;
    EXPECT_DOUBLE_EQ (player->getTempoRatio(), 1.0);
}

// Compares the position of the notes in a block with the one worked out from their file time. Were
// the factor left out when file time becomes a position, notes would bunch up at one end of the
// block at any speed but 1.
TEST_F (PlayerGraph, EventsAreSpreadOverTheWholeBlockAtEverySpeed)
{
    // A note every tick: 960 a second at 120, about ten in a block at factor 1.
    juce::MidiMessageSequence dense;
    for (int i = 0; i < 4000; ++i)
        dense.addEvent (juce::MidiMessage::noteOn (1, 20 + i % 100, (juce::uint8) 100), i);
    const auto file = typeOne ("dense.mid", { dense });

    for (const float factor : { 0.5f, 1.0f, 2.7f, 4.0f })
    {
        SCOPED_TRACE (factor);
        ASSERT_TRUE (player->loadMidiFile (file));
        player->setTempoFactor (factor);
        player->play();
        step();   // serves the all-notes-off of Play

        // File time covered by one block. No tempo change interferes: file and device player are
        // both at 120, so only the factor stretches it.
        const double width = factor * blockSize / rate;
        for (int b = 1; b < 6; ++b)
        {
            std::vector<int> all;
            const auto sent = step (&all);
            std::vector<int> positions;   // of the note-ons: the reader adds note-offs of its own
            for (size_t i = 0; i < sent.size(); ++i)
                if (isNoteOn (sent[i]))
                    positions.push_back (all[i]);
            // Block b starts b widths into the file, which holds because the block rendered by
            // step() above already played a full width.
            const double from = b * width;
            std::vector<int> expected;
            // The window includes its start and excludes its end, so a tick on the border belongs
            // to the later block; 1e-9 keeps rounding from moving it. At factor 1, block 1 covers
            // ticks 10.24 to 20.48, and tick 11 lands at 0.76 / 10.24 * 512 = 38. Rounding can
            // reach 512, hence the limit to 511.
            for (int tick = 0; tick < 4000; ++tick)
                if (const double t = tick / 960.0; t >= from - 1e-9 && t < from + width - 1e-9)
                    expected.push_back (juce::jmin (blockSize - 1, juce::roundToInt ((t - from) / width * blockSize)));
            ASSERT_EQ (positions.size(), expected.size()) << "block " << b;
            for (size_t i = 0; i < positions.size(); ++i)
                EXPECT_NEAR (positions[i], expected[i], 1) << "block " << b << " event " << i;
            EXPECT_LT (positions.back(), blockSize);
            // The gap after the last note and before the first may be no wider than about one
            // note's spacing. With ten notes in the block, the last must lie beyond 512 - 51 - 2 =
            // 459 and the first before 53.
            EXPECT_GT (positions.back(), blockSize - blockSize / (int) positions.size() - 2);
            EXPECT_LT (positions.front(), blockSize / (int) positions.size() + 2);
        }
    }
}

TEST_F (PlayerGraph, EachStopJumpAndTrackChangeSendsOneSetOfAllNotesOff)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;
        // Sets expected over the four blocks that follow the action.
        int sets;
        bool playingAfter;
    };
    // Pausing, stopping, jumping and changing tracks can leave notes sounding, so they silence.
    // Continue while playing, clock, notes and song position leave the music as it is and must not
    // cut it off.
    const Case cases[] = {
        { "Stop (FC)", [this] { sendControl ({ 0xFC }); }, 1, false },
        { "Pause", [this] { player->pause(); }, 1, false },
        { "Reset", [this] { player->reset(); }, 1, false },
        { "System Reset (FF)", [this] { sendControl ({ 0xFF }); }, 1, false },
        { "jump", [this] { player->setPlayPosition (6.0); }, 1, true },
        { "track change", [this] { player->selectTrack (2); }, 1, true },
        { "back to all tracks", [this] { player->selectTrack (0); }, 1, true },
        // A pending request and the jump it makes meet in one block.
        { "Start (FA) while playing", [this] { sendControl ({ 0xFA }); }, 2, true },
        { "Play while playing", [this] { player->play(); }, 2, true },
        { "Continue while playing", [this] { player->continuePlaying(); }, 0, true },
        { "clock (F8)", [this] { sendControl ({ 0xF8 }); }, 0, true },
        { "note at the control input", [this] { sendControl ({ 0x90, 60, 100 }); }, 0, true },
        { "song position", [this] { sendControl ({ 0xF2, 0, 8 }); }, 0, true },
    };

    const auto file = longFile();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Loading again stops the player, rewinds it and goes back to all tracks, so a case does
        // not inherit the track or the stopped state of the one before.
        ASSERT_TRUE (player->loadMidiFile (file));
        player->play();
        // Play's request, and after the first case the jump back from where it left off.
        ASSERT_EQ (setsOver (1), &c == cases ? 1 : 2);
        // About 1.07 s of undisturbed playing, in which no set may appear.
        ASSERT_EQ (setsOver (100), 0);   // notes sounding by now
        c.act();
        // A command sent to the input is taken up by the first of these four blocks. The other
        // three, and the four counted below, show that the request is not served twice.
        EXPECT_EQ (setsOver (4), c.sets);
        EXPECT_EQ (player->isPlaying(), c.playingAfter);
        EXPECT_EQ (setsOver (4), 0);
    }
}

TEST_F (PlayerGraph, TheControlInputStartsStopsContinuesAndResetsAndPassesNothing)
{
    ASSERT_TRUE (player->loadMidiFile (longFile()));
    // A block before Start takes up anything the load left to send, so the one set counted below
    // belongs to Start.
    step();

    sendControl ({ 0xFA });
    auto sent = step();
    EXPECT_TRUE (player->isPlaying());
    EXPECT_EQ (allNotesOffSets (sent), 1);
    // Note 40 lies at time 0 of the file, so finding it here shows that Start plays in the very
    // block it arrives in, after the silence.
    EXPECT_NE (std::find (sent.begin(), sent.end(), Bytes { 0x90, 40, 100 }), sent.end());
    EXPECT_FALSE (noteOns (play (60)).empty());

    sendControl ({ 0xFC });
    step();
    EXPECT_FALSE (player->isPlaying());
    const double stoppedAt = player->getPlayPosition();
    // Start's block and 60 more make 61 blocks, about 0.65 s.
    EXPECT_GT (stoppedAt, 0.5);
    EXPECT_TRUE (noteOns (play (50)).empty());

    sendControl ({ 0xFB });
    step();
    EXPECT_TRUE (player->isPlaying());
    // Continue resumes from the stopped place and plays a full block at once, without going back
    // to the start.
    EXPECT_NEAR (player->getPlayPosition(), stoppedAt + blockSize / rate, 1e-9);

    // Anything else, and nothing of the input reaches the output.
    for (const auto& ignored : { Bytes { 0xF8 }, Bytes { 0x90, 10, 1 }, Bytes { 0xB5, 7, 100 }, Bytes { 0xF2, 1, 2 } })
    {
        // The position must move on by exactly one block, which rules out a restart, a jump or a
        // stop caused by the ignored message.
        const double before = player->getPlayPosition();
        send ({ { 3, ignored } });
        sent = step();
        EXPECT_TRUE (player->isPlaying());
        EXPECT_NEAR (player->getPlayPosition(), before + blockSize / rate, 1e-9);
        for (const auto& m : sent)
            EXPECT_NE (m, ignored);
    }

    sendControl ({ 0xFF });
    step();
    EXPECT_FALSE (player->isPlaying());
    // Unlike Stop, which keeps the place for Continue, System Reset also rewinds.
    EXPECT_EQ (player->getPlayPosition(), 0.0);
}

TEST_F (PlayerGraph, TheEndStopsWithOneSetAndContinueAfterItStopsAgain)
{
    ASSERT_TRUE (player->loadMidiFile (typeOne ("short.mid", { TestMidiFiles::notes (1, 60, 4, 480) })));
    const double length = player->getFileLength();
    // The fourth note starts at 1.5 s and lasts half a quarter, 0.25 s.
    EXPECT_NEAR (length, 1.75, 1e-9);   // the last note-off
    player->play();

    int sets = 0, blocks = 0;
    // The first block is rendered without asking isPlaying(). The limit of 400 blocks, about 4.27
    // s, ends the loop should the player not stop at the end.
    while (blocks < 400 && (blocks == 0 || player->isPlaying()))
    {
        sets += setsOver (1);
        ++blocks;
    }
    // The end is found while its block is being played and its set follows in a later block, when
    // isPlaying() is already false. Without these blocks the count would miss it.
    sets += setsOver (3);
    EXPECT_EQ (sets, 2);   // Play's, and the end's
    EXPECT_FALSE (player->isPlaying());
    // The position stops at the file's length, not at the end of the last block: 1.75 s needs 165
    // blocks, which together last 1.76 s.
    EXPECT_DOUBLE_EQ (player->getPlayPosition(), length);
    EXPECT_NEAR (blocks * blockSize / rate, length, blockSize / rate);

    // There is nothing left after the end, so the player starts, meets the end again in the same
    // block and stops, with another set in the blocks after it.
    player->continuePlaying();
    std::vector<int> positions;
    const auto sent = step (&positions);
    EXPECT_FALSE (player->isPlaying());
    for (const auto& m : sent)
        EXPECT_FALSE (isNoteOn (m));
    EXPECT_EQ (setsOver (2), 1);
}

TEST_F (PlayerGraph, ALoopStartsOverWithOneSetEachTime)
{
    ASSERT_TRUE (player->loadMidiFile (typeOne ("loop.mid", { TestMidiFiles::notes (1, 60, 2, 480) })));
    player->setLooping (true);
    player->play();
    // Takes Play's own set and the first note 60 out of the counts below.
    step();

    // 0.75 s a pass: 71 blocks and a bit; three passes.
    std::vector<Timed> notes;
    const int sets = setsOver (3 * 71 - 1, &notes);
    EXPECT_TRUE (player->isPlaying());
    // One set for each of the two restarts. A pass is 36000 samples, so its end falls in its 71st
    // block; the third pass ends with the last block counted, and its set would only come after
    // that.
    EXPECT_EQ (sets, 2);
    ASSERT_EQ (notes.size(), 5u);   // 61 of the first pass, then two passes of 60 and 61
    EXPECT_EQ (notes[0].bytes[1], 61);
    EXPECT_EQ (notes[1].bytes[1], 60);
    EXPECT_EQ (notes[2].bytes[1], 61);
}

TEST_F (PlayerGraph, OneTrackPlaysUnderAllTracksAndAChosenTrackFallsSilentAtItsEnd)
{
    // Type 0: the file's only track.
    ASSERT_TRUE (player->loadMidiFile (files.write ("type0.mid", { TestMidiFiles::notes (1, 60, 3, 480) }, 0)));
    EXPECT_EQ (player->getNumTracks(), 1);
    EXPECT_EQ (player->getSelectedTrack(), 0);
    player->play();
    EXPECT_EQ (noteOns (play (150)).size(), 3u);

    // Type 1: track 2 ends at 1 s, the file at 5 s.
    ASSERT_TRUE (player->loadMidiFile (typeOne ("tracks.mid", { TestMidiFiles::notes (1, 40, 2, 480),
                                                                 TestMidiFiles::notes (2, 70, 10, 480) })));
    EXPECT_EQ (player->getNumTracks(), 3);
    // Number 2 is the first note track, because the tempo map is track 1.
    player->selectTrack (2);
    player->play();
    std::vector<Timed> all;
    const int sets = setsOver (200, &all);
    ASSERT_EQ (all.size(), 2u);
    EXPECT_EQ (all[0].bytes[1], 40);
    EXPECT_EQ (all[1].bytes[1], 41);
    // In the first block Play's, the jump back from where the first file ended and the track
    // change's; then one when track 2 ended.
    EXPECT_EQ (sets, 4);
    // The chosen track running out does not end playback: the position moves on through the file,
    // whose other note track is longer.
    EXPECT_TRUE (player->isPlaying());
}

// Checks that a jump starts at the first event at or after its target on all tracks at once, and
// that the distances between notes of different tracks are kept.
TEST_F (PlayerGraph, AJumpPlaysFromItsPlace)
{
    ASSERT_TRUE (player->loadMidiFile (longFile()));
    player->play();
    play (10);
    player->setPlayPosition (4.25);   // between notes 40+8 (4.0 s), 60+8 (4.25 s) and 80+9 (4.625 s)
    const auto notes = noteOns (play (40));
    ASSERT_GE (notes.size(), 3u);
    EXPECT_EQ (notes[0].bytes, (Bytes { 0x91, 68, 100 }));
    // Note 68 lies exactly on the target, so it must sound at the first sample and not be skipped.
    EXPECT_EQ (notes[0].time, 0);
    EXPECT_EQ (notes[1].bytes, (Bytes { 0x90, 49, 100 }));
    // Note 49 is at 4.5 s in the file, 0.25 s or 12000 samples after the jump; note 89 at 4.625 s
    // follows at 18000. The 40 blocks cover 20480 samples.
    EXPECT_NEAR ((double) notes[1].time, 0.25 * rate, 1.0);
    EXPECT_EQ (notes[2].bytes, (Bytes { 0x92, 89, 100 }));
    EXPECT_NEAR ((double) notes[2].time, 0.375 * rate, 1.0);
}

TEST_F (PlayerGraph, MetaEventsAndSysExReachTheOutputWholeAtTheirTimes)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (3, "Lead"), 0);
    // 500000 microseconds a quarter is 120 beats per minute, so tick 480 is 0.5 s and tick 1440 is
    // 1.5 s.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    const juce::uint8 sysex[] { 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00 };
    track.addEvent (juce::MidiMessage::createSysExMessage (sysex, 7), 480);
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 960);
    track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 960);   // running status in the file
    track.addEvent (juce::MidiMessage::endOfTrack(), 1440);
    ASSERT_TRUE (player->loadMidiFile (files.write ("meta.mid", { track }, 0)));
    player->play();

    std::vector<Timed> events;
    // Drops the controllers, which here come only from the all-notes-off set, so the file's own
    // events remain.
    for (const auto& t : play (200))
        if ((t.bytes[0] & 0xF0) != 0xB0)
            events.push_back (t);
    // Gives the full raw message, including the framing bytes JUCE puts around SysEx data and the
    // type and length of a meta event, so a shortened message would not compare equal.
    const auto bytes = [] (const juce::MidiMessage& m) { return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize()); };
    ASSERT_EQ (events.size(), 6u);
    EXPECT_EQ (events[0].bytes, bytes (juce::MidiMessage::textMetaEvent (3, "Lead")));
    EXPECT_EQ (events[1].bytes, bytes (juce::MidiMessage::tempoMetaEvent (500000)));
    EXPECT_EQ (events[2].bytes, bytes (juce::MidiMessage::createSysExMessage (sysex, 7)));
    EXPECT_NEAR ((double) events[2].time, 0.5 * rate, 1.0);
    EXPECT_EQ (events[3].bytes, (Bytes { 0x90, 60, 90 }));
    EXPECT_EQ (events[4].bytes, (Bytes { 0x90, 64, 90 }));
    EXPECT_NEAR ((double) events[4].time, 1.0 * rate, 1.0);
    EXPECT_EQ (events[5].bytes, bytes (juce::MidiMessage::endOfTrack()));
    EXPECT_NEAR ((double) events[5].time, 1.5 * rate, 1.0);
}

TEST_F (PlayerGraph, LoadingWhilePlayingStopsAndRewindsAndSilences)
{
    ASSERT_TRUE (player->loadMidiFile (longFile()));
    player->selectTrack (3);
    player->play();
    play (50);
    ASSERT_TRUE (player->isPlaying());

    ASSERT_TRUE (player->loadMidiFile (files.write ("other.mid", { TestMidiFiles::notes (5, 30, 2, 480) }, 0)));
    // Checked before another block is rendered: loading itself stops and rewinds the player,
    // without waiting for processing.
    EXPECT_FALSE (player->isPlaying());
    EXPECT_EQ (player->getPlayPosition(), 0.0);
    EXPECT_EQ (player->getNumTracks(), 1);
    EXPECT_EQ (player->getSelectedTrack(), 0);
    // The notes of the old file are silenced by the next block, although playback has already
    // stopped.
    EXPECT_EQ (setsOver (1), 1);
    EXPECT_EQ (setsOver (3), 0);

    player->play();
    const auto notes = noteOns (play (100));
    ASSERT_EQ (notes.size(), 2u);
    // Channel 5 gives status 0x94. All tracks play again, the earlier choice of track 3 having
    // gone with the old file.
    EXPECT_EQ (notes[0].bytes, (Bytes { 0x94, 30, 100 }));
}

TEST_F (PlayerGraph, AFailedLoadLeavesNoTracksNoChoiceAndSaysWhy)
{
    const auto folder = files.folder;
    const auto fifo = folder.getChildFile ("fifo.mid");
    // Opening a FIFO for reading blocks until someone writes to it, so the player has to refuse it
    // by its file type before opening it; otherwise this test would hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto text = folder.getChildFile ("text.mid");
    ASSERT_TRUE (text.replaceWithText ("not a MIDI file at all"));

    struct Case
    {
        juce::File file;
        // Whether loadMidiFile() returns true. A readable file that is not MIDI counts as opened,
        // with no tracks and no error.
        bool opens;
        const char* reason;
    };
    const Case cases[] = {
        { folder.getChildFile ("missing.mid"), false, "cannot be found" },
        { fifo, false, "not a regular file" },
        { folder, false, "not a regular file" },
        { text, true, "" },
    };

    const auto good = longFile();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // Starts from a good file that is playing, so the checks below show that the failed load
        // took its tracks and the choice away.
        ASSERT_TRUE (player->loadMidiFile (good));
        player->selectTrack (3);
        player->play();
        play (20);

        EXPECT_EQ (player->loadMidiFile (c.file), c.opens);
        EXPECT_EQ (player->getNumTracks(), 0);
        EXPECT_EQ (player->getSelectedTrack(), 0);
        // The path is that of the file that failed, so the player still names the file it was
        // asked for.
        EXPECT_EQ (player->getFilePath(), c.file.getFullPathName());
        EXPECT_TRUE (player->getLoadError().contains (c.reason)) << player->getLoadError();
        // The error is empty exactly when the load reports success.
        EXPECT_EQ (player->getLoadError().isEmpty(), c.opens);

        // Nothing to play, and nothing breaks; Stop still silences.
        player->selectTrack (2);
        // With no tracks there is nothing to choose, and the selection stays at all tracks.
        EXPECT_EQ (player->getSelectedTrack(), 0);
        // These blocks also take up the silence left by the load, so the set counted after Stop is
        // Stop's own.
        const auto sent = play (5);
        EXPECT_TRUE (noteOns (sent).empty());
        sendControl ({ 0xFC });
        EXPECT_EQ (setsOver (1), 1);
    }
}

// A refusal for size differs from the failures above: the old file, its track, position and
// playback are kept, and the reason and path are reported separately. Restoring a state that names
// such a file does not keep the old one.
TEST_F (PlayerGraph, AFileChosenButRefusedForItsSizeLeavesThePlayerPlayingItsFileAndSaysWhy)
{
    const auto large = files.folder.getChildFile ("large.mid");
    {
        // The inner scope closes the stream, so the empty file exists on disk before it is
        // extended.
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk());
    }
    // One byte over the limit, the smallest size that must be refused. Extending with truncate
    // writes no data, so the test need not fill 64 MB.
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), (off_t) PlayableMidiFile::maxFileBytes + 1), 0);   // sparse
    // One event more than a file may hold: the note-ons and the end of the track.
    const auto many = files.folder.getChildFile ("many.mid");
    const auto bytes = noteOnsOfOneNote ((int) PlayableMidiFile::maxEvents);
    ASSERT_TRUE (many.replaceWithData (bytes.getData(), bytes.getSize()));

    struct Case
    {
        juce::File file;
        const char* reason;
    };
    const Case cases[] = {
        { large, "larger than 64 MB" },
        { many, "more than 2,000,000 events" },
    };

    const auto good = longFile();
    ASSERT_TRUE (player->loadMidiFile (good));
    std::unique_ptr<juce::AudioProcessorEditor> editor (player->createEditor());
    // The cast gives access to the time label, where the editor shows the error.
    auto* playerEditor = dynamic_cast<MIDIPlayer::MIDIPlayerEditor*> (editor.get());
    ASSERT_NE (playerEditor, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        player->selectTrack (3);
        player->play();
        play (20);
        const double position = player->getPlayPosition();

        EXPECT_FALSE (player->loadMidiFile (c.file));
        EXPECT_EQ (player->getLoadError(), c.reason);
        EXPECT_EQ (player->getFailedPath(), c.file.getFullPathName());
        const auto message = "Could not open " + c.file.getFullPathName() + ": " + c.reason;
        // The label is not expected to change at once, so messages are pumped until it does. No
        // audio block is rendered meanwhile, which is why the position can be compared exactly
        // further down.
        EXPECT_TRUE (pumpUntil ([&] { return playerEditor->getTimeLabel().getText() == message; }))
            << playerEditor->getTimeLabel().getText();

        // The file it had plays on from where it was, and stays the one the state names.
        EXPECT_EQ (player->getFilePath(), good.getFullPathName());
        EXPECT_EQ (player->getNumTracks(), 4);
        EXPECT_EQ (player->getSelectedTrack(), 3);
        EXPECT_TRUE (player->isPlaying());
        EXPECT_EQ (player->getPlayPosition(), position);
        const auto notes = noteOns (play (50));
        ASSERT_FALSE (notes.empty());
        // 20 blocks are about 0.21 s, and track 3 has its first note, 60 on channel 2, at 0.25 s.
        // It is therefore the next note due, if the chosen track is still the one playing.
        EXPECT_EQ (notes[0].bytes, (Bytes { 0x91, 60, 100 }));
        player->pause();
    }

    // The next file that opens clears the message.
    ASSERT_TRUE (player->loadMidiFile (good));
    EXPECT_EQ (player->getLoadError(), "");
    EXPECT_EQ (player->getFailedPath(), "");

    // A project naming such a file keeps naming it, its player holding no file.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        juce::XmlElement xml ("PLUGINSETTINGSMIDIPlayer");
        xml.setAttribute ("MIDIFile", c.file.getFullPathName());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        // The player holds the good file at the first pass, so finding no tracks afterwards shows
        // that a restored state replaces the file even when the new one is refused.
        player->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (player->getFilePath(), c.file.getFullPathName());
        EXPECT_EQ (player->getLoadError(), c.reason);
        EXPECT_EQ (player->getNumTracks(), 0);
        juce::MemoryBlock saved;
        // Saving again must write the same path, or opening and saving a project would lose its
        // reference to the file.
        player->getStateInformation (saved);
        const auto again = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (again->getStringAttribute ("MIDIFile"), c.file.getFullPathName());
    }
}

TEST_F (PlayerGraph, AChoiceBeyondTheTracksOfANewFilePlaysNothingAndNeverReadsOutside)
{
    // A choice made for a three-track file, reaching processing after a one-track file came.
    ASSERT_TRUE (player->loadMidiFile (longFile()));
    // No block is rendered between the two loads, so processing first meets the player with the
    // shorter file.
    ASSERT_TRUE (player->loadMidiFile (files.write ("one.mid", { TestMidiFiles::notes (1, 60, 2, 480) }, 0)));
    player->play();
    // 60 blocks are 0.64 s, which covers both notes, at 0 and 0.5 s.
    EXPECT_EQ (noteOns (play (60)).size(), 2u);
}

TEST_F (PlayerGraph, TheStateCarriesTheFileAndTheTempoFactorOnly)
{
    const auto file = longFile();
    ASSERT_TRUE (player->loadMidiFile (file));
    // Everything set from here on differs from its default, so the checks on the copy show which
    // values travel with the state and which do not.
    player->setTempoFactor (2.5f);
    player->selectTrack (2);
    player->setLooping (true);
    player->play();
    play (10);

    juce::MemoryBlock state;
    player->getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIPlayer");
    EXPECT_EQ (xml->getStringAttribute ("MIDIFile"), file.getFullPathName());

    const auto restored = addByName ("MIDI Player");
    auto& copy = blockOf<MIDIPlayer> (restored);
    copy.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (copy.getFilePath(), file.getFullPathName());
    EXPECT_EQ (copy.getNumTracks(), 4);
    // Compared with a tolerance, since the value has passed through the saved state.
    EXPECT_NEAR (copy.tempoFactor->get(), 2.5f, 1e-5f);
    EXPECT_FALSE (copy.isPlaying());
    EXPECT_FALSE (copy.isLooping());
    EXPECT_EQ (copy.getSelectedTrack(), 0);
    EXPECT_EQ (copy.getPlayPosition(), 0.0);

    // From the custom element only the file.
    xml->setTagName ("CUSTOMPLUGINSETTINGSMIDIPlayer");
    // A value outside the parameter's range of 0.1 to 4. The factor staying at 1 shows that the
    // attribute is not read from this element.
    xml->setAttribute ("TempoFactor", 0.0);
    juce::MemoryBlock custom;
    juce::AudioProcessor::copyXmlToBinary (*xml, custom);
    MIDIPlayer fresh;
    fresh.setStateInformation (custom.getData(), (int) custom.getSize());
    EXPECT_EQ (fresh.getFilePath(), file.getFullPathName());
    EXPECT_EQ (fresh.getNumTracks(), 4);
    EXPECT_FLOAT_EQ (fresh.tempoFactor->get(), 1.0f);

    // An element of another block changes nothing.
    xml->setTagName ("PLUGINSETTINGSMIDIClock");
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (*xml, other);
    MIDIPlayer untouched;
    // The element still has its MIDIFile attribute, so it is the tag name alone that makes the
    // player ignore it.
    untouched.setStateInformation (other.getData(), (int) other.getSize());
    EXPECT_EQ (untouched.getFilePath(), juce::String());
    EXPECT_EQ (untouched.getNumTracks(), 0);
}

// Memory allocation can stall an audio thread, so the player must serve jumps, track changes,
// pauses and loops with what it set up before.
TEST_F (PlayerGraph, PlayingJumpingAndChangingTracksAllocateNothing)
{
    ASSERT_TRUE (player->loadMidiFile (longFile()));
    player->setLooping (true);
    player->play();
    step();
    // step() collects into vectors, which allocate, so it is not used here and the callback moves
    // the play head on itself. From the jump to 7.0 s about 3.1 s are still played, which takes
    // the ten-second file past its end and through a loop.
    const int allocations = allocationsWhileRendering (400, [this] (int b)
    {
        head.advance (blockSize);
        if (b == 100) player->setPlayPosition (7.0);
        if (b == 150) player->selectTrack (2);
        if (b == 200) player->selectTrack (0);
        if (b == 250) player->pause();
        if (b == 260) player->continuePlaying();
    });
    EXPECT_EQ (allocations, 0);
}

//==============================================================================
TEST (PlayableMidiFile, TicksBecomeSecondsByTheFilesTempoMapAndTimeFormat)
{
    TestMidiFiles files;

    // Type 1, tempo map on the first track: 120, then 60 from the second beat on.
    juce::MidiMessageSequence tempoMap;
    tempoMap.addEvent (TestMidiFiles::tempo (120), 0);
    tempoMap.addEvent (TestMidiFiles::tempo (60), 960);
    juce::MidiMessageSequence notes;
    // The same note is struck again without a note-off between. JUCE adds the missing note-offs
    // when it reads the file, which is why the times below are taken from note-ons only.
    for (const int tick : { 0, 480, 960, 1440 })
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), tick);
    juce::String error;
    auto typeOne = PlayableMidiFile::read (files.write ("map.mid", { tempoMap, notes }, 1), error);
    ASSERT_NE (typeOne, nullptr) << error;
    EXPECT_EQ (typeOne->getFileType(), 1);
    ASSERT_EQ (typeOne->getNumTracks(), 2);
    std::vector<double> times;
    for (const auto& e : typeOne->getTrack (1).events)
        if (typeOne->dataOf (e)[0] == 0x90)
            times.push_back (e.time);
    // The first 960 ticks run at 120 and take 1 s. The next 480 run at 60, a whole second for the
    // quarter, so tick 1440 is at 2 s and not at 1.5 s.
    const std::vector<double> expected { 0.0, 0.5, 1.0, 2.0 };
    ASSERT_EQ (times.size(), expected.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR (times[i], expected[i], 1e-9);
    ASSERT_EQ (typeOne->getTempos().size(), 2u);
    EXPECT_NEAR (typeOne->getTempos()[1].time, 1.0, 1e-9);
    EXPECT_DOUBLE_EQ (typeOne->getTempos()[1].bpm, 60.0);
    EXPECT_NEAR (typeOne->getLength(), 2.0, 1e-9);

    // SMPTE: 25 frames of 40 ticks, a thousand ticks a second, whatever the tempo.
    juce::MidiFile smpte;
    smpte.setSmpteTimeFormat (25, 40);
    juce::MidiMessageSequence track;
    track.addEvent (TestMidiFiles::tempo (60), 0);
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 1500);
    smpte.addTrack (track);
    auto frames = PlayableMidiFile::read (files.writeFile ("smpte.mid", smpte, 0), error);
    ASSERT_NE (frames, nullptr) << error;
    EXPECT_EQ (frames->getFileType(), 0);
    // Tick 1500 at a thousand ticks a second. Were the tempo of 60 applied, the result would
    // differ.
    EXPECT_DOUBLE_EQ (frames->getLength(), 1.5);

    // A time format of zero ticks would divide by zero: nothing is played from it.
    juce::MidiFile zero;
    zero.setTicksPerQuarterNote (480);
    zero.addTrack (notes);
    juce::MemoryOutputStream out;
    ASSERT_TRUE (zero.writeTo (out, 0));
    auto bytes = out.getMemoryBlock();
    // Bytes 12 and 13 of a standard MIDI file are its time format, after the chunk name (4), the
    // chunk length (4), the file type (2) and the number of tracks (2). They are overwritten in
    // memory once JUCE has written a valid file.
    static_cast<juce::uint8*> (bytes.getData())[12] = 0;
    static_cast<juce::uint8*> (bytes.getData())[13] = 0;
    EXPECT_EQ (PlayableMidiFile::fromBytes (bytes.getData(), bytes.getSize())->getNumTracks(), 0);

    // A file cut short keeps the tracks read before the cut.
    juce::MemoryOutputStream whole;
    juce::MidiFile two;
    two.setTicksPerQuarterNote (480);
    two.addTrack (notes);
    two.addTrack (notes);
    ASSERT_TRUE (two.writeTo (whole, 1));
    // The second track's chunk now declares four bytes more than are left, so that track is
    // dropped whole and not kept in part.
    auto cut = PlayableMidiFile::fromBytes (whole.getData(), whole.getDataSize() - 4);
    EXPECT_EQ (cut->getNumTracks(), 1);
}

TEST (PlayableMidiFile, CursorsContinueAWindowAndFindAJumpBySearch)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (TestMidiFiles::notes (1, 60, 50, 480));   // 120 by default: 0.5 s apart
    juce::MemoryOutputStream out;
    ASSERT_TRUE (midi.writeTo (out, 0));
    auto file = PlayableMidiFile::fromBytes (out.getData(), out.getDataSize());
    ASSERT_EQ (file->getNumTracks(), 1);

    // Covers the start, a note-off, a note-on, a time between events, the last note-off at 24.75 s
    // and a time past the end, where the cursor equals the number of events.
    for (const double at : { 0.0, 0.25, 0.5, 3.1, 24.75, 30.0 })
    {
        const auto index = file->cursorFor (0, at);
        const auto& events = file->getTrack (0).events;
        ASSERT_LE (index, events.size());
        if (index < events.size())
        {
            // Together with the check on the event before it, this pins the cursor to the first
            // event at or after the time, so an event on a window's start is neither missed nor
            // played twice.
            EXPECT_GE (events[index].time, at);
        }
        if (index > 0)
        {
            EXPECT_LT (events[index - 1].time, at);
        }
    }

    // A cursor left at a window's end serves the window that starts there.
    file->setCursor (0, 7, 1.75);
    // Note-ons and note-offs alternate every 0.25 s, so event 7 is the note-off at 1.75 s and the
    // stored cursor agrees with what a search would find.
    EXPECT_EQ (file->cursorFor (0, 1.75), 7u);
    // The stored cursor belongs to another time, so it must not be used and the search decides.
    EXPECT_EQ (file->cursorFor (0, 1.0), file->firstAtOrAfter (0, 1.0));
}

} // namespace
} // namespace brivota::test
