#pragma once

#include "blocks/panel/PanelBlocks.h"
#include "editor/CanvasWindowFixture.h"
#include "engine/RenderTestBlocks.h"

namespace brivota::test
{

/** A panel block made by name on the structure canvas, wired to a recorder, in a graph that
    renders; for its Alt gestures with real mouse events. */
class PanelCanvas : public CanvasWindowFixture
{
protected:
    void place (const juce::String& name)
    {
        CanvasWindowFixture::SetUp();
        registerPanelBlocks (*internal);
        open();
        settings().setValue ("useGrid", false);

        blockId = add (name, 64, 64);
        auto r = std::make_unique<RecordingBlock> (0, 0, 1);
        recorder = r.get();
        recorderId = addProcessor (std::move (r), { 320, 200 });
        sync();
        ASSERT_TRUE (document->getGraph().addConnection (makeWire (blockId, value, recorderId, value)));
        sync();

        auto& graph = document->getGraph();
        graph.setRateAndBufferSizeDetails (48000.0, 512);
        graph.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
        rendered();   // the new wire's current value
    }

    /** Renders a block; the values the recorder got in it. */
    std::vector<double> rendered()
    {
        recorder->clearRecords();
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        document->getGraph().processBlock (audio, midi);
        std::vector<double> values;
        for (auto& e : recorder->valueEvents)
            values.push_back (e.value);
        return values;
    }

    /** Alt held, a press on the block's frame, drags through the offsets, the release. */
    void altDrag (std::initializer_list<juce::Point<int>> offsets)
    {
        const auto start = at (blockId, framePoint (blockId));
        mouse->hold (juce::ModifierKeys::altModifier);
        mouse->press (start);
        auto last = start;
        for (auto o : offsets)
            mouse->drag (last = start + o.toFloat());
        mouse->release (last);
        mouse->hold ({});
    }

    juce::String label() { return block (blockId)->getLabel().getText(); }

    NodeID blockId = 0, recorderId = 0;
    RecordingBlock* recorder = nullptr;
};

} // namespace brivota::test
