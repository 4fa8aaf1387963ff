// The Slider's Alt gestures on the structure canvas, with real mouse events, in a graph that
// renders.

#include "blocks/panel/PanelBlocks.h"
#include "blocks/panel/PanelSlider.h"
#include "editor/CanvasWindowFixture.h"
#include "engine/RenderTestBlocks.h"

namespace brivota::test
{
namespace
{

class SliderCanvas : public CanvasWindowFixture
{
protected:
    void SetUp() override
    {
        CanvasWindowFixture::SetUp();
        registerPanelBlocks (*internal);
        open();
        settings().setValue ("useGrid", false);

        sliderId = add ("Slider", 64, 64);
        auto r = std::make_unique<RecordingBlock> (0, 0, 1);
        recorder = r.get();
        recorderId = addProcessor (std::move (r), { 320, 200 });
        sync();
        ASSERT_TRUE (document->getGraph().addConnection (makeWire (sliderId, value, recorderId, value)));
        sync();

        auto& graph = document->getGraph();
        graph.setRateAndBufferSizeDetails (48000.0, 512);
        graph.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
        rendered();   // the new wire's current value
    }

    PanelSlider& slider() { return *dynamic_cast<PanelSlider*> (node (sliderId)->getProcessor()); }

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
        const auto start = at (sliderId, framePoint (sliderId));
        mouse->hold (juce::ModifierKeys::altModifier);
        mouse->press (start);
        auto last = start;
        for (auto o : offsets)
            mouse->drag (last = start + o.toFloat());
        mouse->release (last);
        mouse->hold ({});
    }

    juce::String label() { return block (sliderId)->getLabel().getText(); }

    NodeID sliderId = 0, recorderId = 0;
    RecordingBlock* recorder = nullptr;
};

TEST_F (SliderCanvas, AltClickSendsTheValueOnceAndAltDragMovesItWithoutMovingTheBlock)
{
    slider().setProperty ("Value", "64", true);
    ASSERT_TRUE (pumpUntil ([&] { return label() == "Slider = 64"; }));
    const auto position = document->getNodePosition (sliderId);
    panel->getSelection().deselectAll();

    mouse->hold (juce::ModifierKeys::altModifier);
    mouse->click (at (sliderId, framePoint (sliderId)));
    mouse->hold ({});
    EXPECT_EQ (rendered(), std::vector<double> ({ 64 }));
    EXPECT_TRUE (rendered().empty());
    // An Alt press is the block's own: no selection.
    EXPECT_TRUE (panel->getSelectedBlockIds().isEmpty());

    // 30 right and 10 up, Step 1: 94; every move that changed the value leaves.
    altDrag ({ { 10, -3 }, { 20, -6 }, { 30, -10 } });
    EXPECT_EQ (slider().getCurrentValue(), 94.0);
    EXPECT_EQ (rendered(), std::vector<double> ({ 64, 74, 84, 94 }));
    EXPECT_EQ (document->getNodePosition (sliderId), position);
    EXPECT_EQ (slider().getProperty ("Value", {}).toString(), "94");
    EXPECT_TRUE (pumpUntil ([&] { return label() == "Slider = 94"; }));
    pumpMessages (50);
    shoot ("slider-canvas-alt-drag");

    // Up more than across: the vertical distance counts; down lowers it.
    altDrag ({ { 3, 12 } });
    EXPECT_EQ (slider().getCurrentValue(), 82.0);

    // Step 0: a thousandth of the range per pixel.
    slider().setProperty ("Step", "0", true);
    slider().setProperty ("Value", "64", true);
    rendered();
    altDrag ({ { 30, -10 } });
    EXPECT_DOUBLE_EQ (slider().getCurrentValue(), 64 + 30 * 0.127);
    const auto sent = rendered();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0], 64.0);
    EXPECT_DOUBLE_EQ (sent[1], 64 + 30 * 0.127);
    EXPECT_TRUE (pumpUntil ([&] { return label() == "Slider = 67.81"; }));
}

} // namespace
} // namespace brivota::test
