// Times a "MIDI Curve" mapping 64 events per 64-sample block at 48 kHz (velocities, a
// controller, pitch bend through a cubic piece), with and without a program change in every
// block, and prints its share of the block's time budget.

#include <benchmark/benchmark.h>

#include <cstring>

#include "BenchSupport.h"
#include "blocks/curve_monitor/MidiCurve.h"

namespace
{
using brivota::MidiCurve;

constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;
constexpr int eventsPerBlock = 64;

const char* const mappedName = "curve/MIDI Curve, 64 mapped events";
const char* const programName = "curve/MIDI Curve, 64 mapped events and program changes";

struct CurveFeed
{
    explicit CurveFeed (bool changePrograms)
    {
        // Programs 0 and 1: a cubic piece between corners, every kind switched on.
        for (int p : { 1, 0 })
        {
            curve.setCurrentProgram (p);
            curve.setParameter (65, 0.75f);
            curve.setParameter (64 + 4, 0.75f);
            curve.setParameter (64 + 20, 1.0f);
            curve.setParameter (MidiCurve::ccIndex, 1.0f);
            curve.setParameter (MidiCurve::pitchBendIndex, 1.0f);
            curve.setParameter (9, p == 0 ? 0.2f : 0.9f);
        }

        for (int i = 0; i < eventsPerBlock; ++i)
        {
            if (changePrograms && i == eventsPerBlock / 2)
            {
                const juce::uint8 change[] = { 0xC0, 1 };
                input.addEvent (change, 2, i);
                continue;
            }
            const int kind = i % 3;
            if (kind == 0) input.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) (1 + (i * 7) % 127)), i);
            if (kind == 1) input.addEvent (juce::MidiMessage::controllerEvent (1, 1, (i * 5) % 128), i);
            if (kind == 2) input.addEvent (juce::MidiMessage::pitchWheel (1, (i * 331) % 16384), i);
        }
        if (changePrograms)
        {
            // Back to program 0 at the end, so every block changes program twice.
            const juce::uint8 change[] = { 0xC0, 0 };
            input.addEvent (change, 2, blockSize - 1);
        }
        port.ensureSize (4096);
        ports.add (&port);
        curve.prepareToPlay (sampleRate, blockSize);
    }

    void processBlock()
    {
        port = input;
        curve.processMidiPorts (audio, ports);
    }

    /** Whether some event left with other bytes than it came with. */
    bool changedSomething() const
    {
        auto out = port.begin();
        for (const auto in : input)
        {
            if (out == port.end())
                return false;
            const auto sent = *out++;
            if (sent.numBytes == in.numBytes && std::memcmp (sent.data, in.data, (size_t) in.numBytes) != 0)
                return true;
        }
        return false;
    }

    MidiCurve curve { juce::File() };
    juce::MidiBuffer input, port;
    juce::Array<juce::MidiBuffer*> ports;
    juce::AudioBuffer<float> audio { 0, blockSize };
};

template <bool changePrograms>
void run (benchmark::State& state)
{
    CurveFeed feed (changePrograms);
    for (int i = 0; i < 10; ++i)
        feed.processBlock();

    for (auto _ : state)
        feed.processBlock();

    if (feed.port.getNumEvents() != feed.input.getNumEvents() || ! feed.changedSomething())
        state.SkipWithError ("the curve did not map");
}

const bool addedMapped = brivota::bench::addBudgetCase ({ mappedName, run<false>, "MIDI Curve: 64 mapped events per ",
                                                          "MIDI Curve", blockSize, sampleRate, 1 });
const bool addedProgram = brivota::bench::addBudgetCase ({ programName, run<true>,
                                                           "MIDI Curve: 64 mapped events and two program changes per ",
                                                           "MIDI Curve, program changes", blockSize, sampleRate, 1 });
} // namespace
