// Times the blocks between values and audio on 512-sample blocks at 48 kHz: ADSR while its
// envelope moves (attack and decay) against a plain loop computing the same limited ramp
// (target: at most 1.5 times its time), ADSR in sustain against a vector multiply and fill
// (at most 1.2 times), Audio->Value in "Audio rate" against the block's time budget (below
// 3 %), and Gain against AudioBuffer::applyGain (at most 1.2 times). Each case counts the
// allocations its blocks make (target: none). The constant cases scale by 1 and -1, so that
// the signal never decays into denormals.
// Also: Auto Mixer 16s->1s against a plain loop of the same sums, peak and gain ramp (at most
// 1.3 times), Click while its sound plays on 64-sample blocks (below 1 % of the budget), and
// Buffer in "Time [ms]" with Delay 100 and 512 events per 64-sample block, 38,400 of them
// pending (below 3 % of the budget; the case copies its 512 events in each block).

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>
#include <map>

#include "blocks/values/ADSR.h"
#include "blocks/values/AudioToValue.h"
#include "blocks/values/AutoMixer.h"
#include "blocks/values/Buffer.h"
#include "blocks/values/Click.h"
#include "blocks/values/Gain.h"
#include "BenchSupport.h"
#include "TimedCase.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const std::string adsrMovingName = "audio-values/adsr-attack-decay";
const std::string rampLoopName = "audio-values/plain-limited-ramp-loop";
const std::string adsrSustainName = "audio-values/adsr-sustain";
const std::string multiplyName = "audio-values/vector-multiply";
const std::string samplerName = "audio-values/audio-to-value-audio-rate";
const std::string gainName = "audio-values/gain";
const std::string applyGainName = "audio-values/apply-gain";
const std::string mixerName = "audio-values/auto-mixer-16s";
const std::string mixLoopName = "audio-values/plain-mix-peak-ramp-loop";
const std::string clickName = "audio-values/click-playing-64";
const std::string bufferName = "audio-values/buffer-time-100ms-512-per-64";
constexpr int smallBlock = 64;

std::map<std::string, int> allocations;

/** What the graph hands a block: value buffers with the usual reserve, a filled audio buffer. */
struct Ports
{
    explicit Ports (int numValues, int channels = 2)
    {
        for (int i = 0; i < numValues; ++i)
        {
            auto* b = store.add (new brivota::ValueEventBuffer());
            b->ensureStorageAllocated (brivota::ValueEventBuffer::reservedEvents);
            values.add (b);
        }
        audio.setSize (channels, blockSize);
        fill();
        original.makeCopyOf (audio);
    }

    /** Channel 0 as it was made: a case that scales it block after block would otherwise
        time denormals. */
    void restore() { audio.copyFrom (0, 0, original, 0, 0, blockSize); }

    void fill()
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int s = 0; s < blockSize; ++s)
                audio.setSample (c, s, 0.5f + 0.25f * (float) ((s * 7) % 13) / 13.0f);
    }

    juce::OwnedArray<brivota::ValueEventBuffer> store;
    juce::Array<brivota::ValueEventBuffer*> values;
    const juce::Array<juce::MidiBuffer*> midi;
    juce::AudioBuffer<float> audio, original;
};

/** An ADSR whose audio passes through, its A, D, S, R set by one block. */
void prepareAdsr (brivota::ADSR& adsr, Ports& ports, double a, double d, double s)
{
    adsr.prepareToPlay (sampleRate, blockSize);
    adsr.portConnected (0, true, brivota::InternalPlugin::audioPort);
    adsr.portConnected (0, false, brivota::InternalPlugin::audioPort);
    const double inputs[] = { 1.0, a, d, s, 10.0 };
    for (int i = 0; i < 5; ++i)
        ports.values[i]->add (inputs[i], 0.0);
    adsr.processPorts (ports.audio, ports.midi, ports.values);
}

void adsrMoving (benchmark::State& state)
{
    brivota::ADSR adsr;
    Ports ports (5);
    // 200 ms up, 200 ms down: mostly whole moving blocks; once at the sustain level a new gate
    // fades it (a moving block too) and starts it again.
    prepareAdsr (adsr, ports, 200.0, 200.0, 0.25);
    brivota::bench::timed (state, allocations, adsrMovingName, [&]
    {
        if (adsr.getState() == brivota::ADSR::sustain)
            ports.values[0]->add (1.0, 0.0);
        ports.restore();
        adsr.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.audio.getReadPointer (1));
    });
}

