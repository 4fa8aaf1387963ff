// Times the expression blocks with 64 triggers per 64-sample block at 48 kHz: the Expression
// block against a plain C++ block that samples its inputs the same way and computes the same
// formula (per event, and their ratio), and the MIDI Expression block; each with its share of
// the block's time budget.

#include <benchmark/benchmark.h>
#include <cmath>
#include <iomanip>
#include <iostream>

#include "blocks/expression/Expression.h"
#include "blocks/expression/MIDIExpression.h"
#include "framework/MidiBufferTools.h"
#include "framework/ValueIntake.h"
#include "BenchSupport.h"
#include "ValueBlockFeed.h"

namespace
{
using namespace brivota;

using brivota::bench::blockSize;
using brivota::bench::triggersPerBlock;
using brivota::bench::sampleRate;
using brivota::bench::PlainFormula;
using brivota::bench::runValueBlock;
const char* const formula = brivota::bench::formulaText;

// These names register the cases and are also the keys printBudget looks up in the times, so both
// ends have to use the same constants.
const char* const expressionCase = "expression/Expression, 64 triggers";
const char* const plainCase = "expression/plain C++, 64 triggers";
const char* const midiCase = "expression/MIDI Expression, 64 triggers";

void runExpression (benchmark::State& state)
{
    // Declared before the block that is given its address, so it is destroyed after the block.
    GlobalVariableStore store;
    Expression block (&store);
    if (! block.setExpressionText (formula))
        state.SkipWithError ("the formula does not compile");
    runValueBlock (state, block);
}

void runPlain (benchmark::State& state)
{
    PlainFormula block;
    runValueBlock (state, block);
}

void runMidiExpression (benchmark::State& state)
{
    GlobalVariableStore store;
    MIDIExpression block (&store);
    block.prepareToPlay (sampleRate, blockSize);
    if (! block.setDataText (1, "(x + 12) % 128") || ! block.setDataText (2, "y * 0.8"))
        state.SkipWithError ("the texts do not compile");

    juce::OwnedArray<juce::MidiBuffer> buffers;
    juce::Array<juce::MidiBuffer*> midi;
    for (int k = 0; k < MIDIExpression::numOutputs; ++k)
    {
        midi.add (buffers.add (new juce::MidiBuffer()));
        // A three-byte message takes 9 bytes in a MidiBuffer, so 64 of them need 576 and stay well
        // inside this reserve.
        midi.getLast()->ensureSize (8192);
    }
    juce::AudioBuffer<float> audio (0, blockSize);

    juce::MidiBuffer triggers;
    for (int i = 0; i < triggersPerBlock; ++i)
    {
        // A note-on whose channel cycles through the sixteen: trigger 17 has status 0x91 and note
        // 53 and lies at sample 17, one trigger per sample.
        const juce::uint8 note[] = { (juce::uint8) (0x90 | (i % 16)), (juce::uint8) (36 + i), 100 };
        triggers.addEvent (note, 3, i);
    }

    juce::int64 sent = 0;
    // The block gets its input and leaves its output in the same buffers. They are emptied first,
    // or messages of the previous block would be counted again, and then port 0 receives the
    // triggers. The count is taken from port 7 after processing.
    const auto processBlock = [&]
    {
        for (auto* m : midi)
            m->clear();
        MidiBufferTools::copy (*midi.getUnchecked (0), triggers);
        block.processMidiPorts (audio, midi);
        sent += midi.getUnchecked (7)->getNumEvents();
    };
    for (int i = 0; i < 10; ++i)
        processBlock();
    // The ten untimed blocks above have added to the count, which must cover the timed iterations
    // alone for the check below.
    sent = 0;

    for (auto _ : state)
        processBlock();

    // The check is exact, one message on port 7 per trigger: 1,000 iterations of 64 triggers must
    // give 64,000.
    if (sent != (juce::int64) state.iterations() * triggersPerBlock)
        state.SkipWithError ("a trigger went without its messages");
}

void registerCases()
{
    benchmark::RegisterBenchmark (expressionCase, runExpression)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (plainCase, runPlain)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark (midiCase, runMidiExpression)->Unit (benchmark::kMicrosecond);
}

void printBudget (const brivota::bench::Times& times)
{
    const auto expression = times.find (expressionCase), plain = times.find (plainCase), midi = times.find (midiCase);
    const double budget = 1.0e6 * blockSize / sampleRate;
    // A run filtered down to the plain case alone prints nothing, as its row serves as a
    // comparison.
    if (expression == times.end() && midi == times.end())
        return;

    std::cout << "\nExpression blocks: " << triggersPerBlock << " triggers per " << blockSize << "-sample block at 48 kHz, budget "
              << std::fixed << std::setprecision (2) << budget << " us per block\n";
    // Takes microseconds per block: 13.33 us of the 1333.33 us budget prints as 1 % and, over 64
    // triggers, as about 208 ns per event.
    const auto line = [&] (const char* name, double microseconds)
    {
        std::cout << std::left << std::setw (32) << name << std::right << std::fixed << std::setprecision (2) << std::setw (9)
                  << microseconds << " us per block " << std::setw (7) << 100.0 * microseconds / budget << " % budget "
                  << std::setw (9) << 1000.0 * microseconds / triggersPerBlock << " ns per event\n";
    };
    if (expression != times.end())
        line ("Expression", expression->second);
    if (plain != times.end())
        line ("plain C++", plain->second);
    // Both cases handle the same number of triggers per block, so the ratio of block times is also
    // the ratio per event.
    if (expression != times.end() && plain != times.end())
        std::cout << "Expression per event / plain C++ per event: " << std::setprecision (2) << expression->second / plain->second
                  << " (target within 3)\n";
    if (midi != times.end())
    {
        line ("MIDI Expression", midi->second);
        std::cout << "MIDI Expression target: below 2 % budget\n";
    }
}

// Exists for its initialiser, which adds this section during static initialisation.
const bool added = brivota::bench::addSection ({ registerCases, printBudget });
} // namespace
