#pragma once

#include <array>
#include <limits>
#include <vector>

#include "blocks/values/RoutingBlock.h"
#include "values/AudioValueGraph.h"

namespace brivota::test
{

/** Writes one value on its value output at the start of each block, taken in turn from a
    list: a control that changes every block without the test stepping in. */
class ControlSequence : public ConfigurableBlock
{
public:
    ControlSequence() : ConfigurableBlock ("Control Sequence") { setCounts (0, 0, 0, 0, 0, 1); }

    void processPorts (juce::AudioBuffer<float>&, const juce::Array<juce::MidiBuffer*>&,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        if (values.size() > 0 && ! sequence.empty())
            values.getUnchecked (0)->add (sequence[next++ % sequence.size()], 0.0);
    }

    std::vector<double> sequence;
    size_t next = 0;
};

/** A routing block by name, between a control source (value output 0 to "Ctrl", or outputs 0
    and 1 to the gate's two controls), three signal
    sources (each with a MIDI, a value and, apart, an audio output) and recorders: one for MIDI
    and values with three inputs of each, and one audio recorder per audio output. */
class RoutingGraph : public AudioValueGraph
{
protected:
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    using AudioValueGraph::rewire;
    using Midi = RecordingBlock::MidiEvent;
    using Value = RecordingBlock::ValueEvent;

    /** The routing block `name`, wired for its kind. */
    void build (const juce::String& name)
    {
        control = &add (std::make_unique<SourceBlock> (0, 2), controlId);
        for (size_t i = 0; i < sources.size(); ++i)
        {
            sources[i] = &add (std::make_unique<SourceBlock> (1, 1), sourceIds[i]);
            audioSources[i] = &add (std::make_unique<SignalSource>(), audioSourceIds[i]);
            std::fill (audioSources[i]->samples.begin(), audioSources[i]->samples.end(), 0.25f * (float) (i + 1));
            audioRecorders[i] = &add (std::make_unique<RecordingBlock> (1, 0, 0), audioRecorderIds[i]);
        }
        recorder = &add (std::make_unique<RecordingBlock> (0, 3, 3), recorderId);
        recorder->keepWholeMessages (1 << 16, 4096);
        blockId = addByName (name);
        ASSERT_NE (blockId, 0u);
        block = dynamic_cast<RoutingBlock*> (graph.getNodeForId (blockId)->getBlock());
        ASSERT_NE (block, nullptr);
        prepare();
        rewire();
    }

    /** Sets the kind and then the count as the side panel does, waits for the canvas stand-in's
        rebuild and wires the block for its new ports. */
    void configure (int kind, const juce::var& count = {}, const char* countName = nullptr)
    {
        block->setProperty ("SignalType", kind, true);
        if (countName != nullptr)
            block->setProperty (countName, count, true);
        const int expected = countName != nullptr ? RoutingBlock::limitCount (count) : switchedPorts();
        ASSERT_TRUE (pumpUntil ([&] { return block->getAppliedSignalType() == kind && switchedPorts() == expected; }));
        pumpMessages (10);
        rewire();
    }

    /** The ports the block switches between, of its kind: the Selector's inputs, the
        Distributor's outputs, the gate's one output. */
    int switchedPorts() const
    {
        const int kind = block->getAppliedSignalType();
        if (block->getName() == "Selector")
            return kind == value ? block->getNumValueInputPorts() - 1
                 : kind == midi  ? block->getNumMidiInputPorts()
                                 : block->getNumAudioInputPorts();
        return kind == value ? block->getNumValueOutputPorts()
             : kind == midi  ? block->getNumMidiOutputPorts()
                             : block->getNumAudioOutputPorts();
    }

    /** Wires the control to "Ctrl", the sources to the switched inputs and the switched
        outputs to the recorders, as far as the block has of each. */
    void rewire()
    {
        for (auto& c : graph.getConnections())
            if (c.destination.nodeID == blockId || c.source.nodeID == blockId)
                graph.removeConnection (c);

        const int kind = block->getAppliedSignalType();
        // "Ctrl" is value input 0; the gate's two controls are its last two value inputs.
        const int firstControl = isGate() && kind == value ? 1 : 0;
        connect (controlId, value, blockId, value + firstControl);
        if (isGate())
            connect (controlId, value + 1, blockId, value + firstControl + 1);
        const int ins = kind == value ? block->getNumValueInputPorts() - 1
                      : kind == midi  ? block->getNumMidiInputPorts()
                                      : block->getNumAudioInputPorts();
        const int outs = kind == value ? block->getNumValueOutputPorts()
                       : kind == midi  ? block->getNumMidiOutputPorts()
                                       : block->getNumAudioOutputPorts();
        // In Value mode the signal inputs follow "Ctrl" (or, for the gate, come first).
        const int firstValueIn = isGate() ? 0 : 1;
        for (int i = 0; i < juce::jmin (ins, 3); ++i)
        {
            if (kind == value)
                connect (sourceIds[(size_t) i], value, blockId, value + firstValueIn + i);
            else if (kind == midi)
                connect (sourceIds[(size_t) i], midi, blockId, midi + i);
            else
                connect (audioSourceIds[(size_t) i], 0, blockId, i);
        }
        for (int i = 0; i < juce::jmin (outs, 3); ++i)
        {
            if (kind == value)
                connect (blockId, value + i, recorderId, value + i);
            else if (kind == midi)
                connect (blockId, midi + i, recorderId, midi + i);
            else
                connect (blockId, i, audioRecorderIds[(size_t) i], 0);
        }
        settle();
    }

    bool isGate() const { return block->getName() == "Conditional Gate"; }

    /** Renders one block with the control events given (position, value; for the gate's
        second control in `second`) after emptying the recorders. */
    void run (std::vector<std::pair<double, double>> controlEvents = {}, std::vector<std::pair<double, double>> second = {})
    {
        for (auto [p, v] : controlEvents)
            control->nextValues[0].add (v, p);
        for (auto [p, v] : second)
            control->nextValues[1].add (v, p);
        recorder->clearRecords();
        for (auto* r : audioRecorders)
            r->clearRecords();
        render();
    }

    void schedule (size_t source, double position, double v) { sources[source]->nextValues[0].add (v, position); }

    void schedule (size_t source, const juce::MidiMessage& m, int position) { sources[source]->nextMidi.addEvent (m, position); }

    /** The first sample each audio recorder took in the last block. */
    std::array<float, 3> firstSamples() const
    {
        std::array<float, 3> out {};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = audioRecorders[i]->firstSamples.empty() ? -1.0f : audioRecorders[i]->firstSamples.back();
        return out;
    }

    static Midi noteOn (int port, int position, int key, int velocity = 100)
    {
        return { port, position, { 0x90, (juce::uint8) key, (juce::uint8) velocity } };
    }

    static Midi noteOff (int port, int position, int key) { return { port, position, { 0x80, (juce::uint8) key, 0 } }; }

    SourceBlock* control = nullptr;
    std::array<SourceBlock*, 3> sources {};
    std::array<SignalSource*, 3> audioSources {};
    std::array<RecordingBlock*, 3> audioRecorders {};
    RecordingBlock* recorder = nullptr;
    RoutingBlock* block = nullptr;
    NodeID controlId {}, recorderId {}, blockId {};
    std::array<NodeID, 3> sourceIds {}, audioSourceIds {}, audioRecorderIds {};
};

} // namespace brivota::test
