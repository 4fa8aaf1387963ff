// Texts compiled on the message thread while another thread processes the block: every
// evaluation runs one whole program, old or new, never one being built or freed.

#include <atomic>
#include <functional>
#include <vector>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/expression/Expression.h"
#include "blocks/expression/MIDIExpression.h"
#include "blocks/expression/Script.h"
#include "framework/MidiBufferTools.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

/** Compiles the texts in turn on this thread while another processes the block with a
    trigger and In1 = i in block i; returns the results that are neither i * 2 nor i + 1000
    (the two programs that compile among the texts). */
int wrongResultsWhileCompiling (ValueExpressionBlock& block, const std::function<bool (const juce::String&)>& setText,
                                const std::vector<juce::String>& texts)
{
    block.prepareToPlay (48000.0, 64);
    block.setProperty ("SendOnInput", false, true);
    EXPECT_TRUE (setText (texts[0]));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, wrong { 0 };

    std::thread audio ([&]
    {
        juce::OwnedArray<ValueEventBuffer> buffers;
        juce::Array<ValueEventBuffer*> values;
        for (int k = 0; k < ValueExpressionBlock::numValueInputs; ++k)
        {
            values.add (buffers.add (new ValueEventBuffer()));
            values.getLast()->ensureStorageAllocated (64);
        }
        juce::MidiBuffer port;
        MidiBufferTools::reserve (port);
        juce::Array<juce::MidiBuffer*> midi { &port };
        juce::AudioBuffer<float> audioBuffer (0, 64);

        for (double i = 1.0; ! stop.load(); i += 1.0)
        {
            for (auto* v : values)
                v->clear();
            port.clear();
            values[0]->add (0.0, 3.0);
            values[1]->add (i, 1.0);
            block.processPorts (audioBuffer, midi, values);

            auto& out = *values[0];
            for (int e = 0; e < out.getNumEvents(); ++e)
                if (out.getValueAt (e) != i * 2.0 && out.getValueAt (e) != i + 1000.0)
                    ++wrong;
            ++blocks;
        }
    });

    for (size_t i = 0; i < 200 || blocks.load() < 500; ++i)
        setText (texts[i % texts.size()]);

    stop = true;
    audio.join();
    EXPECT_GE (blocks.load(), 500);
    return wrong.load();
}

TEST (ExpressionConcurrency, TextsCompiledWhileAnotherThreadEvaluates)
{
    GlobalVariableStore store;
    Expression block (&store);
    // Two programs whose results are told apart, and one that does not compile.
    EXPECT_EQ (wrongResultsWhileCompiling (block, [&] (const juce::String& t) { return block.setExpressionText (t); },
                                           { "in1 * 2", "in1 + 1000", "in1 +" }), 0);
}

TEST (ExpressionConcurrency, ScriptTextsCompiledWhileAnotherThreadEvaluates)
{
    GlobalVariableStore store;
    Script block (&store);
    // A blank text takes the program away: no result, none wrong.
    EXPECT_EQ (wrongResultsWhileCompiling (block, [&] (const juce::String& t) { return block.setScriptText (t); },
                                           { "in1 * 2", "in1 + 1000", "in1 +", " " }), 0);
}

TEST (ExpressionConcurrency, MidiExpressionTextsCompiledWhileAnotherThreadEvaluates)
{
    GlobalVariableStore store;
    MIDIExpression block (&store);
    block.prepareToPlay (48000.0, 64);
    const juce::String texts[] = { "x + 1", "x + 2", "x +" };
    ASSERT_TRUE (block.setDataText (2, "y"));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, wrong { 0 };

    std::thread audio ([&]
    {
        juce::OwnedArray<juce::MidiBuffer> buffers;
        juce::Array<juce::MidiBuffer*> midi;
        for (int k = 0; k < MIDIExpression::numOutputs; ++k)
        {
            midi.add (buffers.add (new juce::MidiBuffer()));
            midi.getLast()->ensureSize (4096);
        }
        juce::AudioBuffer<float> audioBuffer (0, 64);

        while (! stop.load())
        {
            for (auto* m : midi)
                m->clear();
            const juce::uint8 note[] = { 0x90, 60, 100 };
            midi[0]->addEvent (note, 3, 0);
            block.processMidiPorts (audioBuffer, midi);

            for (const auto meta : *midi[0])
                if (meta.numBytes != 3 || (meta.data[1] != 61 && meta.data[1] != 62) || meta.data[2] != 100)
                    ++wrong;
            ++blocks;
        }
    });

    for (int i = 0; i < 200 || blocks.load() < 500; ++i)
        block.setDataText (1, texts[i % 3]);

    stop = true;
    audio.join();

    EXPECT_EQ (wrong.load(), 0);
    EXPECT_GE (blocks.load(), 500);
}

} // namespace
} // namespace brivota::test
