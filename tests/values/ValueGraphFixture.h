#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "blocks/values/SendReceive.h"
#include "blocks/values/ValueBlocks.h"
#include "engine/AudioGraphIOProcessor.h"
#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"
#include "framework/CustomActions.h"
#include "framework/InternalPluginFormat.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** Answers a block's port messages as its component on the canvas does: "refreshPorts" runs
    the ports handler with the stored text, "postRefreshPorts" runs what the canvas does once
    the ports are final (here: the fixture's topology change and pairing). */
class BlockComponentStandIn : public juce::ActionListener
{
public:
    BlockComponentStandIn (InternalPlugin& b, std::function<void()> afterPortsChanged)
        : block (b), onPortsChanged (std::move (afterPortsChanged))
    {
        block.customActions->addActionListener (this);
    }

    ~BlockComponentStandIn() override { block.customActions->removeActionListener (this); }

    void actionListenerCallback (const juce::String& message) override
    {
        auto& actions = *block.customActions;
        if (message == "refreshPorts")
        {
            ++refreshes;
            bool pending = false;
            const auto text = actions.takePortsText (pending);
            if (actions.portsHandler)
                results.add (actions.portsHandler (text));
        }
        else if (message == "postRefreshPorts")
        {
            ++postRefreshes;
            if (onPortsChanged)
                onPortsChanged();
        }
    }

    InternalPlugin& block;
    std::function<void()> onPortsChanged;
    int refreshes = 0, postRefreshes = 0;
    juce::StringArray results;
};

/** Writes the same signal on each of its three outputs every block: MIDI events, value events
    and audio samples (channel 0), all reserved up front. */
class SignalSource : public ConfigurableBlock
{
public:
    SignalSource()
        : ConfigurableBlock ("Signal Source", BusesProperties().withOutput ("Out", juce::AudioChannelSet::mono(), true))
    {
        setCounts (0, 0, 0, 1, 1, 1);
        midiEvents.ensureSize (1024);
        valueEvents.ensureStorageAllocated (64);
        samples.resize (4096, 0.0f);
    }

    void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                       const juce::Array<ValueEventBuffer*>& values) override
    {
        const int n = audio.getNumSamples();
        if (midi.size() > 0)
            midi.getUnchecked (0)->addEvents (midiEvents, 0, n, 0);
        if (values.size() > 0)
            for (int i = 0; i < valueEvents.getNumEvents(); ++i)
                values.getUnchecked (0)->add (valueEvents.getValueAt (i), valueEvents.getPosition (i));
        if (audio.getNumChannels() > 0)
            audio.copyFrom (0, 0, samples.data(), n);
    }

    juce::MidiBuffer midiEvents;
    ValueEventBuffer valueEvents;
    std::vector<float> samples;
};

/** The names of the rows a block shows in the side panel, in order. */
inline juce::StringArray propertyRowNames (InternalPlugin& block)
{
    juce::Array<juce::PropertyComponent*> rows;
    block.getPropertyComponents (rows, nullptr);
    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    for (auto* row : rows)
        delete row;
    return names;
}

/** A graph of value-layer blocks created by name, with stand-ins for the components of the
    blocks that rebuild their ports. */
class ValueGraph : public GraphFixture
{
protected:
    using IO = AudioGraphIOProcessor;
    static constexpr int midi = 4096, value = 8192;

    ValueGraph()
    {
        registerValueBlocks (format);
        graph.setPlayConfigDetails (2, 2, 48000.0, 512);
    }

    std::unique_ptr<juce::AudioPluginInstance> createByName (const juce::String& name)
    {
        return test::createByName (format, name);
    }

    /** Adds a block made by the factory; blocks with custom actions get a component stand-in. */
    NodeID addByName (const juce::String& name, const juce::String& label = {})
    {
        auto instance = createByName (name);
        if (instance == nullptr)
            return 0;

        auto node = graph.addNode (std::move (instance));
        if (label.isNotEmpty())
            node->setProperty ("displayName", label, false);

        if (auto* block = node->getBlock(); block != nullptr && block->customActions != nullptr)
            standIns.add (new BlockComponentStandIn (*block, [this] { portsChanged(); }));

        // A new Send or Receive is paired at once, as the canvas does with a new block.
        if (dynamic_cast<TeleportBlock*> (node->getBlock()) != nullptr)
            pairSendReceive();
        return node->nodeID;
    }

    template <typename Block>
    Block& blockOf (NodeID id)
    {
        auto* block = dynamic_cast<Block*> (graph.getNodeForId (id)->getBlock());
        EXPECT_NE (block, nullptr);
        return *block;
    }

    BlockComponentStandIn& standInOf (NodeID id)
    {
        auto* block = graph.getNodeForId (id)->getBlock();
        for (auto* s : standIns)
            if (&s->block == block)
                return *s;
        ADD_FAILURE() << "no stand-in";
        return *standIns.getFirst();
    }

    /** A wire whose end on a Send or Receive takes the kind of the other end. */
    void connectMutable (NodeID s, int a, NodeID d, int b)
    {
        ASSERT_TRUE (graph.addConnection (makeWire (s, a, d, b, true)));
    }

    /** What the canvas does after a block's ports changed: topology, then pairing. */
    void portsChanged()
    {
        graph.topologyChanged();
        pairSendReceive();
    }

    /** Stands in for the structure editor's pairing: hidden links from every Send to every
        Receive of the same label and kind. */
    void pairSendReceive()
    {
        for (auto& c : graph.getConnections())
            if (c.hidden)
                graph.removeConnection (c);

        for (auto* s : graph.getNodes())
        {
            auto* send = dynamic_cast<Send*> (s->getBlock());
            if (send == nullptr)
                continue;

            for (auto* r : graph.getNodes())
            {
                auto* receive = dynamic_cast<Receive*> (r->getBlock());
                if (receive == nullptr || send->getProperty ("SignalType", {}).toString() != receive->getProperty ("SignalType", {}).toString()
                    || s->getProperty ("displayName", {}).toString() != r->getProperty ("displayName", {}).toString())
                    continue;

                const int channel = send->getSignalType();
                const int kind = channel == midi || channel == value ? channel : 0;
                auto wire = makeWire (s->nodeID, kind, r->nodeID, kind);
                wire.hidden = true;
                graph.addConnection (wire);
            }
        }
    }

    /** Delivers every posted notice and rebuild, until the graph renders its latest topology. */
    void settle()
    {
        pumpMessages (20);
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    }

    std::vector<AudioProcessorGraph::Connection> hiddenConnections() const
    {
        std::vector<AudioProcessorGraph::Connection> result;
        for (auto& c : graph.getConnections())
            if (c.hidden)
                result.push_back (c);
        return result;
    }

    /** Empties the graph; the stand-ins go first, they hold on to their blocks. */
    void clearGraph()
    {
        standIns.clear();
        graph.clear();
    }

    InternalPluginFormat format { nullptr };
    juce::OwnedArray<BlockComponentStandIn> standIns;
};

} // namespace brivota::test
