// Times the function blocks: Fun2 "Add" on two audio inputs against FloatVectorOperations::add
// on the same buffers (target: at most 1.2 times), Fun1 "Sin" on audio against a plain loop of
// std::sin (at most 1.5 times), both on 512-sample blocks, and Fun1 in value mode with 512
// events per 64-sample block against the block's time budget (below 2 %; the case refills its
// input every block, as the graph would). Each case counts the allocations its block makes
// (target: none).

#include <benchmark/benchmark.h>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>

#include "blocks/values/Fun1.h"
#include "blocks/values/Fun2.h"
#include "BenchSupport.h"
#include "TimedCase.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int audioBlock = 512, valueBlock = 64, valueEvents = 512;

// The names are registered by address in registerCases and are also the keys into the times and
// the allocation counts, so they have static storage and are shared by the cases and the report.
const std::string fun2AddName = "functions/fun2-add-two-audio-inputs";
const std::string vectorAddName = "functions/vector-add";
const std::string fun1SinName = "functions/fun1-sin-audio";
const std::string sinLoopName = "functions/plain-sin-loop";
const std::string fun1ValuesName = "functions/fun1-sqrt-512-events-per-64-samples";

// Handed to the timed cases under their names and read by report after they have run. Reading with
// operator[] gives 0 for a case without an entry.
std::map<std::string, int> allocations;

// A fixed pattern from 0 up to 0.25 * 12 / 13, about 0.23, so compared cases start from identical
// samples. Sample 1 of channel 0 gives 7 % 13 = 7 and thus about 0.135.
void fillAudio (juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int s = 0; s < audio.getNumSamples(); ++s)
            audio.setSample (c, s, 0.25f * (float) ((s * 7 + c) % 13) / 13.0f);
}

/** Two channels of audioBlock samples, each starting a cache line, a line apart: the cases
    compared run on memory laid out alike, whatever alignment the heap gave each. */
struct AlignedAudio
{
    // A line is 16 floats, 64 bytes. The stride of 528 floats is a whole number of lines, so
    // aligning the first channel aligns the second too.
    static constexpr int lineFloats = 16, channelStride = audioBlock + lineFloats;

    AlignedAudio()
    {
        // The extra line leaves room for the shift below: at the largest shift, 15 floats, the
        // second channel ends at float 1055 of 1072.
        storage.calloc ((size_t) (2 * channelStride + lineFloats));
        // Skips to the next line boundary. Storage that starts 4 floats into a line is advanced by
        // 12; the outer modulo turns the shift of 16 for already aligned storage into 0.
        auto* first = storage.get() + (lineFloats - ((juce::pointer_sized_uint) storage.get() / sizeof (float)) % lineFloats) % lineFloats;
        channels[0] = first;
        channels[1] = first + channelStride;
        audio.setDataToReferTo (channels, 2, audioBlock);
        fillAudio (audio);
    }

    // The audio buffer below only refers to this memory, so the storage must live as long as it
    // does.
    juce::HeapBlock<float> storage;
    float* channels[2] {};
    juce::AudioBuffer<float> audio;
};

const juce::Array<juce::MidiBuffer*> noMidi;
const juce::Array<brivota::ValueEventBuffer*> noValues;

// Sets no function, unlike the Fun1 cases, so the "Add" of the report rests on the block's
// default. The signal types are set before the ports are rebuilt and the block is prepared.
void fun2Add (benchmark::State& state)
{
    brivota::Fun2 block;
    block.setProperty ("SignalType1", 0, true);
    block.setProperty ("SignalType2", 0, true);
    block.rebuildPorts();
    block.prepareToPlay (sampleRate, audioBlock);
    AlignedAudio aligned;
    auto& audio = aligned.audio;
    // x + y block after block grows without bound: y alternates sign so x stays small.
    brivota::bench::timed (state, allocations, fun2AddName, [&]
    {
        block.processPorts (audio, noMidi, noValues);
        juce::FloatVectorOperations::negate (audio.getWritePointer (1), audio.getReadPointer (1), audioBlock);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    });
    // Fails the case if the signal types did not take effect, since the time would then belong to
    // another kind of processing.
    if (block.getSignalMode() != 3)
        state.SkipWithError ("not in mode 3");
}

