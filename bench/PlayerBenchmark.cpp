// "player": the MIDI Player with a 100,000-event type-1 file of 16 tracks (five minutes, with a
// dense passage of two seconds at 10 % and at 90 % of it).
// - Load: the file read, converted and handed to processing, target below 200 ms.
// - The costliest files a player takes or refuses: one of as many events as a file may hold
//   (notes, 2,000,000 events) loaded, and one of 64 MB (22 million note-ons) refused, each
//   target below 1 s: the message thread waits for them.
// - One 64-sample block at 48 kHz in the dense passage at 10 % and at 90 %, against the block's
//   budget (target below 2 %) and against each other (ratio at most 1.2): processing reads only
//   its window, wherever it is.
// - The first block after a jump to 90 %, target below 2 %.
// Allocations are counted while playing.

#include <benchmark/benchmark.h>

#include <iomanip>
#include <iostream>

#include "BenchSupport.h"
#include "TimedCase.h"
#include "blocks/midi_generators/MIDIPlayer.h"
#include "midi_generators/ClockPlayHead.h"

namespace
{
using namespace brivota;

constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;
constexpr double fileSeconds = 300.0;
constexpr double denseSeconds = 2.0;

const std::string loadName = "player/load 100,000 events in 16 tracks";
const std::string boundName = "player/load a file of as many events as a file may hold";
const std::string refuseName = "player/refuse a 64 MB file of 22 million note-ons";
const std::string at10Name = "player/block in the dense passage at 10 %";
const std::string at90Name = "player/block in the dense passage at 90 %";
const std::string jumpName = "player/first block after a jump to 90 %";
std::map<std::string, int> allocations;
int numEventsWritten = 0;

/** At 120 beats per minute, 480 ticks a quarter: 960 ticks a second. */
juce::File benchFile()
{
    static const juce::File file = []
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        juce::MidiMessageSequence tempoMap;
        tempoMap.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
        midi.addTrack (tempoMap);

        const auto addNotes = [] (juce::MidiMessageSequence& track, int channel, double from, double seconds, int pairs)
        {
            const double apart = seconds / pairs * 960.0;
            for (int i = 0; i < pairs; ++i)
            {
                const double at = from * 960.0 + i * apart;
                track.addEvent (juce::MidiMessage::noteOn (channel, 30 + (i * 7) % 60, (juce::uint8) 90), at);
                track.addEvent (juce::MidiMessage::noteOff (channel, 30 + (i * 7) % 60), at + apart / 2);
            }
        };

        for (int t = 0; t < 16; ++t)
        {
            juce::MidiMessageSequence track;
            addNotes (track, t + 1, 0.0, fileSeconds, 2500);
            addNotes (track, t + 1, 0.1 * fileSeconds, denseSeconds, 313);
            addNotes (track, t + 1, 0.9 * fileSeconds, denseSeconds, 313);
            track.sort();
            numEventsWritten += track.getNumEvents() + 1;   // and its end of track
            midi.addTrack (track);
        }

        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessel-player-bench.mid");
        f.deleteFile();
        juce::FileOutputStream out (f);
        midi.writeTo (out, 1);
        return f;
    }();
    return file;
}

/** A type-0 file of one track: `events` events a tick apart, the last the end of the track;
    notes struck and released in turn with their status each, or (runningNoteOns) note-ons of
    one key with running status, three bytes each. */
juce::File trackFile (const char* name, std::size_t events, bool runningNoteOns)
{
    std::vector<juce::uint8> track;
    track.reserve (events * 4);
    for (std::size_t i = 0; i + 1 < events; ++i)
    {
        track.push_back (1);
        if (runningNoteOns)
        {
            if (i == 0)
                track.push_back (0x90);
            track.insert (track.end(), { 60, 100 });
        }
        else
        {
            track.insert (track.end(), { (juce::uint8) (i % 2 == 0 ? 0x90 : 0x80), (juce::uint8) (30 + (i / 2) % 60), 90 });
        }
    }
    track.insert (track.end(), { 0, 0xff, 0x2f, 0 });

    auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    f.deleteFile();
    juce::FileOutputStream out (f);
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (0);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian (480);
    out.write ("MTrk", 4);
    out.writeIntBigEndian ((int) track.size());
    out.write (track.data(), track.size());
    return f;
}

struct PlayerRig
{
    PlayerRig() : audio (1, blockSize)
    {
        player.setPlayHead (&head);
        player.prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (64 * 1024);
        player.loadMidiFile (benchFile());
        player.play();
        process();
    }

