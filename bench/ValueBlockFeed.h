#pragma once
// The value-block feed shared by the expression and script cases: 64 triggers per 64-sample
// block at 48 kHz, a few events on In1 to In3, and the formula in plain C++ to time against.

#include <cmath>
#include <benchmark/benchmark.h>

#include "blocks/expression/ValueExpressionBlock.h"
#include "framework/ValueIntake.h"

namespace brivota::bench
{
constexpr int blockSize = 64;
constexpr int triggersPerBlock = 64;
constexpr double sampleRate = 48000.0;
inline const char* const formulaText = "in1 * 0.5 + in2 * in3 - abs(in1 - in2)";

/** The same inputs, the same passes and the same formula, in C++. */
class PlainFormula : public ValueExpressionBlock
{
public:
    PlainFormula() : ValueExpressionBlock ("Plain Formula", 0, { "Output" }, { "Out" }) {}

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        takeValueInputs (*this, values, audio.getNumSamples());
        runEvaluations (values, audio.getNumSamples(), [this] (double& result)
        {
            const double in1 = inputValues[1], in2 = inputValues[2], in3 = inputValues[3];
            result = in1 * 0.5 + in2 * in3 - std::abs (in1 - in2);
            return true;
        });
        updateValuePortActivity (values, 1, audio.getNumSamples(), false);
    }
};

/** A value block fed with a trigger on every sample and a few events on In1 to In3. */
class ValueFeed
{
public:
    explicit ValueFeed (InternalPlugin& b) : block (b)
    {
        block.prepareToPlay (sampleRate, blockSize);
        block.setProperty ("SendOnInput", false, true);
        for (int k = 0; k < ValueExpressionBlock::numValueInputs; ++k)
        {
            values.add (buffers.add (new ValueEventBuffer()));
            values.getLast()->ensureStorageAllocated (4096);
        }
    }

    void processBlock()
    {
        for (auto* v : values)
            v->clear();
        for (int i = 0; i < triggersPerBlock; ++i)
            values.getUnchecked (0)->add (0.0, (double) i);
        for (int k = 1; k <= 3; ++k)
            for (int i = 0; i < 4; ++i)
                values.getUnchecked (k)->add ((double) (k * 10 + i + ++counter % 7), (double) (i * 16 + k));
        block.processPorts (audio, {}, values);
        results += values.getUnchecked (0)->getNumEvents();
    }

    juce::int64 results = 0;

private:
    InternalPlugin& block;
    juce::OwnedArray<ValueEventBuffer> buffers;
    juce::Array<ValueEventBuffer*> values;
    juce::AudioBuffer<float> audio { 0, blockSize };
    int counter = 0;
};

template <typename Block>
inline void runValueBlock (benchmark::State& state, Block& block)
{
    ValueFeed feed (block);
    for (int i = 0; i < 10; ++i)
        feed.processBlock();
    feed.results = 0;

    for (auto _ : state)
        feed.processBlock();

    if (feed.results != (juce::int64) state.iterations() * triggersPerBlock)
        state.SkipWithError ("a trigger went without its result");
}

} // namespace brivota::bench
