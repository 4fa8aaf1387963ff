#pragma once

#include <gtest/gtest.h>

#include "engine/IOPluginFormat.h"
#include "plugin/TesselAudioProcessor.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** Builds projects inside a processor of the plug-in edition, as its editor would: nodes made
    by the processor's own formats, by description. */
class TesselProjectBuilder
{
public:
    using NodeID = AudioProcessorGraph::NodeID;

    explicit TesselProjectBuilder (TesselAudioProcessor& p) : processor (p) {}

    /** A node of the plug-in edition's I/O list, by name. */
    NodeID addIO (const juce::String& name)
    {
        juce::Array<juce::PluginDescription> list;
        processor.getIOFormat()->appendIODescriptions (list);
        for (auto& d : list)
            if (d.name == name)
                return add (d);
        ADD_FAILURE() << "no I/O node " << name;
        return 0;
    }

    /** A built-in block, by its display name. */
    NodeID addBlock (const juce::String& name)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "Internal";
        return add (d);
    }

    NodeID add (const juce::PluginDescription& d)
    {
        NodeID id = 0;
        processor.getDocument().addPlugin (d, { 100, 100 }, id);
        EXPECT_NE (id, 0u) << d.name;
        return id;
    }

    /** Wires an output channel to an input channel (MIDI is 4096 + port, values 8192 + port). */
    void connect (NodeID source, int sourceChannel, NodeID destination, int destinationChannel)
    {
        AudioProcessorGraph::NodeAndChannel s, d;
        s.nodeID = source;
        s.channel = sourceChannel;
        d.nodeID = destination;
        d.channel = destinationChannel;
        EXPECT_TRUE (processor.getGraph().addConnection (AudioProcessorGraph::Connection (s, d, 0xff00ff00, 0, false, false)))
            << source << ":" << sourceChannel << " -> " << destination << ":" << destinationChannel;
    }

    /** MIDI Input (from host) -> MIDI Transposer Up -> MIDI Output (to host). */
    void buildTransposerProject()
    {
        const auto in = addIO ("MIDI Input (from host)");
        const auto transposer = addBlock ("MIDI Transposer Up");
        const auto out = addIO ("MIDI Output (to host)");
        connect (in, midiChannel, transposer, midiChannel);
        connect (transposer, midiChannel, out, midiChannel);
    }

    /** The host parameters crossed: each (index, value) from the host arrives at the
        parameter output node as (value, index), so a host move of TS<i> to v sets TS<trunc v>
        to i (limited to 1): a move the host sees only when the graph makes it. */
    void buildCrossedParameterProject()
    {
        const auto in = addIO ("Parameters Input (from host)");
        const auto out = addIO ("Parameters Output (to host)");
        connect (in, valueChannel, out, valueChannel + 1);
        connect (in, valueChannel + 1, out, valueChannel);
    }

    static constexpr int midiChannel = 4096;
    static constexpr int valueChannel = 8192;

private:
    TesselAudioProcessor& processor;
};

/** Prepares the processor and waits until its graph is rebuilt and prepared. */
inline void prepareAndSettle (TesselAudioProcessor& p, double rate = 48000.0, int blockSize = 512)
{
    p.prepareToPlay (rate, blockSize);
    EXPECT_TRUE (pumpUntil ([&] { return p.getGraph().getPendingTopologyChanges() == 0 && p.getGraph().isGraphPrepared(); }));
}

} // namespace brivota::test
