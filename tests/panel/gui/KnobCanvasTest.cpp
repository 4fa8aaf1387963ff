// The Knob's Alt gestures on the structure canvas, with real mouse events, in a graph that
// renders: they turn it even while its editor refuses the mouse.

#include "blocks/panel/PanelKnob.h"
#include "panel/gui/PanelCanvas.h"

namespace brivota::test
{
namespace
{

class KnobCanvas : public PanelCanvas
{
protected:
    void SetUp() override { place ("Knob"); }

    PanelKnob& knob() { return *dynamic_cast<PanelKnob*> (node (blockId)->getProcessor()); }
};

TEST_F (KnobCanvas, AltDragTurnsAKnobThatIsNotTouchable)
{
    knob().setProperty ("Touchable", false, true);
    knob().setProperty ("Value", "64", true);
    pumpMessages (20);
    rendered();

    altDrag ({ { 10, -3 }, { 30, -10 } });

    EXPECT_EQ (knob().getCurrentValue(), 94.0);
    EXPECT_EQ (rendered(), std::vector<double> ({ 64, 74, 94 }));
    EXPECT_TRUE (pumpUntil ([&] { return label() == "Knob = 94"; }));
}

} // namespace
} // namespace brivota::test
