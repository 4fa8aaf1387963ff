// The Slider's Alt gestures on the structure canvas, with real mouse events, in a graph that
// renders.

#include "blocks/panel/PanelSlider.h"
#include "panel/gui/PanelCanvas.h"

namespace brivota::test
{
namespace
{

class SliderCanvas : public PanelCanvas
{
protected:
    void SetUp() override { place ("Slider"); }

    PanelSlider& slider() { return *dynamic_cast<PanelSlider*> (node (blockId)->getProcessor()); }
};

TEST_F (SliderCanvas, AltClickSendsTheValueOnceAndAltDragMovesItWithoutMovingTheBlock)
{
    slider().setProperty ("Value", "64", true);
    ASSERT_TRUE (pumpUntil ([&] { return label() == "Slider = 64"; }));
    const auto position = document->getNodePosition (blockId);
    panel->getSelection().deselectAll();

    mouse->hold (juce::ModifierKeys::altModifier);
    mouse->click (at (blockId, framePoint (blockId)));
    mouse->hold ({});
    EXPECT_EQ (rendered(), std::vector<double> ({ 64 }));
    EXPECT_TRUE (rendered().empty());
    // An Alt press is the block's own: no selection.
    EXPECT_TRUE (panel->getSelectedBlockIds().isEmpty());

    // 30 right and 10 up, Step 1: 94; every move that changed the value leaves.
    altDrag ({ { 10, -3 }, { 20, -6 }, { 30, -10 } });
    EXPECT_EQ (slider().getCurrentValue(), 94.0);
    EXPECT_EQ (rendered(), std::vector<double> ({ 64, 74, 84, 94 }));
    EXPECT_EQ (document->getNodePosition (blockId), position);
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