    void process()
    {
        midi.clear();
        player.processBlock (audio, midi);
        head.advance (blockSize);
    }

    MIDIPlayer player;
    test::ClockPlayHead head;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

void load (benchmark::State& state)
{
    MIDIPlayer player;
    const auto file = benchFile();
    for (auto _ : state)
        player.loadMidiFile (file);
    if (player.getNumTracks() != 17 || numEventsWritten < 100000)
        state.SkipWithError ("not the bench file");
}

void loadAtTheBound (benchmark::State& state)
{
    static const auto file = trackFile ("tessel-player-bench-bound.mid", PlayableMidiFile::maxEvents, false);
    MIDIPlayer player;
    for (auto _ : state)
        player.loadMidiFile (file);
    if (player.getNumTracks() != 1 || player.getLoadError().isNotEmpty())
        state.SkipWithError ("not loaded");
}

void refuse (benchmark::State& state)
{
    static const auto file = trackFile ("tessel-player-bench-64mb.mid", (PlayableMidiFile::maxFileBytes - 30) / 3, true);
    MIDIPlayer player;
    for (auto _ : state)
        player.loadMidiFile (file);
    if (! player.getLoadError().startsWith ("more than"))
        state.SkipWithError ("not refused for its events");
}

void denseAt (benchmark::State& state, const std::string& name, double fraction)
{
    PlayerRig rig;
    const double start = fraction * fileSeconds;
    const auto rewind = [&]
    {
        rig.player.setPlayPosition (start);
        rig.process();
    };
    rewind();

    int inPassage = 0;
    const int passageBlocks = (int) (denseSeconds * sampleRate / blockSize);
    brivota::bench::timed (state, allocations, name, [&]
    {
        rig.process();
        if (++inPassage == passageBlocks)
        {
            state.PauseTiming();
            rewind();
            inPassage = 0;
            state.ResumeTiming();
        }
    });
}

void at10 (benchmark::State& state) { denseAt (state, at10Name, 0.1); }
void at90 (benchmark::State& state) { denseAt (state, at90Name, 0.9); }

void jump (benchmark::State& state)
{
    PlayerRig rig;
    brivota::bench::timed (state, allocations, jumpName, [&]
    {
        rig.player.setPlayPosition (0.9 * fileSeconds);
        rig.process();
    });
}

void registerCases()
{
    benchmark::RegisterBenchmark (loadName.c_str(), load)->Unit (benchmark::kMillisecond)->Iterations (5);
    benchmark::RegisterBenchmark (boundName.c_str(), loadAtTheBound)->Unit (benchmark::kMillisecond)->Iterations (3);
    benchmark::RegisterBenchmark (refuseName.c_str(), refuse)->Unit (benchmark::kMillisecond)->Iterations (3);
    brivota::bench::registerMicrosecondCases ({ { &at10Name, at10 }, { &at90Name, at90 }, { &jumpName, jump } });
}

void report (const brivota::bench::Times& times)
{
    std::cout << std::fixed << std::setprecision (3) << "\n";
    // A case with a fixed number of iterations is reported under its name and that number.
    if (auto t = times.lower_bound (loadName); t != times.end() && t->first.rfind (loadName, 0) == 0)
        std::cout << "player: MIDI Player: load and prepare a type-1 file of " << numEventsWritten
                  << " events in 16 tracks: " << t->second << " ms, target below 200 ms\n";
    for (const auto& [name, what] : { std::pair { &boundName, "load a file of 2,000,000 events, the most a file may hold" },
                                      std::pair { &refuseName, "refuse a 64 MB file of 22 million note-ons" } })
        if (auto t = times.lower_bound (*name); t != times.end() && t->first.rfind (*name, 0) == 0)
            std::cout << "player: MIDI Player: " << what << ": " << t->second << " ms, target below 1000 ms\n";
    brivota::bench::printBudgetShare (times, "player", "MIDI Player, dense passage at 10 %", at10Name, blockSize,
                                      sampleRate, 2, allocations[at10Name]);
    brivota::bench::printBudgetShare (times, "player", "MIDI Player, dense passage at 90 %", at90Name, blockSize,
                                      sampleRate, 2, allocations[at90Name]);
    brivota::bench::printRatio (times, "player", "MIDI Player, dense passage at 90 % against 10 %", at90Name, at10Name,
                                "at 10 %", 1.2, allocations[at90Name]);
    brivota::bench::printBudgetShare (times, "player", "MIDI Player, first block after a jump to 90 %", jumpName,
                                      blockSize, sampleRate, 2, allocations[jumpName]);
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
