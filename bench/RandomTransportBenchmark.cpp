// "MIDI Random Generator" in trigger mode with 512 triggers per 64-sample block at 48 kHz (nine
// messages each, 4608 per block, all bytes random) against the block's budget, and the
// allocations of it, of "MIDI Transport" sending a message queued before every block and of
// "Time Display" copying the play head's position every block.

#include <benchmark/benchmark.h>

#include <map>

#include "BenchSupport.h"
#include "TimedCase.h"
#include "blocks/midi_generators/MIDIRandomGenerator.h"
#include "blocks/midi_generators/MIDITransport.h"
#include "blocks/midi_generators/TimeDisplay.h"
#include "midi_generators/ClockPlayHead.h"
#include "midi_transform/MidiPorts.h"

namespace
{
using namespace brivota;

constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;
// Spread over 64 samples this makes 8 triggers on every sample position.
constexpr int triggersPerBlock = 512;

const std::string randomName = "generators/MIDI Random Generator, 512 triggers";
const std::string transportName = "generators/MIDI Transport, 1 message";
const std::string timeDisplayName = "generators/Time Display";
// Handed to bench::timed() with each case's name and read back in report(). Looking up a case that
// left no entry yields 0.
std::map<std::string, int> allocations;

void runRandom (benchmark::State& state)
{
    MIDIRandomGenerator block;
    block.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer triggers;
    MidiBufferTools::reserve (triggers);
    // Eight triggers share a position: i = 0 to 7 give 0, i = 8 gives 1 and i = 511 gives 63. The
    // positions never go backwards and stay inside the block.
    for (int i = 0; i < triggersPerBlock; ++i)
        triggers.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i * blockSize / triggersPerBlock);

    test::PortBuffers midi (MIDIRandomGenerator::numOutputs);
    for (int k = 0; k < MIDIRandomGenerator::numOutputs; ++k)
        MidiBufferTools::reserve (midi[k]);
    juce::AudioBuffer<float> audio (0, blockSize);
    const juce::Array<ValueEventBuffer*> noValues;

    // Port 0 brings the triggers in and carries the first output away, so its content is gone
    // after a block and has to be copied in again. The other ports are cleared so that the
    // messages of one block do not add to those of the next.
    const auto processBlock = [&]
    {
        MidiBufferTools::copy (midi[0], triggers);
        for (int k = 1; k < MIDIRandomGenerator::numOutputs; ++k)
            midi[k].clear();
        block.processPorts (audio, midi.getList(), noValues);
    };
    // Ten blocks run ahead of the measurement so that first-time work is not part of it.
    for (int i = 0; i < 10; ++i)
        processBlock();

    bench::timed (state, allocations, randomName, processBlock);

    // The ports still hold the output of the last block alone, so the expected sum is 512 * 9 =
    // 4608, port 0 included.
    int messages = 0;
    for (int k = 0; k < MIDIRandomGenerator::numOutputs; ++k)
        messages += midi[k].getNumEvents();
    if (messages != triggersPerBlock * MIDIRandomGenerator::numOutputs)
        state.SkipWithError ("not nine messages per trigger");
}

void runTransport (benchmark::State& state)
{
    MIDITransport block;
    block.prepareToPlay (sampleRate, blockSize);
    test::HandRun run (1, blockSize);
    const auto processBlock = [&]
    {
        // Cleared before each block, so the single message checked for at the end can only come
        // from the last block.
        run.midi[0].clear();
        // One message is queued per block; without this the later blocks would have nothing to
        // send.
        block.queueRealTime (MIDITransport::start);
        run.process (block);
    };
    for (int i = 0; i < 10; ++i)
        processBlock();
    bench::timed (state, allocations, transportName, processBlock);
    if (run.midi[0].getNumEvents() != 1)
        state.SkipWithError ("the queued message did not leave");
}

void runTimeDisplay (benchmark::State& state)
{
    TimeDisplay block;
    test::ClockPlayHead head;
    block.setPlayHead (&head);
    block.prepareToPlay (sampleRate, blockSize);
    test::HandRun run (1, blockSize);
    const auto processBlock = [&]
    {
        run.process (block);
        // Moves on after the block has run, so each block sees a position 64 samples later than
        // the one before.
        head.advance (blockSize);
    };
    for (int i = 0; i < 10; ++i)
        processBlock();
    bench::timed (state, allocations, timeDisplayName, processBlock);
}

void registerCases()
{
    // The names are passed by address. They are namespace-scope strings, so the pointers stay
    // valid after this function returns.
    bench::registerMicrosecondCases ({ { &randomName, runRandom }, { &transportName, runTransport },
                                       { &timeDisplayName, runTimeDisplay } });
}

void report (const bench::Times& times)
{
    // The allocation counts are looked up under the same strings the cases were measured with, so
    // a renamed case stays matched to its count.
    bench::printBudgetShare (times, "generators", "MIDI Random Generator, 512 triggers (4608 messages)", randomName,
                             blockSize, sampleRate, 5, allocations[randomName]);
    bench::printBudgetShare (times, "generators", "MIDI Transport, one queued message", transportName,
                             blockSize, sampleRate, 1, allocations[transportName]);
    bench::printBudgetShare (times, "generators", "Time Display, one position copy", timeDisplayName,
                             blockSize, sampleRate, 1, allocations[timeDisplayName]);
}

const bool added = bench::addSection ({ registerCases, report });
} // namespace
