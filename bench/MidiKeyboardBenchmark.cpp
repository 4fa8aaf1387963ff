// Times a "MIDI Keyboard" passing 512 incoming notes per 64-sample block at 48 kHz to "Thru",
// recording the keys they hold, and prints its share of the block's time budget.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "blocks/midi_generators/MIDIKeyboard.h"
#include "midi_transform/MidiPorts.h"

namespace
{
using namespace brivota;

const char* const benchmarkName = "generators/MIDI Keyboard, 512 incoming events";
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;
constexpr int eventsPerBlock = 512;

void run (benchmark::State& state)
{
    MIDIKeyboard block;
    block.prepareToPlay (sampleRate, blockSize);

    // Notes going down and up on every channel.
    juce::MidiBuffer incoming;
    MidiBufferTools::reserve (incoming);
    for (int i = 0; i < eventsPerBlock; ++i)
        incoming.addEvent (juce::MidiMessage::noteOn (1 + i % 16, (i * 7) % 128, (juce::uint8) (i % 3 == 0 ? 0 : 100)),
                           i * blockSize / eventsPerBlock);

    test::PortBuffers midi (2);
    MidiBufferTools::reserve (midi[0]);
    MidiBufferTools::reserve (midi[1]);
    juce::AudioBuffer<float> audio (0, blockSize);
    const juce::Array<ValueEventBuffer*> noValues;

    const auto processBlock = [&]
    {
        MidiBufferTools::copy (midi[0], incoming);
        midi[1].clear();
        block.processPorts (audio, midi.getList(), noValues);
    };
    for (int i = 0; i < 10; ++i)
        processBlock();

    for (auto _ : state)
        processBlock();

    if (midi[1].getNumEvents() != eventsPerBlock || ! midi[0].isEmpty())
        state.SkipWithError ("the incoming events did not all pass to Thru alone");
}

const bool added = brivota::bench::addBudgetCase ({ benchmarkName, run,
                                                    "MIDI Keyboard: " + std::to_string (eventsPerBlock)
                                                        + " incoming notes passed and shown, per ",
                                                    "MIDI Keyboard", blockSize, sampleRate, 3 });
} // namespace