/** The same ramp written plainly: up by a step to 1, then down to a floor, limited at both. */
void rampLoop (benchmark::State& state)
{
    Ports ports (0);
    double level = 0.0, step = 1.0 / (200.0 * 48.0);
    const double down = -0.75 / (200.0 * 48.0);
    for (auto _ : state)
    {
        ports.restore();
        float* x = ports.audio.getWritePointer (0);
        float* e = ports.audio.getWritePointer (1);
        for (int s = 0; s < blockSize; ++s)
        {
            level += step;
            if (step > 0.0 ? level >= 1.0 : level <= 0.25)
            {
                level = step > 0.0 ? 1.0 : 0.0;
                step = step > 0.0 ? down : 1.0 / (200.0 * 48.0);
            }
            x[s] = (float) (x[s] * level);
            e[s] = (float) level;
        }
        benchmark::DoNotOptimize (e);
        benchmark::ClobberMemory();
    }
}

void adsrSustain (benchmark::State& state)
{
    brivota::ADSR adsr;
    Ports ports (5);
    prepareAdsr (adsr, ports, 0.0, 0.0, 1.0);
    brivota::bench::timed (state, allocations, adsrSustainName, [&]
    {
        adsr.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.audio.getReadPointer (1));
    });
    if (adsr.getState() != brivota::ADSR::sustain)
        state.SkipWithError ("not in sustain");
}

/** What the sustain must do at least: the input times the level, the level written out. */
void vectorMultiply (benchmark::State& state)
{
    Ports ports (0);
    for (auto _ : state)
    {
        juce::FloatVectorOperations::multiply (ports.audio.getWritePointer (0), 1.0f, blockSize);
        juce::FloatVectorOperations::fill (ports.audio.getWritePointer (1), 1.0f, blockSize);
        benchmark::DoNotOptimize (ports.audio.getReadPointer (1));
        benchmark::ClobberMemory();
    }
}

void samplerAudioRate (benchmark::State& state)
{
    brivota::AudioToValue sampler;
    sampler.prepareToPlay (sampleRate, blockSize);
    sampler.setProperty ("Mode", 0, false);
    Ports ports (1, 1);
    brivota::bench::timed (state, allocations, samplerName, [&]
    {
        sampler.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.values[0]->getRawDataPointer());
    });
    if (ports.values[0]->getNumEvents() != blockSize)
        state.SkipWithError ("not one event per sample");
}

void gain (benchmark::State& state)
{
    brivota::Gain block;
    block.prepareToPlay (sampleRate, blockSize);
    block.portConnected (0, true, brivota::InternalPlugin::audioPort);
    block.portConnected (0, false, brivota::InternalPlugin::audioPort);
    Ports ports (1, 1);
    ports.values[0]->add (-1.0, 0.0);
    brivota::bench::timed (state, allocations, gainName, [&]
    {
        block.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.audio.getReadPointer (0));
    });
}

void applyGain (benchmark::State& state)
{
    Ports ports (0, 1);
    for (auto _ : state)
    {
        ports.audio.applyGain (0, blockSize, -1.0f);
        benchmark::DoNotOptimize (ports.audio.getReadPointer (0));
        benchmark::ClobberMemory();
    }
}

/** The 32 channels of a 16-stereo-input mixer, filled anew before each block. */
struct MixerPorts : Ports
{
    MixerPorts() : Ports (0, 32) {}
    void restoreAll() { audio.makeCopyOf (original, true); }
};

void autoMixer (benchmark::State& state)
{
    brivota::AutoMixer16s mixer;
    mixer.prepareToPlay (sampleRate, blockSize);
    MixerPorts ports;
    brivota::bench::timed (state, allocations, mixerName, [&]
    {
        ports.restoreAll();
        mixer.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.audio.getReadPointer (1));
    });
    if (! (mixer.getDivisor() > 1.0))
        state.SkipWithError ("the divisor never moved");
}

/** The mixer's work written plainly: the sums, the shared peak, the jump and the gain ramp. */
void mixLoop (benchmark::State& state)
{
    MixerPorts ports;
    double divisor = 1.0, step = 0.0;
    int remaining = 0;
    const int length = (int) (0.2 * sampleRate);
    for (auto _ : state)
    {
        ports.restoreAll();
        float peak = 0.0f;
        for (int side = 0; side < 2; ++side)
        {
            float* out = ports.audio.getWritePointer (side);
            for (int c = side + 2; c < 32; c += 2)
            {
                const float* in = ports.audio.getReadPointer (c);
                for (int s = 0; s < blockSize; ++s)
                    out[s] += in[s];
            }
            for (int s = 0; s < blockSize; ++s)
                peak = std::max (peak, std::abs (out[s]));
        }
        if (peak > 1.0f && peak > divisor)
        {
            divisor = peak;
            step = (1.0 - divisor) / length;
            remaining = length;
        }
        const double d0 = divisor;
        const int n = std::min (remaining, blockSize);
        divisor = n == remaining ? 1.0 : divisor + step * n;
        remaining -= n;
        const float g0 = (float) (1.0 / d0), increment = ((float) (1.0 / divisor) - g0) / (float) blockSize;
        for (int side = 0; side < 2; ++side)
        {
            float* out = ports.audio.getWritePointer (side);
            float g = g0;
            for (int s = 0; s < blockSize; ++s, g += increment)
                out[s] *= g;
        }
        benchmark::DoNotOptimize (ports.audio.getReadPointer (1));
        benchmark::ClobberMemory();
    }
}

