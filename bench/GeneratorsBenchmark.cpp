// Times the audio generators on 512-sample blocks at 48 kHz against the plain loops they are
// built on: Wave Gen's sine with value inputs against std::sin on a float phase, the Smoother
// while it ramps against juce::SmoothedValue::getNextValue, Noise against Random::nextFloat
// (target: each at most 1.5 times). Each case counts the allocations its blocks make (target:
// none).

#include <benchmark/benchmark.h>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>

#include "blocks/values/Noise.h"
#include "blocks/values/SmoothedValue.h"
#include "blocks/values/WaveGen.h"
#include "BenchSupport.h"
#include "TimedCase.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const std::string waveGenName = "generators/wave-gen-sine-value-inputs";
const std::string sinLoopName = "generators/plain-sin-on-a-float-phase";
const std::string smootherName = "generators/smoother-ramping";
const std::string smoothedLoopName = "generators/plain-smoothed-value-loop";
const std::string noiseName = "generators/noise";
const std::string randomLoopName = "generators/plain-next-float-loop";

// Filled per case name while the timed cases run and read by report afterwards, so the cases have
// to come first.
std::map<std::string, int> allocations;

const juce::Array<juce::MidiBuffer*> noMidi;
const juce::Array<brivota::ValueEventBuffer*> noValues;

void waveGen (benchmark::State& state)
{
    brivota::WaveGen block;
    block.prepareToPlay (sampleRate, blockSize);
    // No graph wires the block here, so the case announces the audio connection itself before the
    // first block.
    block.portConnected (0, false, brivota::InternalPlugin::audioPort);
    juce::OwnedArray<brivota::ValueEventBuffer> ports;
    juce::Array<brivota::ValueEventBuffer*> values;
    // The block is handed five value ports, of which the last three stay empty. The two events
    // below are added once and not refilled between blocks.
    for (int i = 0; i < 5; ++i)
        values.add (ports.add (new brivota::ValueEventBuffer()));
    // The same 440 Hz as the increment in sinLoop, so both compute a sine of one frequency.
    values[0]->add (440.0, 0.0);
    values[1]->add (1.0, 0.0);
    juce::AudioBuffer<float> audio (1, blockSize);
    brivota::bench::timed (state, allocations, waveGenName, [&]
    {
        block.processPorts (audio, noMidi, values);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    });
    // A block of 512 samples spans about 4.7 periods at 440 Hz, so wherever the phase stands, a
    // full sine of amplitude 1 peaks well above 0.5.
    if (audio.getMagnitude (0, 0, blockSize) < 0.5f)
        state.SkipWithError ("no sine");
}

void sinLoop (benchmark::State& state)
{
    juce::AudioBuffer<float> audio (1, blockSize);
    // About 0.0576 radians per sample, or 29.5 over a block.
    const float increment = (float) (juce::MathConstants<double>::twoPi / sampleRate) * 440.0f;
    float phase = 0.0f;
    for (auto _ : state)
    {
        auto* x = audio.getWritePointer (0);
        for (int s = 0; s < blockSize; ++s)
        {
            x[s] = std::sin (phase);
            phase += increment;
        }
        // The phase is wrapped once per block, which keeps the inner loop plain and the float
        // small enough to stay precise. One subtraction is not enough: from 0 the phase reaches
        // 29.49 and takes five turns off, down to about -1.93.
        while (phase > juce::MathConstants<float>::pi)
            phase -= juce::MathConstants<float>::twoPi;
        benchmark::DoNotOptimize (x);
        benchmark::ClobberMemory();
    }
}

// Sends one event at the start of every block, flipping between 1 and -1, as smoothedLoop does
// with its target.
void smoother (benchmark::State& state)
{
    brivota::SmoothedValue block;
    block.prepareToPlay (sampleRate, blockSize);
    brivota::ValueEventBuffer port;
    port.ensureStorageAllocated (64);
    juce::Array<brivota::ValueEventBuffer*> values { &port };
    juce::AudioBuffer<float> audio (1, blockSize);
    // A new target every block, so every sample is part of a ramp.
    float target = 1.0f;
    brivota::bench::timed (state, allocations, smootherName, [&]
    {
        // Empties the port first, so that the new target is the one event the block receives.
        port.clearQuick();
        port.add (target, 0.0);
        target = -target;
        block.processPorts (audio, noMidi, values);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    });
    // Tests for plain silence, which would mean that the targets had no effect on the audio.
    if (audio.getMagnitude (0, 0, blockSize) == 0.0f)
        state.SkipWithError ("no ramp");
}

void smoothedLoop (benchmark::State& state)
{
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> value;
    // A ramp of 0.05 s lasts 2,400 samples, so a 512-sample block ends long before it does. The
    // first block climbs from 0 to about 0.21 before the target flips, and getNextValue stays on
    // its ramping path throughout.
    value.reset (sampleRate, 0.05);
    juce::AudioBuffer<float> audio (1, blockSize);
    float target = 1.0f;
    for (auto _ : state)
    {
        value.setTargetValue (target);
        target = -target;
        auto* x = audio.getWritePointer (0);
        for (int s = 0; s < blockSize; ++s)
            x[s] = value.getNextValue();
        benchmark::DoNotOptimize (x);
        benchmark::ClobberMemory();
    }
}

// Noise gets neither MIDI nor values, so nothing has to be refilled between blocks.
void noise (benchmark::State& state)
{
    brivota::Noise block;
    block.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> audio (1, blockSize);
    brivota::bench::timed (state, allocations, noiseName, [&]
    {
        block.processPorts (audio, noMidi, noValues);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    });
}

void randomLoop (benchmark::State& state)
{
    // The fixed seed gives the same sequence of numbers on every run.
    juce::Random random (42);
    juce::AudioBuffer<float> audio (1, blockSize);
    for (auto _ : state)
    {
        auto* x = audio.getWritePointer (0);
        // Maps nextFloat's range of 0 up to but excluding 1 onto -1 to 1: 0.75 becomes 0.5.
        for (int s = 0; s < blockSize; ++s)
            x[s] = 2.0f * random.nextFloat() - 1.0f;
        benchmark::DoNotOptimize (x);
        benchmark::ClobberMemory();
    }
}

void registerCases()
{
    // Each block case stands beside its plain loop, the pairs that report divides. The names go in
    // by address and therefore need static storage.
    brivota::bench::registerMicrosecondCases ({ { &waveGenName, waveGen }, { &sinLoopName, sinLoop },
                                                { &smootherName, smoother }, { &smoothedLoopName, smoothedLoop },
                                                { &noiseName, noise }, { &randomLoopName, randomLoop } });
}

void report (const brivota::bench::Times& times)
{
    // Divides the block's time a by the baseline's time b, with one target of 1.5 for the three
    // pairs. The allocations are those of the block.
    const auto ratio = [&] (const char* what, const std::string& a, const std::string& b, const char* against)
    {
        brivota::bench::printRatio (times, "Generators", what, a, b, against, 1.5, allocations[a]);
    };

    // These settings stay on the stream for the lines printed after them.
    std::cout << std::fixed << std::setprecision (3) << "\n";
    ratio ("Wave Gen sine, value inputs", waveGenName, sinLoopName, "std::sin on a float phase");
    ratio ("Smoother while ramping", smootherName, smoothedLoopName, "juce::SmoothedValue::getNextValue loop");
    ratio ("Noise", noiseName, randomLoopName, "Random::nextFloat loop");
}

// Initialising this constant is what adds the section, so it must stay although nothing here reads
// it.
const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
