// Times the script blocks at 48 kHz with 64-sample blocks: the MIDI Script forwarding 64
// messages per block with send(raw, rawSize) (one of them a 256-byte SysEx) against a plain C++
// forwarder, and the Script block with a scalar formula on 64 triggers against the same formula
// in plain C++ (per event, and their ratio). Allocations in steady state are counted.

#include <benchmark/benchmark.h>
#include <iomanip>
#include <iostream>

#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/Script.h"
#include "framework/MidiBufferTools.h"
#include "BenchSupport.h"
#include "ValueBlockFeed.h"
#include "support/AllocationCounter.h"

namespace
{
using namespace brivota;
using namespace brivota::bench;

const char* const midiScriptCase = "script/MIDI Script send(raw, rawSize), 64 messages";
const char* const forwarderCase = "script/plain C++ forwarder, 64 messages";
const char* const scriptCase = "script/Script, 64 triggers";
const char* const plainCase = "script/plain C++, 64 triggers";

// -1 means that the case has not run.
int allocationsMidiScript = -1, allocationsScript = -1;

/** 63 note messages and one 256-byte SysEx per block, each at its own position. */
juce::MidiBuffer messagesOfOneBlock()
{
    juce::MidiBuffer messages;
    for (int i = 0; i < 63; ++i)
    {
        // The channel is in the low four bits of the status: i = 17 gives status 0x91 and note 53.
        // The notes take positions 0 to 62, which leaves 63 for the SysEx.
        const juce::uint8 note[] = { (juce::uint8) (0x90 | (i % 16)), (juce::uint8) (36 + i), 100 };
        messages.addEvent (note, 3, i);
    }
    juce::uint8 sysEx[256] = { 0xF0 };
    // The mask keeps the inner bytes below 0x80, since a higher one would be a status byte inside
    // the SysEx. At i = 128 the value starts again from 0.
    for (int i = 1; i < 255; ++i)
        sysEx[i] = (juce::uint8) (i & 0x7F);
    sysEx[255] = 0xF7;
    messages.addEvent (sysEx, 256, 63);
    return messages;
}

/** Copies every message of its input to its output, as the script does. */
class PlainForwarder : public MidiTransformBlock
{
public:
    PlainForwarder() : MidiTransformBlock ("Plain Forwarder", 1, { "In" }, { "Out" }, { "In" }, { "Out" })
    {
        numMidiInputPorts = numMidiOutputPorts = 1;
    }

protected:
    void processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int) override
    {
        forEachStagedEvent (midi, [] (MidiBufferTools::OrderedInserter& out, const juce::MidiMessageMetadata& meta, const auto&)
        {
            // The bytes are passed on with their own length, so the 256-byte SysEx goes through by
            // the same path as the three-byte notes.
            out.add (meta.data, meta.numBytes, meta.samplePosition);
        });
    }
};

// Runs either MIDI block through the same steps so that their times can be compared: warm-up,
// allocation count over 100 blocks, then the timed loop with a check on the number of messages.
// The count is returned through allocations.
template <typename Block>
void runMidiBlock (benchmark::State& state, Block& block, int* allocations)
{
    block.prepareToPlay (sampleRate, blockSize);
    const auto messages = messagesOfOneBlock();
    juce::MidiBuffer port;
    MidiBufferTools::reserve (port);
    juce::Array<juce::MidiBuffer*> midi { &port };
    juce::AudioBuffer<float> audio (0, blockSize);
    juce::int64 sent = 0;
    const auto processBlock = [&]
    {
        // The single port is both input and output, so the messages are copied in anew for every
        // block. This copy is timed for the script and the plain forwarder alike, and so is part
        // of both sides of their ratio.
        MidiBufferTools::copy (port, messages);
        block.processMidiPorts (audio, midi);
        sent += port.getNumEvents();
    };
    // Lets buffers reach their working size first, so that the count below shows the steady state.
    for (int i = 0; i < 10; ++i)
        processBlock();
    {
        // The counter lives only in this scope and is gone before the timed loop starts.
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            processBlock();
        *allocations = counter.getCount();
    }
    // The 110 blocks run so far have already added to the sum (7,040 messages if all were
    // forwarded), which would spoil the check below.
    sent = 0;

    for (auto _ : state)
        processBlock();

    // 63 notes and one SysEx make 64 messages per iteration. The sum covers the whole timed loop,
    // so a loss in any one block shows.
    if (sent != (juce::int64) state.iterations() * 64)
        state.SkipWithError ("a message was not forwarded");
}

