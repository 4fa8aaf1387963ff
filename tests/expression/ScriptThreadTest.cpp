// Scripts compiled on the message thread while another thread processes a MIDI Script: every
// message is sent by one whole program, old or new (or none, for a blank text), never one being
// built or freed. (The Script block's case is with the Expression block's.)

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/expression/MIDIScript.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

TEST (ScriptConcurrency, MidiScriptTextsCompiledWhileAnotherThreadEvaluates)
{
    GlobalVariableStore store;
    MIDIScript block (&store);
    block.prepareToPlay (48000.0, 64);
    // Two programs whose messages are told apart, one that does not compile and a blank one.
    const juce::String texts[] = { "send(0x90, data1, 1)", "send(0x90, data1, 2)", "send(0x90,", " " };
    ASSERT_TRUE (block.setScriptText (texts[0]));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, wrong { 0 };

    std::thread audio ([&]
    {
        juce::MidiBuffer port;
        MidiBufferTools::reserve (port);
        juce::Array<juce::MidiBuffer*> midi { &port };
        juce::AudioBuffer<float> audioBuffer (0, 64);
        while (! stop.load())
        {
            port.clear();
            const juce::uint8 note[] = { 0x91, 60, 100 };
            port.addEvent (note, 3, 5);
            block.processMidiPorts (audioBuffer, midi);
            for (const auto meta : port)
                if (meta.numBytes != 3 || meta.data[0] != 0x90 || meta.data[1] != 60 || (meta.data[2] != 1 && meta.data[2] != 2))
                    ++wrong;
            ++blocks;
        }
    });

    for (int i = 0; i < 200 || blocks.load() < 500; ++i)
        block.setScriptText (texts[i % 4]);

    stop = true;
    audio.join();
    EXPECT_EQ (wrong.load(), 0);
}

TEST (ScriptConcurrency, TheViewReadsWholeCopiesOfWhatTheAudioThreadPublishes)
{
    GlobalVariableStore store;
    MIDIScript block (&store);
    block.prepareToPlay (48000.0, 64);
    // a and b are set from the message: a copy torn between two calls shows them apart.
    ASSERT_TRUE (block.setScriptText ("a := data1; b := data2 * 2; send(status, data1, data2)"));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::MidiBuffer port;
        MidiBufferTools::reserve (port);
        juce::Array<juce::MidiBuffer*> midi { &port };
        juce::AudioBuffer<float> audioBuffer (0, 64);
        for (int n = 0; ! stop.load(); n = (n + 1) % 64)
        {
            port.clear();
            const juce::uint8 note[] = { 0x90, (juce::uint8) n, (juce::uint8) n };
            port.addEvent (note, 3, 5);
            block.processMidiPorts (audioBuffer, midi);
            ++blocks;
        }
    });

    int reads = 0, torn = 0, seen = 0;
    ScriptVariables v;
    // The audio thread skips a publication while the view holds the copy: the reader yields
    // between reads, and reads on until it has seen one (a bound catches a view that never does).
    const auto start = juce::Time::getMillisecondCounter();
    while ((reads < 20000 || blocks.load() < 2000 || seen == 0) && juce::Time::getMillisecondCounter() - start < 60000)
    {
        block.getScript().readVariables (v);
        ++reads;
        std::this_thread::yield();
        if (v.status == 0x90)
        {
            ++seen;
            if (v.data1 != v.data2 || v.a != v.data1 || v.b != 2 * v.data2)
                ++torn;
        }
    }
    stop = true;
    audio.join();
    EXPECT_GT (seen, 0) << "no published copy was read";
    EXPECT_EQ (torn, 0);
}

} // namespace
} // namespace brivota::test