void clickPlaying (benchmark::State& state)
{
    // A 10-second sound of its own, so the case does not depend on the installed clicks.
    juce::TemporaryFile file (".wav");
    {
        juce::AudioBuffer<float> sound (1, (int) (10 * sampleRate));
        for (int i = 0; i < sound.getNumSamples(); ++i)
            sound.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
        auto stream = std::make_unique<juce::FileOutputStream> (file.getFile());
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 1, 16, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
    }

    brivota::Click click;
    click.prepareToPlay (sampleRate, smallBlock);
    click.setProperty ("ClickSoundCustomPath", file.getFile().getFullPathName(), true);
    click.setProperty ("ClickSound", brivota::Click::customId(), true);
    Ports ports (1, 2);
    ports.audio.setSize (2, smallBlock, true);
    click.requestEmission();
    brivota::bench::timed (state, allocations, clickName, [&]
    {
        if (! click.isPlaying())
            click.requestEmission();
        click.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.audio.getReadPointer (1));
    });
    if (! click.isPlaying())
        state.SkipWithError ("the sound did not play");
}

void bufferDense (benchmark::State& state)
{
    brivota::Buffer buffer;
    buffer.prepareToPlay (sampleRate, smallBlock);
    Ports ports (3, 1);
    ports.audio.setSize (1, smallBlock, true);
    brivota::ValueEventBuffer stream;
    stream.ensureStorageAllocated (512);
    for (int i = 0; i < 512; ++i)
        stream.add ((double) i, (double) (i / 8));
    ports.values[2]->add (100.0, 0.0);
    const auto block = [&]
    {
        ports.values[0]->copyWithinReserve (stream);
        buffer.processPorts (ports.audio, ports.midi, ports.values);
        benchmark::DoNotOptimize (ports.values[0]->getRawDataPointer());
    };
    // 100 ms of blocks first: the queue holds its steady 38,400 from the first timed block on.
    for (int i = 0; i < 80; ++i)
        block();
    brivota::bench::timed (state, allocations, bufferName, block);
    if (buffer.getNumQueued() < 38000 || buffer.getNumDropped() != 0)
        state.SkipWithError ("not 38,400 pending, or some dropped");
}

void registerCases()
{
    brivota::bench::registerMicrosecondCases ({ { &mixerName, autoMixer }, { &mixLoopName, mixLoop },
                                                { &clickName, clickPlaying }, { &bufferName, bufferDense } });
    brivota::bench::registerMicrosecondCases ({ { &adsrMovingName, adsrMoving }, { &rampLoopName, rampLoop },
                                                { &adsrSustainName, adsrSustain }, { &multiplyName, vectorMultiply },
                                                { &samplerName, samplerAudioRate }, { &gainName, gain },
                                                { &applyGainName, applyGain } });
}

void report (const brivota::bench::Times& times)
{
    const auto ratio = [&] (const char* what, const std::string& a, const std::string& b, const char* against, double target)
    {
        brivota::bench::printRatio (times, "Audio values", what, a, b, against, target, allocations[a]);
    };

    std::cout << std::fixed << std::setprecision (3) << "\n";
    ratio ("ADSR in attack and decay", adsrMovingName, rampLoopName, "plain limited ramp loop", 1.5);
    ratio ("ADSR in sustain", adsrSustainName, multiplyName, "FloatVectorOperations multiply and fill", 1.2);
    ratio ("Gain", gainName, applyGainName, "AudioBuffer::applyGain", 1.2);
    brivota::bench::printBudgetShare (times, "Audio values",
                                      "Audio->Value in \"Audio rate\", " + std::to_string (blockSize) + " events per block",
                                      samplerName, blockSize, sampleRate, 3, allocations[samplerName]);
    ratio ("Auto Mixer 16s->1s", mixerName, mixLoopName, "plain loop of the sums, peak and gain ramp", 1.3);
    brivota::bench::printBudgetShare (times, "Audio values", "Click while playing, 64-sample blocks",
                                      clickName, smallBlock, sampleRate, 1, allocations[clickName]);
    brivota::bench::printBudgetShare (times, "Audio values",
                                      "Buffer, \"Time [ms]\" Delay 100, 512 events per 64-sample block",
                                      bufferName, smallBlock, sampleRate, 3, allocations[bufferName]);
}

const bool added = brivota::bench::addSection ({ registerCases, report });
} // namespace
