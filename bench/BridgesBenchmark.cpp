// Times the MIDI and value bridges on one 64-sample block at 48 kHz: Unpack MIDI taking 512
// channel messages, and Pack MIDI building a message for each of 512 triggers; each prints its
// share of the block's time budget (target below 3 %).

#include <benchmark/benchmark.h>

#include "blocks/values/MidiValueBridges.h"
#include "framework/MidiBufferTools.h"
#include "BenchSupport.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int messages = 512;

const char* const unpackName = "bridges/Unpack MIDI, 512 messages";
const char* const packName = "bridges/Pack MIDI, 512 triggers";

/** What the graph hands a block: reserved value buffers (one per port) and one MIDI buffer. */
struct Ports
{
    explicit Ports (int numValueBuffers)
    {
        for (int i = 0; i < numValueBuffers; ++i)
        {
            auto* b = store.add (new brivota::ValueEventBuffer());
            b->ensureStorageAllocated (brivota::ValueEventBuffer::reservedEvents);
            values.add (b);
        }
        port.ensureSize (64 * 1024);
        midi.add (&port);
    }

    juce::OwnedArray<brivota::ValueEventBuffer> store;
    juce::Array<brivota::ValueEventBuffer*> values;
    juce::MidiBuffer port;
    juce::Array<juce::MidiBuffer*> midi;
    juce::AudioBuffer<float> audio { 1, blockSize };
};

void unpack (benchmark::State& state)
{
    brivota::UnpackMIDI block;
    block.prepareToPlay (sampleRate, blockSize);
    Ports ports (5);

    // Notes on and off, controllers and program changes, spread over the block.
    juce::MidiBuffer input;
    for (int i = 0; i < messages; ++i)
    {
        const auto channel = (juce::uint8) (i % 16);
        const juce::uint8 kinds[][3] = { { (juce::uint8) (0x90 | channel), 60, 100 }, { (juce::uint8) (0x80 | channel), 60, 0 },
                                         { (juce::uint8) (0xB0 | channel), 7, 90 }, { (juce::uint8) (0xC0 | channel), 5, 0 } };
        const auto& m = kinds[i % 4];
        input.addEvent (m, i % 4 == 3 ? 2 : 3, i * blockSize / messages);
    }

    for (auto _ : state)
    {
        // The graph hands over empty outputs each block.
        for (auto* v : ports.values)
            v->clear();
        brivota::MidiBufferTools::copy (ports.port, input);
        block.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.values.getUnchecked (4)->getRawDataPointer());
    }

    if (ports.values.getUnchecked (0)->getNumEvents() != messages)
        state.SkipWithError ("not one Status event per message");
}

void pack (benchmark::State& state)
{
    brivota::PackMIDI block;
    block.prepareToPlay (sampleRate, blockSize);
    Ports ports (5);

    // 512 triggers; status, channel and data with an event for each trigger.
    brivota::ValueEventBuffer inputs[5];
    for (int k = 0; k < 5; ++k)
    {
        inputs[k].ensureStorageAllocated (messages);
        for (int i = 0; i < messages; ++i)
        {
            const double values[] = { 1.0, 9.0 + (i % 6), (double) (i % 16), (double) (i % 128), 100.0 };
            inputs[k].add (values[k], i * (double) blockSize / messages);
        }
    }

    for (auto _ : state)
    {
        ports.port.clear();
        for (int k = 0; k < 5; ++k)
            ports.values.getUnchecked (k)->copyWithinReserve (inputs[k]);
        block.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.port.data.begin());
    }

    if (ports.port.getNumEvents() != messages)
        state.SkipWithError ("not one message per trigger");
}

const bool unpackAdded = brivota::bench::addBudgetCase ({ unpackName, unpack,
                                                          "Bridges: Unpack MIDI, " + std::to_string (messages) + " channel messages per ",
                                                          "Unpack MIDI", blockSize, sampleRate, 3 });
const bool packAdded = brivota::bench::addBudgetCase ({ packName, pack,
                                                        "Bridges: Pack MIDI, " + std::to_string (messages) + " triggers per ",
                                                        "Pack MIDI", blockSize, sampleRate, 3 });
} // namespace
