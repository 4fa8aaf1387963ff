// The "LUA Script" block's processing as the graph calls it, against the budget of a 64-sample
// block at 48 kHz: with an empty plugin_processBlock (the parameter diff, the lock, the call),
// with a gain over 2 x 64 samples by FFI next to the same gain as a plain C++ block, and
// transposing 64 and 512 notes of a block in the MIDI buffer's own bytes; and transposing in real
// time while its panel paints a keyboard without pause, with the audio thread's longest wait.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <pthread.h>
#include <thread>

#include "blocks/midi_transform/MIDITransposer.h"
#include "lua/LuaScriptProcessor.h"
#include "lua/ScriptTestBlock.h"
#include "BenchSupport.h"

namespace
{
using namespace brivota;

constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

/** The same gain, written in C++, framed as a block is. */
class CppGainBlock : public InternalPlugin
{
public:
    CppGainBlock()
        : InternalPlugin ("C++ Gain", 0, 0, { "L", "R" }, { "L", "R" }, { "In1", "In2" }, { "Out1", "Out2" },
                          BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // One port per channel, matching the stereo buses and the two channels that processPorts()
        // scales.
        numAudioInputPorts = numAudioOutputPorts = 2;
    }

    using InternalPlugin::processPorts;
    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>&) override
    {
        // The default of 0.5 times 2 is a gain of 1. The samples are multiplied in place again and
        // again without being reset, and at this gain they neither fade to zero nor grow.
        const float gain = (float) (gainParameter.load (std::memory_order_relaxed) * 2.0);
        for (int c = 0; c < 2; ++c)
        {
            auto* s = audio.getWritePointer (c);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                s[i] *= gain;
        }
    }

    std::atomic<double> gainParameter { 0.5 };
};

// The buffers one block is processed with, kept for a whole run so that their storage is reused.
// The two lists point at this object's own members, so a copy would still refer to the original's
// buffers.
struct Ports
{
    Ports()
    {
        // A ramp from 0 to 0.063 in both channels, so the gain works on real values and not on
        // silence.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample (c, i, 0.001f * (float) i);
        midi.ensureSize (1024);
        for (auto& v : values)
            v.ensureStorageAllocated (4096);
    }

    template <typename Block>
    void process (Block& block)
    {
        // Takes away what the last block left on the value ports, so events don't pile up from one
        // iteration to the next. The MIDI buffer is left alone; callers that use it refill it
        // first.
        for (auto& v : values)
            v.clear();
        block.processPorts (audio, midiList, valueList);
    }

    juce::AudioBuffer<float> audio { 2, blockSize };
    juce::MidiBuffer midi;
    ValueEventBuffer values[2];
    juce::Array<juce::MidiBuffer*> midiList { &midi };
    juce::Array<ValueEventBuffer*> valueList { &values[0], &values[1] };
};

void luaBlock (benchmark::State& state, const char* script)
{
    test::ScratchLuaFolder folder;
    LuaScriptProcessor block (LuaLibrary::getInstance(), folder.get());
    block.prepareToPlay (sampleRate, blockSize);
    if (! block.compileScript (script))
    {
        state.SkipWithError ("the script does not compile");
        return;
    }
    Ports ports;
    // Run outside the timed loop, so the loop measures only the steady state in which no parameter
    // has changed.
    ports.process (block);   // the first block reports every parameter
    for (auto _ : state)
        ports.process (block);
    // Checked after the loop because a script that stopped on the way would make the remaining
    // blocks look cheap.
    if (! block.getHost().isReady())
        state.SkipWithError ("the script stopped");
}

void cppBlock (benchmark::State& state)
{
    CppGainBlock block;
    block.prepareToPlay (sampleRate, blockSize);
    Ports ports;
    for (auto _ : state)
        ports.process (block);
}

// Notes in a 64-sample block, transposed an octave up in the buffer's own bytes through
// the exported functions, declared by the script itself (the scratch folder has no prelude).
const juce::String midiTransposer =
    juce::String ("local ffi = require ('ffi')\n"
                  "ffi.cdef [[ uint8_t* MidiBuffer_getDataPointer (void*); int MidiBuffer_getDataSize (void*); ]]\n"
                  "local lib = ffi.C\n")
    + test::midiTransposerBody;

/** Notes spread over a 64-sample block, several per sample once there are more than 64. */
juce::MidiBuffer notesInABlock (int numNotes)
{
    juce::MidiBuffer notes;
    // The offset is i * 64 / numNotes: 64 notes fall one on each sample, 512 notes fall eight on
    // each. Keys run from 36 to 83, so an octave up gives at most 95 and stays in the MIDI range.
    for (int i = 0; i < numNotes; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 36 + (i % 48), (juce::uint8) 100), i * blockSize / numNotes);
    return notes;
}

