// Times the routing blocks under dense MIDI (64-sample blocks at 48 kHz, 512 events on every
// MIDI input per block) as the graph hands them their ports, the control moving every block so
// that each block ends the notes of the path it leaves: the Selector with 16 MIDI inputs, the
// Distributor with 16 MIDI outputs and the Conditional Gate in MIDI mode opening and closing.
// Target: each below 3 % of the block's time.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "blocks/values/Distributor.h"
#include "blocks/values/Gate.h"
#include "blocks/values/Selector.h"
#include "framework/MidiBufferTools.h"

namespace
{
using namespace brivota;

constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;
constexpr int eventsPerBlock = 512;

enum class Case { selector, distributor, gate };

// Both the registration and the printed rows go through this list, so a case missing here is
// neither run nor reported.
const Case cases[] = { Case::selector, Case::distributor, Case::gate };

const char* nameOf (Case c)
{
    switch (c)
    {
        case Case::selector:    return "Selector, 16 MIDI inputs";
        case Case::distributor: return "Distributor, 16 MIDI outputs";
        // Stands for the gate, so a further enumerator would be given the gate's name unless it
        // gets a case of its own.
        default:                return "Conditional Gate, MIDI";
    }
}

// Used to register a case and again to find its time, so the two cannot drift apart.
std::string benchmarkName (Case c) { return std::string ("routing/") + nameOf (c); }

// Owns one routing block with its port buffers and plays the graph's part for it: the constructor
// sets up the block and one dense block of input, and processBlock() refills the ports, moves the
// control and runs the block.
class RoutingFeed
{
public:
    explicit RoutingFeed (Case c) : which (c)
    {
        if (c == Case::selector)
            block = std::make_unique<Selector>();
        else if (c == Case::distributor)
            block = std::make_unique<Distributor>();
        else
            block = std::make_unique<Gate>();

        // The properties are set before rebuildPorts(), and the port counts are read only after
        // it, when the buffers are made.
        block->setProperty ("SignalType", (int) InternalPlugin::midiPort, true);
        if (c == Case::selector)
        {
            block->setProperty ("Inputs", 16, true);
            // The cast relies on the branch above having created this very type for the same case.
            static_cast<Selector&> (*block).rebuildPorts();
        }
        else if (c == Case::distributor)
        {
            block->setProperty ("Outputs", 16, true);
            static_cast<Distributor&> (*block).rebuildPorts();
        }
        else
        {
            static_cast<Gate&> (*block).rebuildPorts();
        }
        block->prepareToPlay (sampleRate, blockSize);

        MidiBufferTools::OrderedInserter notes (input);
        for (int i = 0; i < eventsPerBlock; ++i)
        {
            // Each note off ends the note on sent 64 pairs earlier. Pair 0 starts note 0 on
            // channel 1, and pair 64, also on channel 1, ends it with (64 + 64) % 128 = 0. The 64
            // notes begun in pairs 192 to 255 are still held when the block ends, so there are
            // notes to end when the control moves.
            const int pair = i / 2;
            const auto message = i % 2 == 0 ? juce::MidiMessage::noteOn (pair % 16 + 1, pair % 128, (juce::uint8) 100)
                                             : juce::MidiMessage::noteOff (pair % 16 + 1, (pair + 64) % 128);
            notes.add (message.getRawData(), message.getRawDataSize(), i * blockSize / eventsPerBlock);
        }

        // Inputs and outputs share buffers by index, so the larger of the two counts is enough.
        const int midiPorts = juce::jmax (block->getNumMidiInputPorts(), block->getNumMidiOutputPorts());
        for (int i = 0; i < midiPorts; ++i)
        {
            MidiBufferTools::reserve (*ports.add (new juce::MidiBuffer()));
            // ports owns the buffers, and midi is the list of plain pointers handed to the block.
            // The buffers are separate heap objects, so the pointers hold while the array grows.
            midi.add (ports.getLast());
        }
        for (int i = 0; i < block->getNumValueInputPorts(); ++i)
        {
            valuePorts.add (new ValueEventBuffer())->ensureStorageAllocated (ValueEventBuffer::reservedEvents);
            values.add (valuePorts.getLast());
        }
    }

    /** One processing block, as a render operation hands it over: every input dense, the
        outputs empty, the control on the first sample. */
    void processBlock() noexcept
    {
        const int inputs = block->getNumMidiInputPorts();
        for (int i = 0; i < ports.size(); ++i)
            if (i < inputs)
                MidiBufferTools::copy (*ports[i], input);
            else
                ports[i]->clear();

        // Counted up before use, so the gate gets 1, 0, 1, 0 and the other two get 2, 3 and so on
        // to 16, then 1. No two blocks in a row have the same control value.
        ++step;
        // clearQuick() keeps the storage, so adding the control event need not allocate.
        for (auto* v : values)
            v->clearQuick();
        if (which == Case::gate)
            values[0]->add ((double) (step % 2), 0.0);
        else
            values[0]->add ((double) (1 + step % 16), 0.0);

        block->processPorts (audio, midi, values);
    }

    // 32 blocks take the selector and the distributor through all 16 positions twice, and the gate
    // through 16 openings and closings.
    void warmUp() noexcept
    {
        for (int i = 0; i < 32; ++i)
            processBlock();
    }

private:
    Case which;
    std::unique_ptr<RoutingBlock> block;
    juce::MidiBuffer input;
    juce::OwnedArray<juce::MidiBuffer> ports;
    juce::Array<juce::MidiBuffer*> midi;
    juce::OwnedArray<ValueEventBuffer> valuePorts;
    juce::Array<ValueEventBuffer*> values;
    juce::AudioBuffer<float> audio { 1, blockSize };
    int step = 0;
};

void run (benchmark::State& state, Case c)
{
    RoutingFeed feed (c);
    feed.warmUp();
    // The counter is not tied to this feed, so it is compared with its value after the warm-up
    // rather than with zero.
    const auto dropped = MidiBufferTools::getNumDroppedEvents();
    for (auto _ : state)
        feed.processBlock();

    if (MidiBufferTools::getNumDroppedEvents() != dropped)
        state.SkipWithError ("messages were dropped");
}

void registerCases()
{
    for (auto c : cases)
        benchmark::RegisterBenchmark (benchmarkName (c).c_str(), run, c)->Unit (benchmark::kMicrosecond);
}

void printBudget (const brivota::bench::Times& times)
{
    // Each row pairs the name the time is filed under with the label to print.
    std::vector<std::pair<std::string, std::string>> rows;
    for (auto c : cases)
        rows.emplace_back (benchmarkName (c), nameOf (c));
    brivota::bench::printBudgetRows (times, "Routing: " + std::to_string (eventsPerBlock) + " MIDI events on every input per ",
                                     rows, blockSize, sampleRate, 3);
}

const bool added = brivota::bench::addSection ({ registerCases, printBudget });
} // namespace
