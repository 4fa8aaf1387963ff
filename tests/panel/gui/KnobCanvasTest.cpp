// The Knob's Alt gestures on the structure canvas, with real mouse events, in a graph that
// renders: they turn it even while its editor refuses the mouse.

#include "blocks/panel/PanelBlocks.h"
#include "blocks/panel/PanelKnob.h"
#include "editor/CanvasWindowFixture.h"
#include "engine/RenderTestBlocks.h"

namespace brivota::test
{
namespace
{

class KnobCanvas : public CanvasWindowFixture
{
protected:
    void SetUp() override
    {
        CanvasWindowFixture::SetUp();
        registerPanelBlocks (*internal);
        open();
        settings().setValue ("useGrid", false);

        knobId = add ("Knob", 64, 64);
        auto r = std::make_unique<RecordingBlock> (0, 0, 1);
        recorder = r.get();
        recorderId = addProcessor (std::move (r), { 320, 200 });
        sync();
        ASSERT_TRUE (document->getGraph().addConnection (makeWire (knobId, value, recorderId, value)));
        sync();

        auto& graph = document->getGraph();
        graph.setRateAndBufferSizeDetails (48000.0, 512);
        graph.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (pumpUntil ([&] { return graph.isGraphPrepared() && graph.getPendingTopologyChanges() == 0; }));
        rendered();
    }

    PanelKnob& knob() { return *dynamic_cast<PanelKnob*> (node (knobId)->getProcessor()); }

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

    NodeID knobId = 0, recorderId = 0;
    RecordingBlock* recorder = nullptr;
};

TEST_F (KnobCanvas, AltDragTurnsAKnobThatIsNotTouchable)
{
    knob().setProperty ("Touchable", false, true);
    knob().setProperty ("Value", "64", true);
    pumpMessages (20);
    rendered();

    const auto start = at (knobId, framePoint (knobId));
    mouse->hold (juce::ModifierKeys::altModifier);
    mouse->press (start);
    mouse->drag (start + juce::Point<float> (10.0f, -3.0f));
    mouse->drag (start + juce::Point<float> (30.0f, -10.0f));
    mouse->release (start + juce::Point<float> (30.0f, -10.0f));
    mouse->hold ({});

    EXPECT_EQ (knob().getCurrentValue(), 94.0);
    EXPECT_EQ (rendered(), std::vector<double> ({ 64, 74, 94 }));
    EXPECT_TRUE (pumpUntil ([&] { return block (knobId)->getLabel().getText() == "Knob = 94"; }));
}

} // namespace
} // namespace brivota::test