// Shared by the Lua and the C++ transposer, so both times include the same refill of the buffer.
template <typename Block>
void transposeLoop (benchmark::State& state, Block& block, int numNotes)
{
    Ports ports;
    // A three-byte message takes 9 bytes in a juce::MidiBuffer: 4 for its position, 2 for its
    // length and 3 of data. 16 per note therefore holds them all, and the refill below doesn't
    // allocate.
    ports.midi.ensureSize (16 * (size_t) numNotes);
    const auto notes = notesInABlock (numNotes);
    for (auto _ : state)
    {
        // The transposer changes the notes in place, so each round starts from the untouched copy;
        // otherwise key 36 would become 48, then 60, and leave the range. clearQuick() keeps the
        // storage.
        ports.midi.data.clearQuick();
        ports.midi.data.addArray (notes.data.begin(), notes.data.size());
        ports.process (block);
    }
}

void luaMidi (benchmark::State& state, int numNotes)
{
    test::ScratchLuaFolder folder;
    LuaScriptProcessor block (LuaLibrary::getInstance(), folder.get());
    block.prepareToPlay (sampleRate, blockSize);
    if (! block.compileScript (midiTransposer))
    {
        state.SkipWithError ("the script does not compile");
        return;
    }
    transposeLoop (state, block, numNotes);
    // Either condition makes the time meaningless: a stopped script does no work, and dropped
    // records mean that its output was not intact.
    if (! block.getHost().isReady() || block.getNumDroppedMidiRecords() != 0)
        state.SkipWithError ("the script stopped or broke its records");
}

void cppTransposer (benchmark::State& state)
{
    MIDITransposerUp block;
    block.prepareToPlay (sampleRate, blockSize);
    // Given blockSize as the number of notes, 64, to match "lua/midi", which the report divides by
    // this time.
    transposeLoop (state, block, blockSize);
}

/** What the run beside a painting panel measured. */
struct PaintingRun
{
    bool ran = false, realtime = false;
    int blocks = 0, paints = 0, busy = 0, dropped = 0;
    double paintUs = 0.0, longestWaitUs = 0.0, longestPlainWaitUs = 0.0;
};
// Carries the counts and waits that don't fit a benchmark time over to report(). ran stays false
// if the case was filtered out or its script didn't compile.
PaintingRun paintingRun;

/** The transposer with a keyboard on its panel, its blocks rendered in real time on a thread of
    their own while this thread paints the panel without pause for two seconds. */
void luaMidiWhilePainting (benchmark::State& state)
{
    test::ScratchLuaFolder folder;
    LuaScriptProcessor block (LuaLibrary::getInstance(), folder.get());
    block.prepareToPlay (sampleRate, blockSize);
    if (! block.compileScript (juce::String (test::midiAndPaintDeclarations) + test::keyboardPaintBody + test::midiTransposerBody))
    {
        state.SkipWithError ("the script does not compile");
        return;
    }
    juce::Image panel (juce::Image::ARGB, 1024, 100, true);
    for (auto _ : state)
    {
        // These three are shared with the render thread while it runs. longestPlainWait needs no
        // atomic: only that thread writes it, and this one reads it after join().
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::atomic<bool> realtime { false };
        std::chrono::microseconds longestPlainWait { 0 };
        std::thread render ([&]
        {
            // As an audio thread: real-time priority where the system grants it.
            sched_param priority {};
            priority.sched_priority = 70;
            // A refusal isn't an error: the run goes on at normal priority, and the report says
            // so.
            realtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;

            // The machine's own part of a wait: how late this thread wakes from a wait for a lock
            // that stays held, of the same bound.
            {
                // A lock of its own, held by the holder throughout this scope, so each of the 200
                // tries waits its full time. The longest one is the yardstick for the waits
                // measured on the script's lock.
                ScriptLock held;
                test::LockHolder holder (held);
                for (int i = 0; i < 200; ++i)
                {
                    std::chrono::microseconds waited;
                    held.tryEnterFor (LuaScriptHost::lockWaitFor (blockSize, sampleRate), waited);
                    longestPlainWait = std::max (longestPlainWait, waited);
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            }
            Ports ports;
            const auto notes = notesInABlock (blockSize);
            const auto begin = std::chrono::steady_clock::now();
            for (int b = 0; ! stop.load(); ++b)
            {
                // Each start is reckoned from begin and not from the previous block, so a late
                // wake doesn't shift the ones after it. A block lasts 1333.3 us, so block 3 is due
                // at 4000 us.
                std::this_thread::sleep_until (begin + std::chrono::microseconds ((juce::int64) (b * 1.0e6 * blockSize / sampleRate)));
                ports.midi.data.clearQuick();
                ports.midi.data.addArray (notes.data.begin(), notes.data.size());
                ports.process (block);
                blocks = b + 1;
            }
        });
        std::chrono::steady_clock::duration painting {};
        int paints = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds (2))
        {
            // Made before the clock is read, so paintUs covers the script's painting and not the
            // setting up of the context.
            juce::Graphics g (panel);
            const auto before = std::chrono::steady_clock::now();
            block.getHost().guiPaint (g);
            painting += std::chrono::steady_clock::now() - before;
            ++paints;
        }
        // The thread uses this iteration's locals by reference, so it must have ended before they
        // go out of scope. Joining also makes its last writes visible to the reads below.
        stop = true;
        render.join();

        auto& host = block.getHost();
        // The values follow the order of PaintingRun's members. The painting time is divided by
        // the number of paints, with at least 1 as the divisor.
        paintingRun = { true, realtime.load(), blocks.load(), paints, host.getNumBusyCalls(), host.getNumDroppedWhileBusy(),
                        std::chrono::duration<double, std::micro> (painting).count() / juce::jmax (1, paints),
                        (double) host.getLongestLockWait().count(), (double) longestPlainWait.count() };
    }
    if (! block.getHost().isReady())
        state.SkipWithError ("the script stopped");
}