void runMidiScript (benchmark::State& state)
{
    // Declared before the block, which is given a pointer to it, so the store is destroyed after
    // the block.
    GlobalVariableStore store;
    MIDIScript block (&store);
    if (! block.setScriptText ("send(raw, rawSize)"))
        state.SkipWithError ("the script does not compile");
    runMidiBlock (state, block, &allocationsMidiScript);
}

void runForwarder (benchmark::State& state)
{
    PlainForwarder block;
    // The forwarder's allocations are not reported, but runMidiBlock() needs somewhere to write
    // them.
    int ignored = 0;
    runMidiBlock (state, block, &ignored);
}

void runScript (benchmark::State& state)
{
    GlobalVariableStore store;
    Script block (&store);
    if (! block.setScriptText (formulaText))
        state.SkipWithError ("the formula does not compile");
    {
        // This feed serves only the allocation count and ends with its scope; runValueBlock() then
        // times the same block, already warmed up.
        ValueFeed feed (block);
        for (int i = 0; i < 10; ++i)
            feed.processBlock();
        test::ScopedAllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            feed.processBlock();
        allocationsScript = counter.getCount();
    }
    runValueBlock (state, block);
}

// Goes through the same driver as the Script block, so the ratio printed later compares like with
// like.
void runPlain (benchmark::State& state)
{
    PlainFormula block;
    runValueBlock (state, block);
}

void registerCases()
{
    using Case = std::pair<const char*, void (*) (benchmark::State&)>;
    for (auto [name, run] : { Case { midiScriptCase, runMidiScript }, Case { forwarderCase, runForwarder },
                              Case { scriptCase, runScript }, Case { plainCase, runPlain } })
        benchmark::RegisterBenchmark (name, run)->Unit (benchmark::kMicrosecond);
}

void printBudget (const Times& times)
{
    // Gives -1 for a case without a time, for instance one left out by a filter, which the
    // comparisons with 0 below rely on.
    const auto find = [&] (const char* name) { auto i = times.find (name); return i == times.end() ? -1.0 : i->second; };
    const double midiScript = find (midiScriptCase), forwarder = find (forwarderCase), script = find (scriptCase), plain = find (plainCase);
    // The plain C++ cases serve only as a comparison, so nothing is printed when they ran alone.
    if (midiScript < 0 && script < 0)
        return;

    // 64 samples at 48 kHz last 1333.33 us, so a block time of 40 us is 3 % of the budget.
    const double budget = blockBudget (blockSize, sampleRate);
    std::cout << "\nScript blocks: 64 messages or triggers per " << blockSize << "-sample block at 48 kHz, budget "
              << std::fixed << std::setprecision (2) << budget << " us per block\n";
    if (midiScript >= 0)
    {
        std::cout << "MIDI Script send(raw, rawSize): " << midiScript << " us per block, " << 100.0 * midiScript / budget
                  << " % budget (target below 3 %); allocations in 100 blocks: " << allocationsMidiScript << "\n";
        // Rules out a missing forwarder (-1) as well as a division by zero.
        if (forwarder > 0)
            std::cout << "  plain C++ forwarder: " << forwarder << " us per block; MIDI Script / forwarder: "
                      << midiScript / forwarder << "\n";
    }
    if (script >= 0)
    {
        // Times 1000 turns microseconds into nanoseconds: 6.4 us for 64 triggers is 100 ns per
        // event.
        std::cout << "Script, scalar formula: " << script << " us per block, " << 1000.0 * script / triggersPerBlock
                  << " ns per event; allocations in 100 blocks: " << allocationsScript << "\n";
        // Both cases handle the same number of triggers, so the ratio of the block times is also
        // the ratio per event.
        if (plain > 0)
            std::cout << "  plain C++: " << 1000.0 * plain / triggersPerBlock << " ns per event; Script / plain C++ per event: "
                      << script / plain << " (target within 3)\n";
    }
}

const bool added = addSection ({ registerCases, printBudget });
} // namespace