// Repeats the sign flip of fun2Add inside its timed loop, so both sides of the ratio carry that
// extra pass.
void vectorAdd (benchmark::State& state)
{
    AlignedAudio aligned;
    auto& audio = aligned.audio;
    for (auto _ : state)
    {
        juce::FloatVectorOperations::add (audio.getWritePointer (0), audio.getReadPointer (1), audioBlock);
        juce::FloatVectorOperations::negate (audio.getWritePointer (1), audio.getReadPointer (1), audioBlock);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
        benchmark::ClobberMemory();
    }
}

void fun1Sin (benchmark::State& state)
{
    brivota::Fun1 block;
    block.setProperty ("Function", 10, true);
    block.setProperty ("SignalType", 0, true);
    block.rebuildPorts();
    block.prepareToPlay (sampleRate, audioBlock);
    juce::AudioBuffer<float> audio (1, audioBlock), original (1, audioBlock);
    fillAudio (original);
    brivota::bench::timed (state, allocations, fun1SinName, [&]
    {
        // The block overwrites its input, so without a fresh copy each pass would take the sine of
        // the previous result. sinLoop makes the same copy to keep the ratio fair.
        audio.copyFrom (0, 0, original, 0, 0, audioBlock);
        block.processPorts (audio, noMidi, noValues);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    });
    if (! block.isAudioMode())
        state.SkipWithError ("not in audio mode");
}

void sinLoop (benchmark::State& state)
{
    juce::AudioBuffer<float> audio (1, audioBlock), original (1, audioBlock);
    fillAudio (original);
    for (auto _ : state)
    {
        audio.copyFrom (0, 0, original, 0, 0, audioBlock);
        auto* x = audio.getWritePointer (0);
        // The cast selects the double version of std::sin; without it the float overload would run
        // and the baseline would change.
        for (int s = 0; s < audioBlock; ++s)
            x[s] = (float) std::sin ((double) x[s]);
        benchmark::DoNotOptimize (x);
        benchmark::ClobberMemory();
    }
}

void fun1Values (benchmark::State& state)
{
    brivota::Fun1 block;
    block.setProperty ("Function", 6, true);
    block.prepareToPlay (sampleRate, valueBlock);
    brivota::ValueEventBuffer port;
    // Reserved before timing starts, so that filling the port does not count as an allocation of
    // the case.
    port.ensureStorageAllocated (brivota::ValueEventBuffer::reservedEvents);
    juce::Array<brivota::ValueEventBuffer*> values { &port };
    juce::AudioBuffer<float> audio (0, valueBlock);
    brivota::bench::timed (state, allocations, fun1ValuesName, [&]
    {
        // The port holds the output of the previous block by now, which must not be fed back as
        // input.
        port.clearQuick();
        // Events lie 64 / 512 = 0.125 samples apart, from 0 to 63.875, all inside the block.
        // Casting i first keeps these fractions, and the values 0 to 511 suit a square root.
        for (int i = 0; i < valueEvents; ++i)
            port.add ((double) i, (double) i * valueBlock / valueEvents);
        block.processPorts (audio, noMidi, values);
        benchmark::DoNotOptimize (port.getRawDataPointer());
    });
    if (port.getNumEvents() == 0)
        state.SkipWithError ("no output");
}

void registerCases()
{
    brivota::bench::registerMicrosecondCases ({ { &fun2AddName, fun2Add }, { &vectorAddName, vectorAdd },
                                                { &fun1SinName, fun1Sin }, { &sinLoopName, sinLoop },
                                                { &fun1ValuesName, fun1Values } });
}

void report (const brivota::bench::Times& times)
{
    // Here a is the block and b its plain baseline; the allocation count shown is that of a.
    const auto ratio = [&] (const char* what, const std::string& a, const std::string& b, const char* against, double target)
    {
        brivota::bench::printRatio (times, "Functions", what, a, b, against, target, allocations[a]);
    };

    std::cout << std::fixed << std::setprecision (3) << "\n";
    ratio ("Fun2 \"Add\" on two audio inputs", fun2AddName, vectorAddName, "FloatVectorOperations::add", 1.2);
    ratio ("Fun1 \"Sin\" on audio", fun1SinName, sinLoopName, "plain std::sin loop", 1.5);
    // The budget of a 64-sample block is about 1333 us, so the 2 % target allows about 26.7 us.
    brivota::bench::printBudgetShare (times, "Functions",
                                      "Fun1 in value mode, " + std::to_string (valueEvents) + " events per "
                                          + std::to_string (valueBlock) + "-sample block",
                                      fun1ValuesName, valueBlock, sampleRate, 2, allocations[fun1ValuesName]);
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
