#pragma once

#include <initializer_list>
#include <stdexcept>
#include <vector>
#include <gtest/gtest.h>

#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"
#include "framework/InternalPluginFormat.h"
#include "framework/MidiBufferTools.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{

/** A graph whose blocks are created by display name, as a project creates them.

    wireBlock builds the usual bench around one block: a source on every MIDI input of the
    block and a recorder on every MIDI output, all in a real, prepared graph. */
class MidiBlockGraph : public GraphFixture
{
protected:
    using Recorded = std::vector<RecordingBlock::MidiEvent>;

    static constexpr int midiChannel = InternalPlugin::midiPort;

    MidiBlockGraph() { registerMidiTransformBlocks (format); }

    NodeID addByName (const juce::String& name)
    {
        auto instance = createByName (format, name);
        return instance != nullptr ? graph.addNode (std::move (instance))->nodeID : NodeID();
    }

    /** Creates the block by name between its sources and recorders and prepares the graph.
        Returns the block; sources[i] feeds input i, outputs[k] records output k. */
    InternalPlugin& wireBlock (const juce::String& name, int blockSize = 512)
    {
        blockNode = addByName (name);
        auto* node = graph.getNodeForId (blockNode);
        auto* block = node != nullptr ? dynamic_cast<InternalPlugin*> (node->getProcessor()) : nullptr;
        if (block == nullptr)
            throw std::runtime_error (("no block named " + name).toStdString());

        for (int i = 0; i < block->getNumMidiInputPorts(); ++i)
        {
            NodeID s;
            sources.push_back (&add (std::make_unique<SourceBlock> (1, 0), s));
            connect (s, midiChannel, blockNode, midiChannel + i);
        }

        for (int k = 0; k < block->getNumMidiOutputPorts(); ++k)
        {
            NodeID r;
            outputs.push_back (&add (std::make_unique<RecordingBlock> (0, 1, 0), r));
            connect (blockNode, midiChannel + k, r, midiChannel);
        }

        prepare (blockSize);
        return *block;
    }

    /** Schedules raw messages on source `input` for the next rendered block, byte for byte (even
        those that juce::MidiBuffer::addEvent would drop or trim). */
    void send (const std::vector<std::pair<int, std::vector<juce::uint8>>>& positionedBytes, int input = 0)
    {
        MidiBufferTools::OrderedInserter scheduled (sources[(size_t) input]->nextMidi);
        for (const auto& [position, bytes] : positionedBytes)
            scheduled.add (bytes.data(), (int) bytes.size(), position);
    }

    /** Renders one block after clearing what the recorders held. */
    void renderOnce (int numSamples = 512)
    {
        for (auto* r : outputs)
            r->clearRecords();
        render (numSamples);
    }

    const Recorded& recorded (int output) const { return outputs[(size_t) output]->midiEvents; }

    /** The block of a node made by addByName or wireBlock. */
    template <typename Block>
    Block& blockOf (NodeID id)
    {
        auto* node = graph.getNodeForId (id);
        auto* block = node != nullptr ? dynamic_cast<Block*> (node->getProcessor()) : nullptr;
        if (block == nullptr)
            throw std::runtime_error ("no block of that class");
        return *block;
    }

    /** A source that sends eight notes on channel 1, one every 60 samples, in every block. */
    SourceBlock& addNoteSource (NodeID& id)
    {
        auto& source = add (std::make_unique<SourceBlock> (1, 0), id);
        for (int i = 0; i < 8; ++i)
            source.nextMidi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), i * 60);
        source.keepScheduled = true;
        return source;
    }

    /** Note-ons on channel 1 with velocity 100, as (position, note). */
    static juce::MidiBuffer notes (std::initializer_list<std::pair<int, int>> events)
    {
        juce::MidiBuffer b;
        for (auto [position, note] : events)
            b.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
        return b;
    }

    /** One of those notes as a recorder stores it. */
    static RecordingBlock::MidiEvent note (int port, int position, int n) { return { port, position, { 0x90, (juce::uint8) n, 100 } }; }

    /** An event as a recorder stores it (port 0, at most three bytes kept). */
    static RecordingBlock::MidiEvent at (int position, juce::uint8 status, juce::uint8 data1 = 0, juce::uint8 data2 = 0)
    {
        return { 0, position, { status, data1, data2 } };
    }

    InternalPluginFormat format { nullptr };
    NodeID blockNode;
    std::vector<SourceBlock*> sources;
    std::vector<RecordingBlock*> outputs;
};

} // namespace brivota::test
