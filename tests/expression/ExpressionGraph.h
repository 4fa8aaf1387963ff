#pragma once

#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

#include "blocks/expression/Expression.h"
#include "blocks/expression/ExpressionBlocks.h"
#include "blocks/expression/MIDIExpression.h"
#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/Script.h"
#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"
#include "framework/InternalPluginFormat.h"
#include "framework/MidiBufferTools.h"

namespace brivota::test
{

/** Writes scheduled value events on each of its value outputs in the next processed block. */
class ValueSource : public ConfigurableBlock
{
public:
    explicit ValueSource (int numOutputs) : ConfigurableBlock ("Value Source"), next ((size_t) numOutputs)
    {
        setCounts (0, 0, 0, 0, 0, numOutputs);
        for (auto& v : next)
            v.ensureStorageAllocated (64);
    }

    void processPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        for (int k = 0; k < juce::jmin ((int) next.size(), values.size()); ++k)
        {
            for (int e = 0; e < next[(size_t) k].getNumEvents(); ++e)
                values.getUnchecked (k)->add (next[(size_t) k].getValueAt (e), next[(size_t) k].getPosition (e));
            if (! keepScheduled)
                next[(size_t) k].clear();
        }
    }

    std::vector<ValueEventBuffer> next;
    bool keepScheduled = false;
};

/** The expression blocks, made by display name as a project makes them, in a real graph: a
    value source on every value input, a recorder on every output. */
class ExpressionGraph : public GraphFixture
{
protected:
    static constexpr int valueChannel = InternalPlugin::valuePort;
    static constexpr int midiChannel = InternalPlugin::midiPort;

    ExpressionGraph() { registerExpressionBlocks (format); }

    template <typename Block>
    Block& addBlock (const juce::String& name)
    {
        auto instance = createByName (format, name);
        auto* block = dynamic_cast<Block*> (instance.get());
        if (block == nullptr)
            throw std::runtime_error (("no block named " + name).toStdString());
        blockNode = graph.addNode (std::move (instance))->nodeID;
        return *block;
    }

    /** A value block made by name with a value source on each of its value inputs and a
        recorder for its value output 0 (wired when asked). */
    template <typename Block>
    Block& addValueBlock (const juce::String& name, bool connectOutput)
    {
        auto& block = addBlock<Block> (name);
        NodeID s;
        values = &add (std::make_unique<ValueSource> (Block::numValueInputs), s);
        sourceNode = s;
        for (int k = 0; k < Block::numValueInputs; ++k)
            connect (s, valueChannel + k, blockNode, valueChannel + k);
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, 1), recorderNode);
        if (connectOutput)
            connect (blockNode, valueChannel, recorderNode, valueChannel);
        return block;
    }

    /** An Expression with sources on Trig and In1 ... In8 (values[0] ... values[8]) and a
        recorder on Out; prepared. */
    Expression& wireExpression (bool connectOutput = true)
    {
        auto& block = addValueBlock<Expression> ("Expression", connectOutput);
        prepare (512);
        return block;
    }

    /** A MIDI Expression with a MIDI source on its input and recorders on its eight outputs,
        of which those in the mask are wired; prepared. */
    MIDIExpression& wireMidiExpression (juce::uint32 wiredOutputs = 0xFF)
    {
        auto& block = addBlock<MIDIExpression> ("MIDI Expression");
        NodeID s;
        midiSource = &add (std::make_unique<SourceBlock> (1, 0), s);
        connect (s, midiChannel, blockNode, midiChannel);
        for (int k = 0; k < MIDIExpression::numOutputs; ++k)
        {
            NodeID r;
            midiOutputs.push_back (&add (std::make_unique<RecordingBlock> (0, 1, 0), r));
            midiOutputs.back()->keepWholeMessages (1 << 16, 4096);
            if ((wiredOutputs >> k) & 1u)
                connect (blockNode, midiChannel + k, r, midiChannel);
        }
        prepare (512);
        return block;
    }

    /** A MIDI Script between a MIDI source and a recorder (output 0 of midiOutputs); prepared. */
    MIDIScript& wireMidiScript (int blockSize = 512)
    {
        auto& block = addBlock<MIDIScript> ("MIDI Script");
        NodeID s, r;
        midiSource = &add (std::make_unique<SourceBlock> (1, 0), s);
        connect (s, midiChannel, blockNode, midiChannel);
        midiOutputs.push_back (&add (std::make_unique<RecordingBlock> (0, 1, 0), r));
        midiOutputs.back()->keepWholeMessages (1 << 20, 4096);
        connect (blockNode, midiChannel, r, midiChannel);
        prepare (blockSize);
        return block;
    }

    /** A Script with sources on Trig and In1 ... In8, a recorder on "ValueOut" (recorder) and
        one on "MIDIOut" (output 0 of midiOutputs); prepared. */
    Script& wireScript (bool connectOutput = true)
    {
        auto& block = addValueBlock<Script> ("Script", connectOutput);
        NodeID r;
        midiOutputs.push_back (&add (std::make_unique<RecordingBlock> (0, 1, 0), r));
        midiOutputs.back()->keepWholeMessages (1 << 16, 4096);
        connect (blockNode, midiChannel, r, midiChannel);
        prepare (512);
        if (connectOutput)
        {
            // The wire on "ValueOut" asked for one result: taken here.
            pumpUntil ([&] { return block.getPendingRecalculations() == 1; });
            renderOnce();
        }
        return block;
    }

    /** Schedules value events on input k (0 is Trig) for the next block. */
    void schedule (int input, std::initializer_list<std::pair<double, double>> positionedValues)
    {
        for (auto [position, value] : positionedValues)
            values->next[(size_t) input].add (value, position);
    }

    /** Schedules raw MIDI messages for the next block. */
    void sendMidi (std::initializer_list<std::pair<int, std::vector<juce::uint8>>> positionedBytes)
    {
        MidiBufferTools::OrderedInserter scheduled (midiSource->nextMidi);
        for (const auto& [position, bytes] : positionedBytes)
            scheduled.add (bytes.data(), (int) bytes.size(), position);
    }

    /** Renders one block after clearing what the recorders held. */
    void renderOnce (int numSamples = 512)
    {
        if (recorder != nullptr)
            recorder->clearRecords();
        for (auto* r : midiOutputs)
            r->clearRecords();
        render (numSamples);
    }

    /** The (position, value) pairs recorded on Out in the last block. */
    std::vector<std::pair<double, double>> results() const
    {
        std::vector<std::pair<double, double>> r;
        for (auto& e : recorder->valueEvents)
            r.emplace_back (e.position, e.value);
        return r;
    }

    /** The values recorded on Out in the last block. */
    std::vector<double> resultValues() const
    {
        std::vector<double> r;
        for (auto& e : recorder->valueEvents)
            r.push_back (e.value);
        return r;
    }

    /** Every whole message recorded on MIDI output k in the last block, with its position. */
    std::vector<std::pair<int, std::vector<juce::uint8>>> messagesOf (int k) const
    {
        std::vector<std::pair<int, std::vector<juce::uint8>>> r;
        for (auto& m : midiOutputs[(size_t) k]->wholeMessages)
            r.emplace_back (m.position, midiOutputs[(size_t) k]->bytesOf (m));
        return r;
    }

    InternalPluginFormat format { nullptr };
    NodeID blockNode, sourceNode, recorderNode;
    ValueSource* values = nullptr;
    RecordingBlock* recorder = nullptr;
    SourceBlock* midiSource = nullptr;
    std::vector<RecordingBlock*> midiOutputs;
};

} // namespace brivota::test
