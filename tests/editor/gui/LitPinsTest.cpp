#include "editor/ActivityScene.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
class LitPins : public ActivityScene
{
};
} // namespace

TEST_F (LitPins, PinsLightOnTheCanvasWhileTheGraphCarriesEvents)
{
    open();
    build();
    render (12);
    ASSERT_TRUE (pumpUntil ([&] { return pin (merger, midi, false).isActive() && pin (macro, value, true).isActive(); }, 1000));
    EXPECT_EQ (litPattern(), "001100 101 1110");
    pumpMessages (50);
    shoot ("pins-lit");
    // The blocks at twice their size: lit pins are the wire's colour made lighter.
    saveScreenshot (window->createComponentSnapshot ({ 20, 20, 460, 280 }).rescaled (920, 560, juce::Graphics::lowResamplingQuality),
                    "pins-lit-zoomed");

    // Inside the macro, the port blocks that carried events.
    panel->showLevel (block (macro));
    render (1);
    ASSERT_TRUE (pumpUntil ([&] { return pin (midiOut, midi, true).isActive(); }, 1000));
    EXPECT_TRUE (pin (midiIn, midi, false).isActive());
    EXPECT_TRUE (pin (valueIn, value, false).isActive());
    EXPECT_FALSE (pin (valueOut, value, true).isActive());
    pumpMessages (50);
    shoot ("pins-lit-inside-macro");

    // Suspended, every pin goes dark.
    panel->setProcessingSuspended (true);
    EXPECT_FALSE (anyPinLit());
    pumpMessages (50);
    shoot ("pins-dark-suspended");
}
