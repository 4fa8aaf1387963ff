#pragma once

#include <vector>

#include "blocks/midi_generators/MidiGeneratorBlocks.h"
#include "midi_transform/MidiBlockGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{

/** A generator made by name in a real graph, a source on each input and a recorder keeping
    whole messages on each output. */
class GeneratorGraph : public MidiBlockGraph
{
protected:
    using Bytes = std::vector<juce::uint8>;
    using Messages = std::vector<Bytes>;

    GeneratorGraph() { registerMidiGeneratorBlocks (format); }

    template <typename Block>
    Block& wireGenerator()
    {
        auto& block = dynamic_cast<Block&> (wireBlock (Block::getIdentifier()));
        for (auto* o : outputs)
            o->keepWholeMessages();
        return block;
    }

    /** What reached output `output` in the last rendered block, whole, in order. */
    Messages collected (int output = 0, std::vector<int>* positions = nullptr) const
    {
        Messages sent;
        for (const auto& m : outputs[(size_t) output]->wholeMessages)
        {
            sent.push_back (outputs[(size_t) output]->bytesOf (m));
            if (positions != nullptr)
                positions->push_back (m.position);
        }
        return sent;
    }

    /** Renders one block; the messages that left output 0. */
    Messages renderAndCollect (std::vector<int>* positions = nullptr)
    {
        renderOnce();
        return collected (0, positions);
    }

    /** Allocations while rendering `blocks` blocks, the recorders emptied before each; before
        each block, `between` runs outside the count. */
    template <typename Between>
    int allocationsWhileRendering (int blocks, Between&& between)
    {
        int allocations = 0;
        for (int i = 0; i < blocks; ++i)
        {
            between (i);
            for (auto* o : outputs)
                o->clearRecords();
            ScopedAllocationCounter counter;
            render();
            allocations += counter.getCount();
        }
        return allocations;
    }

    int allocationsWhileRendering (int blocks) { return allocationsWhileRendering (blocks, [] (int) {}); }

    /** One trigger, a note, on the next block. */
    void trigger() { send ({ { 10, { 0x90, 60, 100 } } }); }
};

} // namespace brivota::test
