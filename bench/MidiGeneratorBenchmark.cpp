// Times a "MIDI Send Message" sending a 9-byte SysEx for each of 512 triggers in every 64-sample
// block at 48 kHz, and prints its share of the block's time budget.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "blocks/midi_generators/MIDISendMessage.h"
#include "midi_transform/MidiPorts.h"

namespace
{
using namespace brivota;

const char* const benchmarkName = "generators/MIDI Send Message, 512 triggers";
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;
constexpr int triggersPerBlock = 512;

void run (benchmark::State& state)
{
    MIDISendMessage block;
    *block.status = MIDISendMessage::customMessage;
    // A complete SysEx of nine bytes, with its F0 start and F7 end included.
    block.setCustomMessage ("F0 43 10 4C 00 00 7E 00 F7");
    block.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer triggers;
    MidiBufferTools::reserve (triggers);
    // Identical notes, eight to a sample: trigger 8 falls on sample 1 and trigger 511 on sample
    // 63, still inside the block.
    for (int i = 0; i < triggersPerBlock; ++i)
        triggers.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i * blockSize / triggersPerBlock);

    // The block has a single MIDI port, so triggers go in and messages come out through the same
    // buffer.
    test::PortBuffers midi (1);
    MidiBufferTools::reserve (midi[0]);
    juce::AudioBuffer<float> audio (0, blockSize);
    const juce::Array<ValueEventBuffer*> noValues;

    const auto processBlock = [&]
    {
        // The triggers are copied in again before every block, because processing works on this
        // buffer in place and the prepared set must stay as it is.
        MidiBufferTools::copy (midi[0], triggers);
        block.processPorts (audio, midi.getList(), noValues);
    };
    // Untimed blocks first, so that the cost of the first few stays out of the measurement.
    for (int i = 0; i < 10; ++i)
        processBlock();

    for (auto _ : state)
        processBlock();

    if (midi[0].getNumEvents() != triggersPerBlock)
        state.SkipWithError ("not one message per trigger");
}

const bool added = brivota::bench::addBudgetCase ({ benchmarkName, run,
                                                    "MIDI Send Message: " + std::to_string (triggersPerBlock)
                                                        + " triggers, a 9-byte SysEx each, per ",
                                                    "MIDI Send Message", blockSize, sampleRate, 3 });
} // namespace