void registerCases()
{
    // report() looks these names up as plain strings, so a name changed here has to be changed
    // there as well; otherwise its line is silently left out.
    benchmark::RegisterBenchmark ("lua/midi", luaMidi, blockSize)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("lua/midi 512 notes", luaMidi, 512)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("lua/C++ MIDI Transposer", cppTransposer)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("lua/block empty", luaBlock, "function plugin_processBlock () end")->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("lua/block gain", luaBlock, test::gainScript)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("lua/C++ gain block", cppBlock)->Unit (benchmark::kMicrosecond);
    // One iteration is enough, as it paints for two seconds by itself. Its result reaches the
    // report through paintingRun and not through this time.
    benchmark::RegisterBenchmark ("lua/midi while the panel paints", luaMidiWhilePainting)->Iterations (1)->Unit (benchmark::kMillisecond);
}

void report (const brivota::bench::Times& times)
{
    // In microseconds, like the times it is compared with: 64 samples at 48 kHz last 1333.33 us,
    // so a block that takes 13.3 us uses about 1 %.
    const double budget = 1.0e6 * blockSize / sampleRate;
    // Gives -1 for a case that wasn't run, which the checks below use to leave out its line.
    auto find = [&times] (const char* name) { auto it = times.find (name); return it == times.end() ? -1.0 : it->second; };
    const double empty = find ("lua/block empty"), gain = find ("lua/block gain"), cpp = find ("lua/C++ gain block");
    const double midi = find ("lua/midi"), cppMidi = find ("lua/C++ MIDI Transposer"), midi512 = find ("lua/midi 512 notes");
    if (midi > 0)
    {
        std::cout << "\nLUA Script block transposing 64 notes through MidiBuffer_getDataPointer/getDataSize: "
                  << std::fixed << std::setprecision (3) << midi << " us, " << 100.0 * midi / budget
                  << " % of the " << std::setprecision (2) << budget << " us budget (target below 10 %)";
        if (cppMidi > 0)
            std::cout << "; C++ \"MIDI Transposer\" " << std::setprecision (3) << cppMidi << " us, script / C++ "
                      << std::setprecision (1) << midi / cppMidi;
        std::cout << "\n";
    }
    if (midi512 > 0)
        std::cout << "the same script transposing 512 notes in one block: " << std::fixed << std::setprecision (3) << midi512
                  << " us, " << 100.0 * midi512 / budget << " % of the budget\n";
    // Prints the longest wait for the script next to its bound and the yardstick. A wait above the
    // bound, but no longer than the yardstick, can be put down to the machine's late wake-ups.
    if (paintingRun.ran)
        std::cout << "the same script with a 128-key keyboard on its panel, in real time ("
                  << (paintingRun.realtime ? "real-time priority" : "normal priority: real-time refused")
                  << ") while the panel paints without pause: " << paintingRun.blocks << " blocks, " << paintingRun.paints << " paints of " << std::setprecision (1)
                  << paintingRun.paintUs << " us; the audio thread's longest wait for the script " << std::setprecision (0)
                  << paintingRun.longestWaitUs << " us (bound "
                  << (double) LuaScriptHost::lockWaitFor (blockSize, sampleRate).count()
                  << " us; the same bound on a lock that stays held took up to " << paintingRun.longestPlainWaitUs
                  << " us on this machine), " << paintingRun.busy
                  << " blocks found it busy (their MIDI went through it in the next block), " << paintingRun.dropped
                  << " events dropped\n";
    // The table below needs both script times; the C++ gain is optional and adds its row and the
    // ratio only if it was run.
    if (empty < 0 || gain < 0)
        return;

    std::cout << "\nLUA Script block: " << blockSize << "-sample block at 48 kHz, budget " << std::fixed << std::setprecision (2)
              << budget << " us\n"
              << std::left << std::setw (44) << "empty plugin_processBlock (diff, lock, call)" << std::right
              << std::setprecision (3) << std::setw (9) << empty << " us " << std::setw (7) << 100.0 * empty / budget
              << " % budget (target below 1 %)\n"
              << std::left << std::setw (44) << "gain 2 x 64 by FFI" << std::right << std::setw (9) << gain << " us "
              << std::setw (7) << 100.0 * gain / budget << " % budget (target below 5 %)\n";
    if (cpp > 0)
        std::cout << std::left << std::setw (44) << "the same gain as a C++ block" << std::right << std::setw (9) << cpp
                  << " us " << std::setw (7) << 100.0 * cpp / budget << " % budget; script / C++ " << std::setprecision (1)
                  << gain / cpp << "\n";
}

// Initialising this constant is what adds the section, so nothing else in the file has to call
// registerCases() or report().
const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
