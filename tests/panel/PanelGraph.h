#pragma once

#include <vector>
#include <gtest/gtest.h>

#include "blocks/panel/PanelBlocks.h"
#include "blocks/panel/PanelSlider.h"
#include "engine/GraphFixture.h"
#include "engine/RenderTestBlocks.h"
#include "framework/GlobalTimer.h"
#include "framework/InternalPluginFormat.h"
#include "framework/SafeXml.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** A real graph around a panel block made by name: a source of value events wired into its
    value input, a recorder on its value output, rendered block by block on this thread. */
class PanelGraph : public GraphFixture
{
protected:
    using GlobalTimer = InternalPlugin::CustomActions::GlobalTimer;
    static constexpr int value = AudioProcessorGraph::valueChannelBase;
    static constexpr int blockSize = 64;

    PanelGraph() { registerPanelBlocks (format); }

    /** source --> block --> recorder, prepared for blocks of blockSize. */
    template <typename Block>
    Block& build (const juce::String& name)
    {
        auto& typed = buildWithoutOutput<Block> (name);
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, 1), recorderId);
        connect (blockId, value, recorderId, value);
        settle();
        // The new wire on the output has its current value: taken, out of the way.
        EXPECT_EQ (renderBlock(), (std::vector<std::pair<double, double>> { { 0.0, 0.0 } }));
        return typed;
    }

    /** source --> block, for a block without outputs; prepared for blocks of blockSize. */
    template <typename Block>
    Block& buildWithoutOutput (const juce::String& name)
    {
        auto instance = createByName (format, name);
        auto* typed = dynamic_cast<Block*> (instance.get());
        EXPECT_NE (typed, nullptr) << name;
        blockId = graph.addNode (std::move (instance))->nodeID;
        source = &add (std::make_unique<SourceBlock> (0, 1), sourceId);
        connect (sourceId, value, blockId, value);
        prepare (blockSize);
        settle();
        return *typed;
    }

    /** Delivers the graph's port notices and rebuilds. */
    void settle()
    {
        pumpMessages (10);
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
    }

    /** Value events the source sends in the next block, at the positions given. */
    void feed (std::initializer_list<std::pair<double, double>> positionsAndValues)
    {
        for (auto [position, v] : positionsAndValues)
            source->nextValues[0].add (v, position);
    }

    /** Renders one block; what the recorder got in it as (position, value). */
    std::vector<std::pair<double, double>> renderBlock (int numSamples = blockSize)
    {
        std::vector<std::pair<double, double>> events;
        if (recorder == nullptr)
        {
            render (numSamples);
            return events;
        }
        recorder->clearRecords();
        render (numSamples);
        for (auto& e : recorder->valueEvents)
            events.emplace_back (e.position, e.value);
        return events;
    }

    /** A fresh block's state, as its tag and its properties' names and values in stored order;
        an empty tag when the state is not readable. */
    struct StoredState { juce::String tag; juce::StringArray names, values; };
    StoredState freshState (const juce::String& name)
    {
        auto fresh = createByName (format, name);
        juce::MemoryBlock data;
        fresh->getStateInformation (data);
        auto xml = parseXmlFromBinarySafely (data.getData(), (int) data.getSize()).xml;
        StoredState state;
        if (xml == nullptr)
            return state;
        state.tag = xml->getTagName();
        if (auto* properties = xml->getChildByName ("PROPERTIES"))
            for (int i = 0; i < properties->getNumAttributes(); ++i)
            {
                state.names.add (properties->getAttributeName (i));
                state.values.add (properties->getAttributeValue (i));
            }
        return state;
    }

    static void tick() { GlobalTimer::getInstance()->timerCallback(); }

    /** A mouse event on the component at the point, its press there too. */
    static juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, keys, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time(), p, juce::Time(), 1, false);
    }

    /** The rows an editor or block lists, handed to `owned`; their names in order. */
    template <typename WithRows>
    static juce::StringArray listRows (WithRows& holder, juce::OwnedArray<juce::PropertyComponent>& owned)
    {
        juce::Array<juce::PropertyComponent*> rows;
        holder.getPropertyComponents (rows, nullptr);
        juce::StringArray names;
        for (auto* row : rows)
        {
            names.add (row->getName());
            owned.add (row);
        }
        return names;
    }

    /** What every panel block with one value input, and one value output unless it is a sink,
        shows of itself. */
    static void expectPanelBlockTraits (InternalPlugin& block, const juce::String& name,
                                        const juce::String& inputId = "ValueIn", bool sink = false)
    {
        EXPECT_EQ (block.getBlockDescription().name, name);
        EXPECT_EQ (block.getBlockDescription().category, "Panel");
        EXPECT_FALSE (block.acceptsMidi());
        EXPECT_FALSE (block.producesMidi());
        EXPECT_TRUE (block.hasEditor());
        EXPECT_TRUE (block.prefersCompactView());
        EXPECT_TRUE (block.getParameters().isEmpty());
        EXPECT_EQ (block.getNumValueInputPorts(), 1);
        EXPECT_EQ (block.getPortId (0, true), inputId);
        EXPECT_EQ (block.getPortName (0, true), "Value Input");
        EXPECT_EQ (block.getNumValueOutputPorts(), sink ? 0 : 1);
        if (! sink)
        {
            EXPECT_EQ (block.getPortId (0, false), "ValueOut");
            EXPECT_EQ (block.getPortName (0, false), "Value Output");
        }
    }

    InternalPluginFormat format { nullptr };
    SourceBlock* source = nullptr;
    RecordingBlock* recorder = nullptr;
    NodeID blockId = 0, sourceId = 0, recorderId = 0;
};

using Events = std::vector<std::pair<double, double>>;

} // namespace brivota::test
